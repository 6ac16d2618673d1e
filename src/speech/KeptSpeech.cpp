/*
 * Looks a number's clip up in memory first and on disk second, and puts what the disk yields into
 * memory for the next time.
 */
#include "speech/KeptSpeech.h"

#include "speech/SpeechKeys.h"

namespace pokopon {

KeptSpeech::KeptSpeech(std::filesystem::path diskFolder) : disk_(std::move(diskFolder)) {}

std::optional<PcmAudio> KeptSpeech::number(const LeadingNumber& number,
                                           const std::string& voiceKey) {
    {
        std::lock_guard lock(mutex_);
        if (auto kept = memory_.number(number)) return *kept;
    }
    // The block above has released the lock, so nobody waits for the memory during a disk read,
    // and keepNumber() can take the non-recursive mutex again.
    auto stored = disk_.load(numberKey(voiceKey, number));
    if (stored) keepNumber(number, *stored);
    return stored;
}

void KeptSpeech::keepNumber(const LeadingNumber& number, const PcmAudio& audio) {
    std::lock_guard lock(mutex_);
    memory_.keepNumber(number, audio);
}

}  // namespace pokopon
