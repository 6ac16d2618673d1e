#pragma once

#include <string>

namespace pokopon {

// UTF-8 text as UTF-16 with every line break ("\r\n", "\r" or "\n") as "\r\n", the only one
// message boxes and edit controls show as a line break.
std::wstring withWindowsLineBreaks(const std::string& text);

}  // namespace pokopon
