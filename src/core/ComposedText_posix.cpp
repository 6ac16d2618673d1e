#include "core/ComposedText.h"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <limits>

namespace pokopon {

std::string toNfc(std::string_view utf8) {
    // Names and messages are short; anything beyond ICU's length type is left alone.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return std::string(utf8);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // fromUTF8 puts U+FFFD in place of each ill-formed sequence.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    if (U_FAILURE(status)) {
        // Without ICU's data the text is shown as it was written, still as valid UTF-8.
        std::string out;
        text.toUTF8String(out);
        return out;
    }
    const icu::UnicodeString composed = nfc->normalize(text, status);
    std::string out;
    (U_SUCCESS(status) ? composed : text).toUTF8String(out);
    return out;
}

}  // namespace pokopon
