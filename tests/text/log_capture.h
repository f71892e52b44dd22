/*
 * Registers an observer with the logger for the lifetime of an object and stores the level and
 * text of what it receives, to be read back by level in order of arrival.
 */
#pragma once

// Collects the logger's entries while in scope (tests only).
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logger.h"

class log_capture {
public:
    log_capture() {
        // The callback holds this object's address, so the destructor must unregister it.
        yk_corvath_logger::set_entry_observer([this](int level, const std::string& text) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_entries.emplace_back(level, text);
        });
    }
    ~log_capture() { yk_corvath_logger::set_entry_observer(nullptr); }

    /// Texts of the entries logged at `level`.
    std::vector<std::string> at(int level) const {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> texts;
        for (const auto& [l, text] : m_entries)
            if (l == level) texts.push_back(text);
        return texts;
    }
    bool contains(int level, const std::string& text) const {
        // Takes no lock here, because at() locks the same non-recursive mutex.
        for (const std::string& t : at(level))
            if (t == text) return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<int, std::string>> m_entries;
};
