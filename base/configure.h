#pragma once

#include <concepts>
#include <string>
#include <type_traits>

#include "base/prop_tree.h"

namespace base_tools {

/// Key-value configuration reader.
///
/// Text syntax (files and texts in memory alike, except where noted):
///  - "[a.b]" makes the category /a/b current (absolute; "." and "/" both separate
///    components; "[]" is the root). At most 1022 characters between the brackets.
///  - "key = value": the key is a path relative to the current category (absolute when
///    it starts with "/"); key and value are stripped of tab, space, CR and LF; the first
///    "=" splits them, so "a = b = c" stores "b = c" under "a".
///  - "#" starts a comment anywhere on a line, also inside a value.
///  - File lines are stripped at both ends and empty ones skipped; lines of a text in
///    memory are cut at every CR and LF and are not stripped.
///  - Any other line (no "=", or "=" first, or an empty key) fails the whole load; the
///    keys stored before it stay.
/// After a successful load the current category is the root again.
///
/// One thread at a time. Returned pointers point into the tree and stay valid until the
/// key is stored again or the tree is cleared.
class configure {
public:
    /// Empty tree; with a path, loads it (the result is not reported: check has_prop).
    explicit configure(const char* path = nullptr);
    ~configure();
    configure(const configure&) = delete;
    configure& operator=(const configure&) = delete;

    /// Reads a configuration file. False, with an error entry, for a NULL path, a file
    /// that cannot be opened or a malformed line. Lines of any length are read whole.
    bool load_configure(const char* path);
    /// The same over a NUL-terminated text in memory. NULL gives false silently.
    bool load_configure_str(const char* text);
    /// Interprets one line already cut at its comment: `len` bytes at `line`.
    /// False (with the reason logged) for a malformed line.
    bool process_line(const char* line, size_t len);
    /// Cuts `line` at its first "#" (writes a NUL there); returns the remaining length.
    static size_t remove_comment(char* line);

    /// Stores `val` under the key path `key`, creating nodes. With `overwrite` false an
    /// existing value is kept and the result is false. NULL key or value: error, false.
    bool add_prop(const char* key, const char* val, bool overwrite = true);
    /// Makes an existing category current (absolute with a leading "/"); nothing is
    /// created. False, current category unchanged, for an empty or unknown path.
    bool set_category(const char* path);
    /// Names of the current category's children, newest first.
    prop_tree::key_iterator get_sub_categorys() const;
    /// Path of the current category ("/", "/a/b"); rebuilt by the next call.
    const char* get_category();
    /// True when the path names a node that holds a value (a category made only by a
    /// heading holds none).
    bool has_category(const char* path);
    bool has_prop(const char* key);

    /// The value text, NULL when missing or valueless.
    const char* get_prop(const char* key);
    /// Found: out = value, true. Missing: out emptied, false.
    bool get_prop(const char* key, std::string& out);
    /// Found: out = the value pointer, true. Missing: out = NULL, false.
    bool get_prop(const char* key, const char*& out);
    /// Copies the value with its terminator into `buf` of `size` bytes when it fits.
    /// Too long or missing: buf emptied, false. NULL buf or size < 1: logged, false,
    /// buf untouched.
    bool get_prop(const char* key, char* buf, int size);
    /// Decimal integer read as scanf "%d" would: leading white space skipped, text after
    /// the number ignored ("12abc" and "12.7" give 12). False, out unchanged, when the
    /// key is missing, no number starts the value, or it lies outside the int range.
    bool get_prop(const char* key, int& out);
    /// As the int form, read as scanf "%g" would (float / double precision).
    bool get_prop(const char* key, float& out);
    bool get_prop(const char* key, double& out);
    /// "true"/"1" give true, "false"/"0" false, in any case. Any other text: out = false,
    /// error logged, false. Missing: false, out unchanged.
    bool get_prop(const char* key, bool& out);

    /// Typed read with a default: when the getter fails, logs
    /// `configure read get "<key>" failed : <message>  !` at info level (only when
    /// `message` is not NULL), stores `def` in out and returns false. T is std::string,
    /// bool, int, float or double.
    template <class T>
        requires(std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, int> ||
                 std::same_as<T, float> || std::same_as<T, double>)
    bool check_get_prop(const char* key, T& out, const std::type_identity_t<T>& def,
                        const char* message);

    /// Read of a key the caller cannot run without. The process is never ended: on
    /// failure the error entry `configure read get "<key>" failed :  <message> ,program
    /// exited !` (or without the message when it is NULL) is logged and the result is
    /// false; out is left as the typed getter left it (string emptied, pointer NULL,
    /// numbers unchanged, bool false for a bad text). T is std::string, const char*,
    /// bool, int, float or double.
    template <class T>
        requires(std::same_as<T, std::string> || std::same_as<T, const char*> ||
                 std::same_as<T, bool> || std::same_as<T, int> || std::same_as<T, float> ||
                 std::same_as<T, double>)
    bool check_exit_get_prop(const char* key, T& out, const char* message);
    /// Buffer form of the above (buffer of `size` bytes; see the buffer getter).
    bool check_exit_get_prop(const char* key, char* buf, int size, const char* message);

    /// Writes every node to standard output (see prop_tree::print).
    void print(FILE* out = stdout) const;
    /// Removes every node; the root becomes current.
    void clear();

private:
    prop_tree m_tree;
};

}  // namespace base_tools
