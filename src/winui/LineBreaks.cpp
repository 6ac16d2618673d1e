/*
 * Converts the text to UTF-16 first, then copies it in one pass, writing a full pair for each
 * break.
 */
#include "winui/LineBreaks.h"

#include "base/WideText.h"

namespace pokopon {

std::wstring withWindowsLineBreaks(const std::string& text) {
    const std::wstring wide = wideFromUtf8(text);
    std::wstring shown;
    shown.reserve(wide.size() + wide.size() / 16);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\r') {
            shown += L"\r\n";
            // Skips the second half of a pair, so "a\r\nb" gets one break, not two.
            if (i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
        } else if (wide[i] == L'\n') {
            shown += L"\r\n";
        } else {
            shown += wide[i];
        }
    }
    return shown;
}

}  // namespace pokopon
