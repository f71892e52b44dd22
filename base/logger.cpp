#include "base/logger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_observer_lock;
yk_corvath_logger::entry_observer g_observer;

void emit(int level, const char* text) {
    fprintf(stderr, "[%d]\t%s\n", level, text);
    std::lock_guard<std::mutex> guard(g_observer_lock);
    if (g_observer) g_observer(level, text);
}
}  // namespace

void yk_corvath_logger::set_entry_observer(entry_observer observer) {
    std::lock_guard<std::mutex> guard(g_observer_lock);
    g_observer = std::move(observer);
}

// Minimal stand-in until the full logger lands: info and above to standard error.
void YK_LOG(int level, const char* format, ...) {
    if (level < 1) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    emit(level, text);
}

int YK_RICH_LOG(int level, const char* source_file, const char* function, int line,
                const char* format, ...) {
    if (level < 1) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char full[1024];
    snprintf(full, sizeof full, "%s:%s():%d %s", source_file, function, line, text);
    emit(level, full);
    return 0;
}
