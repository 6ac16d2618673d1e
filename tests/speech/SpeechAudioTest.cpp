/*
 * Checks the functions that shape synthesized sound: trimSilence cuts the quiet ends in place,
 * joinPieces puts the pieces of an utterance together, and withNumberPause adds the pause after a
 * number. The inputs are small hand-made sample lists, so that expected lengths and values can be
 * worked out exactly.
 */
#include "speech/SpeechAudio.h"

#include <gtest/gtest.h>

namespace pokopon {
namespace {

constexpr int kRate = 48000;
// 48 samples per millisecond; lengths below are written as milliseconds times this.
constexpr std::size_t kMs = kRate / 1000;

PcmAudio audio(std::vector<std::int16_t> samples, int rate = kRate) {
    return PcmAudio{std::move(samples), rate};
}

// `lead` zeros, `voiced` samples of `level`, `tail` samples of `tailLevel`.
std::vector<std::int16_t> shaped(std::size_t lead, std::size_t voiced, std::int16_t level,
                                 std::size_t tail, std::int16_t tailLevel = 0) {
    std::vector<std::int16_t> s(lead, 0);
    s.insert(s.end(), voiced, level);
    s.insert(s.end(), tail, tailLevel);
    return s;
}

TEST(TrimSilence, StartsJustBeforeTheVoiceIsHeardAndKeepsALittleTail) {
    // Half a second of near-silence (below hearing), then the voice, then a second of zeros.
    auto a = audio(std::vector<std::int16_t>(500 * kMs, 60));  // -55 dBFS: not heard
    // The voice is negative throughout, so it is found only if loudness is judged by magnitude.
    a.samples.insert(a.samples.end(), 100 * kMs, -3000);
    a.samples.insert(a.samples.end(), 1000 * kMs, 0);
    trimSilence(a);
    // 2 ms before the first audible sample, 80 ms after the last.
    ASSERT_EQ(a.samples.size(), 2 * kMs + 100 * kMs + 80 * kMs);
    EXPECT_EQ(a.samples[2 * kMs], -3000);
    EXPECT_EQ(a.samples[2 * kMs - 1], 60);
    EXPECT_EQ(a.samples.back(), 0);
}

TEST(TrimSilence, TheTailEndsAtTheLastSampleAboveItsLowerThreshold) {
    // The tail threshold is lower than the lead's: a fading voice is kept until it is gone.
    auto a = audio(shaped(0, 10 * kMs, 2000, 300 * kMs, 40));
    // Level 40 still counts as voice for the tail and level 20 does not. The 80 ms margin is
    // therefore counted from the last 40 and is filled with samples of 20, giving 390 ms in all.
    a.samples.insert(a.samples.end(), 300 * kMs, 20);
    trimSilence(a);
    EXPECT_EQ(a.samples.size(), 10 * kMs + 300 * kMs + 80 * kMs);
}

TEST(TrimSilence, EdgesAndSilence) {
    // The lead of one sample is shorter than the 2 ms margin and there is no tail at all, so both
    // margins must stop at the ends of the sound, with nothing cut and nothing padded.
    auto early = audio(shaped(1, 5, 1000, 0));
    trimSilence(early);
    EXPECT_EQ(early.samples, shaped(1, 5, 1000, 0)) << "nothing to cut at either end";

    // A level of 100, of either sign, is still not heard. With no audible sample to start from,
    // the whole sound goes.
    for (std::int16_t quiet : {std::int16_t{0}, std::int16_t{100}, std::int16_t{-100}}) {
        auto silent = audio(std::vector<std::int16_t>(kRate, quiet));
        trimSilence(silent);
        EXPECT_TRUE(silent.samples.empty()) << quiet;
    }
    auto empty = audio({});
    trimSilence(empty);
    EXPECT_TRUE(empty.samples.empty());
}

TEST(JoinPieces, SpokenPiecesInOrderWithThePausesOfThePlan) {
    // Plan and parts run side by side, one part for each piece. A piece without text has no audio
    // and stands for a pause of the milliseconds in its third field; the last one, of 0 ms, adds
    // nothing.
    const std::vector<UtterancePiece> plan = {
        {"3", 0, 0, true}, {"", 0, 100, false}, {"きつね", 0, 0, false}, {"", 0, 0, false}};
    const std::vector<std::optional<PcmAudio>> parts = {audio({1, 2}), std::nullopt, audio({3}),
                                                        std::nullopt};
    const auto joined = joinPieces(plan, parts);
    EXPECT_EQ(joined.sampleRate, kRate);
    std::vector<std::int16_t> expected{1, 2};
    expected.insert(expected.end(), 100 * kMs, 0);
    expected.push_back(3);
    EXPECT_EQ(joined.samples, expected);
}

TEST(JoinPieces, FailedPiecesAndPiecesAtAnotherRateAreLeftOut) {
    const std::vector<UtterancePiece> plan = {
        {"いち", 0, 0, false}, {"に", 0, 0, false}, {"さん", 0, 0, false}, {"", 0, 10, false}};
    // The first piece failed, so the second sets the rate to 22050 and the third, at 48000, is
    // dropped. The pause follows the chosen rate: 10 ms are 220.5 samples, cut to 220.
    const std::vector<std::optional<PcmAudio>> parts = {std::nullopt, audio({7}, 22050),
                                                        audio({8, 9}), std::nullopt};
    const auto joined = joinPieces(plan, parts);
    EXPECT_EQ(joined.sampleRate, 22050) << "the first piece with audio sets the rate";
    std::vector<std::int16_t> expected{7};
    expected.insert(expected.end(), 220, 0);
    EXPECT_EQ(joined.samples, expected);

    // With no audio there is no rate to measure the 10 ms pause in, so the result is empty with
    // rate 0.
    const auto nothing = joinPieces(plan, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(nothing.sampleRate, 0);
    EXPECT_TRUE(nothing.samples.empty()) << "a pause alone is not an utterance";
}

TEST(WithNumberPause, AddsThePauseAfterTheNumber) {
    const auto start = withNumberPause(audio({5, 6}));
    EXPECT_EQ(start.sampleRate, kRate);
    std::vector<std::int16_t> expected{5, 6};
    // The pause is added as zeros at the sound's own rate, and the number's samples stay unchanged
    // in front of it.
    expected.insert(expected.end(), kNumberPauseMs * kMs, 0);
    EXPECT_EQ(start.samples, expected);
}

}  // namespace
}  // namespace pokopon
