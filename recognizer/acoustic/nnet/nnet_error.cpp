/*
 * Prints the network library's diagnostics, flushing each line at once so that it is out before
 * the fatal form throws or a report returns.
 */
#include "recognizer/acoustic/nnet/nnet_error.h"

#include <cstdio>

namespace yk_decoder {

void nnet_fatal(const char* source, int line, const char* condition) {
    std::fprintf(stderr, "EXIT %s:%d: %s\n", source, line, condition);
    std::fflush(stderr);
    throw NnetError(condition);
}

void nnet_report(const char* source, int line, const std::string& text) {
    std::fprintf(stdout, "%s:%d:%s\n", source, line, text.c_str());
    std::fflush(stdout);
}

}  // namespace yk_decoder
