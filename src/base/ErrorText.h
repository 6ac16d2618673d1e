#pragma once

#include <string>

namespace pokopon {

// What an errno value means, as strerror() words it ("No such file or directory"), without
// strerror()'s shared buffer, so any thread may ask.
std::string errorText(int error);

}  // namespace pokopon
