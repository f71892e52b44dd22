/*
 * Indexes lines of one owned text by key, using 32-bit offsets instead of copied strings. A hash
 * table with linear probing maps a key to its entry in m_keys, which holds the first and last line
 * of a chain linked through m_lines. Views passed to add must come from text() after reset, since
 * offsets are measured from m_text.
 */
#include "base/keyed_lines.h"

#include <functional>

namespace base_tools {

namespace {
std::size_t key_hash(std::string_view key) { return std::hash<std::string_view>()(key); }
}  // namespace

bool keyed_lines::reset(std::string text, std::size_t expected_lines) {
    clear();
    if (text.size() >= kNone) return false;
    m_text = std::move(text);
    m_lines.reserve(expected_lines);
    m_keys.reserve(expected_lines);
    // A power of two, so that a mask can replace the modulo. For 100 expected lines the size
    // doubles from 16 to 256, the first that is at least 200.
    std::size_t slots = 16;
    while (slots < 2 * expected_lines) slots *= 2;
    m_table.assign(slots, kNone);
    return true;
}

std::uint32_t keyed_lines::first(std::string_view key) const {
    if (m_table.empty()) return kNone;
    const std::size_t mask = m_table.size() - 1;
    // Ends because add keeps at least half the slots free, so a probe reaches kNone.
    for (std::size_t at = key_hash(key) & mask;; at = (at + 1) & mask) {
        const std::uint32_t index = m_table[at];
        if (index == kNone) return kNone;
        if (view(m_keys[index].begin, m_keys[index].size) == key) return m_keys[index].first;
    }
}

void keyed_lines::add(std::string_view key, std::string_view line) {
    // Counts the key as new before knowing it: with 16 slots and 8 keys, the next add grows to 32
    // even for a repeated key.
    if (2 * (m_keys.size() + 1) > m_table.size()) grow();
    const auto index = static_cast<std::uint32_t>(m_lines.size());
    m_lines.push_back({static_cast<std::uint32_t>(line.data() - m_text.data()),
                       static_cast<std::uint32_t>(line.size()), kNone});
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t at = key_hash(key) & mask;; at = (at + 1) & mask) {
        std::uint32_t& slot = m_table[at];
        if (slot == kNone) {
            slot = static_cast<std::uint32_t>(m_keys.size());
            m_keys.push_back({static_cast<std::uint32_t>(key.data() - m_text.data()),
                              static_cast<std::uint32_t>(key.size()), index, index});
            return;
        }
        key_t& k = m_keys[slot];
        if (view(k.begin, k.size) == key) {
            m_lines[k.last].next = index;
            k.last = index;
            return;
        }
    }
}

void keyed_lines::grow() {
    const std::size_t slots = m_table.empty() ? 16 : 2 * m_table.size();
    m_table.assign(slots, kNone);
    const std::size_t mask = slots - 1;
    // Only slots move. Entries in m_keys are distinct, so no comparison is needed, and line
    // indices already handed out stay valid.
    for (std::uint32_t i = 0; i < m_keys.size(); ++i) {
        std::size_t at = key_hash(view(m_keys[i].begin, m_keys[i].size)) & mask;
        while (m_table[at] != kNone) at = (at + 1) & mask;
        m_table[at] = i;
    }
}

std::vector<std::string_view> keyed_lines::keys() const {
    std::vector<std::string_view> out;
    out.reserve(m_keys.size());
    for (const key_t& k : m_keys) out.push_back(view(k.begin, k.size));
    return out;
}

void keyed_lines::clear() {
    m_text = std::string();
    m_lines = {};
    m_keys = {};
    m_table = {};
}

}  // namespace base_tools
