#pragma once

// A failed invariant must crash: libFuzzer only keeps inputs that crash or time out.

#include <cstdio>
#include <cstdlib>

#define POKOPON_FUZZ_CHECK(cond)                                                              \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
