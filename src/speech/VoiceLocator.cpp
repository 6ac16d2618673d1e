/*
 * Searches the configured folders for a voice and a dictionary, and builds the usual list of voice
 * roots. Each search goes through its folders in order and stops at the first hit; locate()
 * combines the results, and whatIsMissing() repeats the searches to word a message. Nothing is
 * cached, so a file installed later is found by the next call.
 */
#include "speech/VoiceLocator.h"

#include <algorithm>

#include "base/Utf8Path.h"
#include "speech/SearchFolders.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

bool hasVoiceExtension(const fs::path& p) {
    return p.extension() == ".htsvoice";
}

// A root that is missing or cannot be opened yields no voice. An error in the middle of the walk
// ends it, but voices found up to then still count.
std::optional<fs::path> firstVoiceUnder(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return std::nullopt;
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Voices are small trees; a symlinked loop must not keep us here.
        if (it.depth() > 8) it.disable_recursion_pending();
        if (hasVoiceExtension(it->path()) && isRegularFile(it->path())) {
            found.push_back(it->path());
        }
    }
    if (found.empty()) return std::nullopt;
    // Directory iteration has no specified order, so the smallest path is taken to get the same
    // voice on each run.
    return *std::min_element(found.begin(), found.end());
}

std::string joined(const std::vector<fs::path>& places) {
    std::string text;
    for (const auto& place : places) text += (text.empty() ? "" : ", ") + utf8Of(place);
    return text.empty() ? "nowhere" : text;
}

}  // namespace

std::vector<fs::path> VoiceLocator::standardVoiceRoots(const fs::path& executableDir,
                                                       const Environment& env) {
    std::vector<fs::path> roots;
    // Order matters here: findVoice() takes the first root with a voice, so one beside the
    // executable wins over the user's and the system's.
    if (!executableDir.empty()) roots.push_back(executableDir / "voices");
    if (const fs::path dataHome = xdgBaseFolder(env, "XDG_DATA_HOME", ".local/share");
        !dataHome.empty()) {
        roots.push_back(dataHome / "pokopon" / "voices");
    }
    roots.emplace_back("/usr/local/share/hts-voice");
    roots.emplace_back("/usr/share/hts-voice");
    return roots;
}

VoiceLocator::VoiceLocator(std::vector<fs::path> voiceRoots, std::vector<fs::path> programDirs,
                           std::vector<fs::path> dictionaryDirs)
    : voiceRoots_(std::move(voiceRoots)),
      programDirs_(std::move(programDirs)),
      dictionaryDirs_(std::move(dictionaryDirs)) {}

std::optional<fs::path> VoiceLocator::findVoice() const {
    for (const auto& root : voiceRoots_) {
        if (auto voice = firstVoiceUnder(root)) return voice;
    }
    return std::nullopt;
}

std::optional<fs::path> VoiceLocator::findDictionary() const {
    for (const auto& dir : dictionaryDirs_) {
        // The folder is returned, not the file, since OpenJTalkFiles::dictionary is a folder.
        if (isRegularFile(dir / "sys.dic")) return dir;
    }
    return std::nullopt;
}

std::optional<OpenJTalkFiles> VoiceLocator::locate() const {
    auto program = findProgram();
    auto dictionary = findDictionary();
    auto voice = findVoice();
    if (!program || !dictionary || !voice) return std::nullopt;
    return OpenJTalkFiles{*program, *dictionary, *voice};
}

std::string VoiceLocator::whatIsMissing() const {
    std::string missing;
    // The separator goes only before the second and later parts, as in "no open_jtalk program in
    // /usr/bin; no voice (*.htsvoice) under nowhere", where the list of voice roots is empty.
    auto add = [&](const std::string& what) { missing += (missing.empty() ? "" : "; ") + what; };
    if (!findProgram()) add("no open_jtalk program in " + joined(programDirs_));
    if (!findDictionary()) add("no Open JTalk dictionary (sys.dic) in " + joined(dictionaryDirs_));
    if (!findVoice()) add("no voice (*.htsvoice) under " + joined(voiceRoots_));
    return missing;
}

}  // namespace pokopon
