/*
 * Checks the order of the two font face lists and how one face is picked from them. The picking is
 * tested with a made-up set of installed faces, so the results do not depend on the machine; only
 * the last test asks the system itself.
 */
#include "winui/FontChoice.h"

#include <gtest/gtest.h>

#include <set>

namespace pokopon {
namespace {

// Builds the "is it installed" test for firstExistingFace(). The set is captured by value, so the
// predicate stays valid after this returns.
auto only(std::set<std::wstring> present) {
    return [present](const std::wstring& face) { return present.count(face) > 0; };
}

TEST(FontChoice, TheJapaneseSystemFontsComeFirst) {
    const std::vector<std::wstring> buttons = trackButtonFaces();
    const std::vector<std::wstring> windows = windowFaces();
    // Asserted, not expected, because the lines below index the lists up to 3.
    ASSERT_GE(buttons.size(), 5u);
    ASSERT_GE(windows.size(), 5u);
    EXPECT_EQ(buttons[0], L"ＭＳ ゴシック");
    EXPECT_EQ(windows[0], L"ＭＳ Ｐゴシック");
    for (const auto* faces : {&buttons, &windows}) {
        EXPECT_EQ((*faces)[1], L"Meiryo UI");
        EXPECT_EQ((*faces)[2], L"Yu Gothic UI");
        EXPECT_EQ((*faces)[3], L"MS UI Gothic");
    }
}

TEST(FontChoice, TakesTheFirstThatExists) {
    // A Windows with the Japanese fonts, a Windows without them, and Wine with IPA fonts.
    EXPECT_EQ(
        firstExistingFace(trackButtonFaces(), only({L"IPAGothic", L"Meiryo UI", L"ＭＳ ゴシック"})),
        L"ＭＳ ゴシック");
    // Faces 0 and 1 of the list are absent, so face 2 wins although face 3, MS UI Gothic, is
    // present too.
    EXPECT_EQ(
        firstExistingFace(windowFaces(), only({L"IPAGothic", L"Yu Gothic UI", L"MS UI Gothic"})),
        L"Yu Gothic UI");
    EXPECT_EQ(firstExistingFace(trackButtonFaces(), only({L"IPAGothic", L"IPAPGothic"})),
              L"IPAGothic");
    // With the same two fonts present the button list gives IPAGothic and the window list
    // IPAPGothic, so the lists must rank them differently.
    EXPECT_EQ(firstExistingFace(windowFaces(), only({L"IPAGothic", L"IPAPGothic"})), L"IPAPGothic");
}

TEST(FontChoice, NamesTheLastWhenNoneExists) {
    EXPECT_EQ(firstExistingFace(windowFaces(), only({})), windowFaces().back());
    // An empty list has no last face to name, so the answer is an empty string even though Arial
    // exists.
    EXPECT_EQ(firstExistingFace({}, only({L"Arial"})), L"");
}

TEST(FontChoice, AskingTheSystemDoesNotInventAFamily) {
    EXPECT_FALSE(fontFamilyExists(L"No Such Family Anywhere 7f3a"));
    EXPECT_FALSE(fontFamilyExists(L""));
    // Longer than a face name can be: never matched by a shorter one's prefix.
    EXPECT_FALSE(fontFamilyExists(std::wstring(40, L'A')));
}

}  // namespace
}  // namespace pokopon
