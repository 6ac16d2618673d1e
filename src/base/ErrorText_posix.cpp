#include "base/ErrorText.h"

#include <string.h>

namespace pokopon {

std::string errorText(int error) {
    char buffer[256];
    // The GNU strerror_r: returns the text, in buffer or in a static table.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace pokopon
