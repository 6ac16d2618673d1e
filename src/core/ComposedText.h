#pragma once

#include <string>
#include <string_view>

namespace pokopon {

// UTF-8 text in Unicode's canonical composed form (NFC), for what is spoken or shown.
//
// Names copied from a Mac often carry a voiced kana as the plain kana followed by a separate
// voicing mark (ぶ as ふ + U+3099). The speech engine ignores the separate mark, and the mark
// has no Shift-JIS code, so such a name is read wrongly and measured wrongly. Composition
// joins them and changes nothing else: full-width letters and half-width katakana stay as
// they are. Bytes that are not UTF-8 come back as U+FFFD.
//
// Only for display and speech: the bytes of a file name stay what opens the file.
std::string toNfc(std::string_view utf8);

}  // namespace pokopon
