/*
 * Formats log entries and writes them to standard error or a log file, with an optional observer
 * receiving the text. The shared logger is built on first use and configured from a settings file,
 * whose lines pass through kv_parser to apply_setting. An entry is filtered by level, formatted in
 * _log, written by _std_log under a spin lock, then handed to the observer. Switching files uses
 * that same lock, so a stream is not closed during a write. The logger's own failures go straight
 * to a stdio stream, as they can occur while the logger is still being built.
 */
#include "base/logger.h"
#include "base/regular_file.h"

#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <istream>
#include <utility>

namespace yk_corvath_logger {

namespace {

constexpr size_t kTextSize = 1024;   // entry text, NUL included: 1023 characters at most
constexpr size_t kTimeSize = 64;
constexpr size_t kMaxLogPath = 2047;  // longest log file path accepted after substitution
// Paths of this length or longer are refused, so the longest accepted has 2032 characters.
constexpr size_t kMaxModulePath = 2033;

const char* const kModulePathFailed = "LOG Library Init ERROR : Find Module path failed\n";

log_time system_clock() {
    log_time t;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &t.local);
    // Truncated, not rounded, so the result stays within 0 to 999.
    t.millis = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

// The pthread handle as a number, which is not the kernel thread id that system tools show.
unsigned long system_thread_id() { return static_cast<unsigned long>(pthread_self()); }

unsigned system_pid() { return static_cast<unsigned>(getpid()); }

// Names have at most five characters, matching the "%-5s" column in _std_log. Levels outside 0 to
// 3 are still written, as "UNKNO".
const char* level_name(int level) {
    switch (level) {
        case 0: return "DEBUG";
        case 1: return "INFO";
        case 2: return "WARN";
        case 3: return "ERROR";
        default: return "UNKNO";
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips [begin, end) in place; returns the new start (end is NUL-terminated).
char* strip(char* begin, char* end) {
    while (begin < end && is_blank(*begin)) ++begin;
    while (end > begin && is_blank(end[-1])) --end;
    *end = '\0';
    return begin;
}

bool iequals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// "TRUE"/"1" → 1, "FALSE"/"0" → 0, anything else → -1.
int parse_flag(const std::string& v) {
    if (iequals(v, "TRUE") || v == "1") return 1;
    if (iequals(v, "FALSE") || v == "0") return 0;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// logger

logger* logger::instance() {
    // Deliberately never destroyed: objects of other translation units may log from
    // their static initialisers and destructors. The log file is unbuffered, so no line
    // is lost when the process ends without closing it.
    static logger* const s_instance = [] {
        auto* l = new logger(logger_options{});
        // Runs while s_instance is still being initialised, so nothing reached from _init may call
        // instance() or YK_LOG: re-entering the initialisation of a static is undefined behaviour.
        l->_init();
        return l;
    }();
    return s_instance;
}

logger::logger(const logger_options& options) : m_options(options) {
    // Missing options get system defaults here, so the other methods can call the hooks without
    // testing them.
    if (m_options.err == nullptr) m_options.err = stderr;
    if (!m_options.clock) m_options.clock = system_clock;
    if (!m_options.thread_id) m_options.thread_id = system_thread_id;
    if (!m_options.module_path) m_options.module_path = [](std::string& p) { return get_module_path(p); };
    if (!m_options.pid) m_options.pid = system_pid;
    m_out = m_options.err;
    pthread_spin_init(&m_lock, PTHREAD_PROCESS_PRIVATE);
}

logger::~logger() {
    // m_out may be the shared error stream, which must stay open; only a file opened by
    // set_log_file is owned.
    if (m_out_owned) fclose(m_out);
    pthread_spin_destroy(&m_lock);
}

void logger::_init() {
    // The working directory wins over the directory of the host executable.
    // A FIFO or device in place of the settings file is skipped, as a missing file is.
    std::ifstream settings;
    if (!base_tools::is_special_file(m_options.local_settings.c_str()))
        settings.open(m_options.local_settings, std::ios::binary);
    // Also reached when the local file exists but cannot be opened. If neither file opens, the
    // built-in settings remain.
    if (!settings.is_open()) {
        std::string module;
        std::string prop;
        if (m_options.module_path(module) == 0 && !module.empty() &&
            get_module_path_prop(module.c_str(), prop) == 0 && !base_tools::is_special_file(prop.c_str())) {
            settings.open(prop, std::ios::binary);
        }
    }
    if (settings.is_open()) _configure(settings);
}

void logger::_configure(std::istream& settings) {
    // A physical line is always one setting: a long line is never split into pieces
    // that would be read as settings of their own.
    std::string line;
    while (std::getline(settings, line)) {
        // A '#' starts a comment anywhere on the line, even inside a value: "LOG_FILE=/tmp/a#1"
        // sets the path "/tmp/a".
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.empty()) continue;
        kv_parser kv;
        // Blank lines and lines lacking a separator, key or value are skipped without a message.
        if (kv.parse(line.data(), "=") != 1) continue;
        apply_setting(kv.get_key(), kv.get_val());
    }
}

// Settings take effect in file order. The history flag is read when a log file is opened, so it
// must stand above the LOG.FILE line it is meant to affect. Unknown keys and values are ignored,
// leaving the earlier setting in place.
void logger::apply_setting(const std::string& key, const std::string& value) {
    if (iequals(key, "LOG.LEVE") || iequals(key, "LOG_LEVE")) {
        static const char* const names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
        for (int level = 0; level < 4; ++level) {
            // The index in names is the numeric level, so the order of the array matters.
            if (iequals(value, names[level])) set_logger_leve(level);
        }
    } else if (iequals(key, "LOG.FILE") || iequals(key, "LOG_FILE")) {
        set_log_file(value.c_str());
    } else if (iequals(key, "LOG.FORMAT.TID") || iequals(key, "FORMAT.TID")) {
        int f = parse_flag(value);
        if (f >= 0) m_show_tid.store(f == 1, std::memory_order_relaxed);
    } else if (iequals(key, "LOG.FORMAT.TIME") || iequals(key, "FORMAT.TIME")) {
        int f = parse_flag(value);
        if (f >= 0) m_show_time.store(f == 1, std::memory_order_relaxed);
    } else if (iequals(key, "LOG.CONTENT.RETAIN_HISTORY")) {
        int f = parse_flag(value);
        if (f >= 0) m_retain_history.store(f == 1, std::memory_order_relaxed);
    } else if (iequals(key, "LOG.CONTENT.TRUNCATE")) {
        int f = parse_flag(value);
        // The inverse of RETAIN_HISTORY on the same flag; when both are given, the later line
        // wins.
        if (f >= 0) m_retain_history.store(f == 0, std::memory_order_relaxed);
    }
}

bool logger::writes_to_file() const {
    pthread_spin_lock(&m_lock);
    bool owned = m_out_owned;
    pthread_spin_unlock(&m_lock);
    return owned;
}

// Swaps stream and ownership together under the lock, so that writes_to_file and the writers see a
// matching pair.
void logger::replace_out(FILE* out, bool owned) {
    pthread_spin_lock(&m_lock);
    FILE* old = m_out;
    bool old_owned = m_out_owned;
    m_out = out;
    m_out_owned = owned;
    pthread_spin_unlock(&m_lock);
    // Closed outside the lock: no writer can still hold the old stream.
    if (old_owned) fclose(old);
}

void logger::set_log_file(const char* path) {
    if (path == nullptr) return;
    FILE* err = m_options.err;
    // The current file is closed first, so every failure below leaves standard error.
    replace_out(err, false);
    if (strcmp(path, "stderr") == 0) return;

    // Placeholders are expanded in two passes. With module "/usr/bin/host" and process id 42,
    // "/var/log/$MODULE_NAME.$PID.log" becomes "/var/log/host.42.log". As $PID comes second, one
    // contained in the module name is expanded too.
    std::string target = path;
    bool built = true;
    if (target.find("$MODULE_NAME") != std::string::npos) {
        std::string module;
        std::string name;
        std::string replaced;
        built = m_options.module_path(module) == 0 && get_module_name(module.c_str(), name) == 0 &&
                str_replace(target, replaced, "$MODULE_NAME", name) == 0;
        if (built) target = std::move(replaced);
    }
    if (built && target.find("$PID") != std::string::npos) {
        std::string replaced;
        built = str_replace(target, replaced, "$PID", std::to_string(m_options.pid())) == 0;
        if (built) target = std::move(replaced);
    }
    if (!built) {
        fprintf(err, "%s", "logger module build output file path failed \n");
        // Falls back to the path as given, with its placeholders left as literal text in the file
        // name.
        target = path;
    }
    if (target.size() > kMaxLogPath) {
        fprintf(err, "logger module log file path longer than %zu characters, using stderr \n",
                kMaxLogPath);
        return;
    }

    // "e": the descriptor is not handed on to processes the host starts.
    FILE* file = fopen(target.c_str(), m_retain_history.load(std::memory_order_relaxed) ? "abe" : "wbe");
    if (file == nullptr) {
        // Ending the host process over a log file would be worse than logging to stderr.
        fprintf(err, "logger module open log file : %s failed \n", target.c_str());
        return;
    }
    // Must come before the first write to the stream, and so before replace_out makes it visible
    // to other threads.
    setvbuf(file, nullptr, _IONBF, 0);
    replace_out(file, true);
}

// An empty observer removes the current one. A thread already inside _log may hold its own
// reference to the old observer, so that one can still be called shortly after this returns.
void logger::set_observer(entry_observer observer) {
    std::shared_ptr<const entry_observer> p;
    if (observer) p = std::make_shared<const entry_observer>(std::move(observer));
    std::lock_guard<std::mutex> guard(m_observer_lock);
    // Set before the move below, which leaves p null. The flag lets _log skip the mutex when there
    // is no observer.
    m_has_observer.store(p != nullptr, std::memory_order_release);
    m_observer = std::move(p);
}

// Writes a time such as "24-03-05 09:08:07:007" and returns its length. On failure the result is 0
// and an empty string, never a partial time.
int logger::_get_time(char* buf, size_t size) const {
    if (buf == nullptr || size == 0) return 0;
    log_time t = m_options.clock();
    char date[kTimeSize];
    size_t n = strftime(date, sizeof date, "%y-%m-%d %H:%M:%S", &t.local);
    if (n == 0) {
        buf[0] = '\0';
        return 0;
    }
    int len = snprintf(buf, size, "%s:%3.3d", date, t.millis);
    // snprintf returns the length it needed, so a value of size or more means the text was cut.
    if (len < 0 || static_cast<size_t>(len) >= size) {
        buf[0] = '\0';
        return 0;
    }
    return len;
}

void logger::_std_log(int level, const char* time_stamp, const char* text) {
    const char* name = level_name(level);
    // Read again after _log did so: if the time was switched on in between, its column is merely
    // empty.
    bool show_time = m_show_time.load(std::memory_order_relaxed);
    bool show_tid = m_show_tid.load(std::memory_order_relaxed);
    // Fetched before the lock is taken, as other threads spin while it is held.
    unsigned long tid = show_tid ? m_options.thread_id() : 0;
    if (time_stamp == nullptr) time_stamp = "";
    pthread_spin_lock(&m_lock);
    if (show_time && show_tid) {
        // The finished text goes through "%s", so percent signs in a message are not read as
        // conversions.
        fprintf(m_out, "[%-5s]\t%s\t%lu\t%s\n", name, time_stamp, tid, text);
    } else if (show_time) {
        fprintf(m_out, "[%-5s]\t%s\t%s\n", name, time_stamp, text);
    } else if (show_tid) {
        fprintf(m_out, "[%-5s]\t%lu\t%s\n", name, tid, text);
    } else {
        fprintf(m_out, "[%-5s]\t%s\n", name, text);
    }
    pthread_spin_unlock(&m_lock);
}

void logger::_log(int level, const char* file, const char* function, int line, const char* format,
                  va_list args) {
    char time_stamp[kTimeSize] = "";
    if (m_show_time.load(std::memory_order_relaxed)) _get_time(time_stamp, sizeof time_stamp);

    char text[kTextSize] = "";
    size_t used = 0;
    if (file != nullptr && function != nullptr) {
        int n = snprintf(text, sizeof text, "%s:%s():%d ", file, function, line);
        // May exceed the buffer, since snprintf reports the uncut length; the test below then
        // skips the message. Normally the message continues where the prefix ends: "a.cpp:f():12 "
        // takes 13 characters, leaving 1011 bytes including the terminator.
        used = n < 0 ? 0 : static_cast<size_t>(n);
    }
    // vsnprintf cuts the whole text, prefix included, to 1023 characters.
    if (used < kTextSize - 1 && format != nullptr) vsnprintf(text + used, kTextSize - used, format, args);

    _std_log(level, time_stamp, text);

    // The observer gets the formatted text, without level name, time or thread id. args cannot be
    // formatted a second time, as vsnprintf has consumed it.
    if (m_has_observer.load(std::memory_order_acquire)) {
        std::shared_ptr<const entry_observer> observer;
        {
            std::lock_guard<std::mutex> guard(m_observer_lock);
            // The copied reference keeps the observer alive during the call even if set_observer
            // replaces it meanwhile.
            observer = m_observer;
        }
        // Called without the lock, so an observer may itself log.
        if (observer) (*observer)(level, text);
    }
}

void logger::log(int level, const char* format, va_list args) {
    // Filtering happens before any formatting, so entries below the level cost little and do not
    // reach the observer either.
    if (level < m_level.load(std::memory_order_relaxed)) return;
    _log(level, nullptr, nullptr, 0, format, args);
}

int logger::log(int level, const char* file, const char* function, int line, const char* format,
                va_list args) {
    if (level < m_level.load(std::memory_order_relaxed)) return 0;
    _log(level, file, function, line, format, args);
    return 0;
}

// Generates variadic members with a built-in level. Each needs its own va_start, because C++
// cannot pass "..." on to another function directly.
#define YK_LOGGER_FIXED_LEVEL(name, level)                  \
    int logger::name(const char* format, ...) {             \
        if ((level) < m_level.load(std::memory_order_relaxed)) return 0; \
        va_list args;                                       \
        va_start(args, format);                             \
        _log(level, nullptr, nullptr, 0, format, args);     \
        va_end(args);                                       \
        return 0;                                           \
    }

YK_LOGGER_FIXED_LEVEL(log_error, 3)
YK_LOGGER_FIXED_LEVEL(log_info, 1)
YK_LOGGER_FIXED_LEVEL(log_warn, 2)
YK_LOGGER_FIXED_LEVEL(log_debug, 0)
#undef YK_LOGGER_FIXED_LEVEL

void set_entry_observer(entry_observer observer) { logger::instance()->set_observer(std::move(observer)); }

// ---------------------------------------------------------------------------------------
// kv_parser

int kv_parser::parse(char* line, const char* sep) {
    if (line == nullptr || sep == nullptr || *sep == '\0') return 0;
    char* at = strstr(line, sep);
    if (at == nullptr || at == line) return 0;
    char* value_begin = at + strlen(sep);
    char* value_end = value_begin + strlen(value_begin);
    // Terminating the key may overwrite the first separator byte, which is harmless because
    // value_begin already points beyond the separator.
    char* key = strip(line, at);
    char* val = strip(value_begin, value_end);
    if (*key == '\0' || *val == '\0') return 0;
    m_key = key;
    m_val = val;
    return 1;
}

int kv_parser::parse_const(const char* text, const char* sep) {
    if (text == nullptr) return 0;
    size_t len = strnlen(text, sizeof m_text);
    // Text that does not fit with its terminator is refused rather than cut, since a shortened
    // value would look valid.
    if (len == 0 || len >= sizeof m_text) return 0;
    memcpy(m_text, text, len + 1);
    return parse(m_text, sep);
}

// ---------------------------------------------------------------------------------------
// support functions

int get_module_path(std::string& path) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no terminator and cuts long results silently. The limit lies well below the
    // buffer size, so a cut path is refused too.
    if (n <= 0 || static_cast<size_t>(n) >= kMaxModulePath) {
        fprintf(stderr, "%s", kModulePathFailed);
        return -1;
    }
    path.assign(buf, static_cast<size_t>(n));
    return 0;
}

int get_module_path_prop(const char* module_path, std::string& prop_path) {
    if (module_path == nullptr || *module_path == '\0') {
        fprintf(stderr, "%s", kModulePathFailed);
        return -1;
    }
    std::string p = module_path;
    size_t sep = p.find_last_of("\\/");
    // A bare name or a file directly under the root uses the working directory: "/host" gives
    // "./log.prop", while "/opt/app/host" gives "/opt/app/log.prop".
    if (sep == std::string::npos || sep == 0) {
        prop_path = "./log.prop";
    } else {
        prop_path = p.substr(0, sep) + "/log.prop";
    }
    return 0;
}

int get_module_name(const char* module_path, std::string& name) {
    if (module_path == nullptr || *module_path == '\0') {
        fprintf(stderr, "%s", kModulePathFailed);
        return -1;
    }
    std::string p = module_path;
    size_t sep = p.find_last_of("\\/");
    // Both slash kinds separate. A path ending in one gives an empty name and still returns 0.
    name = sep == std::string::npos ? p : p.substr(sep + 1);
    return 0;
}

int get_str_pid(std::string& pid) {
    // Asks the system directly, bypassing a pid hook set in logger_options.
    pid = std::to_string(system_pid());
    return 0;
}

int str_replace(const std::string& src, std::string& out, const std::string& pattern,
                const std::string& replacement) {
    // An empty pattern would match without advancing, and the loop would not end.
    if (pattern.empty()) return -1;
    std::string result;
    result.reserve(src.size());
    size_t from = 0;
    for (size_t at = src.find(pattern); at != std::string::npos; at = src.find(pattern, from)) {
        result.append(src, from, at - from);
        result += replacement;
        // The search resumes after the match in src, so inserted text is not searched again, even
        // when it contains the pattern.
        from = at + pattern.size();
    }
    result.append(src, from, std::string::npos);
    // Assigned last, so out may be the same string as src.
    out = std::move(result);
    return 0;
}

}  // namespace yk_corvath_logger

// ---------------------------------------------------------------------------------------
// free functions

namespace {
// Builds the process-wide logger while the library loads, so "log.prop" is read from the
// working directory the host had at that time.
[[maybe_unused]] const bool g_logger_built = yk_corvath_logger::logger::instance() != nullptr;
}  // namespace

// Usable from static initialisers that run before g_logger_built is set, as instance() builds the
// logger on demand.
void YK_LOG(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    yk_corvath_logger::logger::instance()->log(level, format, args);
    va_end(args);
}

// The prefix needs both source_file and function; if either is null the entry has the message
// alone. The result is 0 even for an entry that was filtered out.
int YK_RICH_LOG(int level, const char* source_file, const char* function, int line,
                const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = yk_corvath_logger::logger::instance()->log(level, source_file, function, line, format, args);
    va_end(args);
    return r;
}
