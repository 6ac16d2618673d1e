#pragma once

#include <string>
#include <string_view>

namespace pokopon {

// UTF-8 to UTF-16 and back, for the wide-character Windows calls. An ill-formed sequence
// becomes U+FFFD. Windows only.
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// The errno value closest to a Windows error code, for the functions that report errno.
int errnoFromWindowsError(unsigned long error);

}  // namespace pokopon
