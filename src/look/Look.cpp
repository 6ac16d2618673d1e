#include "look/Look.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace pokopon {

QColor childrensYellow() {
    return QColor(255, 255, 0);
}

QFont windowFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont trackButtonFont(int pointSize) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAPGothic")});
    font.setPointSize(pointSize);
    font.setBold(true);
    return font;
}

void paintYellow(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, childrensYellow());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void keepSystemColours(QWidget* child) {
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    child->setPalette(palette);
}

}  // namespace pokopon
