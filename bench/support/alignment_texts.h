#pragma once

// English reference and recognised word lists for the alignment benchmarks: a text of
// any length over a 48-word vocabulary, recognised with regular substitutions,
// deletions and insertions. Pronunciations come from the US English dictionary of
// pocketsphinx-en-us when it is installed, else one phone per letter; the English
// comparer is loaded with them on first use.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval/word_t.h"
#include "text/english_comparer.h"

namespace yk_bench {

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;
using yk_asr_txt_pron_eval::English_Comparer;


inline const char* const kVocabulary[] = {
    "the",     "quick",  "brown",    "fox",     "jumps",   "over",    "lazy",   "dog",
    "while",   "children", "play",   "in",      "park",    "near",    "river",  "bank",
    "every",   "morning", "before",  "school",  "starts",  "teachers", "walk",  "slowly",
    "through", "garden", "looking",  "at",      "flowers", "trees",   "birds",  "singing",
    "sweet",   "songs",  "people",   "read",    "books",   "drink",   "coffee", "tea",
    "talk",    "about",  "weather",  "news",    "family",  "friends", "work",   "travel"};
inline constexpr size_t kVocabularySize = sizeof(kVocabulary) / sizeof(kVocabulary[0]);

inline const char* const kPhoneSimilarity =
    "ah ae 0.5\nae ah 0.5\nih iy 0.7\niy ih 0.7\neh ae 0.6\nae eh 0.6\n"
    "ao aa 0.6\naa ao 0.6\nuw uh 0.6\nuh uw 0.6\ns z 0.5\nz s 0.5\n";

// word -> phones, from the dictionary (lower-cased, stress-free already) or letters.
inline std::map<std::string, std::vector<std::string>> load_pronunciations() {
    std::map<std::string, std::vector<std::string>> prons;
    for (const char* w : kVocabulary) prons[w] = {};
    std::ifstream dict("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
    std::string line;
    while (std::getline(dict, line)) {
        std::istringstream fields(line);
        std::string word, phone;
        fields >> word;
        auto it = prons.find(word);
        if (it == prons.end() || !it->second.empty()) continue;
        while (fields >> phone) {
            std::transform(phone.begin(), phone.end(), phone.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            it->second.push_back(phone);
        }
    }
    for (auto& [word, phones] : prons)
        if (phones.empty())
            for (char c : word) phones.emplace_back(1, c);
    return prons;
}

inline const std::map<std::string, std::vector<std::string>>& pronunciations() {
    static const auto prons = [] {
        auto table = load_pronunciations();
        std::string model;
        for (const auto& [word, phones] : table) {
            model += word;
            for (const auto& p : phones) model += ' ' + p;
            model += '\n';
        }
        English_Comparer::Instance()->read_model_str(model, kPhoneSimilarity);
        return table;
    }();
    return prons;
}

inline word_t make_word(const std::string& text) {
    word_t w;
    w.word = text;
    pron_t pron;
    for (const auto& p : pronunciations().at(text)) pron.phones.push_back(phone_t{p});
    w.prons.push_back(pron);
    return w;
}

// A reference of `count` words and a recognition of it with regular errors.
inline void make_texts(size_t count, std::vector<word_t>& ref, std::vector<word_t>& hyp) {
    for (size_t i = 0; i < count; ++i) {
        const std::string word = kVocabulary[(i * 7 + i / kVocabularySize) % kVocabularySize];
        ref.push_back(make_word(word));
        if (i % 13 == 5) continue;  // deleted
        if (i % 9 == 3)
            hyp.push_back(make_word(kVocabulary[(i * 7 + 1) % kVocabularySize]));  // substituted
        else
            hyp.push_back(make_word(word));
        if (i % 11 == 7) hyp.push_back(make_word(kVocabulary[(i * 3) % kVocabularySize]));  // inserted
    }
}

}  // namespace yk_bench
