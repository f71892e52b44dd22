/*
 * Runs the logger against settings text held in memory, real files in temporary directories and a
 * temporary stream that takes the place of standard error. make_logger builds a logger whose
 * clock, thread id, process id and host path are fixed, then hands the settings to _configure.
 * Messages go in through plain, rich or the log_* calls, and the result is read back from the
 * err_sink or the log file and compared as exact text. The sink is declared before the logger that
 * writes to it, so it is still open when the logger is destroyed. One test uses the process-wide
 * logger instead and has to remove its observer before it ends.
 */
#include "base/logger.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yk_corvath_logger::logger;
using yk_corvath_logger::logger_options;

// What the logger prints for fixed_clock: the year as two digits, the month counted from 1 (tm_mon
// 2 becomes 03) and milliseconds padded to three digits (42 becomes 042). Change both together, or
// the expected lines no longer match.
const char* const kStamp = "24-03-05 14:07:09:042";

// Other objects log from their static initialisers and destructors; the process-wide
// logger must be usable then (a sanitizer report at exit would show it was not).
struct logs_at_static_time {
    // Runs before main. C++ leaves the order of static initialisers in different source files
    // open, so this may come before those of the logger's own source.
    logs_at_static_time() { YK_LOG(1, "%s", "logged from a static initialiser"); }
    ~logs_at_static_time() { YK_LOG(1, "%s", "logged from a static destructor"); }
} g_logs_at_static_time;

yk_corvath_logger::log_time fixed_clock() {
    yk_corvath_logger::log_time t;
    t.local.tm_year = 124;  // 2024
    t.local.tm_mon = 2;     // March
    t.local.tm_mday = 5;
    t.local.tm_hour = 14;
    t.local.tm_min = 7;
    t.local.tm_sec = 9;
    t.millis = 42;
    return t;
}

// Stands in for standard error: everything the logger writes there, readable back.
struct err_sink {
    // tmpfile gives an unnamed file opened for update that disappears when closed, so nothing is
    // left on disk after a test.
    FILE* file = tmpfile();
    ~err_sink() { fclose(file); }
    // Returns everything written since the sink was made, not just what is new since the last
    // call; tests that read twice expect the earlier lines again.
    std::string text() {
        fflush(file);
        // The position is the length of the text, because the stream has only been appended to and
        // each earlier call ended with a seek to the end.
        long end = ftell(file);
        std::string s(static_cast<size_t>(end), '\0');
        rewind(file);
        size_t n = fread(s.data(), 1, s.size(), file);
        s.resize(n);
        // Puts the next log line after the existing text. C also requires a positioning call
        // between reading from an update stream and writing to it.
        fseek(file, 0, SEEK_END);
        return s;
    }
};

// A directory of its own for each test, removed with all its contents when the object goes out of
// scope, also after a failed ASSERT.
struct temp_dir {
    fs::path path;
    temp_dir() {
        std::string tmpl = (fs::temp_directory_path() / "yk_logger_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in its argument, hence the named, writable
        // string.
        path = mkdtemp(tmpl.data());
    }
    ~temp_dir() {
        std::error_code ec;
        // The error_code overload reports failure through ec; the other one could throw out of a
        // destructor.
        fs::remove_all(path, ec);
    }
};

using yk_test::read_file;
using yk_test::write_file;

// Replaces what the logger would otherwise ask the system for, so output does not depend on the
// machine or the run. The stream stays owned by the caller.
logger_options options_for(FILE* err, std::string module = "/opt/host/app.exe", unsigned pid = 1234) {
    logger_options o;
    o.err = err;
    o.clock = fixed_clock;
    o.thread_id = [] { return 77ul; };
    o.module_path = [module](std::string& p) {
        // An empty module plays the case where the host path cannot be found: -1 is returned and p
        // is left as it was.
        if (module.empty()) return -1;
        p = module;
        return 0;
    };
    o.pid = [pid] { return pid; };
    // A path that should not exist, so no real settings file is picked up. The test of _init puts
    // its own path here.
    o.local_settings = "/nonexistent-dir-for-tests/log.prop";
    return o;
}

std::unique_ptr<logger> make_logger(const std::string& settings, FILE* err,
                                    std::string module = "/opt/host/app.exe") {
    auto l = std::make_unique<logger>(options_for(err, std::move(module)));
    std::istringstream in(settings);
    // Settings go straight to _configure and _init is not called, so no settings file is searched
    // for.
    l->_configure(in);
    return l;
}

// The attribute makes the compiler check arguments against the format: argument 3 is the format
// string, 4 the first value. It sits on a separate declaration because GCC does not accept it in
// this place on a definition.
void plain(logger& l, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Turns a variable argument list into the va_list that log takes. After log has used the list it
// may only be ended, not read again.
void plain(logger& l, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    l.log(level, format, args);
    va_end(args);
}

// As for plain, with the format at position 6 and the values from 7 on.
void rich(logger& l, int level, const char* file, const char* fn, int line, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void rich(logger& l, int level, const char* file, const char* fn, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    l.log(level, file, fn, line, format, args);
    va_end(args);
}

// The line for an INFO message under default settings, where the time is shown and the thread id
// is not: "new" gives "[INFO ]", tab, stamp, tab, "new", newline.
std::string info_line(const std::string& text) { return std::string("[INFO ]\t") + kStamp + "\t" + text + "\n"; }

// The construction values are level 1, time on, thread id off and history kept, so a row expecting
// exactly these shows that its line was ignored or changed nothing. Levels run from 0 for DEBUG to
// 3 for ERROR. Keys and values ignore case, a # cuts off the rest of the line, and the last
// setting wins. TRUNCATE and RETAIN_HISTORY drive one flag in opposite senses. In the long rows
// "NOTE = " plus 1015 characters puts the next character at offset 1022.
TEST(Logger, SettingsLinesSetLevelAndFlags) {
    struct {
        std::string settings;
        int level;
        bool time, tid, retain;
    } cases[] = {
        {"", 1, true, false, true},
        {"log.leve = debug", 0, true, false, true},
        {"LOG.LEVEL = DEBUG", 1, true, false, true},  // the key has no final L
        {"LOG_LEVE = VERBOSE", 1, true, false, true},
        {"LOG_LEVE = Warn", 2, true, false, true},
        {"Log.Leve=ERROR\r", 3, true, false, true},
        {"LOG.LEVE =", 1, true, false, true},
        {"= DEBUG", 1, true, false, true},
        {"LOG.LEVE DEBUG", 1, true, false, true},
        {"LOG.LEVE = DEBUG # quieter later", 0, true, false, true},
        {"# LOG.LEVE = DEBUG", 1, true, false, true},
        {"LOG.LEVE = DEBUG\n\nLOG.LEVE = ERROR\n", 3, true, false, true},
        {"FORMAT.TIME = 0\nFORMAT.TID = 1", 1, false, true, true},
        {"LOG.FORMAT.TIME = FALSE\nLOG.FORMAT.TID = true", 1, false, true, true},
        {"FORMAT.TID = yes\nFORMAT.TIME = no", 1, true, false, true},
        {"LOG.CONTENT.TRUNCATE = TRUE", 1, true, false, false},
        {"LOG.CONTENT.RETAIN_HISTORY = 0", 1, true, false, false},
        {"LOG.CONTENT.TRUNCATE = 1\nLOG.CONTENT.RETAIN_HISTORY = true", 1, true, false, true},
        // A long line stays one line: its tail is never read as a setting of its own.
        {"NOTE = " + std::string(1015, 'a') + "LOG.LEVE=DEBUG", 1, true, false, true},
        {"NOTE = " + std::string(1015, ' ') + "\nLOG.LEVE=DEBUG", 0, true, false, true},
    };
    // Each row gets a fresh logger, so no setting carries over. The failure text is cut to 60
    // characters because of the long rows.
    for (const auto& c : cases) {
        err_sink err;
        auto l = make_logger(c.settings, err.file);
        EXPECT_EQ(l->get_logger_leve(), c.level) << c.settings.substr(0, 60);
        EXPECT_EQ(l->show_time(), c.time) << c.settings.substr(0, 60);
        EXPECT_EQ(l->show_tid(), c.tid) << c.settings.substr(0, 60);
        EXPECT_EQ(l->retain_history(), c.retain) << c.settings.substr(0, 60);
        EXPECT_FALSE(l->writes_to_file());
        // Lines that are not understood are passed over without a complaint on the error stream.
        EXPECT_EQ(err.text(), "");
    }
}

// Pins the exact layout: a level tag padded to five characters, then the time and thread id if
// switched on, then the text, with tabs between. Level 9 has no name of its own and prints as
// UNKNO, yet still passes the threshold of 1. The rich form puts "file:function():line " in front
// of the message.
TEST(Logger, GoldenLinesWithAFixedClockAndThread) {
    std::string stamp = kStamp;
    struct {
        const char* settings;
        int level;
        bool rich;
        std::string expected;
    } cases[] = {
        {"", 1, false, "[INFO ]\t" + stamp + "\tx\n"},
        {"", 0, false, ""},
        {"LOG.FORMAT.TID = 1", 2, false, "[WARN ]\t" + stamp + "\t77\tx\n"},
        {"FORMAT.TIME = 0\nFORMAT.TID = 1", 3, false, "[ERROR]\t77\tx\n"},
        {"format.time = false\nlog.leve = debug", 0, false, "[DEBUG]\tx\n"},
        {"FORMAT.TIME = 0", 9, false, "[UNKNO]\tx\n"},
        {"FORMAT.TIME = 0", 1, true, "[INFO ]\tsrc/yk_asr_pron_eval:Init():42 x\n"},
        {"LOG.LEVE = ERROR", 2, true, ""},
        {"LOG.LEVE = ERROR", 3, true, "[ERROR]\t" + stamp + "\tsrc/yk_asr_pron_eval:Init():42 x\n"},
    };
    for (const auto& c : cases) {
        err_sink err;
        auto l = make_logger(c.settings, err.file);
        // Both entry points log the same "x", so the rows differ only in prefix, level and
        // settings.
        if (c.rich) {
            rich(*l, c.level, "src/yk_asr_pron_eval", "Init", 42, "%s", "x");
        } else {
            plain(*l, c.level, "%s", "x");
        }
        EXPECT_EQ(err.text(), c.expected) << c.settings << " level " << c.level;
    }
}

TEST(Logger, FixedLevelCallsAndRichEntryWithoutNames) {
    err_sink err;
    // WARN is level 2, so the debug and info calls below must leave no trace.
    auto l = make_logger("LOG.LEVE = WARN\nFORMAT.TIME = 0", err.file);
    l->log_debug("d%d", 0);
    l->log_info("i%d", 1);
    l->log_warn("w%d", 2);
    l->log_error("e%d", 3);
    // Without a file or a function name the whole prefix is dropped, line number included, and
    // only the message remains.
    rich(*l, 2, nullptr, "fn", 1, "no file");
    rich(*l, 2, "src/f", nullptr, 1, "no function");
    EXPECT_EQ(err.text(), "[WARN ]\tw2\n[ERROR]\te3\n[WARN ]\tno file\n[WARN ]\tno function\n");
    // The threshold can be changed on a live logger and counts from the next call.
    l->set_logger_leve(0);
    l->log_debug("now %s", "shown");
    EXPECT_EQ(err.text(), "[WARN ]\tw2\n[ERROR]\te3\n[WARN ]\tno file\n[WARN ]\tno function\n[DEBUG]\tnow shown\n");
}

// The limit covers the file, function and line prefix plus the message, but not the level tag, the
// tabs or the newline.
TEST(Logger, TextIsCutAt1023CharactersPrefixIncluded) {
    err_sink err;
    auto l = make_logger("FORMAT.TIME = 0", err.file);
    std::vector<std::string> seen;
    // The observer is given the cut text without tag and newline. It refers to seen, so nothing
    // may be logged through l once seen is gone.
    l->set_observer([&](int, const std::string& text) { seen.push_back(text); });

    std::string exact(1023, 'a');
    plain(*l, 1, "%s", exact.c_str());
    // 1026 characters, of which the last three are lost, so this entry equals the one before.
    plain(*l, 1, "%s", (exact + "zzz").c_str());
    rich(*l, 1, "src/f", "fn", 7, "%s", std::string(2000, 'b').c_str());
    std::string long_file(1100, 'f');
    rich(*l, 1, long_file.c_str(), "fn", 7, "%s", "lost");

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], exact);
    EXPECT_EQ(seen[1], exact);
    std::string prefix = "src/f:fn():7 ";
    // The prefix "src/f:fn():7 " takes 13 characters, which leaves room for 1010 of the 2000 b's.
    EXPECT_EQ(seen[2], prefix + std::string(1023 - prefix.size(), 'b'));
    // A file name of 1100 characters uses up the limit alone; function, line and message are all
    // cut away.
    EXPECT_EQ(seen[3], std::string(1023, 'f'));
    // The stream gets the same text as the observer, so with the 8 characters of tag and tab and
    // the newline each line is 1032 bytes long.
    std::string expected = "[INFO ]\t" + seen[0] + "\n" + "[INFO ]\t" + seen[1] + "\n" + "[INFO ]\t" + seen[2] +
                           "\n" + "[INFO ]\t" + seen[3] + "\n";
    EXPECT_EQ(err.text(), expected);
}

TEST(Logger, LogFileNameSubstitution) {
    temp_dir tmp;
    fs::create_directory(tmp.path / "logs");
    struct {
        std::string module;  // empty: the host path cannot be found
        std::string setting;
        std::string file;
        std::string err;
    } cases[] = {
        {"/opt/host/app.exe", "logs/$MODULE_NAME.$PID.log", "logs/app.exe.1234.log", ""},
        {"C:\\hosts\\app.exe", "logs/$MODULE_NAME-$MODULE_NAME.log", "logs/app.exe-app.exe.log", ""},
        {"/opt/host/app.exe", "logs/$PID$PID.log", "logs/12341234.log", ""},
        {"/opt/host/app.exe", "logs/plain.log", "logs/plain.log", ""},
        {"", "logs/$MODULE_NAME.log", "logs/$MODULE_NAME.log", "logger module build output file path failed \n"},
    };
    // When the host path is unknown the placeholder stays in the file name as written. The logger
    // reports this on the error stream but still opens the file.
    for (const auto& c : cases) {
        err_sink err;
        std::string settings = "FORMAT.TIME = 0\nLOG.FILE = " + (tmp.path / c.setting).string();
        auto l = make_logger(settings, err.file, c.module);
        EXPECT_TRUE(l->writes_to_file()) << c.setting;
        l->log_info("%s", "hello");
        // The logger is still alive here, so the line has to reach the file without waiting for it
        // to be closed.
        EXPECT_EQ(read_file(tmp.path / c.file), "[INFO ]\thello\n") << c.setting;
        EXPECT_EQ(err.text(), c.err) << c.setting;
    }
}

// The file is opened at the moment its setting is read, with the truncate flag as it stands then.
// In the last row RETAIN_HISTORY turns true only after the file was opened for truncation, so
// "old" is already gone.
TEST(Logger, TruncateOrRetainDependsOnSettingOrder) {
    temp_dir tmp;
    fs::path x = tmp.path / "x.log";
    struct {
        std::string settings;
        std::string expected;
    } cases[] = {
        {"LOG.CONTENT.TRUNCATE = TRUE\nLOG.FILE = $X", info_line("new")},
        {"LOG.FILE = $X\nLOG.CONTENT.TRUNCATE = TRUE", "old\n" + info_line("new")},
        {"LOG.FILE = $X", "old\n" + info_line("new")},
        {"LOG.CONTENT.RETAIN_HISTORY = FALSE\nLOG.FILE = $X\nLOG.CONTENT.RETAIN_HISTORY = TRUE", info_line("new")},
    };
    for (const auto& c : cases) {
        // All rows share one file, so the old content is put back before each.
        write_file(x, "old\n");
        std::string settings;
        // $X stands for the file's path, which is known only at run time.
        yk_corvath_logger::str_replace(c.settings, settings, "$X", x.string());
        err_sink err;
        auto l = make_logger(settings, err.file);
        l->log_info("%s", "new");
        EXPECT_EQ(read_file(x), c.expected) << c.settings;
        EXPECT_EQ(err.text(), "");
    }

    // A truncate setting read after the file was named applies to the next one named.
    err_sink err;
    write_file(x, "old\n");
    auto l = make_logger("LOG.FILE = " + x.string() + "\nLOG.CONTENT.TRUNCATE = TRUE", err.file);
    l->log_info("%s", "first");
    // Naming the same path again reopens it, now with the flag set: "old" and "first" are both
    // dropped before "second" is written.
    l->set_log_file(x.string().c_str());
    l->log_info("%s", "second");
    EXPECT_EQ(read_file(x), info_line("second"));
}

// A null name is ignored and leaves the open file in use, while the word stderr is a keyword for
// the error stream and not a file name.
TEST(Logger, StderrSettingClosesTheFileAndNullChangesNothing) {
    temp_dir tmp;
    fs::path x = tmp.path / "x.log";
    err_sink err;
    auto l = make_logger("FORMAT.TIME = 0\nLOG.FILE = " + x.string(), err.file);
    l->set_log_file(nullptr);
    EXPECT_TRUE(l->writes_to_file());
    l->log_info("%s", "to file");
    l->set_log_file("stderr");
    EXPECT_FALSE(l->writes_to_file());
    l->log_info("%s", "to err");
    EXPECT_EQ(read_file(x), "[INFO ]\tto file\n");
    EXPECT_EQ(err.text(), "[INFO ]\tto err\n");

    err_sink err2;
    // The same switch made by settings alone: the second LOG.FILE replaces the first.
    auto l2 = make_logger("FORMAT.TIME = 0\nLOG.FILE = " + x.string() + "\nLOG.FILE = stderr", err2.file);
    EXPECT_FALSE(l2->writes_to_file());
    l2->log_info("%s", "again");
    EXPECT_EQ(err2.text(), "[INFO ]\tagain\n");
}

// Each row must end with logging on the error stream, after one message that tells whether the
// open failed or the path was too long.
TEST(Logger, UnusableLogFileFallsBackToStandardError) {
    temp_dir tmp;
    std::string missing = (tmp.path / "missing" / "x.log").string();
    std::string base = (tmp.path / "missing").string() + "/";
    // Exactly 2047 characters, the longest path accepted. It gets as far as the open, which fails
    // because the directory does not exist; one more character is refused by length instead.
    std::string at_limit = base + std::string(2047 - base.size(), 'p');
    std::string over_limit = at_limit + "p";
    const std::string open_failed = "logger module open log file : ";
    const std::string too_long = "logger module log file path longer than 2047 characters, using stderr \n";
    struct {
        std::string module;
        std::string path;
        std::string err;
    } cases[] = {
        {"/opt/host/app.exe", missing, open_failed + missing + " failed \n"},
        {"/opt/host/app.exe", at_limit, open_failed + at_limit + " failed \n"},
        {"/opt/host/app.exe", over_limit, too_long},
        // Grows past the limit only through substitution.
        {"/opt/host/" + std::string(300, 'm'), base + "$MODULE_NAME/$MODULE_NAME/$MODULE_NAME/$MODULE_NAME/"
                                                      "$MODULE_NAME/$MODULE_NAME/$MODULE_NAME/$MODULE_NAME.log",
         too_long},
    };
    // In the last row the placeholders take only 107 characters after base, but eight names of 300
    // characters make 2400, so the length has to be checked after substitution.
    for (const auto& c : cases) {
        err_sink err;
        // An open file first, to show it is left for standard error.
        auto l = make_logger("FORMAT.TIME = 0\nLOG.FILE = " + (tmp.path / "ok.log").string(), err.file, c.module);
        ASSERT_TRUE(l->writes_to_file());
        l->set_log_file(c.path.c_str());
        EXPECT_FALSE(l->writes_to_file()) << c.path.size();
        l->log_info("%s", "still logged");
        EXPECT_EQ(err.text(), c.err + "[INFO ]\tstill logged\n") << c.path.size();
    }
    // A failed open must not create the missing parent directory.
    EXPECT_FALSE(fs::exists(tmp.path / "missing"));
}

// The two files set different levels, so the level alone tells which was read: 3 for the working
// directory, 0 for the one beside the host, 1 for neither.
TEST(Logger, SettingsFileInWorkingDirectoryWinsOverTheOneBesideTheHost) {
    temp_dir tmp;
    fs::create_directory(tmp.path / "cwd");
    fs::create_directory(tmp.path / "bin");
    fs::path local = tmp.path / "cwd" / "log.prop";
    write_file(local, "LOG.LEVE = ERROR\n");
    write_file(tmp.path / "bin" / "log.prop", "LOG.LEVE = DEBUG\nFORMAT.TID = 1\n");

    auto level_after_init = [&](bool host_found) {
        err_sink err;
        // The file beside the host is found by replacing the last part of the module path, so
        // .../bin/host leads to .../bin/log.prop. The empty path makes the lookup fail.
        logger_options o = options_for(err.file, host_found ? (tmp.path / "bin" / "host").string() : "");
        // The path is given in full, so the test need not change the process's working directory.
        o.local_settings = local.string();
        logger l(o);
        l._init();
        return l.get_logger_leve();
    };
    EXPECT_EQ(level_after_init(true), 3);
    fs::remove(local);
    EXPECT_EQ(level_after_init(true), 0);
    EXPECT_EQ(level_after_init(false), 1);  // neither file: construction values
}

TEST(Logger, SupportFunctions) {
    using namespace yk_corvath_logger;
    struct {
        const char* path;
        int ok;
        const char* prop;
        const char* name;
    } paths[] = {
        {"/opt/host/app.exe", 0, "/opt/host/log.prop", "app.exe"},
        {"C:\\bin\\app.exe", 0, "C:\\bin/log.prop", "app.exe"},
        {"app", 0, "./log.prop", "app"},
        {"/app", 0, "./log.prop", "app"},
        {"", -1, nullptr, nullptr},
        {nullptr, -1, nullptr, nullptr},
    };
    // The directory part keeps its own separators and gets "/log.prop" added; a path with no
    // directory, or only the root, gives "./log.prop". On -1 the output must stay as it was.
    for (const auto& c : paths) {
        std::string prop = "untouched";
        std::string name = "untouched";
        EXPECT_EQ(get_module_path_prop(c.path, prop), c.ok);
        EXPECT_EQ(get_module_name(c.path, name), c.ok);
        EXPECT_EQ(prop, c.ok == 0 ? c.prop : "untouched");
        EXPECT_EQ(name, c.ok == 0 ? c.name : "untouched");
    }

    struct {
        const char* src;
        const char* pattern;
        const char* replacement;
        int ok;
        const char* expected;
    } replaces[] = {
        {"a$PIDb$PID", "$PID", "12", 0, "a12b12"},
        {"aaaa", "aa", "b", 0, "bb"},
        {"aaa", "aa", "b", 0, "ba"},
        {"ab", "a", "aa", 0, "aab"},  // the replacement is not searched again
        {"xyz", "q", "r", 0, "xyz"},
        {"", "a", "b", 0, ""},
        {"abc", "", "x", -1, "untouched"},
    };
    // The search goes left to right and continues after each match, so "aaa" with "aa" replaced by
    // "b" gives "ba". An empty pattern is an error and leaves out alone, while an empty source is
    // not.
    for (const auto& c : replaces) {
        std::string out = "untouched";
        EXPECT_EQ(str_replace(c.src, out, c.pattern, c.replacement), c.ok) << c.src;
        EXPECT_EQ(out, c.expected) << c.src;
    }

    std::string pid;
    EXPECT_EQ(get_str_pid(pid), 0);
    EXPECT_EQ(pid, std::to_string(getpid()));

    std::string exe;
    ASSERT_EQ(get_module_path(exe), 0);
    // glibc sets this name to the part of argv[0] after the last slash, so the check expects the
    // test binary to be run under its own file name.
    EXPECT_EQ(fs::path(exe).filename(), program_invocation_short_name);  // from argv[0]
    EXPECT_TRUE(fs::path(exe).is_absolute());
}

TEST(Logger, ProcessWideLoggerFeedsTheObserver) {
    // Guards seen, since any thread that logs through the process-wide logger may end up in the
    // observer.
    std::mutex lock;
    std::vector<std::pair<int, std::string>> seen;
    yk_corvath_logger::set_entry_observer([&](int level, const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        seen.emplace_back(level, text);
    });
    // The threshold is read and not assumed, so the message below it can be built as level - 1.
    // The two observed entries still need a threshold of at most 2.
    int level = yk_corvath_logger::logger::instance()->get_logger_leve();
    YK_LOG(3, "plain %d", 1);
    EXPECT_EQ(YK_RICH_LOG(2, "src/a", "f", 3, "hi %s", "x"), 0);
    YK_LOG(level - 1, "%s", "below the threshold");
    // Must come before seen and lock go out of scope: the static object above logs once more at
    // exit and would otherwise reach the destroyed locals.
    yk_corvath_logger::set_entry_observer(nullptr);
    YK_LOG(3, "%s", "not observed");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(3, std::string("plain 1")));
    EXPECT_EQ(seen[1], std::make_pair(2, std::string("src/a:f():3 hi x")));

    yk_corvath_logger::logger* first = nullptr;
    // join makes the thread's write to first visible before it is compared.
    std::thread([&] { first = yk_corvath_logger::logger::instance(); }).join();
    EXPECT_EQ(first, yk_corvath_logger::logger::instance());
}

TEST(Logger, LinesFromManyThreadsNeverInterleave) {
    err_sink err;
    auto l = make_logger("FORMAT.TID = 1", err.file);
    const int kThreads = 6, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) l->log_info("thread %d line %d %s", t, i, std::string(100, 'z').c_str());
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream lines(err.text());
    // The thread id is fixed at 77 for all threads, so the sender has to be told from the message
    // text.
    const std::string head = std::string("[INFO ]\t") + kStamp + "\t77\tthread ";
    const std::string tail = " " + std::string(100, 'z');
    std::vector<std::vector<int>> next(kThreads, std::vector<int>(1, 0));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        // Guarantees that head and tail do not overlap, which keeps the length computed for middle
        // from wrapping round.
        ASSERT_GT(line.size(), head.size() + tail.size());
        ASSERT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
        int t = -1, i = -1;
        std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size());
        ASSERT_EQ(sscanf(middle.c_str(), "%d line %d", &t, &i), 2) << line;
        // Checked before t is used as an index into next.
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t][0]++);  // each thread's lines arrive whole and in order
        ++count;
    }
    // Catches lines missing at the end of a thread's run, which the order check alone would not
    // notice.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
