// Builds whose sound goes only through SDL (Windows): every sound is mixed.
#include "playback/InstantStream.h"

namespace pokopon {

std::unique_ptr<InstantStream> openInstantStream(const std::string&, int, int, const std::string&,
                                                 const std::string&, std::string&) {
    return nullptr;
}

}  // namespace pokopon
