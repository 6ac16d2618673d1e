#pragma once

#include <optional>
#include <string>

namespace pokopon {

// The help file's text as UTF-8 with "\n" line ends. The file is CP932, or UTF-8 when it
// starts with a byte-order mark; bytes that do not decode become U+FFFD. nullopt when the
// file cannot be opened or read, or is no regular file; whyNot then says why.
std::optional<std::string> loadHelpText(const std::string& path, std::string* whyNot = nullptr);

class Log;
class MessageBoxes;

// The help text of the working folder's "ReadMe_pkp.txt", as start-up reads it: a failure is
// logged with its reason and told in the error box, and the player goes on without help.
std::optional<std::string> loadStartupHelpText(Log& log, MessageBoxes& boxes);

}  // namespace pokopon
