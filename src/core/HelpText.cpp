/*
 * Loads the help file in three steps: read the bytes, decode them as the byte-order mark tells,
 * then unify the line ends. The start-up variant wraps this and reports a failure before returning
 * nullopt.
 */
#include "core/HelpText.h"

#include <string_view>

#include "base/FileBytes.h"
#include "core/Log.h"
#include "core/MessageBoxes.h"
#include "core/ShiftJis.h"

namespace pokopon {

namespace {

std::string unifyLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A pair counts as one line end, a lone '\r' as another: "a\r\n\rb" becomes "a\n\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> loadHelpText(const std::string& path, std::string* whyNot) {
    const auto bytes = readFileBytes(path, nullptr, kNoSizeLimit, whyNot);
    if (!bytes) return std::nullopt;
    std::string_view raw = *bytes;
    // The mark picks the decoder and is taken off raw here, so it does not reach the text.
    const bool utf8 = sjis::stripUtf8Bom(raw);
    return unifyLineEnds(utf8 ? sjis::utf8Lossy(raw) : sjis::toUtf8Lossy(raw));
}

std::optional<std::string> loadStartupHelpText(Log& log, MessageBoxes& boxes) {
    std::string whyNot;
    std::optional<std::string> text = loadHelpText("ReadMe_pkp.txt", &whyNot);
    if (!text) {
        log.line("cannot read the help text ReadMe_pkp.txt: " + whyNot);
        boxes.uncaughtErrorBox("ファイル ReadMe_pkp.txt は開けません");
    }
    return text;
}

}  // namespace pokopon
