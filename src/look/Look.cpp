#include "look/Look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace pokopon {

QColor childrensYellow() {
    return QColor(255, 255, 0);
}

namespace {

// The first of the families that is installed, alone (all of them when none is). Each family
// named after the first makes Qt ask fontconfig for a fallback list as it loads the font, for
// every size, weight and script in use, milliseconds before the first window; with one family
// it asks only when a character is missing from it. The MS fonts are missing on Linux, and
// the two IPA Gothic fonts hold the same characters, so neither ever filled in for the other.
// The MS font comes first under either of its names: the font database may list it under its
// English one. (The list of families costs nothing; asking for one family by name costs a
// fontconfig substitution.)
QStringList firstInstalled(const QStringList& families, const QString& msEnglishName) {
    const QStringList installed = QFontDatabase::families();
    QStringList candidates = families;
    candidates.insert(1, msEnglishName);
    for (const QString& family : candidates) {
        if (installed.contains(family, Qt::CaseInsensitive)) return {family};
    }
    return families;
}

}  // namespace

QFont windowFont(int pixelSize, bool bold) {
    static const QStringList families = firstInstalled(
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")},
        QStringLiteral("MS PGothic"));
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont trackButtonFont(int pointSize) {
    static const QStringList families = firstInstalled(
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")},
        QStringLiteral("MS Gothic"));
    QFont font;
    font.setFamilies(families);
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
