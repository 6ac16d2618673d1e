#include "assembly/PlayerSound.h"

#include <optional>
#include <string>
#include <utility>

#include "base/Environment.h"

namespace pokopon {

PlayerSound::PlayerSound(Log& log, ToWindowThread toWindowThread)
    : audio(log),
      speechOutput(audio),
      ducker(audio, speechOutput),
      media(audio, &ducker),
      click(audio),
      loudnessStore(LoudnessStore::standardFolder(processEnvironment())),
      measurer(loudnessMeter, loudnessStore, log) {
    // Decoded while the device opens, so that the first press plays from memory. The working
    // folder is the one the player reads "key.wav" from by then.
    click.prepare("key.wav");
    measurer.setListener([this](const std::string& path, std::optional<Loudness> loudness) {
        media.loudnessMeasured(path, loudness);
    });
    media.setLoudnessLookup([this](const std::string& path) { return measurer.known(path); });
    // A track heard far too loud had a wrong measure: it was brought down as it played, and
    // is measured again from the file. The audio thread only hands the news to the window's
    // thread.
    media.setHeardTooLoudListener([this, toWindowThread = std::move(toWindowThread)] {
        toWindowThread([this] {
            if (const auto path = media.takeTrackHeardTooLoud()) measurer.measureAgain(*path);
        });
    });
}

}  // namespace pokopon
