/*
 * Checks that text with any mix of line endings comes out as a wide string with Windows line
 * breaks.
 */
#include "winui/LineBreaks.h"

#include <gtest/gtest.h>

namespace pokopon {
namespace {

// In "a\r\r\nb" the first \r stands alone and the following \r\n is one pair, so two breaks come
// out, not three.
TEST(LineBreaks, EveryFormBecomesCarriageReturnLineFeed) {
    struct Case {
        const char* text;
        const wchar_t* shown;
    } cases[] = {
        {"a\nb", L"a\r\nb"},
        {"a\r\nb", L"a\r\nb"},
        {"a\rb", L"a\r\nb"},
        {"a\r\r\nb", L"a\r\n\r\nb"},
        {"a\n\nb\n", L"a\r\n\r\nb\r\n"},
        {"\r", L"\r\n"},
        {"", L""},
        {"ファイル ReadMe_pkp.txt は開けません", L"ファイル ReadMe_pkp.txt は開けません"},
    };
    for (const Case& c : cases) EXPECT_EQ(withWindowsLineBreaks(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace pokopon
