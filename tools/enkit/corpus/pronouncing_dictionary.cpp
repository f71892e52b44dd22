/*
 * Loads pronunciations into a sorted map from word to a list of phone sequences. The position in
 * that list carries meaning: variant n of a word sits at index n - 1, and loading stops at a
 * number that would break this. The same suffix parser serves the dictionary file and the
 * decoder's output, so both read "word(2)" alike.
 */
#include "pronouncing_dictionary.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace enkit {

std::pair<std::string, int> split_variant(const std::string& token) {
    const auto open = token.find('(');
    // A token without '(' is plain and gets variant 1; one with '(' but no closing ')' at the end
    // gets 0. An empty token has no '(' either, so back() is not reached for it.
    if (open == std::string::npos || token.back() != ')') return {token, open == std::string::npos ? 1 : 0};
    const std::string digits = token.substr(open + 1, token.size() - open - 2);
    // At most three digits are accepted, which keeps std::stoi from overflowing. "read(2)" gives
    // ("read", 2), while "read(x)" and "read()" give variant 0.
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {token, 0};
    return {token.substr(0, open), std::stoi(digits)};
}

void PronouncingDictionary::add(const std::string& word, const std::vector<std::string>& phones) {
    entries_[word].push_back(phones);
}

bool PronouncingDictionary::load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the pronouncing dictionary " + path;
        return false;
    }
    std::string line;
    for (std::size_t line_no = 1; std::getline(in, line); ++line_no) {
        std::istringstream fields(line);
        std::string token;
        if (!(fields >> token)) continue;
        // Comments trail some entries after '#'.
        std::vector<std::string> phones;
        std::string phone;
        while (fields >> phone && phone[0] != '#') {
            std::transform(phone.begin(), phone.end(), phone.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            phones.push_back(phone);
        }
        const auto [word, variant] = split_variant(token);
        if (phones.empty() || variant == 0) continue;
        // The teacher reports the variant it decoded by its number, which variants() gives
        // by position: a number out of file order would hand over another variant's phones.
        const auto known = entries_.find(word);
        // The next number is one more than the variants already held. After "read" and "read(2)"
        // only "read(3)" fits; "read(4)" or a second plain "read" stops the load. Entries read
        // before the failure stay in the map.
        const std::size_t expected = known == entries_.end() ? 1 : known->second.size() + 1;
        if (static_cast<std::size_t>(variant) != expected) {
            error = path + ":" + std::to_string(line_no) + ": " + token + " is not variant " + std::to_string(expected) +
                    " of " + word;
            return false;
        }
        add(word, phones);
    }
    // This looks at the whole map, so entries added before the load count too.
    if (entries_.empty()) {
        error = "the pronouncing dictionary " + path + " holds no entry";
        return false;
    }
    return true;
}

const std::vector<std::vector<std::string>>& PronouncingDictionary::variants(const std::string& word) const {
    // The shared empty list lets an unknown word return a reference as well, with no entry created
    // in the map.
    static const std::vector<std::vector<std::string>> none;
    const auto it = entries_.find(word);
    return it == entries_.end() ? none : it->second;
}

std::vector<std::string> PronouncingDictionary::words() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
}

}  // namespace enkit
