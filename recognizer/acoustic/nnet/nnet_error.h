#pragma once

#include <stdexcept>
#include <string>

namespace yk_decoder {

/// A violated precondition of the network library (a shape mismatch, an index outside a
/// matrix, a setter used on an owner). The library does not end the process: it writes
/// the line "EXIT <source>:<line>: <condition>" on standard error and throws this error,
/// whose what() is the condition text alone, for the model layer to turn into a failure.
class NnetError : public std::runtime_error {
public:
    explicit NnetError(const std::string& condition) : std::runtime_error(condition) {}
};

/// Writes the EXIT line and throws NnetError(condition).
[[noreturn]] void nnet_fatal(const char* source, int line, const char* condition);

/// A non-fatal diagnostic: one line "<source>:<line>:<text>" on standard output.
void nnet_report(const char* source, int line, const std::string& text);

}  // namespace yk_decoder

// Checks `cond`; its own text is the condition reported.
#define YK_NNET_CHECK(source, cond)                                              \
    do {                                                                         \
        if (!(cond)) ::yk_decoder::nnet_fatal((source), __LINE__, #cond);        \
    } while (0)

// Checks `cond` and reports `text`, for conditions whose documented text names the
// caller's parameters differently from the code.
#define YK_NNET_CHECK_TEXT(source, cond, text)                                   \
    do {                                                                         \
        if (!(cond)) ::yk_decoder::nnet_fatal((source), __LINE__, (text));       \
    } while (0)
