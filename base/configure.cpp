/*
 * Loads "key = value" text into a property tree and reads it back as typed values. Both loaders
 * cut their input into lines, remove comments and hand each line to process_line, which either
 * moves the tree's current category or stores a value below it. Lookups go through the pointer
 * form of get_prop, and the typed overloads convert the text it returns. The check_ functions wrap
 * those overloads with logging, and check_get_prop also with a default. The current category is
 * state shared by loading and lookup, so relative keys depend on the last category set.
 */
#include "base/configure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

#include "base/decimal.h"
#include "base/logger.h"
#include "base/regular_file.h"

namespace base_tools {
namespace {

// Heading text between the brackets beyond this is outside the format: the line is malformed.
constexpr size_t kMaxHeadingLength = 1022;

bool is_strip_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Both ends are found before anything is erased, and the tail goes first so that begin still
// counts from the original start. Text made only of white space ends up empty.
void strip(std::string& text) {
    size_t end = text.size();
    while (end > 0 && is_strip_char(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && is_strip_char(text[begin])) ++begin;
    text.erase(end);
    text.erase(0, begin);
}

// Erases from the first "#" to the end. White space in front of it stays, so "a = 1 # note"
// becomes "a = 1 " with its trailing space.
void cut_comment(std::string& line) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
}

// Stands in for a NULL key in log entries, since "%s" with a null pointer is undefined in
// printf-style formatting.
const char* printable(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

configure::configure(const char* path) {
    if (path != nullptr) load_configure(path);
}

configure::~configure() { clear(); }

// Adds to whatever the tree already holds; nothing is cleared first, so several files can be
// loaded one after another into the same tree.
bool configure::load_configure(const char* path) {
    if (path == nullptr) {
        YK_LOG(3, "configure file failed ,configure file is empty");
        return false;
    }
    std::ifstream file = base_tools::ifstream_regular(path, std::ios::binary);
    if (!file) {
        YK_LOG(3, "configure file load failed : %s ", path);
        return false;
    }
    std::string line;
    // Whole lines, however long: a long value must never spill into a line of its own.
    while (std::getline(file, line)) {
        line.resize(std::strlen(line.c_str()));  // a NUL byte ends the line's text
        strip(line);
        // Tested before and after the comment is cut: the first test catches blank lines, the
        // second lines holding nothing but a comment. process_line would reject either as
        // malformed.
        if (line.empty()) continue;
        cut_comment(line);
        if (line.empty()) continue;
        if (!process_line(line.data(), line.size())) return false;
    }
    if (file.bad()) {  // a read error (a directory, say) is no successful load
        YK_LOG(3, "configure file load failed : %s ", path);
        return false;
    }
    // Headings have moved the current category during the load; going back to the root makes later
    // relative lookups start there and not under the last heading.
    m_tree.set_category("/", false);
    return true;
}

bool configure::load_configure_str(const char* text) {
    if (text == nullptr) return false;
    std::string line;
    const char* p = text;
    while (*p != '\0') {
        // Stops at CR, LF or the terminator, so a last line without a line end is handled too.
        const char* end = p + std::strcspn(p, "\r\n");
        if (end != p) {
            line.assign(p, end);
            cut_comment(line);
            if (!line.empty() && !process_line(line.data(), line.size())) {
                YK_LOG(3, "configure::load_configure_str failed,invalid format");
                return false;
            }
        }
        // A run of line ends is skipped as one, so CR LF does not produce an empty line between
        // its two characters. At the terminator nothing is skipped and the outer loop ends.
        p = end;
        while (*p == '\r' || *p == '\n') ++p;
    }
    m_tree.set_category("/", false);
    return true;
}

bool configure::process_line(const char* line, size_t len) {
    if (line == nullptr) return false;
    // The copy gives a terminated string, which the caller's len bytes need not be; the log
    // entries and set_value below rely on it.
    const std::string text(line, len);
    // Checked before the search for "=", so "[a=b]" is a heading and not a key. The length test
    // keeps a lone bracket from matching as both ends.
    if (len >= 2 && text.front() == '[' && text.back() == ']') {
        if (len - 2 > kMaxHeadingLength) {
            YK_LOG(2, "configure read property error,invalid format %s ", text.c_str());
            return false;
        }
        // The leading "/" makes the path absolute, so a heading does not nest under the one before
        // it: "[a.b]" gives "/a.b" and "[]" gives "/". Passing true creates categories that do not
        // exist yet.
        const std::string path = "/" + text.substr(1, len - 2);
        if (!m_tree.set_category(path.c_str(), true)) {
            YK_LOG(3, "configure::load_configure failed ,prop_tree.set_category error : %s", path.c_str());
            return false;
        }
        return true;
    }
    // For "a = b = c" the split is at offset 2: the key "a " is stripped to "a" and the text after
    // the first "=" is the value.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        YK_LOG(2, "configure read property error,invalid format %s ", text.c_str());
        return false;
    }
    std::string key = text.substr(0, eq);
    strip(key);
    // The key is tested again after stripping because " = x" passes the offset check above yet has
    // only a space as its key.
    if (key.empty() || !m_tree.set_value(key.c_str(), text.c_str() + eq + 1, true)) {
        YK_LOG(3, "configure::load_configure failed ,prop_tree.add_relative_prop error");
        return false;
    }
    return true;
}

size_t configure::remove_comment(char* line) {
    if (line == nullptr) return 0;
    char* hash = std::strchr(line, '#');
    if (hash != nullptr) *hash = '\0';
    return std::strlen(line);
}

// Shares the tree with the loaders, so a relative key lands under the current category, just as a
// line of a file would.
bool configure::add_prop(const char* key, const char* val, bool overwrite) {
    if (key == nullptr || val == nullptr) {
        YK_LOG(3, "configure add prop failed,key or val is zero");
        return false;
    }
    return m_tree.set_value(key, val, true, overwrite);
}

// Passes false for creation, unlike the headings in process_line, so asking for an unknown
// category does not add it.
bool configure::set_category(const char* path) { return m_tree.set_category(path, false); }

prop_tree::key_iterator configure::get_sub_categorys() const { return m_tree.get_sub_categorys(); }

const char* configure::get_category() { return m_tree.get_category(); }

bool configure::has_category(const char* path) { return m_tree.has_category(path); }

// Decided by the value and not by the node, so a category that holds no value counts as missing.
bool configure::has_prop(const char* key) { return m_tree.get_value(key) != nullptr; }

const char* configure::get_prop(const char* key) { return m_tree.get_value(key); }

bool configure::get_prop(const char* key, std::string& out) {
    const char* value = get_prop(key);
    if (value == nullptr) {
        out.clear();
        return false;
    }
    // Copies the text, so the result outlives later changes to the tree, unlike the pointer the
    // next overload hands out.
    out = value;
    return true;
}

bool configure::get_prop(const char* key, const char*& out) {
    out = get_prop(key);
    return out != nullptr;
}

bool configure::get_prop(const char* key, char* buf, int size) {
    if (buf == nullptr || size < 1) {
        YK_LOG(3, "configure::get_prop error : val = 0 or val length = 0");
        return false;
    }
    const char* value = get_prop(key);
    if (value == nullptr) {
        buf[0] = '\0';
        return false;
    }
    const size_t len = std::strlen(value);
    // The terminator needs a byte of its own: a buffer of 4 takes at most 3 characters. A longer
    // value is refused whole, not truncated.
    if (len >= static_cast<size_t>(size)) {
        YK_LOG(3, "configure::get_prop error : val length too short");
        buf[0] = '\0';
        return false;
    }
    std::memcpy(buf, value, len + 1);
    return true;
}

bool configure::get_prop(const char* key, int& out) {
    const char* value = get_prop(key);
    if (value == nullptr) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    // Base 10 stops at the first character that is not a digit, so "0x10" reads as 0. Where long
    // has 64 bits, "3000000000" converts without an error and is refused by the INT_MAX test.
    const long number = std::strtol(value, &end, 10);
    // Out of range would be undefined for scanf; refuse it instead of storing garbage.
    if (end == value || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    out = static_cast<int>(number);
    return true;
}

bool configure::get_prop(const char* key, float& out) {
    const char* value = get_prop(key);
    if (value == nullptr) return false;
    const char* end = nullptr;
    // scanf's "%g" takes hexadecimal ("0x1p3") too.
    const float number = base_tools::read_float(value, &end, true);
    // An end still at the start means no number was read. Text after a number is not looked at, as
    // in the int form.
    if (end == value) return false;
    out = number;
    return true;
}

bool configure::get_prop(const char* key, double& out) {
    const char* value = get_prop(key);
    if (value == nullptr) return false;
    const char* end = nullptr;
    const double number = base_tools::read_double(value, &end, true);
    if (end == value) return false;
    out = number;
    return true;
}

bool configure::get_prop(const char* key, bool& out) {
    const char* value = get_prop(key);
    if (value == nullptr) return false;
    // The whole value has to match; "true1" or "yes" falls through to the error below.
    if (strcasecmp(value, "true") == 0 || std::strcmp(value, "1") == 0) {
        out = true;
        return true;
    }
    if (strcasecmp(value, "false") == 0 || std::strcmp(value, "0") == 0) {
        out = false;
        return true;
    }
    out = false;
    YK_LOG(3, "configure read bool configure value failed : %s ,expect val: true or 1 false or 0", value);
    return false;
}

template <class T>
    requires(std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, int> ||
             std::same_as<T, float> || std::same_as<T, double>)
bool configure::check_get_prop(const char* key, T& out, const std::type_identity_t<T>& def,
                               const char* message) {
    // The type of out picks the get_prop overload. T is deduced from out alone, so a string
    // literal can be passed as the default for a std::string.
    if (get_prop(key, out)) return true;
    if (message != nullptr) YK_LOG(1, "configure read get \"%s\" failed : %s  !", printable(key), message);
    // Stored last, replacing whatever the failed getter left in out, such as an emptied string or
    // the false set for an unreadable bool.
    out = def;
    return false;
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here. A new type needs a get_prop overload, a place in both requires lists and a
// line here.
template bool configure::check_get_prop<std::string>(const char*, std::string&, const std::string&,
                                                     const char*);
template bool configure::check_get_prop<bool>(const char*, bool&, const bool&, const char*);
template bool configure::check_get_prop<int>(const char*, int&, const int&, const char*);
template bool configure::check_get_prop<float>(const char*, float&, const float&, const char*);
template bool configure::check_get_prop<double>(const char*, double&, const double&, const char*);

template <class T>
    requires(std::same_as<T, std::string> || std::same_as<T, const char*> || std::same_as<T, bool> ||
             std::same_as<T, int> || std::same_as<T, float> || std::same_as<T, double>)
bool configure::check_exit_get_prop(const char* key, T& out, const char* message) {
    // No default is applied, so the caller must test the result before using out.
    if (get_prop(key, out)) return true;
    // The caller cannot run without this key; it reports the failure upward.
    if (message != nullptr)
        YK_LOG(3, "configure read get \"%s\" failed :  %s ,program exited !", printable(key), message);
    else
        YK_LOG(3, "configure read get \"%s\" failed ,program exited !", printable(key));
    return false;
}

template bool configure::check_exit_get_prop<std::string>(const char*, std::string&, const char*);
template bool configure::check_exit_get_prop<const char*>(const char*, const char*&, const char*);
template bool configure::check_exit_get_prop<bool>(const char*, bool&, const char*);
template bool configure::check_exit_get_prop<int>(const char*, int&, const char*);
template bool configure::check_exit_get_prop<float>(const char*, float&, const char*);
template bool configure::check_exit_get_prop<double>(const char*, double&, const char*);

// Separate from the template because a bare buffer needs its size passed along. A value too long
// for the buffer fails here just like a missing one.
bool configure::check_exit_get_prop(const char* key, char* buf, int size, const char* message) {
    if (get_prop(key, buf, size)) return true;
    if (message != nullptr)
        YK_LOG(3, "configure read get \"%s\" failed :  %s,  program exited !", printable(key), message);
    else
        YK_LOG(3, "configure read get \"%s\" failed ,program exited !", printable(key));
    return false;
}

void configure::print(FILE* out) const { m_tree.print(out); }

void configure::clear() { m_tree.clear(); }

}  // namespace base_tools
