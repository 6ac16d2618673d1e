#pragma once

#include <optional>
#include <vector>

#include "speech/UtterancePlan.h"
#include "speech/WavReader.h"

namespace pokopon {

// Open JTalk pads each utterance with more than half a second of digital silence at the
// start and a little at the end. A child waits for the number, so the start is cut to just
// before the voice rises above -50 dBFS (quieter than that nobody hears it), and a little of
// the end is kept. All silence leaves nothing.
void trimSilence(PcmAudio& audio);

// The pieces of an utterance as one: the audio of each spoken piece, in order, with the
// pauses of the plan as digital silence. `audio` holds one entry per piece of `plan`; a
// spoken piece without audio (it failed) is left out. The rate is the first piece's that has
// audio; a piece at another rate is left out too, since it cannot be joined.
PcmAudio joinPieces(const std::vector<UtterancePiece>& plan,
                    const std::vector<std::optional<PcmAudio>>& audio);

// The number clip as it starts an announcement: the number, then the pause after it.
PcmAudio withNumberPause(const PcmAudio& number);

}  // namespace pokopon
