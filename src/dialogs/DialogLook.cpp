/*
 * Gives the side windows their common font and yellow background, both set through ordinary Qt
 * fonts and palettes, and shields chosen child widgets from that yellow.
 */
#include "dialogs/DialogLook.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace pokopon {

QFont dialogFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void paintYellow(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void keepSystemColours(QWidget* child) {
    QPalette palette = child->palette();
    // A role set on the child itself outranks the one inherited from its parent.
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    child->setPalette(palette);
}

}  // namespace pokopon
