#include <string.h>

#include "base/ErrorText.h"

namespace pokopon {

std::string errorText(int error) {
    char buffer[256];
    // The C runtime's own words; strerror_s fills the buffer and never shares it.
    if (::strerror_s(buffer, sizeof buffer, error) != 0) return "error " + std::to_string(error);
    return buffer;
}

}  // namespace pokopon
