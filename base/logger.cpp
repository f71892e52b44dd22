#include "base/logger.h"

#include <cstdarg>
#include <cstdio>

// Minimal stand-in until the full logger lands: info and above to standard error.
void YK_LOG(int level, const char* format, ...) {
    if (level < 1) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "[%d]\t%s\n", level, text);
}

int YK_RICH_LOG(int level, const char* source_file, const char* function, int line,
                const char* format, ...) {
    if (level < 1) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "[%d]\t%s:%s():%d %s\n", level, source_file, function, line, text);
    return 0;
}
