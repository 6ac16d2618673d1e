// The sound module's entry point: the player's sound built inside it, with the beeper.

#include <utility>

#include "assembly/PlayerSound.h"
#include "assembly/SoundParts.h"
#include "playback/SdlBeeper.h"

namespace pokopon {
namespace {

class ModuleSound final : public SoundParts {
  public:
    ModuleSound(Log& log, ToWindowThread toWindowThread)
        : sound_(log, std::move(toWindowThread)), beeper_(sound_.audio) {}

    SpeechOutput& speechOutput() override { return sound_.speechOutput; }
    MediaPlayer& media() override { return sound_.media; }
    ClickSound& click() override { return sound_.click; }
    Beeper& beeper() override { return beeper_; }
    LoudnessMeasurer& measurer() override { return sound_.measurer; }
    void wake() override { sound_.audio.wake(); }

  private:
    PlayerSound sound_;
    SdlBeeper beeper_;
};

}  // namespace
}  // namespace pokopon

extern "C" __attribute__((visibility("default"))) pokopon::SoundParts* pokopon_makeSoundParts(
    pokopon::Log& log, pokopon::SoundParts::ToWindowThread toWindowThread) {
    return new pokopon::ModuleSound(log, std::move(toWindowThread));
}

// Checked against the type the loader looks it up as.
static_assert(std::is_same_v<decltype(pokopon_makeSoundParts), pokopon::MakeSoundParts>);
