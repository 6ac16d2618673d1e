/*
 * Holds back at most the newest set of texts until release(), then passes calls straight through.
 */
#include "core/HeldPreparation.h"

#include <utility>

namespace pokopon {

void HeldPreparation::prepare(const std::vector<std::string>& texts) {
    if (released_) {
        engine_.prepare(texts);
        return;
    }
    held_ = texts;
}

void HeldPreparation::release() {
    if (released_) return;
    released_ = true;
    if (held_) {
        auto texts = std::move(*held_);
        // Emptied before the engine is called, so the set is handed on once.
        held_.reset();
        engine_.prepare(texts);
    }
}

}  // namespace pokopon
