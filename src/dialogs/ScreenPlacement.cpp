#include "dialogs/ScreenPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace pokopon {

namespace {

QMargins frameOf(const QWidget* widget) {
    const QWindow* handle = widget->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QMargins borrowedFrame(const QWidget* window) {
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible()) continue;
        const QMargins frame = frameOf(other);
        if (!frame.isNull()) return frame;
    }
    return QMargins();
}

}  // namespace

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QMargins own = frameOf(window);
    const QMargins frame = own.isNull() ? borrowedFrame(window) : own;
    const int outerWidth = window->width() + frame.left() + frame.right();
    const int outerHeight = window->height() + frame.top() + frame.bottom();
    int left = area.left() + (area.width() - outerWidth) / 2;
    int top = area.top() + (area.height() - outerHeight) / 2;
    // move() places the frame's corner only where the frame is known; a window not framed
    // yet is placed by its client area (so on X11).
    if (own.isNull()) {
        left += frame.left();
        top += frame.top();
    }
    window->move(left, top);
}

}  // namespace pokopon
