#pragma once

// The text front end reports its errors on standard output, as the rest of the engine's
// older text components do; every message goes through this one function so that the
// lines of concurrent callers do not interleave.

/// printf-style write of one message to standard output, flushed at once.
void g2p_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
