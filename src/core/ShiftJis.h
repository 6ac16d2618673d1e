#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Shift-JIS (CP932) appears only where bytes meet the outside: the settings file, the help
// file and file names that are not UTF-8. Inside the program all text is UTF-8.
namespace pokopon::sjis {

// Marks a file that is UTF-8 rather than CP932.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Removes a byte-order mark from the front of bytes; true when there was one.
bool stripUtf8Bom(std::string_view& bytes);

// CP932 bytes to UTF-8; nullopt when the bytes are not valid CP932.
std::optional<std::string> toUtf8(std::string_view cp932);
// CP932 bytes to UTF-8 that never fails: each byte that does not decode becomes U+FFFD.
std::string toUtf8Lossy(std::string_view cp932);
// UTF-8 with each byte that is not part of a valid sequence replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);
// UTF-8 to CP932; nullopt when some character has no CP932 form (or the input is not UTF-8).
std::optional<std::string> fromUtf8(std::string_view utf8);
bool isValidUtf8(std::string_view bytes);
// Length of a UTF-8 text counted in CP932 bytes: one for ASCII and half-width katakana,
// two for every other character. A byte that is not part of a valid sequence counts two, as
// the replacement character it stands for.
std::size_t byteLength(std::string_view utf8);

enum class Measure { Cp932Bytes, Utf8Bytes };
// The longest start of a UTF-8 text, in whole characters, that measures at most limit bytes
// (in CP932, as byteLength counts, or in UTF-8). Returns its length in UTF-8 bytes.
std::size_t prefixWithin(std::string_view utf8, std::size_t limit, Measure measure);
// A file name as the file system gives it, for display and speech: UTF-8 when it is valid
// UTF-8, else Shift-JIS when it is valid CP932, else UTF-8 with replacement characters.
std::string decodeFileName(std::string_view bytes);

}  // namespace pokopon::sjis
