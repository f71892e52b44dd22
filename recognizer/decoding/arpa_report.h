#pragma once

#include <cstdio>

// Diagnostics of the language-model readers go to standard error, tagged with
// the reader and the line that raised them.
#define ARPA_REPORT(...)                              \
  do {                                                \
    std::fprintf(stderr, "src/arpa:%d:", __LINE__);   \
    std::fprintf(stderr, __VA_ARGS__);                \
    std::fputc('\n', stderr);                         \
  } while (0)
