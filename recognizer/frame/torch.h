#pragma once

// Message and log-arithmetic helpers of the recogniser's model code.
//
// Messages are formatted into a local buffer per call (so threads never share one)
// and written to standard output, which is then flushed. Texts longer than
// kMessageLimit bytes are cut.
//
// Torch::error does NOT end the process: it prints the message and returns.
// Every caller must then return its own failure upward.

namespace Torch {

/// Longest message text kept, in bytes (longer texts are cut).
constexpr int kMessageLimit = 10000;

/// Prints "\n$ Error: <text>\n\n" to standard output and returns.
/// The caller reports its failure afterwards; this never exits.
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Prints "! Warning: <text>\n" to standard output.
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Prints "# <text>\n" to standard output.
void message(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Prints the text as it is to standard output.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Progress bar: level -1 prints "["; otherwise a dot on every call when max_level
/// is 9 or less, else when level is a multiple of max_level / 10; level == max_level - 1
/// then closes with "]\n".
void controlBar(int level, int max_level);

/// Natural log of exp(log_a) + exp(log_b); terms more than 18.42 below the larger
/// one are dropped.
float logAdd(float log_a, float log_b);

/// Natural log of exp(log_a) - exp(log_b). log_a == log_b gives the lowest finite
/// float. log_b > log_a is an error: it is reported through error() and the
/// lowest finite float is returned.
float logSub(float log_a, float log_b);

}  // namespace Torch
