#include "panel/PanelArea.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "look/Look.h"

namespace pokopon {

namespace {

const QColor kBlue(0, 0, 255);
constexpr int kFramePen = 4;

// The frame's rectangle runs 2 pixels outside the button; with a 4-pixel pen it reaches
// 4 pixels out.
QRect frameRectFor(const QRect& button) {
    return button.adjusted(-2, -2, 2, 2);
}
QRect frameExtent(const QRect& button) {
    return button.adjusted(-5, -5, 5, 5);
}

void drawLoweredBevel(QPainter& p, const QRect& r) {
    p.setPen(QColor(128, 128, 128));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

PanelArea::PanelArea(std::function<QRect()> framedRect, std::function<void()> repainted,
                     QWidget* parent)
    : QWidget(parent),
      framedRect_(std::move(framedRect)),
      repainted_(std::move(repainted)),
      picture_(new QSvgRenderer(QStringLiteral(":/pokopon/picture.svg"), this)) {
    paintYellow(this);
}

void PanelArea::setPictureTop(int top) {
    pictureTop_ = top;
    update();
}

void PanelArea::frameMoved() {
    frameMovePending_ = true;
    QRegion dirty;
    if (!lastFrame_.isEmpty()) dirty += frameExtent(lastFrame_);
    const QRect now = framedRect_();
    if (!now.isEmpty()) dirty += frameExtent(now);
    if (dirty.isEmpty()) {
        frameMovePending_ = false;
        return;
    }
    update(dirty);
}

void PanelArea::paintEvent(QPaintEvent* event) {
    // A paint that reaches beyond the buttons' own areas, and that no focus change asked
    // for, is a repaint of the window: the frame goes back to the keyboard selection.
    const bool onlyButtons = buttonRegion_.contains(event->region().boundingRect()) &&
                             (event->region() - buttonRegion_).isEmpty();
    if (!frameMovePending_ && !onlyButtons && repainted_) repainted_();
    frameMovePending_ = false;

    QPainter p(this);
    // A bevel line under the menu bar.
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 0, 312, 0);
    p.setPen(Qt::white);
    p.drawLine(0, 1, 312, 1);

    // The picture in its lowered frame.
    const QRect pictureFrame(24, pictureTop_, 265, 49);
    drawLoweredBevel(p, pictureFrame);
    if (picture_->isValid()) picture_->render(&p, QRectF(32, pictureTop_, 249, 49));

    lastFrame_ = framedRect_();
    if (!lastFrame_.isEmpty()) {
        p.setPen(QPen(kBlue, kFramePen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(childrensYellow());
        p.drawRect(frameRectFor(lastFrame_));
    }
}

}  // namespace pokopon
