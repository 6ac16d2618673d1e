// The windows' fonts draw exactly as the full family lists did, and the style's extension
// arrow, read only when drawn, is the base style's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>

#include "gothic_faces.h"
#include "look/ExtensionIconStyle.h"
#include "look/Look.h"

namespace pokopon {
namespace {

QImage drawn(const QFont& font, const QString& text) {
    QImage image(240, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text);
    return image;
}

QFont withFamilies(QFont font, const QStringList& families) {
    font.setFamilies(families);
    return font;
}

struct FontCase {
    const char* name;
    QFont font;
    QStringList fullList;
};

TEST(LookTest, FontsDrawAsTheirFullFamilyListsDid) {
    const FontCase cases[] = {
        {"window text", windowFont(12), kProportionalGothic},
        {"bold window text", windowFont(12, true), kProportionalGothic},
        {"track button", trackButtonFont(16), kFixedGothic},
    };
    // Menu titles with access keys, a track caption, and characters no Japanese font holds
    // (a track's name is the user's), which must still come from a fallback font.
    const QString texts[] = {QStringLiteral("ファイル(&F) 読む速さ 名前の設定 ヘルプ(&H)"),
                             QStringLiteral("1 あひる"), QStringLiteral("12 Ünïcödé 한국어 ✓")};
    for (const FontCase& c : cases) {
        const QFont before = withFamilies(c.font, c.fullList);
        EXPECT_EQ(drawnFace(c.font), faceFound(c.font, c.fullList)) << c.name;
        for (const QString& text : texts) {
            EXPECT_EQ(drawn(c.font, text), drawn(before, text)) << c.name << ": " << text.toStdString();
        }
    }
}

TEST(LookTest, ExtensionArrowsAreTheBaseStylesOwn) {
    ExtensionIconStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                             QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DirIcon}) {
        const QIcon icon = style.standardIcon(which);
        const QIcon expected = base->standardIcon(which);
        ASSERT_FALSE(icon.isNull()) << which;
        EXPECT_EQ(icon.actualSize(QSize(16, 16)), expected.actualSize(QSize(16, 16))) << which;
        EXPECT_EQ(icon.pixmap(16).toImage(), expected.pixmap(16).toImage()) << which;
        // A copy, as a button keeps, draws the same.
        const QIcon copy = icon;
        EXPECT_EQ(copy.pixmap(16, QIcon::Disabled).toImage(),
                  expected.pixmap(16, QIcon::Disabled).toImage())
            << which;
    }
}

TEST(LookTest, AMenuBarUnderTheStyleGetsTheArrow) {
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setStyle(new ExtensionIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QMenuBar bar;
    auto* arrow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->icon().pixmap(16).toImage(),
              base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage());
}

}  // namespace
}  // namespace pokopon
