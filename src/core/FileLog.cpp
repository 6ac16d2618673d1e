/*
 * Appends lines to a file of bounded size, counting its bytes in size_ rather than asking the disk
 * at each line. The constructor takes the starting size and line() adds to it; when the bound
 * would be passed, keepNewest() rewrites the file and resets the count before open() appends
 * again.
 */
#include "core/FileLog.h"

#include <string>

#include "base/AtomicFile.h"
#include "base/FileBytes.h"
#include "base/Utf8Path.h"
#include "core/StderrLog.h"

namespace fs = std::filesystem;

namespace pokopon {

fs::path FileLog::standardPath(const Environment& env) {
    return cacheFolder(env, "pokopon.log");
}

FileLog::FileLog(fs::path path, std::uintmax_t maxBytes, Log* also)
    : path_(std::move(path)), maxBytes_(maxBytes), also_(also) {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), ec);
    size_ = fs::file_size(path_, ec);
    // A file that is not there yet has no size to report and counts as empty.
    if (ec) size_ = 0;
    if (size_ > maxBytes_) keepNewest();
    open();
}

void FileLog::open() {
    out_.open(path_, std::ios::binary | std::ios::app);
}

void FileLog::keepNewest() {
    const std::size_t keep = static_cast<std::size_t>(maxBytes_ / 2);
    std::string kept;
    if (const auto bytes = readFileBytes(utf8Of(path_))) {
        kept = bytes->size() > keep ? bytes->substr(bytes->size() - keep) : *bytes;
        // The first line is whole only when the cut fell just after a line's end.
        if (bytes->size() > keep && (*bytes)[bytes->size() - keep - 1] != '\n') {
            // With keep 5, "ab\ncde\n" is cut to "\ncde\n", inside its first line, and "cde\n" is
            // kept; a tail without a line end is dropped whole.
            const auto end = kept.find('\n');
            kept = end == std::string::npos ? std::string() : kept.substr(end + 1);
        }
    }
    ReplaceOptions options;
    options.durable = false;
    if (replaceFileAtomically(utf8Of(path_), kept, options)) {
        // Not replaced: start afresh rather than grow without bound.
        std::ofstream(path_, std::ios::binary | std::ios::trunc);
        kept.clear();
    }
    size_ = kept.size();
}

void FileLog::line(std::string_view text) {
    const std::string written = StderrLog::lineFor(text);
    {
        std::lock_guard lock(mutex_);
        if (size_ + written.size() > maxBytes_) {
            // The stream must let go first: left open, it could go on writing to the file that was
            // replaced.
            out_.close();
            keepNewest();
            open();
        }
        out_ << written;
        out_.flush();
        size_ += written.size();
    }
    if (also_) also_->line(text);
}

}  // namespace pokopon
