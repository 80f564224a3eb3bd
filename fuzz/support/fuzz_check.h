#pragma once
// A property of the code under test that failed: reported and ended as a crash,
// so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                       \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n", __FILE__, __LINE__, (what)); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)
