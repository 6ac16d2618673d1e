#pragma once

// A failed invariant must crash: libFuzzer only keeps inputs that crash or time out.

#include <cstdio>
#include <cstdlib>

namespace pokopon::fuzz {
// Run before a failed invariant aborts, to remove what the target left on disk.
inline void (*beforeAbort)() = nullptr;
}  // namespace pokopon::fuzz

#define POKOPON_FUZZ_CHECK(cond)                                                              \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
            if (pokopon::fuzz::beforeAbort) pokopon::fuzz::beforeAbort();                     \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
