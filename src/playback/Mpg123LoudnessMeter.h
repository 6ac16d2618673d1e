#pragma once

#include "core/Loudness.h"

namespace pokopon {

// Integrated loudness and true peak of an mp3 file, the EBU R128 way: decoded by libmpg123,
// measured by libebur128. Needs no sound device.
class Mpg123LoudnessMeter : public LoudnessMeter {
  public:
    std::optional<Loudness> measure(const std::string& path, const std::atomic<bool>& cancel,
                                    std::string& whyNot) override;
};

}  // namespace pokopon
