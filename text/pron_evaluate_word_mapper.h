#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace yk_asr_txt_pron_eval {

/// Process-wide map from a reference word the lexicons do not know to the word that
/// replaces it. Filled once under the server's initialisation lock, read concurrently
/// afterwards; loading must not overlap with `process`.
class pron_evaluate_word_mapper {
public:
    /// Created on first use (thread-safe), destroyed at process exit.
    static pron_evaluate_word_mapper& instance();

    /// Reads lines of exactly two blank-separated fields (word, replacement); other
    /// lines and repeated words are logged and skipped. Adds to what is loaded. Returns 1.
    int init(std::istream& in);
    /// 0 for a null or empty path or a file that cannot be opened; else `init` on it.
    int init(const char* path);
    int init_str(const std::string& text);
    /// Forgets every entry (loads only ever add), so a host or a test can load afresh.
    /// Must not overlap with `process`.
    void clear() { m_map.clear(); }

    /// Clears `out`; when the map holds `word`, `out` gets its replacement. Returns 1.
    int process(const std::string& word, std::vector<std::string>& out) const;

private:
    std::map<std::string, std::string> m_map;  ///< word -> replacement
};

}  // namespace yk_asr_txt_pron_eval
