#pragma once

// Process-wide logging. Levels: 0 debug, 1 info, 2 warning, 3 error.
// Both calls are safe from any thread and never fail; text is cut at 1023 characters.
// User-supplied text must only ever travel in "%s" arguments, never in the format.

/// Writes one formatted entry when `level` passes the configured threshold.
void YK_LOG(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// As YK_LOG, with the text prefixed by "<source_file>:<function>():<line> ".
/// Returns 0.
int YK_RICH_LOG(int level, const char* source_file, const char* function, int line,
                const char* format, ...) __attribute__((format(printf, 5, 6)));

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

namespace yk_corvath_logger {

/// Receives the level and the text (rich prefix included, before the line format is
/// applied) of every entry that passes the threshold. Meant for tests and hosts that
/// want entries in memory; an empty function removes the observer.
using entry_observer = std::function<void(int level, const std::string& text)>;
/// Sets the observer of the process-wide logger.
void set_entry_observer(entry_observer observer);

/// 0 debug, 1 info, 2 warning, 3 error; entries below the threshold are dropped.
using LogLevel = int;
constexpr LogLevel LOG_LEVEL_DEBUG = 0;
constexpr LogLevel LOG_LEVEL_INFO = 1;
constexpr LogLevel LOG_LEVEL_WARN = 2;
constexpr LogLevel LOG_LEVEL_ERROR = 3;

/// Local wall-clock time of an entry, to the millisecond.
struct log_time {
    std::tm local{};
    int millis = 0;
};

/// What a logger takes from its surroundings. Every empty member means the real thing;
/// tests replace them so that lines and paths are reproducible.
struct logger_options {
    FILE* err = nullptr;                               // "standard error"; NULL: stderr (not owned)
    std::function<log_time()> clock;                   // time stamp source; empty: system clock
    std::function<unsigned long()> thread_id;          // empty: pthread_self()
    std::function<int(std::string& path)> module_path; // host executable path, 0 / -1; empty: get_module_path
    std::function<unsigned()> pid;                     // empty: getpid()
    std::string local_settings = "./log.prop";         // settings file tried before the one beside the host
};

/// The logger. One process-wide instance serves the library (`instance()`); other
/// instances exist only for tests. Writes are serialised by a spin lock so lines from
/// different threads never interleave; formatting happens outside it.
class logger {
public:
    /// The process-wide logger, built on first use (also during static initialisation
    /// of other objects) from "log.prop" found in the working directory or beside the
    /// host executable. Never destroyed, so it stays usable from static destructors.
    static logger* instance();

    /// A logger with the construction values (standard error, info, time stamp, no
    /// thread id, append) that reads no settings file.
    explicit logger(const logger_options& options);
    ~logger();
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

    /// Reads the settings file: `local_settings` ("./log.prop") when it opens, else
    /// "log.prop" beside the host executable. No settings file is not an error.
    void _init();

    /// Applies "log.prop" settings text line by line, in order: "key = value", "#" starts
    /// a comment, keys and words compared without case. Keys: LOG.LEVE / LOG_LEVE
    /// (DEBUG, INFO, WARN, ERROR), LOG.FILE / LOG_FILE ("stderr" or a path, opened at
    /// once), LOG.FORMAT.TID / FORMAT.TID, LOG.FORMAT.TIME / FORMAT.TIME,
    /// LOG.CONTENT.RETAIN_HISTORY, LOG.CONTENT.TRUNCATE (TRUE/1, FALSE/0). Malformed
    /// lines and unknown keys or values are ignored.
    void _configure(std::istream& settings);

    /// Plain entry, written when the threshold allows `level`.
    void log(int level, const char* format, va_list args);
    /// Rich entry: text prefixed with "<file>:<function>():<line> " when both names are
    /// given. Returns 0.
    int log(int level, const char* file, const char* function, int line, const char* format,
            va_list args);
    int log_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int log_info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int log_warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int log_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void set_logger_leve(LogLevel level) { m_level.store(level, std::memory_order_relaxed); }
    LogLevel get_logger_leve() const { return m_level.load(std::memory_order_relaxed); }
    bool show_tid() const { return m_show_tid.load(std::memory_order_relaxed); }
    bool show_time() const { return m_show_time.load(std::memory_order_relaxed); }
    bool retain_history() const { return m_retain_history.load(std::memory_order_relaxed); }
    /// True while entries go to a file rather than standard error.
    bool writes_to_file() const;

    /// Switches the destination. NULL: nothing. "stderr": standard error. Otherwise
    /// "$MODULE_NAME" and "$PID" in `path` are replaced by the host executable's file
    /// name and the process id, and the file is opened unbuffered for appending or,
    /// without retained history, truncated. A file that cannot be opened, or a path
    /// longer than 2047 characters, leaves standard error as the destination (message
    /// on standard error).
    void set_log_file(const char* path);

    /// Sets the observer of this logger (see `entry_observer`).
    void set_observer(entry_observer observer);

    /// Writes the time stamp "yy-mm-dd HH:MM:SS:mmm" into `buf`; returns its length
    /// (0 when `size` is too small).
    int _get_time(char* buf, size_t size) const;
    /// Writes one line in the format chosen by the time and thread-id flags.
    void _std_log(int level, const char* time_stamp, const char* text);

private:
    void _log(int level, const char* file, const char* function, int line, const char* format,
              va_list args);
    void apply_setting(const std::string& key, const std::string& value);
    void replace_out(FILE* out, bool owned);

    logger_options m_options;                 // surroundings; all members filled in
    FILE* m_out;                              // destination; guarded by m_lock
    bool m_out_owned = false;                 // m_out is a file this logger opened
    std::atomic<int> m_level{LOG_LEVEL_INFO};
    std::atomic<bool> m_show_tid{false};
    std::atomic<bool> m_show_time{true};
    std::atomic<bool> m_retain_history{true};  // append to rather than truncate a log file
    mutable pthread_spinlock_t m_lock;         // serialises writes and destination changes
    std::mutex m_observer_lock;                // guards m_observer
    std::shared_ptr<const entry_observer> m_observer;
    std::atomic<bool> m_has_observer{false};   // lets entries skip the observer lock
};

/// Splits one settings line "key <sep> value".
class kv_parser {
public:
    /// Cuts `line` in place at the first `sep`; key and value are stripped of space,
    /// tab, CR and LF. Returns 1, or 0 when `sep` is missing or first, or key or value
    /// is empty (the previous key and value then stay).
    int parse(char* line, const char* sep);
    /// As `parse` on a copy of `text` (1 to 1023 characters; otherwise 0).
    int parse_const(const char* text, const char* sep);
    const char* get_key() const { return m_key; }
    const char* get_val() const { return m_val; }

private:
    const char* m_key = nullptr;  // key of the last successful parse
    const char* m_val = nullptr;  // value of the last successful parse
    char m_text[1024] = {};       // copy made by parse_const
};

// Support functions: failures are reported on standard error directly (never through
// the logger, which may be under construction) and give -1; success gives 0.

/// Full path of the host executable (on Linux the target of /proc/self/exe; paths of
/// 2033 characters or more are refused).
int get_module_path(std::string& path);
/// Directory of `module_path` followed by "/log.prop"; "./log.prop" when the path has
/// no directory part after its first character.
int get_module_path_prop(const char* module_path, std::string& prop_path);
/// File name of `module_path` after its last "/" or "\".
int get_module_name(const char* module_path, std::string& name);
/// The process id in decimal.
int get_str_pid(std::string& pid);
/// `src` with every occurrence of `pattern`, left to right and without overlap,
/// replaced by `replacement`; -1 (out untouched) when `pattern` is empty.
int str_replace(const std::string& src, std::string& out, const std::string& pattern,
                const std::string& replacement);

}  // namespace yk_corvath_logger
