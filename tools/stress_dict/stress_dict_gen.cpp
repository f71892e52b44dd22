#include "stress_dict_gen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <unordered_set>
#include <vector>

extern char** environ;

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

// The stress digits of `phones`' vowels carried over from `from` (phones with `from_digits`,
// one per vowel) along their cheapest alignment: a phone kept costs nothing, a vowel for a
// vowel or a consonant for a consonant one, a phone dropped or added one. A vowel facing
// no vowel takes '0'. `cost` gives the alignment's cost.
std::string aligned_digits(const std::vector<std::string>& phones, const std::vector<std::string>& from,
                           const std::string& from_digits, std::size_t& cost) {
    const std::size_t n = phones.size(), m = from.size();
    constexpr std::size_t kApart = 1000;  // a vowel never stands for a consonant
    const auto step = [&](std::size_t i, std::size_t j) {
        if (phones[i] == from[j]) return std::size_t{0};
        return is_vowel(phones[i]) == is_vowel(from[j]) ? std::size_t{1} : kApart;
    };
    std::vector<std::size_t> d((n + 1) * (m + 1));
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * (m + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= m; ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            at(i, j) = std::min({at(i - 1, j - 1) + step(i - 1, j - 1), at(i - 1, j) + 1, at(i, j - 1) + 1});
    cost = at(n, m);
    // Each entry vowel's digit by phone index.
    std::vector<char> digit_at(m, '0');
    for (std::size_t j = 0, v = 0; j < m && v < from_digits.size(); ++j)
        if (is_vowel(from[j])) digit_at[j] = from_digits[v++];
    std::string reversed;
    std::size_t i = n, j = m;
    while (i > 0) {
        if (j > 0 && at(i, j) == at(i - 1, j - 1) + step(i - 1, j - 1)) {
            if (is_vowel(phones[i - 1])) reversed += is_vowel(from[j - 1]) ? digit_at[j - 1] : '0';
            --i;
            --j;
        } else if (at(i, j) == at(i - 1, j) + 1) {
            if (is_vowel(phones[i - 1])) reversed += '0';
            --i;
        } else {
            --j;
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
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
    if (m_entries == 0) {
        error = "no entry";
        return false;
    }
    return true;
}

stress_source festival_lexicon::stress_of(const std::string& word, const std::vector<std::string>& phones,
                                          std::string& digits) const {
    digits.clear();
    auto found = m_words.find(word);
    bool letter_before_apostrophe = false;  // O'Dwyer, D'Allest: a prefix, not a possessive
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
        letter_before_apostrophe = apostrophe == 1;
    }
    if (found == m_words.end() && word.size() > 2 && word.back() == 's' && word[word.size() - 2] != '\'') {
        // Plurals and verbs in -s lean on their stem's entries through the alignment below.
        found = m_words.find(word.substr(0, word.size() - 1));
        if (found == m_words.end() && word.size() > 3 && word.compare(word.size() - 2, 2, "es") == 0)
            found = m_words.find(word.substr(0, word.size() - 2));
        if (found == m_words.end()) return stress_source::none;
    } else if (found == m_words.end()) {
        return stress_source::none;
    } else {
        const std::size_t vowels = vowel_count(phones);
        const std::string* agreed = nullptr;
        bool disagree = false;
        for (const entry& e : found->second) {
            if (e.digits.size() != vowels) continue;
            disagree = disagree || (agreed != nullptr && *agreed != e.digits);
            agreed = &e.digits;
        }
        if (agreed != nullptr && !disagree) {
            digits = *agreed;
            return stress_source::vowels;
        }
    }
    if (letter_before_apostrophe) return stress_source::none;
    // The nearest entries in phones ("violent" V AY L AH N T against V AY AH L AH N T,
    // "record" R IH K AO R D against R AH K AO R D) lend their digits, when they agree and
    // the primary stress is not the vowel dropped.
    std::size_t best = std::numeric_limits<std::size_t>::max();
    std::string chosen;
    bool ambiguous = false;
    for (const entry& e : found->second) {
        std::size_t cost = 0;
        std::string carried = aligned_digits(phones, e.phones, e.digits, cost);
        if (cost < best) {
            best = cost;
            chosen = std::move(carried);
            ambiguous = false;
        } else if (cost == best && carried != chosen) {
            ambiguous = true;
        }
    }
    if (ambiguous || std::count(chosen.begin(), chosen.end(), '1') != 1) return stress_source::none;
    digits = std::move(chosen);
    return stress_source::aligned;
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
                  stress_source* source, const word_ipa* ipa, primary_choice* choice) {
    out.clear();
    error.clear();
    if (source != nullptr) *source = stress_source::none;
    if (choice != nullptr) *choice = primary_choice::single;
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
        if (std::count_if(digits.begin(), digits.end(), [](char d) { return d != '0'; }) > 1) {
            // The lexicon's last-stressed rule stands unless the transcription settles it.
            primary_choice chosen = primary_choice::last;
            if (ipa != nullptr) {
                const auto found = ipa->find(lower(word));
                if (found != ipa->end() && apply_ipa_stress(digits, found->second)) chosen = primary_choice::ipa;
            }
            if (choice != nullptr) *choice = chosen;
        }
        if (how == stress_source::none && ipa != nullptr) {
            // Words the lexicon lacks (names, compounds, plurals of its gaps) read as
            // espeak-ng transcribes them, where its syllables line up with the vowels.
            const auto found = ipa->find(lower(word));
            if (found != ipa->end()) {
                const std::string syllables = ipa_syllable_stress(found->second);
                if (syllables.size() == vowel_count(phones) &&
                    std::count(syllables.begin(), syllables.end(), '1') == 1) {
                    digits = syllables;
                    how = stress_source::transcription;
                }
            }
        }
        for (std::size_t i = 0, v = 0; i < phones.size() && v < digits.size(); ++i)
            if (is_vowel(phones[i])) stress[i] = digits[v++];
    }
    if (source != nullptr) *source = how;
    std::string rec, international;
    for (std::size_t i = 0; i < phones.size(); ++i) {
        if (i > 0) {
            rec += "-";
            international += "-";
        }
        rec += lower(phones[i]);
        if (stress[i] == '1') international += "'";
        if (stress[i] == '2') international += "\xCB\x8C";  // ˌ
        international += arpabet_to_ipa(phones[i], stress[i]);
    }
    out = word + " " + rec + " " + international;
    return true;
}

convert_stats convert_dictionary(std::istream& cmudict, std::ostream& stress_dict, std::ostream& errors) {
    return convert_dictionary(cmudict, nullptr, stress_dict, errors);
}

convert_stats convert_dictionary(std::istream& cmudict, const festival_lexicon* lexicon, std::ostream& stress_dict,
                                 std::ostream& errors, const ipa_source& primary) {
    convert_stats stats;
    std::vector<std::string> lines;
    for (std::string line; std::getline(cmudict, line);) lines.push_back(std::move(line));
    std::string out, error;

    // Words whose primary stress the lexicon leaves to the last-stressed rule, each once,
    // put to the IPA source together.
    word_ipa ipa;
    if (primary && lexicon != nullptr) {
        std::vector<std::string> words;
        std::unordered_set<std::string> seen;
        for (const std::string& line : lines) {
            primary_choice choice = primary_choice::single;
            stress_source how = stress_source::none;
            if (!convert_line(line, lexicon, out, error, &how, nullptr, &choice)) continue;
            if (choice != primary_choice::last && how != stress_source::none) continue;
            std::string word = lower(out.substr(0, out.find(' ')));
            if (seen.insert(word).second) words.push_back(std::move(word));
        }
        if (!words.empty() && !primary(words, ipa, error)) {
            errors << "IPA transcriptions: " << error << "\n";
            stats.ipa_failed = true;
            ipa.clear();
        }
    }

    size_t number = 0;
    for (const std::string& line : lines) {
        ++number;
        stress_source how = stress_source::none;
        primary_choice choice = primary_choice::single;
        if (!convert_line(line, lexicon, out, error, &how, &ipa, &choice)) {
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
            case stress_source::aligned: ++stats.aligned; break;
            case stress_source::transcription: ++stats.transcribed; break;
        }
        if (choice != primary_choice::single) ++stats.several;
        if (choice == primary_choice::ipa) ++stats.by_ipa;
    }
    return stats;
}

std::string ipa_stress_marks(const std::string& ipa) {
    std::string marks;
    for (std::size_t i = 0; i + 1 < ipa.size(); ++i) {
        if (ipa[i] != '\xCB') continue;
        if (ipa[i + 1] == '\x88') marks += '1';       // ˈ
        else if (ipa[i + 1] == '\x8C') marks += '2';  // ˌ
    }
    return marks;
}

namespace {

// The next code point of UTF-8 text at `at` (moved past it); false at the end or on a
// malformed sequence.
bool next_code_point(const std::string& text, std::size_t& at, char32_t& cp) {
    if (at >= text.size()) return false;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        cp = lead;
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0F;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07;
        length = 4;
    } else {
        return false;
    }
    if (length > text.size() - at) return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    at += length;
    return true;
}

// The vowel letters of espeak-ng's English IPA (and of IPA at large).
bool ipa_vowel(char32_t cp) {
    static const std::u32string vowels =
        U"aeiouyæøœɐɑɒɔəɘɚɛɜɝɞɤɨɪɯɵɶʉʊʌʏᵻ";
    return vowels.find(cp) != std::u32string::npos;
}

// Signs that belong to the sound before them: length, combining diacritics.
bool ipa_joining(char32_t cp) { return cp == U'\u02D0' || cp == U'\u02D1' || (cp >= 0x0300 && cp <= 0x036F); }

}  // namespace

std::string ipa_syllable_stress(const std::string& ipa) {
    std::string syllables;
    char pending = '0';     // the mark waiting for the next nucleus
    bool in_vowel = false;  // inside a nucleus's run of vowel letters
    std::size_t at = 0;
    char32_t cp = 0, previous = 0;
    while (at < ipa.size()) {
        if (!next_code_point(ipa, at, cp)) return {};
        if (cp == U'\u02C8' || cp == U'\u02CC') {
            pending = cp == U'\u02C8' ? '1' : '2';
            in_vowel = false;
        } else if (ipa_vowel(cp)) {
            if (!in_vowel) {
                syllables += pending;
                pending = '0';
            }
            in_vowel = true;
        } else if (cp == U'\u0329' && previous != 0 && !ipa_vowel(previous)) {
            // A syllabic consonant is a nucleus of its own.
            syllables += pending;
            pending = '0';
            in_vowel = false;
        } else if (!(in_vowel && ipa_joining(cp))) {
            in_vowel = false;
        }
        previous = cp;
    }
    return syllables;
}

bool apply_stress_marks(std::string& digits, const std::string& marks) {
    const auto stressed = std::count_if(digits.begin(), digits.end(), [](char d) { return d != '0'; });
    if (static_cast<std::size_t>(stressed) != marks.size() || std::count(marks.begin(), marks.end(), '1') != 1)
        return false;
    for (std::size_t i = 0, k = 0; i < digits.size(); ++i)
        if (digits[i] != '0') digits[i] = marks[k++];
    return true;
}

bool apply_ipa_stress(std::string& digits, const std::string& ipa) {
    if (apply_stress_marks(digits, ipa_stress_marks(ipa))) return true;
    // espeak-ng often leaves a festival-stressed syllable unmarked ("tomorrow",
    // "president"): then the syllable of its primary mark decides, when the syllables
    // line up one to one.
    const std::string syllables = ipa_syllable_stress(ipa);
    if (syllables.size() != digits.size() || std::count(syllables.begin(), syllables.end(), '1') != 1) return false;
    const std::size_t primary = syllables.find('1');
    if (digits[primary] == '0') return false;
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (digits[i] != '0') digits[i] = i == primary ? '1' : '2';
    return true;
}

namespace {

// Words that espeak-ng reads as one plain word: lower-case letters, apostrophes and
// hyphens, starting with a letter (no abbreviation dots, digits or other signs).
bool espeak_safe(const std::string& word) {
    if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || c == '\'' || c == '-'; });
}

// A private temporary folder, removed with everything in it when the object goes.
class temp_folder {
public:
    temp_folder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "make_stress_dict.XXXXXX").string();
        if (ec) return;
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~temp_folder() {
        if (m_path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;  // empty when it could not be made
};

// Runs espeak-ng once over `words`, one output line per input line in `lines`.
bool run_espeak(const std::string& program, const temp_folder& folder, const std::vector<std::string>& words,
                std::vector<std::string>& lines, std::string& error) {
    lines.clear();
    const std::filesystem::path in_path = folder.path() / "words.txt";
    const std::filesystem::path out_path = folder.path() / "ipa.txt";
    {
        std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
        // The full stop ends a clause, so each word comes back on a line of its own.
        for (const std::string& w : words) in << w << ".\n";
        in.close();
        if (!in) {
            error = "cannot write " + in_path.string();
            return false;
        }
    }
    std::vector<std::string> args = {program, "-q", "--ipa", "-v", "en-us", "-f", in_path.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        error = "cannot start " + program;
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = program + " failed";
        return false;
    }
    std::ifstream out(out_path, std::ios::binary);
    for (std::string line; std::getline(out, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    if (out.bad()) {
        error = "cannot read " + out_path.string();
        return false;
    }
    return true;
}

// Marks for `words`; a batch whose output does not come back one line per word is split
// in halves until each half does, and a single word that still does not is left out.
bool espeak_batch(const std::string& program, const temp_folder& folder, const std::vector<std::string>& words,
                  word_ipa& ipa, std::string& error) {
    std::vector<std::string> lines;
    if (!run_espeak(program, folder, words, lines, error)) return false;
    if (lines.size() == words.size()) {
        for (std::size_t i = 0; i < words.size(); ++i) ipa[words[i]] = std::move(lines[i]);
        return true;
    }
    if (words.size() == 1) return true;
    const auto half = words.begin() + static_cast<std::ptrdiff_t>(words.size() / 2);
    return espeak_batch(program, folder, std::vector<std::string>(words.begin(), half), ipa, error) &&
           espeak_batch(program, folder, std::vector<std::string>(half, words.end()), ipa, error);
}

}  // namespace

bool espeak_ipa(const std::string& program, const std::vector<std::string>& words, word_ipa& ipa, std::string& error) {
    error.clear();
    std::vector<std::string> plain;
    for (const std::string& w : words)
        if (espeak_safe(w)) plain.push_back(w);
    if (plain.empty()) return true;
    const temp_folder folder;
    if (folder.path().empty()) {
        error = "cannot make a temporary folder";
        return false;
    }
    return espeak_batch(program, folder, plain, ipa, error);
}

void write_consonants(std::ostream& out) {
    for (const auto& p : kPhones)
        if (p.consonant) out << p.ipa << " " << lower(p.arpabet) << "\n";
}

}  // namespace yk_stress_dict_gen
