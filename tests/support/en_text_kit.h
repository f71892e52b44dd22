#pragma once

// A tiny EnText.dat for the English front end's tests, laid out by en_text_writer (its
// own description of the format, not the reader's): the letters a-z as words with their
// letter-name pronunciations, about twenty more words, one or more rules for every
// letter and a tagger and phraser with a feature or two.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "en_text_writer.h"

namespace yk_test {

/// Code string of a pronunciation written as "ph ph 1,ph 0" (syllables by commas, each
/// ending in its stress digit), through the writer's phone table.
inline std::string en_codes(const std::string& syllables) {
    std::string codes;
    std::istringstream in(syllables);
    std::string syllable;
    while (std::getline(in, syllable, ',')) {
        std::istringstream names(syllable);
        std::string name;
        while (names >> name) codes += (name == "0" || name == "1") ? name[0] : en_text_writer::phone_code(name);
    }
    return codes;
}

struct tiny_word {
    const char* word;
    const char* pron;
};

inline const std::vector<tiny_word>& tiny_words() {
    static const std::vector<tiny_word> words = {
        {"a", "ah 0"},        {"b", "b iy 1"},         {"c", "s iy 1"},     {"d", "d iy 1"},
        {"e", "iy 1"},        {"f", "eh f 1"},         {"g", "jh iy 1"},    {"h", "ey ch 1"},
        {"i", "ay 1"},        {"j", "jh ey 1"},        {"k", "k ey 1"},     {"l", "eh l 1"},
        {"m", "eh m 1"},      {"n", "eh n 1"},         {"o", "ow 1"},       {"p", "p iy 1"},
        {"q", "k y uw 1"},    {"r", "aa r 1"},         {"s", "eh s 1"},     {"t", "t iy 1"},
        {"u", "y uw 1"},      {"v", "v iy 1"},         {"w", "d ah 1,b ah l 0,y uw 0"},
        {"x", "eh k s 1"},    {"y", "w ay 1"},         {"z", "z iy 1"},
        {"the", "dh ah 0"},   {"apple", "ae 1,p ah l 0"}, {"cat", "k ae t 1"}, {"dog", "d ao g 1"},
        {"hello", "hh ah 0,l ow 1"}, {"world", "w er l d 1"}, {"one", "w ah n 1"}, {"two", "t uw 1"},
        {"hundred", "hh ah n 1,d r ih d 0"}, {"and", "ae n d 1"}, {"doctor", "d aa k 1,t er 0"},
        {"smith", "s m ih th 1"}, {"is", "ih z 1"}, {"egg", "eh g 1"}, {"orange", "ao 1,r ih n jh 0"},
        {"Paris", "p eh 1,r ih s 0"}, {"'em", "ah m 0"}, {"elephant", "eh 1,l ah 0,f ah n t 0"}};
    return words;
}

/// One default rule per letter, and a few with contexts (c before e/i/y, ph, a silent
/// final e).
inline std::vector<en_text_writer::Rule> tiny_rules() {
    std::vector<en_text_writer::Rule> rules = {
        {"", "ph", "", "f "},        {"", "c", "D", "s "},         {"BA", "e", "#", ""},
        {"", "sh", "", "sh "},       {"", "ee", "", "iy "}};
    const char* const defaults[26] = {"ae ", "b ", "k ", "d ", "eh ", "f ", "g ", "hh ", "ih ",
                                      "jh ", "k ", "l ",  "m ", "n ",  "aa ", "p ", "k ", "r ",
                                      "s ",  "t ", "ah ", "v ", "w ", "k s ", "y ", "z "};
    for (int i = 0; i < 26; ++i) rules.push_back({"", std::string(1, static_cast<char>('a' + i)), "", defaults[i]});
    return rules;
}

inline en_text_writer::Contents tiny_contents() {
    en_text_writer::Contents c;
    for (const tiny_word& w : tiny_words()) c.words.push_back({w.word, en_codes(w.pron), 0});
    c.rules = tiny_rules();
    // A feature or two per used template: "the" is a determiner (13), "cat" a noun (6),
    // a word after a determiner leans to noun; the phraser breaks after "hello".
    c.tagger.templates[2] = {{"w0_the_13", 1.5f}, {"w0_cat_6", 1.0f}};
    c.tagger.templates[6] = {{"p_1_dt_6", 0.5f}};
    c.phraser.templates[2] = {{"w0_hello_1", 2.0f}};
    return c;
}

inline std::vector<uint8_t> tiny_en_text() { return en_text_writer::file_bytes(tiny_contents()); }

}  // namespace yk_test
