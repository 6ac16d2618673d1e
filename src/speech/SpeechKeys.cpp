#include "speech/SpeechKeys.h"

#include "speech/DiskSpeechCache.h"
#include "speech/Markup.h"

namespace pokopon {

namespace {

// Bump when what is kept for a text changes (the pieces, the trimming, the level), so that entries
// that an older build left on disk are not played.
constexpr int kRenderingVersion = 2;

}  // namespace

std::string voiceKey(const OpenJTalkFiles& files) {
    return "rendering " + std::to_string(kRenderingVersion) + "\nvoice " +
           DiskSpeechCache::fileIdentity(files.voice) + "\ndictionary " +
           DiskSpeechCache::fileIdentity(files.dictionary / "sys.dic") + "\nprogram " +
           DiskSpeechCache::fileIdentity(files.program) + "\n";
}

std::string utteranceKey(const std::string& voiceKey, const std::string& text) {
    return voiceKey + "utterance\n" + text;
}

std::string numberKey(const std::string& voiceKey, const LeadingNumber& number) {
    return voiceKey + "number\n" + std::to_string(spokenRate(number.rate)) + "\n" + number.digits;
}

}  // namespace pokopon
