/*
 * Builds and queries a sorted set of words whose entries are 32-bit offset and length pairs into
 * one owned text. Both loading paths put the text in place first, then let the line reader append
 * entries, sorting and removing repeats afterwards if a word arrived out of order. Lookup is a
 * binary search that relies on this order, so the text and the entry array must change together.
 */
#include "base/sorted_words.h"

#include <algorithm>
#include <utility>

namespace base_tools {

namespace {

// The word of one line (no '\n' inside), as a range within it.
std::string_view word_of(std::string_view line, sorted_words::key what) {
    const std::string_view ends = what == sorted_words::key::first_field ? " \t\n\r" : " \t\n";
    const std::size_t first = line.find_first_not_of(ends);
    if (first == std::string_view::npos) return {};
    if (what == sorted_words::key::first_field) {
        const std::size_t end = line.find_first_of(ends, first);
        return line.substr(first, end == std::string_view::npos ? std::string_view::npos : end - first);
    }
    return line.substr(first, line.find_last_not_of(ends) + 1 - first);
}

}  // namespace

bool sorted_words::assign(std::string text, key what) {
    clear();
    if (text.size() >= 0xFFFFFFFFu) return false;
    m_text = std::move(text);
    read_words(0, what);
    return true;
}

void sorted_words::read_words(std::size_t from, key what) {
    const std::string_view all(m_text);
    bool sorted = true;
    for (std::size_t at = from; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view word = word_of(all.substr(at, end - at), what);
        at = end + 1;
        if (word.empty()) continue;
        // The word is a view into m_text, so the pointer difference is its offset. Empty words are
        // skipped first because their view may point nowhere.
        const entry e{static_cast<std::uint32_t>(word.data() - m_text.data()), static_cast<std::uint32_t>(word.size())};
        if (!m_words.empty()) {
            const std::string_view last = view(m_words.back());
            if (last == word) continue;  // lists are sorted: repeats are neighbours
            // Comparing with the last entry is enough to notice disorder, not to catch distant
            // repeats: "b", "a", "b" stores all three, and the sort and unique below leave "a",
            // "b".
            if (word < last) sorted = false;
        }
        m_words.push_back(e);
    }
    if (!sorted) {
        const auto less = [this](const entry& a, const entry& b) { return view(a) < view(b); };
        const auto same = [this](const entry& a, const entry& b) { return view(a) == view(b); };
        std::sort(m_words.begin(), m_words.end(), less);
        m_words.erase(std::unique(m_words.begin(), m_words.end(), same), m_words.end());
    }
    m_words.shrink_to_fit();
}

bool sorted_words::add(std::string_view more, key what) {
    if (m_text.size() + 1 + more.size() >= 0xFFFFFFFFu) return false;
    // Built aside, so `more` may be a view into m_text itself.
    std::string text;
    text.reserve(m_text.size() + 1 + more.size());
    text.append(m_text).append(1, '\n').append(more);
    // The words held keep their offsets in the longer text; only the new lines are read,
    // with the key given for them.
    const std::size_t from = m_text.size() + 1;
    m_text = std::move(text);
    read_words(from, what);
    return true;
}

std::vector<std::string> sorted_words::list() const {
    std::vector<std::string> out;
    out.reserve(m_words.size());
    for (const entry& e : m_words) out.emplace_back(view(e));
    return out;
}

bool sorted_words::contains(std::string_view word) const {
    const auto it = std::lower_bound(m_words.begin(), m_words.end(), word,
                                     [this](const entry& e, std::string_view w) { return view(e) < w; });
    // For an absent word the search stops at the next larger entry or at the end, hence both
    // tests.
    return it != m_words.end() && view(*it) == word;
}

void sorted_words::clear() {
    // Swapping with temporaries gives the memory back, where clear() may keep the capacity.
    std::string().swap(m_text);
    std::vector<entry>().swap(m_words);
}

}  // namespace base_tools
