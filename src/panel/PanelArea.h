#pragma once

#include <QWidget>
#include <functional>

class QSvgRenderer;

namespace pokopon {

// The main window's client area under the menu bar: yellow, a bevel line along the top,
// the picture in its lowered frame, and the blue focus frame around one track button.
class PanelArea : public QWidget {
    Q_OBJECT
  public:
    // framedRect answers the rectangle of the button that wears the frame, or an empty
    // rectangle when none does. repainted is told of every repaint the window system asked
    // for, so that the frame can go back to the keyboard selection.
    PanelArea(std::function<QRect()> framedRect, std::function<void()> repainted,
              QWidget* parent = nullptr);

    void setPictureTop(int top);
    int pictureTop() const { return pictureTop_; }
    // The frame moved because the focus did: the next paint shows it where it is now.
    void frameMoved();
    // Regions that only track buttons repaint themselves into; such paints are not a
    // repaint of the window.
    void setButtonRegion(const QRegion& region) { buttonRegion_ = region; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<QRect()> framedRect_;
    std::function<void()> repainted_;
    QSvgRenderer* picture_;
    int pictureTop_ = 240;
    bool frameMovePending_ = false;
    QRect lastFrame_;
    QRegion buttonRegion_;
};

}  // namespace pokopon
