#pragma once

#include <cstdio>

// The recogniser's readers write their diagnostics to standard error, one line each:
// "<source>:<line>:<message>". SR_REPORT tags the line with the caller's own line;
// SR_REPORT_AT with a line the caller names (messages whose number is part of a
// documented text).
#define SR_REPORT_AT(source, line, ...)                  \
  do {                                                   \
    std::fprintf(stderr, "%s:%d:", (source), (line));    \
    std::fprintf(stderr, __VA_ARGS__);                   \
    std::fputc('\n', stderr);                            \
  } while (0)

#define SR_REPORT(source, ...) SR_REPORT_AT(source, __LINE__, __VA_ARGS__)
