#include <gtest/gtest.h>

#include "base/StoreKeys.h"

namespace pokopon {
namespace {

TEST(StoreKeys, Fnv1aMatchesTheReferenceAndContinues) {
    // The published FNV-1a 64 test vectors.
    EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a("foobar"), 0x85944171f73967e8ULL);
    // Hashing on from a part gives the hash of the whole.
    EXPECT_EQ(fnv1a("bar", fnv1a("foo")), fnv1a("foobar"));
    EXPECT_EQ(hex16(fnv1a("")), "cbf29ce484222325");
    EXPECT_EQ(hex16(0xabc), "0000000000000abc");
}

}  // namespace
}  // namespace pokopon
