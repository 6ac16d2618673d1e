#pragma once

#include "core/Loudness.h"
#include "speech/WavReader.h"

namespace pokopon {

// Brings synthesized speech to the loudness the tracks play at, so that the voice over
// silence is as loud as a track, and over a track lowered under it stands well above it.
//
// Open JTalk's level varies a lot from text to text: over twenty utterances of this program
// with the shipped voice, from about -23 to -10 LUFS (and a few clip). One fixed gain would
// leave many of them more than 2 LU from the tracks' level, so each piece is measured (EBU
// R128, libebur128: a millisecond or two for a second of speech) and brought to kTargetLufs
// with a gain of at most kMostChangeDb either way and no more than keeps its true peak at
// kTruePeakCeilingDb. A piece too short for a 400 ms measuring block is measured over its
// whole length.
struct SpeechLevel {
    static constexpr double kTargetLufs = kCommonLoudnessLufs;
    static constexpr double kTruePeakCeilingDb = kTruePeakCeilingDbtp;
    static constexpr double kMostChangeDb = 12.0;

    // The gain, in dB, that levelling would apply to this audio; 0 for silence.
    static double gainFor(const PcmAudio& audio);
    // Applies it.
    static void level(PcmAudio& audio);
};

}  // namespace pokopon
