#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/SpeechEngine.h"

namespace pokopon {

// Speech whose preparation ahead waits: speak() and initialize() go to the engine at once,
// prepare() only once release() is called. Start-up uses it so that preparing the panel's
// announcements does not compete with the window for the processor; the first words are
// spoken without it (from the disk, or synthesized).
//
// A set prepared while held replaces the one before, as the engine's own prepare() does, so
// release() hands on the newest set only. One thread, like the engine's callers.
class HeldPreparation : public SpeechEngine {
  public:
    explicit HeldPreparation(SpeechEngine& engine) : engine_(engine) {}

    bool initialize() override { return engine_.initialize(); }
    void speak(const std::string& text) override { engine_.speak(text); }
    void prepare(const std::vector<std::string>& texts) override;

    // From now on prepare() goes straight to the engine; a held set goes now.
    void release();

  private:
    SpeechEngine& engine_;
    bool released_ = false;
    std::optional<std::vector<std::string>> held_;
};

}  // namespace pokopon
