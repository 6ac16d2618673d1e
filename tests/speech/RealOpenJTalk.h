#pragma once

// The real open_jtalk, its dictionary and the voice that ships with the program, so that the
// result does not depend on what else is installed. On Linux the installed program and
// dictionary (scripts/install-deps); on Windows the cross-built open_jtalk.exe copied with
// the voice into a folder under a path with Japanese characters, as a user's profile may
// hold, and Debian's dictionary where it lies.

#include <filesystem>
#include <string>

#include "base/Utf8Path.h"
#include "speech/VoiceLocator.h"
#include "support/TempDir.h"

namespace pokopon::testing {

class RealOpenJTalk {
  public:
#ifdef _WIN32
    static constexpr const char* kDictionaryDir = POKOPON_TEST_DICTIONARY_DIR;

    RealOpenJTalk() : folder_(dir_.dir("ポコポン テスト/音声")) {
        namespace fs = std::filesystem;
        fs::copy_file(utf8Path(POKOPON_TEST_OPEN_JTALK), folder_ / "open_jtalk.exe");
        fs::create_directories(folder_ / "voices");
        fs::copy(utf8Path(POKOPON_SHIPPED_VOICE_DIR), folder_ / "voices" / "tohoku-f01");
    }
    VoiceLocator locator() const {
        return VoiceLocator({folder_ / "voices"}, {folder_}, {utf8Path(kDictionaryDir)});
    }
    std::string voiceFolder() const {
        return utf8Of(folder_ / "voices");
    }

  private:
    TempDir dir_;
    std::filesystem::path folder_;
#else
    static constexpr const char* kDictionaryDir = VoiceLocator::kDictionaryDir;

    VoiceLocator locator() const {
        return VoiceLocator({POKOPON_SHIPPED_VOICE_DIR},
                            VoiceLocator::standardProgramDirs(processEnvironment()),
                            {kDictionaryDir});
    }
    std::string voiceFolder() const {
        return POKOPON_SHIPPED_VOICE_DIR;
    }
#endif
};

}  // namespace pokopon::testing
