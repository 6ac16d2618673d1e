// Preparation held back during start-up: the words go at once, the newest prepared set goes
// at the release, and nothing is prepared twice or invented.

#include "core/HeldPreparation.h"

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon {
namespace {

using testing::FakeEngine;
using Sets = std::vector<std::vector<std::string>>;

TEST(HeldPreparationTest, WordsGoAtOnceAndOnlyTheNewestHeldSetIsPreparedAtTheRelease) {
    testing::Log said;
    FakeEngine engine(said);
    HeldPreparation held(engine);

    held.prepare({"1 あひる", "2 いぬ"});
    held.speak("1 あひる");
    // A speed step before the window is up replaces the set, as the engine's would.
    held.prepare({"<rate speed=\"1\">1 あひる", "<rate speed=\"1\">2 いぬ"});
    EXPECT_EQ(said, (testing::Log{"say: 1 あひる"}));
    EXPECT_TRUE(engine.prepared.empty());

    held.release();
    EXPECT_EQ(engine.prepared, (Sets{{"<rate speed=\"1\">1 あひる", "<rate speed=\"1\">2 いぬ"}}));

    held.prepare({"1 うし"});
    held.release();
    EXPECT_EQ(engine.prepared.size(), 2u);
    EXPECT_EQ(engine.prepared.back(), (std::vector<std::string>{"1 うし"}));
}

TEST(HeldPreparationTest, NothingHeldMeansNothingPrepared) {
    // Without a voice the player prepares nothing; the release must not prepare an empty set.
    testing::Log said;
    FakeEngine engine(said);
    HeldPreparation held(engine);
    held.release();
    EXPECT_TRUE(engine.prepared.empty());
}

}  // namespace
}  // namespace pokopon
