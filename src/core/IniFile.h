#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace pokopon {

// A settings write that failed; nothing catches it below the handler guard.
struct SettingsWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An ini file in the Windows format: "[Section]" lines, "key=value" lines, every other line
// kept as it is. Stored as CP932; where a value has no CP932 form the whole file is written
// as UTF-8 with a byte-order mark instead, and such a file is read back as UTF-8.
// Every call opens the file afresh and lets go of it at once; nothing is cached.
class IniFile {
  public:
    explicit IniFile(std::string path);
    const std::string& path() const { return path_; }

    // A loaded copy of the file, for reading several keys in one access.
    class Snapshot {
      public:
        // The value (UTF-8) of key in section, up to 2047 bytes of the file's encoding;
        // nullopt when the section or key is missing. Section and key names compare
        // without regard to ASCII case.
        std::optional<std::string> value(const std::string& section, const std::string& key) const;

      private:
        friend class IniFile;
        std::string text_;   // the file's text as UTF-8, one line per '\n'
        bool utf8_ = false;  // stored as UTF-8 rather than CP932 (sets the value limit)
    };
    // A missing or unreadable file reads as empty; whyNot, when given, then says why the file
    // could not be read, and stays empty for a file that is simply not there.
    Snapshot load(std::string* whyNot = nullptr) const;

    std::optional<std::string> readString(const std::string& section, const std::string& key) const;
    // Replaces the key's line or adds it at the end of its section, creating the section
    // and the file as needed; all other lines stay as they were. The file is replaced
    // atomically (a temporary file beside it, then a rename). Throws SettingsWriteError.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    // Makes the missing folders above the file, each with mode 0700 as the XDG base-directory
    // rules ask of a user's folders. Throws SettingsWriteError.
    void makeFolders() const;

  private:
    std::string path_;
};

}  // namespace pokopon
