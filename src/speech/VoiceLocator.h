#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Environment.h"

namespace pokopon {

// Everything Open JTalk needs to speak.
struct OpenJTalkFiles {
    std::filesystem::path program;     // the open_jtalk executable
    std::filesystem::path dictionary;  // a folder holding sys.dic
    std::filesystem::path voice;       // a *.htsvoice file
    bool operator==(const OpenJTalkFiles&) const = default;
};

// Finds the Open JTalk program, its dictionary and a voice. Every place searched is given to
// the constructor, so that nothing depends on the machine but standard() itself.
class VoiceLocator {
  public:
    using Environment = pokopon::Environment;

    static constexpr const char* kDictionaryDir = "/var/lib/mecab/dic/open-jtalk/naist-jdic";

    // The usual places: voices/ beside the executable, $XDG_DATA_HOME/pokopon/voices (or
    // ~/.local/share/pokopon/voices), /usr/local/share/hts-voice, /usr/share/hts-voice; the
    // program on $PATH; the naist-jdic dictionary. On Windows the program (open_jtalk.exe) is
    // looked for beside the executable first, then on %PATH%, and the dictionary in the
    // folder "dic" beside the executable.
    static VoiceLocator standard(const std::filesystem::path& executableDir,
                                 const Environment& env = processEnvironment());
    static std::vector<std::filesystem::path> standardVoiceRoots(
        const std::filesystem::path& executableDir, const Environment& env);
    static std::vector<std::filesystem::path> standardProgramDirs(const Environment& env);

    VoiceLocator(std::vector<std::filesystem::path> voiceRoots,
                 std::vector<std::filesystem::path> programDirs,
                 std::vector<std::filesystem::path> dictionaryDirs);

    // The first root holding a voice wins; within it, the first *.htsvoice by sorted path,
    // searching its subfolders too.
    std::optional<std::filesystem::path> findVoice() const;
    // The first executable "open_jtalk" ("open_jtalk.exe" on Windows) in the program folders.
    std::optional<std::filesystem::path> findProgram() const;
    // The first dictionary folder that holds sys.dic.
    std::optional<std::filesystem::path> findDictionary() const;
    // All three, or nullopt when any is missing.
    std::optional<OpenJTalkFiles> locate() const;
    // What locate() misses and where it looked, for a parent asking why the player is silent;
    // empty when nothing is missing.
    std::string whatIsMissing() const;

  private:
    std::vector<std::filesystem::path> voiceRoots_;
    std::vector<std::filesystem::path> programDirs_;
    std::vector<std::filesystem::path> dictionaryDirs_;
};

}  // namespace pokopon
