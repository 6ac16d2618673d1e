#include "speech/LoadedSynthesizer.h"

#include <string>

namespace pokopon {

std::unique_ptr<Synthesizer> LoadedSynthesizer::take(int rate, const OpenJTalkFiles& files) {
    if (!fits(rate, files)) return nullptr;
    return std::move(synthesizer_);
}

void LoadedSynthesizer::keep(int rate, const OpenJTalkFiles& files) {
    if (fits(rate, files)) return;
    synthesizer_.reset();
    // Nothing is said when none can be made: the synthesis that needs one will say why.
    std::string whyNot;
    synthesizer_ = factory_.start(files, rate, whyNot);
    rate_ = rate;
    files_ = files;
}

bool LoadedSynthesizer::fits(int rate, const OpenJTalkFiles& files) const {
    return synthesizer_ && rate_ == rate && files_ == files && !synthesizer_->hasEnded();
}

}  // namespace pokopon
