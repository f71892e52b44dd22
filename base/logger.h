#pragma once

// Process-wide logging. Levels: 0 debug, 1 info, 2 warning, 3 error.
// Both calls are safe from any thread and never fail; text is cut at 1023 characters.

/// Writes one formatted entry when `level` passes the configured threshold.
void YK_LOG(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// As YK_LOG, with the text prefixed by "<source_file>:<function>():<line> ".
/// Returns 0.
int YK_RICH_LOG(int level, const char* source_file, const char* function, int line,
                const char* format, ...) __attribute__((format(printf, 5, 6)));
