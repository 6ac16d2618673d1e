#include "panel/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "core/EndRequest.h"
#include "core/MessageBoxes.h"
#include "core/Player.h"
#include "input/KeyMapping.h"
#include "look/Look.h"
#include "panel/PanelArea.h"

namespace pokopon {

const char* const MainWindow::kCaption = "ポコポン♪ かぞえっこ";

namespace {

constexpr int kOuterWidth = 320;
constexpr int kDesignedClientWidth = 314;
constexpr int kDesignedClientHeight = 307;

}  // namespace

MainWindow::MainWindow(Player& player, MessageBoxes& boxes, EndRequest& end, QWidget* parent)
    : QMainWindow(parent), player_(player), boxes_(boxes), end_(end) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // A fixed frame with the system menu and close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(windowFont(12));
    paintYellow(this);

    area_ = new PanelArea(
        [this]() -> QRect {
            QPushButton* framed = button(frame_.framed());
            return framed ? framed->geometry() : QRect();
        },
        [this] { frame_.windowRepainted(); }, this);
    setCentralWidget(area_);
    installEventFilter(this);
    move(335, 115);
    applyOuterSize();
}

void MainWindow::guard(const std::function<void()>& handler) {
    runGuarded(boxes_, handler);
}

void MainWindow::showIcon() {
    setWindowIcon(QIcon(QStringLiteral(":/pokopon/icon.png")));
}

void MainWindow::showPanel(const PanelLayout& layout) {
    // Park the focus on the area first, so that destroying the focused button does not
    // hand the focus (and an announcement) to another button half-way through.
    if (QWidget* fw = focusWidget(); fw && indexOf(fw) >= 0) area_->setFocus();
    for (QPushButton* b : buttons_) delete b;
    buttons_.clear();

    outerHeight_ = layout.windowHeight;
    area_->setPictureTop(layout.pictureTop);
    applyOuterSize();

    QRegion buttonRegion;
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const TrackButtonSpec& spec = layout.buttons[i];
        auto* b = new QPushButton(QString::fromStdString(spec.caption), area_);
        b->setObjectName(QStringLiteral("track%1").arg(i + 1));
        b->setGeometry(spec.place.left, spec.place.top, spec.place.width, spec.place.height);
        b->setFont(trackButtonFont(spec.pointSize));
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        const int index = static_cast<int>(i);
        connect(b, &QPushButton::clicked, this,
                [this, index] { guard([this, index] { player_.playTrack(index); }); });
        b->show();
        buttons_.push_back(b);
        buttonRegion += b->geometry();
    }
    area_->setButtonRegion(buttonRegion);
    // No stale frame may remain anywhere on the window.
    frame_.windowRepainted();
    area_->update();
}

void MainWindow::showFocus(int index) {
    QPushButton* b = button(index);
    if (!b) return;
    showingFocus_ = true;
    b->setFocus(Qt::OtherFocusReason);
    showingFocus_ = false;
}

void MainWindow::showFrame(int index) {
    frame_.focusMoved(index);
    area_->frameMoved();
}

void MainWindow::showSelection(int index) {
    frame_.selectionMoved(index);
}

void MainWindow::closeMainWindow() {
    close();
}

QPushButton* MainWindow::button(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

int MainWindow::indexOf(QObject* object) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] == object) return static_cast<int>(i);
    }
    return -1;
}

int MainWindow::menuHeight() const {
    // menuBar() would make an empty one (with its own look-ups on the desktop's bus) when
    // the menu is not set yet, only for it to be replaced.
    const QWidget* menu = menuWidget();
    return menu ? menu->sizeHint().height() : 0;
}

void MainWindow::applyOuterSize() {
    if (outerHeight_ == 0) {
        // Until the first build the designed client area holds, under the menu bar once it
        // is set (after construction; none before).
        area_->setFixedSize(kDesignedClientWidth, kDesignedClientHeight);
        setFixedSize(kDesignedClientWidth, kDesignedClientHeight + menuHeight());
        return;
    }
    // The window's outer size includes the frame and title bar, which only the window
    // manager knows; before it has framed the window they count as zero.
    const int frameW = frameGeometry().width() - geometry().width();
    const int frameH = frameGeometry().height() - geometry().height();
    const int clientH = outerHeight_ - frameH - menuHeight();
    area_->setFixedSize(kOuterWidth - frameW, std::max(clientH, 1));
    setFixedSize(kOuterWidth - frameW, outerHeight_ - frameH);
}

void MainWindow::reportKeyRelease(QKeyEvent* event) {
    const int key = virtualKeyFor(event->key(), event->modifiers());
    guard([this, key] { player_.keyReleased(key); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    switch (event->type()) {
        case QEvent::FocusIn:
            // The platform moved the focus itself (a mouse click, the window active again):
            // the player decides whether that is a change. What it moved is already shown.
            if (index >= 0 && !showingFocus_) {
                guard([this, index] { player_.focusButton(index); });
            }
            break;
        case QEvent::KeyPress: {
            // As with releases: a press the focused button passes on must not count twice.
            if (watched == this && indexOf(focusWidget()) >= 0) break;
            if (index < 0 && watched != this) break;
            auto* ke = static_cast<QKeyEvent*>(event);
            const int pressed = virtualKeyFor(ke->key(), ke->modifiers());
            guard([this, pressed] { player_.keyPressed(pressed); });
            // Tab, the arrows, Enter and Escape at a button act at the press, as the player
            // decides; no key-down event and no character follow.
            if (index < 0) break;
            const FocusKey key = focusKeyFor(ke->key(), ke->modifiers());
            if (key == FocusKey::None) break;
            guard([this, key] { player_.focusKeyPressed(key); });
            return true;
        }
        case QEvent::KeyRelease: {
            // The window sees every release first, before the focused button's own handling
            // (Space clicks at its release, after this). A release the button passes on to
            // the window must not count twice.
            if (watched == this && indexOf(focusWidget()) >= 0) break;
            if (index < 0 && watched != this) break;
            reportKeyRelease(static_cast<QKeyEvent*>(event));
            break;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        guard([this] { player_.windowDeactivated(); });
    }
    if (event->type() == QEvent::WindowActivate) {
        // Once the activation has settled (Qt restores the focus it had first).
        QTimer::singleShot(0, this, [this] {
            if (isActiveWindow()) guard([this] { player_.windowActivated(); });
        });
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    applyOuterSize();
    QMainWindow::showEvent(event);
    // The window manager frames the window after it is shown; fit the outer size then.
    QTimer::singleShot(0, this, [this] { applyOuterSize(); });
    QTimer::singleShot(300, this, [this] { applyOuterSize(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    end_.requestEnd();
}

}  // namespace pokopon
