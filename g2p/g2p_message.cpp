/*
 * Writes formatted messages to standard output, holding one lock through both write and flush so
 * messages stay whole.
 */
#include "g2p/g2p_message.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_print_lock;
}

void g2p_print(const char* format, ...) {
    std::lock_guard<std::mutex> guard(g_print_lock);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}
