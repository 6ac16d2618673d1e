/*
 * Checks the path from markup to speed: ratePrefix and escapeMarkup write it, parseSpeechText
 * reads it into segments, and speedFactor turns a rate into a multiplier. Tables pair inputs with
 * exact results, and several parser rows are built with the two writers, so writer and reader must
 * agree on the format. One further test feeds the parser random markup and checks only limits that
 * hold for every input.
 */
#include "speech/Markup.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

namespace pokopon {
namespace {

using Kind = SpeechSegment::Kind;

// The kind is left at its default, so the parser tables rely on that default being the kind the
// parser gives to text. Rate 0 stands for text with no valid rate tag before it.
SpeechSegment text(std::string t, int rate = 0) {
    SpeechSegment s;
    s.text = std::move(t);
    s.rate = rate;
    return s;
}

// The rate stays at its default even where the pause follows a rate tag, as in the row with
// absspeed 3.
SpeechSegment silence(int ms) {
    SpeechSegment s;
    s.kind = Kind::Silence;
    s.silenceMs = ms;
    return s;
}

// Speeds beyond 10 are written unchanged; the limit is applied later, by speedFactor.
TEST(RatePrefix, WritesAnySpeedAsADecimal) {
    const std::pair<int, std::string> cases[] = {
        {-3, R"(<rate absspeed="-3">)"},   {0, R"(<rate absspeed="0">)"},
        {15, R"(<rate absspeed="15">)"},   {-20, R"(<rate absspeed="-20">)"},
        {100, R"(<rate absspeed="100">)"},
    };
    for (const auto& [speed, expected] : cases) EXPECT_EQ(ratePrefix(speed), expected) << speed;
}

TEST(EscapeMarkup, EscapesOnlyAmpersandAndAngleBrackets) {
    EXPECT_EQ(escapeMarkup(""), "");
    EXPECT_EQ(escapeMarkup("ぞうさん.mp3"), "ぞうさん.mp3");
    EXPECT_EQ(escapeMarkup(R"(a&b<c>d "e" 'f')"), R"(a&amp;b&lt;c&gt;d "e" 'f')");
    // Text that already looks escaped is escaped again, so that decoding once gives back exactly
    // what was passed in.
    EXPECT_EQ(escapeMarkup("&amp;"), "&amp;amp;");
}

struct ParseCase {
    const char* name;
    std::string input;
    std::vector<SpeechSegment> expected;
};

// Input counts as markup only if it starts with a tag: "x<silence .../>" stays literal, entities
// included. In markup, entities are decoded once, so "&amp;lt;" becomes "&lt;" and not "<".
TEST(ParseSpeechText, Table) {
    // Neighbouring texts of equal rate form one segment, even across ignored tags, and blank text
    // yields none. A malformed value leaves the rate as it was, while one too large for int
    // saturates.
    const ParseCase cases[] = {
        {"plain text", "こんにちは", {text("こんにちは")}},
        {"plain text is not decoded", "a &amp; <b>", {text("a &amp; <b>")}},
        {"plain text keeps a late tag",
         "x<silence msec=\"500\"/>",
         {text("x<silence msec=\"500\"/>")}},
        {"empty", "", {}},
        {"blank", " \t\r\n", {}},
        {"ideographic space", "\xE3\x80\x80 ", {}},
        {"rate prefix", ratePrefix(5) + "いち", {text("いち", 5)}},
        {"out of range rate kept as written", ratePrefix(-20) + "x", {text("x", -20)}},
        {"rate prefix alone", ratePrefix(3), {}},
        {"rate prefix with blank", ratePrefix(3) + "  ", {}},
        {"silence between texts",
         R"(<rate absspeed="3">a<silence msec="500"/>b)",
         {text("a", 3), silence(500), text("b", 3)}},
        {"leading silence", R"(<silence msec="300"/>a)", {silence(300), text("a")}},
        {"blank around a pause", R"(<rate absspeed="3"> <silence msec="200"/> )", {silence(200)}},
        {"escaped file name is read, not obeyed",
         ratePrefix(0) + escapeMarkup(R"(<silence msec="99999999"/>)"),
         {text(R"(<silence msec="99999999"/>)")}},
        {"entities",
         R"(<rate absspeed="0">A&amp;B &lt;&gt; &unknown; &amp;lt; &)",
         {text("A&B <> &unknown; &lt; &")}},
        {"ignored tags merge their text", "<speak>a<b>b</b></speak>", {text("ab")}},
        {"closing rate ignored", R"(<rate absspeed="4">a</rate>b)", {text("ab", 4)}},
        {"same rate merges", R"(<rate absspeed="2">a<rate absspeed="2">b)", {text("ab", 2)}},
        {"rate change splits",
         R"(<rate absspeed="1">a<rate absspeed="-2">b)",
         {text("a", 1), text("b", -2)}},
        {"single quotes and case", R"(<RATE AbsSpeed='7'>a)", {text("a", 7)}},
        {"spaces inside the tag", R"(<rate  absspeed = "8" >a)", {text("a", 8)}},
        {"plus sign", R"(<rate absspeed="+6">a)", {text("a", 6)}},
        {"huge rate saturates", R"(<rate absspeed="99999999999999999999">a)", {text("a", INT_MAX)}},
        {"huge negative rate saturates",
         R"(<rate absspeed="-99999999999">a)",
         {text("a", INT_MIN)}},
        {"non-numeric rate ignored", R"(<rate absspeed="fast">a)", {text("a")}},
        {"empty rate ignored", R"(<rate absspeed="">a)", {text("a")}},
        {"rate without value ignored", R"(<rate absspeed>a)", {text("a")}},
        {"rate without attribute ignored", R"(<rate speed="5">a)", {text("a")}},
        {"negative silence ignored", R"(<silence msec="-5"/>a)", {text("a")}},
        {"zero silence ignored", R"(<silence msec="0"/>a)", {text("a")}},
        {"bad silence ignored", R"(<silence msec="1e3"/>)", {}},
        {"huge silence kept", R"(<silence msec="99999999"/>)", {silence(99999999)}},
        {"unterminated tag read as text",
         R"(<rate absspeed="4">abc<silence msec="5)",
         {text(R"(abc<silence msec="5)", 4)}},
        {"unterminated quote inside a tag", R"(<rate absspeed="4>a)", {text("a", 4)}},
        {"lone bracket", "<", {text("<")}},
        {"empty tag", "<>", {}},
        {"stray closing bracket is text", R"(<rate absspeed="1">a>b)", {text("a>b", 1)}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSpeechText(c.input), c.expected) << c.name;
}

// Whatever a track name holds, the parser must return, and the result must stay small.
TEST(ParseSpeechText, SurvivesRandomMarkup) {
    // Bytes are picked singly, so the three-byte あ also yields broken UTF-8.
    const std::string alphabet = "<>\"'=&;/ ratesilncmbpdq-0123456789あ";
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 5000; ++round) {
        // Without this first bracket most inputs would be taken as plain text and miss the tag
        // parser.
        std::string input = "<";
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) input += alphabet[random() % alphabet.size()];
        SCOPED_TRACE(input);
        const auto segments = parseSpeechText(input);
        std::size_t textBytes = 0;
        for (const auto& s : segments) {
            if (s.kind == Kind::Text) {
                EXPECT_FALSE(s.text.empty());
                textBytes += s.text.size();
            } else {
                EXPECT_GT(s.silenceMs, 0);
            }
        }
        // Decoding only shrinks text, for example "&lt;" from four bytes to one, and tags add
        // none.
        EXPECT_LE(textBytes, input.size());
    }
}

// The factor is 3^(rate/10): rate 5 gives 3^0.5, about 1.73, and 15 counts as 10, giving 3. The
// int limits matter because the parser can return them.
TEST(SpeedFactor, IsAPowerOfThreeClampedToTenEachWay) {
    const std::pair<int, double> cases[] = {
        {0, 1.0},
        {10, 3.0},
        {-10, 1.0 / 3.0},
        {5, std::sqrt(3.0)},
        {-5, 1 / std::sqrt(3.0)},
        {15, 3.0},
        {-20, 1.0 / 3.0},
        {INT_MAX, 3.0},
        {INT_MIN, 1.0 / 3.0},
    };
    for (const auto& [rate, factor] : cases) EXPECT_NEAR(speedFactor(rate), factor, 1e-9) << rate;
}

}  // namespace
}  // namespace pokopon
