// A check inside a fuzz target: a broken expectation is a finding, so it
// stops the process the way a sanitizer does, naming what broke.
#ifndef DORVANT_FUZZ_FUZZ_CHECK_H_
#define DORVANT_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                   \
  do {                                                               \
    if (!(condition)) {                                              \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, \
                   #condition);                                      \
      std::fprintf(stderr, __VA_ARGS__);                             \
      std::fprintf(stderr, "\n");                                    \
      std::abort();                                                  \
    }                                                                \
  } while (0)

#endif  // DORVANT_FUZZ_FUZZ_CHECK_H_
