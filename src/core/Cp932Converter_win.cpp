#include <windows.h>

#include <cerrno>

#include "base/Utf8.h"
#include "base/WideText.h"
#include "core/Cp932Converter.h"

namespace pokopon::sjis {

namespace {

constexpr UINT kCp932 = 932;

// One CP932 character at the front of in, as UTF-8; false when it is not one. Character by
// character, so that a failure stands at the character that caused it, as iconv's does.
bool takeCp932Character(std::string_view& in, std::string& out) {
    // Windows reads 0x80 as U+0080, a control character; CP932 has no such code, and iconv
    // on Linux refuses it.
    if (static_cast<unsigned char>(in.front()) == 0x80) return false;
    const bool lead = ::IsDBCSLeadByteEx(kCp932, static_cast<BYTE>(in.front())) != 0;
    const int length = lead ? 2 : 1;
    if (in.size() < static_cast<std::size_t>(length)) return false;
    wchar_t wide[2];
    const int n = ::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, in.data(), length, wide, 2);
    if (n <= 0) return false;
    out += utf8FromWide(std::wstring_view(wide, static_cast<std::size_t>(n)));
    in.remove_prefix(static_cast<std::size_t>(length));
    return true;
}

bool takeUtf8Character(std::string_view& in, std::string& out) {
    const std::size_t length = utf8SequenceLength(in);
    if (length == 0) return false;
    const std::wstring wide = wideFromUtf8(in.substr(0, length));
    char bytes[8];
    BOOL usedDefault = FALSE;
    // No best fit: a character without a CP932 code is an error, never a look-alike.
    const int n = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(),
                                        static_cast<int>(wide.size()), bytes, sizeof bytes, nullptr,
                                        &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.append(bytes, static_cast<std::size_t>(n));
    in.remove_prefix(length);
    return true;
}

}  // namespace

struct Cp932Converter::State {
    Direction direction;
};

Cp932Converter::Cp932Converter(Direction direction) : state_(new State{direction}) {}

Cp932Converter::~Cp932Converter() = default;

bool Cp932Converter::ok() const {
    return ::IsValidCodePage(kCp932) != 0;
}

int Cp932Converter::convert(std::string_view& in, std::string& out) {
    const bool toUtf8 = state_->direction == Direction::ToUtf8;
    while (!in.empty()) {
        if (!(toUtf8 ? takeCp932Character(in, out) : takeUtf8Character(in, out))) {
            // A lead byte at the very end is an incomplete character, as iconv tells it.
            const bool cut = toUtf8 && in.size() == 1 &&
                             ::IsDBCSLeadByteEx(kCp932, static_cast<BYTE>(in.front()));
            return cut ? EINVAL : EILSEQ;
        }
    }
    return 0;
}

}  // namespace pokopon::sjis
