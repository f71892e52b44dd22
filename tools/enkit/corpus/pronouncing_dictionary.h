#pragma once

// The teacher's pronouncing dictionary (CMU format: "word phones...", variants "word(2)").
#include <map>
#include <string>
#include <vector>

namespace enkit {

class PronouncingDictionary {
public:
    /// Reads a CMU-format dictionary. Returns false with `error` set when the file cannot be read,
    /// holds no entry, or numbers a word's variants out of file order ("word", "word(2)", ...).
    /// Lines that are not "word phone..." are skipped; phones are stored lower case.
    bool load(const std::string& path, std::string& error);

    /// Adds one pronunciation (phones lower case); the first added for a word is variant 1.
    void add(const std::string& word, const std::vector<std::string>& phones);

    bool contains(const std::string& word) const { return entries_.count(word) != 0; }

    /// The pronunciations of `word` in variant order (1, 2, ...); empty when unknown.
    const std::vector<std::vector<std::string>>& variants(const std::string& word) const;

    /// Every plain word, in byte order.
    std::vector<std::string> words() const;

private:
    std::map<std::string, std::vector<std::vector<std::string>>> entries_;  // word -> variants
};

/// Splits "word(2)" into ("word", 2); a plain word gives variant 1. Variant 0 on a malformed suffix.
std::pair<std::string, int> split_variant(const std::string& token);

}  // namespace enkit
