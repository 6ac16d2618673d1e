#include <windows.h>

#include "base/WideText.h"
#include "core/ComposedText.h"

namespace pokopon {

std::string toNfc(std::string_view utf8) {
    // The conversion puts U+FFFD in place of each ill-formed sequence, as on Linux.
    const std::wstring text = wideFromUtf8(utf8);
    if (text.empty() || text.size() > 0x7FFFFFFF) return utf8FromWide(text);
    const int size = static_cast<int>(text.size());
    // The first answer is an estimate; a second try with the size then asked for suffices.
    int capacity = ::NormalizeString(NormalizationC, text.data(), size, nullptr, 0);
    for (int attempt = 0; attempt < 3 && capacity > 0; ++attempt) {
        std::wstring composed(static_cast<std::size_t>(capacity), L'\0');
        const int length =
            ::NormalizeString(NormalizationC, text.data(), size, composed.data(), capacity);
        if (length > 0) {
            composed.resize(static_cast<std::size_t>(length));
            return utf8FromWide(composed);
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        capacity = -length;
    }
    // Text Windows cannot compose is shown as it was written.
    return utf8FromWide(text);
}

}  // namespace pokopon
