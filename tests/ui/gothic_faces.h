#pragma once

// The faces the windows are drawn in: "ＭＳ Ｐゴシック" and "ＭＳ ゴシック" where they are
// installed, else the IPA Gothic fonts that stand in for them. A window's font is right when
// it finds the face that a font naming the MS face and its stand-ins, in that order, finds.

#include <QFont>
#include <QFontInfo>
#include <QString>
#include <QStringList>

namespace pokopon {

inline const QStringList kProportionalGothic{QStringLiteral("ＭＳ Ｐゴシック"),
                                             QStringLiteral("IPAPGothic"),
                                             QStringLiteral("IPAGothic")};
inline const QStringList kFixedGothic{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                                      QStringLiteral("IPAPGothic")};

// The face font is drawn in.
inline QString drawnFace(const QFont& font) {
    return QFontInfo(font).family();
}

// The face found for font's size and weight through families.
inline QString faceFound(QFont font, const QStringList& families) {
    font.setFamilies(families);
    return QFontInfo(font).family();
}

}  // namespace pokopon
