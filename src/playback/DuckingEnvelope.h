#pragma once

namespace pokopon {

// How loud the music plays while the voice speaks over it: lowered by a fixed amount while
// speech sounds, as screen readers do, so that an announcement is understood over a track
// without stopping it. It goes down quickly (a late duck would cover the first syllable)
// and comes back slowly (a sudden return sounds like a jump). Speech starting again during
// the return takes it down again from where it is.
//
// Pure arithmetic, advanced once per mixed buffer by the audio thread.
class DuckingEnvelope {
  public:
    static constexpr double kDuckDb = -12.0;
    static constexpr double kAttackSeconds = 0.020;
    static constexpr double kReleaseSeconds = 0.200;

    // Advances by `seconds` of output during which speech was (or was not) sounding and
    // returns the gain in dB for the next stretch: 0 is full level, kDuckDb fully lowered.
    double advance(bool speaking, double seconds);

    double levelDb() const { return levelDb_; }
    // The gain as a factor of full level.
    double gain() const;

  private:
    double levelDb_ = 0.0;
};

}  // namespace pokopon
