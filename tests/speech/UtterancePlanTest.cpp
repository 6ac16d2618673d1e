/*
 * Checks how text with markup becomes pieces to speak, and how long text is cut into lines that
 * open_jtalk can take. splitLines works on plain text and a byte budget; splitLeadingNumber
 * recognises a count before words; planUtterance turns rate and silence markup into an ordered
 * list of spoken pieces and pauses. leadingNumber must agree with the plan: it names a number
 * exactly when the plan starts with one as its own piece.
 */
#include "speech/UtterancePlan.h"

#include <gtest/gtest.h>

#include "speech/Markup.h"

namespace pokopon {
namespace {

// open_jtalk's line budget, counted as it widens: ASCII three bytes, UTF-8 as it is.
std::size_t widened(const std::string& line) {
    std::size_t n = 0;
    // The cast is needed where char is signed, as UTF-8 bytes would be negative there and pass for
    // ASCII. "a" counts 3, and "あ" counts 3 as well, one for each of its bytes.
    for (char c : line) n += static_cast<unsigned char>(c) < 0x80 ? 3 : 1;
    return n;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line;
    return all;
}

TEST(SplitLines, ShortTextIsOneLine) {
    EXPECT_EQ(splitLines("こんにちは、げんき？"),
              (std::vector<std::string>{"こんにちは、げんき？"}));
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_TRUE(splitLines(" \t\r\n").empty()) << "only blanks: nothing for open_jtalk";
}

TEST(SplitLines, LongTextIsCutAfterTheLastBreakThatFits) {
    // 400 kana are 1200 bytes: too long for one line. The ideographic full stop after the
    // 250th is the last break within the budget.
    std::string first, second;
    // The first part is 250 * 3 + 3 = 753 bytes and fits; with the second part's 450 it comes to
    // 1203, which does not. The full stop must stay at the end of the first line, not open the
    // next.
    for (int i = 0; i < 250; ++i) first += "あ";
    first += "。";
    for (int i = 0; i < 150; ++i) second += "い";
    const auto lines = splitLines(first + second);
    EXPECT_EQ(lines, (std::vector<std::string>{first, second}));
}

TEST(SplitLines, WithoutABreakTheCutFallsBetweenWholeCharacters) {
    std::string text;
    for (int i = 0; i < 700; ++i) text += "う";  // 2100 bytes, no break anywhere
    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(joined(lines), text) << "nothing lost, nothing repeated";
    for (const auto& line : lines) {
        EXPECT_LE(widened(line), kMaxLineBytes);
        // Each character here is three bytes long, so a line of whole characters has a length
        // divisible by three.
        EXPECT_EQ(line.size() % 3, 0u) << "a character was cut in two";
    }
}

TEST(SplitLines, AsciiCountsThreeTimesAndBlankPartsAreDropped) {
    // 600 spaces widen to 1800 bytes: the text is cut in the run of spaces, and the parts of
    // only spaces say nothing.
    const auto lines = splitLines("いち" + std::string(600, ' ') + "にい");
    ASSERT_FALSE(lines.empty());
    // Only the ends are compared, because spaces around the cut may stay on the lines. Six bytes
    // are two kana.
    EXPECT_EQ(lines.front().substr(0, 6), "いち");
    EXPECT_EQ(lines.back().substr(lines.back().size() - 6), "にい");
    for (const auto& line : lines) EXPECT_LE(widened(line), kMaxLineBytes);
}

TEST(SplitLeadingNumber, OnlyACountFollowedBySpaceAndWords) {
    using Split = std::optional<std::pair<std::string, std::string>>;
    // The number is kept as text and all spaces after it are dropped, while spaces among the words
    // stay: "1234   ぞう さん" gives "1234" and "ぞう さん". Only a space separates; a tab does not, and
    // blanks alone are not words.
    const std::pair<std::string, Split> cases[] = {
        {"3 きつね", Split{{"3", "きつね"}}},
        {"1234   ぞう さん", Split{{"1234", "ぞう さん"}}},
        {"12345 ぞう", std::nullopt},  // more than four digits: a number to read as such
        {"3きつね", std::nullopt},
        {"3", std::nullopt},
        {"3   ", std::nullopt},
        {"3 \t", std::nullopt},
        {"きつね 3", std::nullopt},
        {"", std::nullopt},
        {"3\tきつね", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(splitLeadingNumber(line), expected) << line;
}

TEST(PlanUtterance, ALeadingNumberIsAPieceOfItsOwnWithAPause) {
    const auto plan = planUtterance(ratePrefix(-3) + "3 きつね");
    // A piece reads as text, rate, pause in milliseconds, and whether it is the leading number. A
    // pause has no text and rate 0, whatever the rate around it; number and words both carry the
    // rate of the prefix.
    EXPECT_EQ(plan,
              (std::vector<UtterancePiece>{
                  {"3", -3, 0, true}, {"", 0, kNumberPauseMs, false}, {"きつね", -3, 0, false}}));
    EXPECT_EQ(leadingNumber(ratePrefix(-3) + "3 きつね"), (LeadingNumber{-3, "3"}));
}

TEST(PlanUtterance, OnlyTheVeryFirstLineCanStartWithANumber) {
    struct Case {
        std::string text;
        std::vector<UtterancePiece> plan;
    };
    // In the first two rows "3 きつね" would split if it came first, but a pause or a spoken line
    // precedes it, so it stays whole. In the last, five digits are too many for a count.
    const Case cases[] = {
        {"<silence msec=\"200\"/>3 きつね", {{"", 0, 200, false}, {"3 きつね", 0, 0, false}}},
        {ratePrefix(0) + "はい" + ratePrefix(2) + "3 きつね",
         {{"はい", 0, 0, false}, {"3 きつね", 2, 0, false}}},
        {"12345 ぞう", {{"12345 ぞう", 0, 0, false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planUtterance(c.text), c.plan) << c.text;
        EXPECT_EQ(leadingNumber(c.text), std::nullopt) << c.text;
    }
}

TEST(PlanUtterance, PausesAreKeptInPlaceAndLimited) {
    // The rate set at the start still holds after a pause, so "3時です。" is spoken at 1 too. The
    // overlong silence is shortened to kMaxSilenceMs, not dropped.
    const auto plan = planUtterance(ratePrefix(1) + "たろうさん<silence msec=\"500\"/>3時です。" +
                                    "<silence msec=\"99999999\"/>");
    EXPECT_EQ(plan, (std::vector<UtterancePiece>{{"たろうさん", 1, 0, false},
                                                 {"", 0, 500, false},
                                                 {"3時です。", 1, 0, false},
                                                 {"", 0, kMaxSilenceMs, false}}));
}

TEST(PlanUtterance, NothingToSayIsNoPieceToSynthesize) {
    // The third text is an ideographic space, which must count as blank although it is not ASCII.
    // A pause may remain in the plan, so the check is for pieces without text, not for an empty
    // plan.
    for (const std::string& nothing : {ratePrefix(3), std::string(), std::string("　"),
                                       std::string("<silence msec=\"300\"/>")}) {
        for (const auto& piece : planUtterance(nothing)) EXPECT_TRUE(piece.text.empty()) << nothing;
    }
}

}  // namespace
}  // namespace pokopon
