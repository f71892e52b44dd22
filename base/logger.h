#pragma once

// Process-wide logging. Levels: 0 debug, 1 info, 2 warning, 3 error.
// Both calls are safe from any thread and never fail; text is cut at 1023 characters.

/// Writes one formatted entry when `level` passes the configured threshold.
void YK_LOG(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// As YK_LOG, with the text prefixed by "<source_file>:<function>():<line> ".
/// Returns 0.
int YK_RICH_LOG(int level, const char* source_file, const char* function, int line,
                const char* format, ...) __attribute__((format(printf, 5, 6)));

#include <functional>
#include <string>

namespace yk_corvath_logger {

/// Receives the level and the text (rich prefix included, before the line format is
/// applied) of every entry that passes the threshold. Meant for tests and hosts that
/// want entries in memory; an empty function removes the observer.
using entry_observer = std::function<void(int level, const std::string& text)>;
void set_entry_observer(entry_observer observer);

}  // namespace yk_corvath_logger
