#include "stress_dict_gen.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace yk_stress_dict_gen {

namespace {

struct phone_entry {
    const char* arpabet;
    const char* ipa;             // stressed or unmarked form
    const char* ipa_unstressed;  // form with stress 0 (reduced vowels)
    bool consonant;
};

// General American values.
const phone_entry kPhones[] = {
    {"AA", "\xC9\x91", "\xC9\x91", false},              // ɑ
    {"AE", "\xC3\xA6", "\xC3\xA6", false},              // æ
    {"AH", "\xCA\x8C", "\xC9\x99", false},              // ʌ, ə
    {"AO", "\xC9\x94", "\xC9\x94", false},              // ɔ
    {"AW", "a\xCA\x8A", "a\xCA\x8A", false},            // aʊ
    {"AY", "a\xC9\xAA", "a\xC9\xAA", false},            // aɪ
    {"EH", "\xC9\x9B", "\xC9\x9B", false},              // ɛ
    {"ER", "\xC9\x9D", "\xC9\x9A", false},              // ɝ, ɚ
    {"EY", "e\xC9\xAA", "e\xC9\xAA", false},            // eɪ
    {"IH", "\xC9\xAA", "\xC9\xAA", false},              // ɪ
    {"IY", "i", "i", false},
    {"OW", "o\xCA\x8A", "o\xCA\x8A", false},            // oʊ
    {"OY", "\xC9\x94\xC9\xAA", "\xC9\x94\xC9\xAA", false},  // ɔɪ
    {"UH", "\xCA\x8A", "\xCA\x8A", false},              // ʊ
    {"UW", "u", "u", false},
    {"B", "b", "b", true},
    {"CH", "t\xCA\x83", "t\xCA\x83", true},             // tʃ
    {"D", "d", "d", true},
    {"DH", "\xC3\xB0", "\xC3\xB0", true},               // ð
    {"F", "f", "f", true},
    {"G", "\xC9\xA1", "\xC9\xA1", true},                // ɡ
    {"HH", "h", "h", true},
    {"JH", "d\xCA\x92", "d\xCA\x92", true},             // dʒ
    {"K", "k", "k", true},
    {"L", "l", "l", true},
    {"M", "m", "m", true},
    {"N", "n", "n", true},
    {"NG", "\xC5\x8B", "\xC5\x8B", true},               // ŋ
    {"P", "p", "p", true},
    {"R", "\xC9\xB9", "\xC9\xB9", true},                // ɹ
    {"S", "s", "s", true},
    {"SH", "\xCA\x83", "\xCA\x83", true},               // ʃ
    {"T", "t", "t", true},
    {"TH", "\xCE\xB8", "\xCE\xB8", true},               // θ
    {"V", "v", "v", true},
    {"W", "w", "w", true},
    {"Y", "j", "j", true},
    {"Z", "z", "z", true},
    {"ZH", "\xCA\x92", "\xCA\x92", true},               // ʒ
};

const phone_entry* find_phone(const std::string& arpabet) {
    for (const auto& p : kPhones)
        if (arpabet == p.arpabet) return &p;
    return nullptr;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_vowel(const std::string& arpabet) { return !arpabet_is_consonant(arpabet); }

std::size_t vowel_count(const std::vector<std::string>& phones) {
    return static_cast<std::size_t>(std::count_if(phones.begin(), phones.end(), is_vowel));
}

// The tokens of a lexicon entry after its quoted word: "(", ")" and atoms.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string atom;
    for (char c : text) {
        if (c == '(' || c == ')' || std::isspace(static_cast<unsigned char>(c))) {
            if (!atom.empty()) out.push_back(std::move(atom));
            atom.clear();
            if (!std::isspace(static_cast<unsigned char>(c))) out.emplace_back(1, c);
        } else {
            atom += c;
        }
    }
    if (!atom.empty()) out.push_back(std::move(atom));
    return out;
}

// One entry ("word" pos (((p h) S) ...)): its word, its phones in upper-case ARPAbet and
// the stress digit of each vowel ('0' or '1', as festival writes them).
bool parse_entry(const std::string& line, std::string& word, std::vector<std::string>& phones,
                 std::string& digits, std::string& error) {
    phones.clear();
    digits.clear();
    if (line.size() < 2 || line[0] != '(' || line[1] != '"') {
        error = "no quoted word";
        return false;
    }
    const std::size_t close = line.find('"', 2);
    if (close == std::string::npos || close == 2) {
        error = "no quoted word";
        return false;
    }
    word = lower(line.substr(2, close - 2));
    const std::vector<std::string> t = tokens(line.substr(close + 1));
    // pos ( syllable* ) )  with  syllable = ( ( phone* ) digit )
    std::size_t i = 0;
    auto is = [&](const char* text) { return i < t.size() && t[i] == text; };
    if (i >= t.size() || t[i] == "(" || t[i] == ")") {
        error = "no part of speech";
        return false;
    }
    ++i;
    if (!is("(")) {
        error = "no syllable list";
        return false;
    }
    ++i;
    while (is("(")) {
        ++i;
        if (!is("(")) {
            error = "syllable without phone list";
            return false;
        }
        ++i;
        std::vector<std::string> syllable;
        while (i < t.size() && t[i] != "(" && t[i] != ")") syllable.push_back(t[i++]);
        if (!is(")")) {
            error = "unclosed phone list";
            return false;
        }
        ++i;
        if (i >= t.size() || (t[i] != "0" && t[i] != "1")) {
            error = "syllable without stress 0 or 1";
            return false;
        }
        const char stress = t[i++][0];
        if (!is(")")) {
            error = "unclosed syllable";
            return false;
        }
        ++i;
        for (const std::string& p : syllable) {
            const std::string arpabet = p == "ax" ? "AH" : upper(p);
            if (arpabet_to_ipa(arpabet, 0).empty()) {
                error = "unknown phone " + p;
                return false;
            }
            phones.push_back(arpabet);
            if (is_vowel(arpabet)) digits += stress;
        }
    }
    if (!is(")")) {
        error = "unclosed syllable list";
        return false;
    }
    ++i;
    if (!is(")") || i + 1 != t.size()) {
        error = "unclosed entry";
        return false;
    }
    if (phones.empty()) {
        error = "no phone";
        return false;
    }
    return true;
}

// Festival folds secondary stress into 1: the last stressed vowel stays primary.
void mark_secondary(std::string& digits) {
    const std::size_t last = digits.rfind('1');
    if (last == std::string::npos) return;
    for (std::size_t k = 0; k < last; ++k)
        if (digits[k] == '1') digits[k] = '2';
}

}  // namespace

bool festival_lexicon::load(std::istream& in, std::string& error) {
    m_words.clear();
    m_entries = 0;
    error.clear();
    std::string line, word, why;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != '(') continue;
        entry e;
        if (!parse_entry(line, word, e.phones, e.digits, why)) {
            error = "line " + std::to_string(number) + ": " + why + ": " + line;
            m_words.clear();
            m_entries = 0;
            return false;
        }
        mark_secondary(e.digits);
        m_words[word].push_back(std::move(e));
        ++m_entries;
    }
    if (in.bad()) {
        error = "read error";
        m_words.clear();
        m_entries = 0;
        return false;
    }
    return true;
}

stress_source festival_lexicon::stress_of(const std::string& word, const std::vector<std::string>& phones,
                                          std::string& digits) const {
    digits.clear();
    auto found = m_words.find(word);
    if (found != m_words.end()) {
        for (const entry& e : found->second) {
            if (e.phones == phones) {
                digits = e.digits;
                return stress_source::exact;
            }
        }
    } else {
        const std::size_t apostrophe = word.find('\'');
        if (apostrophe != std::string::npos && apostrophe > 0) found = m_words.find(word.substr(0, apostrophe));
    }
    if (found == m_words.end()) return stress_source::none;
    const std::size_t vowels = vowel_count(phones);
    const std::string* agreed = nullptr;
    for (const entry& e : found->second) {
        if (e.digits.size() != vowels) continue;
        if (agreed != nullptr && *agreed != e.digits) return stress_source::none;
        agreed = &e.digits;
    }
    if (agreed == nullptr) return stress_source::none;
    digits = *agreed;
    return stress_source::vowels;
}

std::string arpabet_to_ipa(const std::string& arpabet, char stress) {
    const phone_entry* p = find_phone(arpabet);
    if (p == nullptr) return {};
    return stress == '0' ? p->ipa_unstressed : p->ipa;
}

bool arpabet_is_consonant(const std::string& arpabet) {
    const phone_entry* p = find_phone(arpabet);
    return p != nullptr && p->consonant;
}

bool convert_line(const std::string& line, std::string& out, std::string& error) {
    return convert_line(line, nullptr, out, error);
}

bool convert_line(const std::string& line, const festival_lexicon* lexicon, std::string& out, std::string& error,
                  stress_source* source) {
    out.clear();
    error.clear();
    if (source != nullptr) *source = stress_source::none;
    std::string text = line.substr(0, line.find('#'));  // trailing comments of newer releases
    std::istringstream fields(text);
    std::string word;
    if (!(fields >> word) || word.rfind(";;;", 0) == 0) return true;
    // Alternates "word(2)" are further pronunciations of "word".
    const size_t paren = word.find('(');
    if (paren != std::string::npos && paren > 0 && word.back() == ')') word.erase(paren);
    std::vector<std::string> phones;
    std::string stress;  // one digit (or 0) per phone
    bool has_digits = false;
    for (std::string phone; fields >> phone;) {
        char digit = 0;
        if (!phone.empty() && phone.back() >= '0' && phone.back() <= '2') {
            digit = phone.back();
            phone.pop_back();
            has_digits = true;
        }
        if (arpabet_to_ipa(phone, digit).empty()) {
            error = "unknown phone " + phone;
            return false;
        }
        phones.push_back(phone);
        stress += digit;
    }
    if (phones.empty()) {
        error = "no phone";
        return false;
    }
    stress_source how = has_digits ? stress_source::dictionary : stress_source::none;
    if (!has_digits && lexicon != nullptr) {
        std::string digits;
        how = lexicon->stress_of(lower(word), phones, digits);
        for (std::size_t i = 0, v = 0; i < phones.size() && v < digits.size(); ++i)
            if (is_vowel(phones[i])) stress[i] = digits[v++];
    }
    if (source != nullptr) *source = how;
    std::string rec, ipa;
    for (std::size_t i = 0; i < phones.size(); ++i) {
        if (i > 0) {
            rec += "-";
            ipa += "-";
        }
        rec += lower(phones[i]);
        if (stress[i] == '1') ipa += "'";
        if (stress[i] == '2') ipa += "\xCB\x8C";  // ˌ
        ipa += arpabet_to_ipa(phones[i], stress[i]);
    }
    out = word + " " + rec + " " + ipa;
    return true;
}

convert_stats convert_dictionary(std::istream& cmudict, std::ostream& stress_dict, std::ostream& errors) {
    return convert_dictionary(cmudict, nullptr, stress_dict, errors);
}

convert_stats convert_dictionary(std::istream& cmudict, const festival_lexicon* lexicon, std::ostream& stress_dict,
                                 std::ostream& errors) {
    convert_stats stats;
    std::string line, out, error;
    size_t number = 0;
    while (std::getline(cmudict, line)) {
        ++number;
        stress_source how = stress_source::none;
        if (!convert_line(line, lexicon, out, error, &how)) {
            ++stats.rejected;
            errors << "line " << number << ": " << error << ": " << line << "\n";
            continue;
        }
        if (out.empty()) continue;
        stress_dict << out << "\n";
        ++stats.entries;
        switch (how) {
            case stress_source::dictionary: ++stats.from_dictionary; break;
            case stress_source::exact: ++stats.exact; break;
            case stress_source::vowels: ++stats.vowels; break;
            case stress_source::none: ++stats.unmarked; break;
        }
    }
    return stats;
}

void write_consonants(std::ostream& out) {
    for (const auto& p : kPhones)
        if (p.consonant) out << p.ipa << " " << lower(p.arpabet) << "\n";
}

}  // namespace yk_stress_dict_gen
