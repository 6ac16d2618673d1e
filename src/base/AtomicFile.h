#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace pokopon {

// How replaceFileAtomically goes about it.
struct ReplaceOptions {
    // The status of the file being replaced: the new file keeps its owner, where allowed,
    // and its mode.
    const struct stat* old = nullptr;
    // Without old, the new file gets the usual mode for a new file (0666 less the umask), or
    // with ownerOnly, is readable and writable by its owner alone.
    bool ownerOnly = false;
    // A mkostemp() template for the temporary file, ending in "XXXXXX", on the same file
    // system as the file. Empty: "<path>.tmp-XXXXXX", beside the file.
    std::string tempTemplate;
    // Waits until the content and the rename are on the disk. A store whose damaged entries
    // are found and written again can spare the wait.
    bool durable = true;
};

// What went wrong, when something did.
struct ReplaceFailure {
    // The step that failed: making the temporary file, writing it, or putting it in place.
    enum class Step { None, MakeTemp, WriteTemp, PutInPlace };
    Step step = Step::None;
    int error = 0;         // the errno of that step; 0 when all went well
    std::string tempPath;  // the temporary file's name, once it was made
    explicit operator bool() const { return error != 0; }
};

// Replaces the file at path with bytes: a temporary file beside it, then renamed over it, so
// a reader sees either the old file or the new one and a failure leaves the old one untouched
// and no temporary file behind.
ReplaceFailure replaceFileAtomically(const std::string& path, std::string_view bytes,
                                     const ReplaceOptions& options = {});

}  // namespace pokopon
