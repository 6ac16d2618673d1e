#pragma once

#include <string>

#include "speech/UtterancePlan.h"
#include "speech/VoiceLocator.h"

namespace pokopon {

// What synthesized speech kept on disk is filed under: the voice, the dictionary and the
// program as they stand on disk (a new voice or a new Open JTalk speaks differently), the
// way this build cuts and trims speech, and then the exact text, or a leading number by the
// rate it is spoken at.
std::string voiceKey(const OpenJTalkFiles& files);
std::string utteranceKey(const std::string& voiceKey, const std::string& text);
std::string numberKey(const std::string& voiceKey, const LeadingNumber& number);

}  // namespace pokopon
