#pragma once

#include <string>

#include "base/configure.h"

namespace yk_asr_feature {

/// Reads a server's keys with the library's override rule: a key is looked up in
/// the current category of the built-in configuration, then in the current
/// category of the user configuration (when given); a value found in the user
/// category wins. A value that does not parse as the wanted type counts as absent.
///
/// Missing required keys are logged ("yk_asr_feature read configure error ,<message>")
/// and make `ok` false; reading goes on so that every missing key is reported.
class feature_settings {
public:
    feature_settings(base_tools::configure& builtin, base_tools::configure* user)
        : m_builtin(builtin), m_user(user) {}

    /// True when the key was found in either configuration (out then holds it).
    template <class T>
    bool lookup(const char* key, T& out) {
        T value{};
        bool found = false;
        if (m_builtin.get_prop(key, value)) {
            out = value;
            found = true;
        }
        if (m_user != nullptr && m_user->get_prop(key, value)) {
            out = value;
            found = true;
        }
        return found;
    }

    /// A key the server cannot run without.
    template <class T>
    void required(const char* key, T& out, const std::string& message) {
        if (!lookup(key, out)) fail(message);
    }

    /// A key with a default.
    template <class T>
    void with_default(const char* key, T& out, const T& def) {
        if (!lookup(key, out)) {
            out = def;
            log_default();
        }
    }

    /// Records a failure with its message logged at error level.
    void fail(const std::string& message);
    bool ok() const { return m_ok; }

private:
    void log_default();

    base_tools::configure& m_builtin;  ///< built-in category, selected by the caller
    base_tools::configure* m_user;     ///< user category or null
    bool m_ok = true;                  ///< no required key missing so far
};

}  // namespace yk_asr_feature
