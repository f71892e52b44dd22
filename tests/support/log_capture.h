#pragma once

// Collects the process-wide logger's entries while in scope (tests only). Entries
// below the logger's threshold (debug, by default) never arrive.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logger.h"

class log_capture {
public:
    using entry = std::pair<int, std::string>;  // level, text (rich prefix included)

    log_capture() {
        yk_corvath_logger::set_entry_observer([this](int level, const std::string& text) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_entries.emplace_back(level, text);
        });
    }
    ~log_capture() { yk_corvath_logger::set_entry_observer(nullptr); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::vector<entry> entries() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

    /// Texts of the entries logged at `level`.
    std::vector<std::string> at(int level) const {
        std::vector<std::string> texts;
        for (const auto& [l, text] : entries())
            if (l == level) texts.push_back(text);
        return texts;
    }

    /// True when an entry at `level` has exactly this text.
    bool contains(int level, const std::string& text) const {
        for (const std::string& t : at(level))
            if (t == text) return true;
        return false;
    }

    /// True when an entry at any level holds `part`.
    bool contains(const std::string& part) const {
        for (const auto& e : entries())
            if (e.second.find(part) != std::string::npos) return true;
        return false;
    }

    /// Every entry, one per line, for failure messages.
    std::string all() const {
        std::string out;
        for (const auto& e : entries()) out += e.second + "\n";
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<entry> m_entries;
};
