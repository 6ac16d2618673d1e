#pragma once

#include <QProxyStyle>

namespace pokopon {

// The application's own style, except that the icon of the extension button of a menu bar or
// tool bar (the arrow shown when its items do not fit) is read only when it is first drawn.
// Every menu bar makes that button, hidden, and asks the style for its icon at once: the icon
// theme is searched and a PNG read through Qt's image-format plugins before the first
// window. The player's menu bar always fits, so the icon is normally never needed.
class ExtensionIconStyle : public QProxyStyle {
public:
    // Over the style the application would have chosen itself (-style, QT_STYLE_OVERRIDE or
    // the desktop's).
    ExtensionIconStyle() = default;
    // Over base, which it takes over.
    explicit ExtensionIconStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace pokopon
