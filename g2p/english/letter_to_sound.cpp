/*
 * Builds the syllables and phones of an utterance's words. LetterToSyPh gets a code string from
 * the lexicon, from letter spelling or, for longer unknown words, from letter names or context
 * rules, and Generate_Syllable_Phone turns it into linked elements. On the rules path, apply
 * produces phone names and lex_syllabify_c cuts them into syllables with stress digits. LTSPInit
 * and LTSPIndex must have run first, and PostLts comes last because it reads the finished phones.
 */
#include "g2p/english/letter_to_sound.h"

#include <algorithm>
#include <cstring>

#include "g2p/english/en_lexicon.h"
#include "g2p/english/en_text_lib.h"

// A phone's position is its code, stored in code strings as the character '2' plus the position;
// '0' and '1' stay free as stress marks. "b" at 7 is '9' and "iy" at 18 is 'D'. Reordering would
// change what lexicon pronunciations mean. "ah" stands at 2 and 5; a search by name gives 2.
const char* const Phone_Set_US_Lexcion[kLexPhoneCount] = {
    "aa", "ae", "ah", "ao", "aw", "ah", "ay", "b",  "ch", "d",  "dh", "eh", "er", "ey",
    "f",  "g",  "hh", "ih", "iy", "jh", "k",  "l",  "m",  "n",  "ng", "ow", "oy", "p",
    "r",  "s",  "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh"};

namespace {

// A capital in a rule's context stands for a letter class, and its position here picks the set
// below, so both must stay in step. 'D' is at 3 and matches e, i or y. LetterToSP lowers words
// first, which keeps their letters apart from class names.
const char kLtsClassIndex[] = "ABCDEFGHIJK";  // lts_lr_index
const char* const kLtsClassData[11] = {       // lts_lr_data
    "aeiou", "bcdfghjklmnpqrstvwxyz", "bdvgjlmnrwz", "eiy", "tsrdlznj", "tcs",
    "scgzxj", "rsd", "sd", "ot", "sy"};

struct PhoneFeat {
    const char* name;
    const char* feat;
};
// PhoneSetHead / PhoneSetFeat; the post-rule table is the first 43 rows.
const PhoneFeat kPhoneSetFeat[44] = {
    {"iy", "+l11-000"}, {"ih", "+s11-000"}, {"eh", "+s21-000"}, {"ae", "+s31-000"},
    {"uw", "+l13+000"}, {"uh", "+s13+000"}, {"ah", "+s22-000"}, {"ax", "+a22-000"},
    {"ao", "+l33+000"}, {"aa", "+l33-000"}, {"er", "+l22-r00"}, {"ey", "+d21-000"},
    {"ay", "+d32-000"}, {"oy", "+d23+000"}, {"iu", "+d11+000"}, {"aw", "+d32-000"},
    {"ow", "+d23+000"}, {"p", "-0000sl-"},  {"t", "-0000sa-"},  {"k", "-0000sv-"},
    {"b", "-0000sl+"},  {"d", "-0000sa+"},  {"g", "-0000sv+"},  {"m", "-0000nl+"},
    {"n", "-0000na+"},  {"ng", "-0000nv+"}, {"f", "-0000fb-"},  {"th", "-0000fd-"},
    {"l", "-0000la+"},  {"el", "+s000la+"}, {"s", "-0000fa-"},  {"sh", "-0000fa-"},
    {"hh", "-0000fg-"}, {"v", "-0000fb+"},  {"dh", "-0000fd+"}, {"z", "-0000fa+"},
    {"zh", "-0000fp+"}, {"ch", "-0000ap-"}, {"jh", "-0000ap+"}, {"r", "-0000ra+"},
    {"y", "-0000rp+"},  {"w", "-0000rl+"},  {"pau", "-000000-"}, {"dx", ""}};
constexpr int kPostRuleRows = 43;

const char* feat_of(const std::string& phone, int rows) {
    for (int i = 0; i < rows; ++i)
        if (phone == kPhoneSetFeat[i].name) return kPhoneSetFeat[i].feat;
    return nullptr;
}

bool is_vowel(const std::string& phone) {
    if (!phone.empty() && std::strchr("aiueoAIUEO", phone[0]) != nullptr) return true;
    const char* f = feat_of(phone, 44);
    return f != nullptr && f[0] == '+';
}

int phone_code(const std::string& name) {
    for (int i = 0; i < kLexPhoneCount; ++i)
        if (name == Phone_Set_US_Lexcion[i]) return i;
    return -1;
}

std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) parts.push_back(text.substr(i, j - i));
        i = j;
    }
    return parts;
}

// The code strings of the word's letters as one-letter lexicon words.
void spell(const EnTextLib* lib, const char* word, std::string& codes) {
    EnLexEntry entry;
    for (const char* p = word; *p != 0; ++p) {
        const char letter[2] = {*p, 0};
        if (EnLexLookup(&lib->lexicon, letter, &entry) == 1) codes += entry.pron;
    }
}

}  // namespace

bool LTSPInit(const uint8_t* file, size_t file_size, uint32_t offset, uint32_t& size,
              std::vector<LtsRule>& rules) {
    rules.clear();
    if (file == nullptr || offset > file_size || size > file_size - offset) return false;
    // Bytes after the last whole rule are ignored: with 34-byte rules, 100 bytes give 2 rules and
    // leave 32 unused.
    const uint32_t count = size / sizeof(LtsRule);
    rules.resize(count);
    if (count > 0) std::memcpy(rules.data(), file + offset, count * sizeof(LtsRule));
    // Later code reads these fields as strings and advances by the length of letters, so one
    // unterminated field or one rule without letters rejects the whole table.
    for (const LtsRule& r : rules) {
        if (memchr(r.left, 0, sizeof r.left) == nullptr || memchr(r.letters, 0, sizeof r.letters) == nullptr ||
            memchr(r.right, 0, sizeof r.right) == nullptr || memchr(r.output, 0, sizeof r.output) == nullptr ||
            r.letters[0] == 0) {
            rules.clear();
            return false;
        }
    }
    size = count;
    return true;
}

void LTSPFree(std::vector<LtsRule>& rules) {
    rules.clear();
    rules.shrink_to_fit();
}

bool item_match(char c, char item) {
    if (c == 0) return false;
    if (item == c) return true;
    const char* k = std::strchr(kLtsClassIndex, item);
    // strchr also finds the ending zero, so a zero item must be refused before its position could
    // index past the eleven classes.
    if (item == 0 || k == nullptr) return false;
    return c != '#' && std::strchr(kLtsClassData[k - kLtsClassIndex], c) != nullptr;
}

// Matches the pattern against the start of the text; leftover text is fine. 'x*' means zero or
// more and 'x+' one or more of a character or class. Each recursive call shortens the text or the
// pattern, so the recursion ends.
bool context_match(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return true;
    const char c = pattern[0];
    if (pattern.size() > 1 && pattern[1] == '*') {
        std::string_view rest = pattern.substr(2);
        // Zero repeats are tried first; if the rest fails, one character is taken and the same
        // pattern tried again. "B*e" on "ste" fails at s and at t, then matches once both are
        // taken.
        if (context_match(text, rest)) return true;
        if (!text.empty() && item_match(text[0], c)) return context_match(text.substr(1), pattern);
        return false;
    }
    if (pattern.size() > 1 && pattern[1] == '+') {
        if (text.empty() || !item_match(text[0], c)) return false;
        // Braces make a string of the two characters c and '*'; parentheses would mean c copies of
        // '*'.
        std::string starred{c, '*'};
        starred += pattern.substr(2);
        return context_match(text.substr(1), starred);
    }
    if (text.empty() || !item_match(text[0], c)) return false;
    return context_match(text.substr(1), pattern.substr(1));
}

bool match_rule(const LtsRule& rule, const char* left, const char* position) {
    size_t n = strnlen(rule.letters, sizeof rule.letters);
    if (n == 0 || std::strncmp(rule.letters, position, n) != 0) return false;
    // The left text arrives reversed, so a left pattern is read outwards from the letter nearest
    // the position.
    return context_match(position + n, std::string_view(rule.right, strnlen(rule.right, sizeof rule.right))) &&
           context_match(left, std::string_view(rule.left, strnlen(rule.left, sizeof rule.left)));
}

// Each list holds rule positions in rising order, so its first hit is the rule a full scan would
// find. The index must be rebuilt whenever the rules change.
void LTSPIndex(const std::vector<LtsRule>& rules, LtsIndex& index) {
    for (auto& list : index.by_first) list.clear();
    for (size_t i = 0; i < rules.size(); ++i)
        index.by_first[static_cast<unsigned char>(rules[i].letters[0])].push_back(static_cast<uint32_t>(i));
}

bool apply(const std::vector<LtsRule>& rules, const char* word, std::string& out, const LtsIndex* index) {
    const std::string text = std::string("#") + word + "#";
    std::string left;
    size_t pos = 1;
    while (pos < text.size() && text[pos] != '#') {
        // In "cat" at the t, the text before it is "#ca", so left becomes "ac#".
        strreverse(text.substr(0, pos).c_str(), left);
        const LtsRule* found = nullptr;
        if (index != nullptr) {
            for (uint32_t i : index->by_first[static_cast<unsigned char>(text[pos])]) {
                if (match_rule(rules[i], left.c_str(), text.c_str() + pos)) {
                    found = &rules[i];
                    break;
                }
            }
        } else {
            for (const LtsRule& rule : rules) {
                if (match_rule(rule, left.c_str(), text.c_str() + pos)) {
                    found = &rule;
                    break;
                }
            }
        }
        // With no rule here the loop could not move on: the word gets no pronunciation.
        if (found == nullptr) return false;
        // Nothing is put between outputs, so the blanks between phones must come from the rules
        // themselves.
        out.append(found->output, strnlen(found->output, sizeof found->output));
        pos += strnlen(found->letters, sizeof found->letters);
    }
    return true;
}

const char* LetterToSP(const std::vector<LtsRule>& rules, const char* word, std::string& out,
                       const LtsIndex* index) {
    out.clear();
    if (word == nullptr) return nullptr;
    std::string lowered;
    for (const char* p = word; *p != 0; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c < 'a' || c > 'z' || lowered.size() >= 300) return nullptr;
        lowered += c;
    }
    std::string phones;
    if (!apply(rules, lowered.c_str(), phones, index)) return nullptr;
    lex_syllabify_c(phones, out);
    // Points into out, so it is valid only until out changes. An empty word gives an empty string,
    // not null.
    return out.c_str();
}

// Ranks a phone from 5 down to 1 by its feature string: iy is 5 for '+' at position 0, l is 4, m
// is 3, b is 2 for '+' at position 7, and s is 1. The phones r, y and w have 'r' at position 5 and
// come out at 2.
int ph_sonority_c(const std::string& phone) {
    const char* f = feat_of(phone, 44);
    if (f == nullptr || f[0] == 0) return 1;
    if (f[0] == '+') return 5;
    if (f[5] == 'l') return 4;
    if (f[5] == 'n') return 3;
    if (f[7] == '+') return 2;
    return 1;
}

bool syl_contains_vowel_c(size_t from, size_t to, const std::vector<std::string>& phones) {
    for (size_t k = from; k <= to && k < phones.size(); ++k) {
        // A pause stops the search, so a vowel behind it does not count.
        if (phones[k].empty() || phones[k] == "pau") return false;
        if (is_vowel(phones[k])) return true;
    }
    return false;
}

bool syl_breakable_c(size_t start, size_t i, const std::vector<std::string>& phones) {
    if (i + 1 >= phones.size()) return true;
    // The syllable so far and the remaining phones must both hold a vowel, or a group of bare
    // consonants would become a syllable.
    if (!syl_contains_vowel_c(i + 1, phones.size() - 1, phones) || !syl_contains_vowel_c(start, i, phones))
        return false;
    if (is_vowel(phones[i + 1])) return true;
    if (i + 2 >= phones.size()) return false;
    const int a = ph_sonority_c(phones[i]), b = ph_sonority_c(phones[i + 1]), c = ph_sonority_c(phones[i + 2]);
    // Sonority must not fall over the three phones. In "ae s l iy" a break after s passes with 1,
    // 4, 5, while one after ae fails with 5, 1, 4.
    return a <= b && b <= c;
}

void lex_syllabify_c(const std::string& phones, std::string& out) {
    out.clear();
    const std::vector<std::string> p = split_blanks(phones);
    if (p.size() > 99) {
        out = "()";
        return;
    }
    for (const std::string& name : p) {
        if (name.size() > 10) {
            out = "()";
            return;
        }
    }
    size_t start = 0;
    bool first = true;
    for (size_t i = 0; i < p.size(); ++i) {
        if (!syl_breakable_c(start, i, p)) continue;
        for (size_t k = start; k <= i; ++k) out += p[k] + " ";
        // The first syllable gets stress 1 and later ones 0: "b ae t er" becomes "b ae t 1,er 0".
        // The last phone always allows a break, so no phone is left over.
        out += first ? "1," : "0,";
        first = false;
        start = i + 1;
    }
    if (!out.empty() && out.back() == ',') out.pop_back();
}

int containSameCharacter(const char* word) {
    if (word == nullptr || word[0] == 0 || word[1] == 0) return 0;
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (const char* p = word + 1; *p != 0; ++p)
        if (fold(*p) != fold(word[0])) return 0;
    return 1;
}

void Generate_Phone(TELEMENT* syllable, const std::string& codes, TUTTERANCE* utt) {
    for (char code : codes) {
        // The code must lie in the phone range; Generate_Syllable_Phone filters the string before
        // calling.
        const char* name = Phone_Set_US_Lexcion[code - '2'];
        TELEMENT* phone = NewElement(kElementPhone, 3);
        if (phone == nullptr) return;
        std::strcpy(phone->text, name);
        std::strncpy(static_cast<TPHONEATTR*>(phone->attributes)->name, name, 15);
        phone->parent = syllable;
        if (syllable->first_child == nullptr) syllable->first_child = phone;
        ++syllable->child_count;
        AddElementToUtterance(utt, phone);
    }
}

void Generate_Syllable_Phone(TELEMENT* word, const std::string& codes, TUTTERANCE* utt) {
    std::string collected;
    // Phones collect until a stress digit closes them into a syllable: "93Q1>0" gives b ae t with
    // stress 1, then er with stress 0. Codes after the last digit produce nothing.
    for (char code : codes) {
        if (code != '0' && code != '1') {
            // Only the 40 phone codes name phones; anything else would index past the set.
            if (code >= '2' && code < '2' + kLexPhoneCount) collected += code;
            continue;
        }
        TELEMENT* syl = NewElement(kElementSyllable, collected.size() + 1);
        if (syl == nullptr) return;
        std::memcpy(syl->text, collected.c_str(), collected.size() + 1);
        static_cast<TSYLLABLEATTR*>(syl->attributes)->stress = code == '1' ? 1 : 0;
        syl->parent = word;
        if (word->first_child == nullptr) word->first_child = syl;
        ++word->child_count;
        AddElementToUtterance(utt, syl);
        Generate_Phone(syl, collected, utt);
        collected.clear();
    }
}

int LetterToSyPh(const EnTextLib* lib, TUTTERANCE* utt) {
    if (lib == nullptr || utt == nullptr) return 1;
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        EnLexEntry entry;
        std::string codes;
        if (EnLexLookup(&lib->lexicon, w->text, &entry) == 1) {
            codes = entry.pron;
            // '?' is '2' plus 13, so the first phone of the word "a" becomes "ey" whatever the
            // entry holds.
            if ((std::strcmp(w->text, "a") == 0 || std::strcmp(w->text, "A") == 0) && !codes.empty())
                codes[0] = '?';
        } else if (containSameCharacter(w->text) || std::strlen(w->text) <= 4) {
            spell(lib, w->text, codes);
        } else {
            std::string syllabified;
            // The word has at least five characters here. All capitals are read by letter name and
            // other words go through the rules; a word that both refuse gets no syllables.
            if (WordTransToPron(w->text, syllabified) != 1 &&
                LetterToSP(lib->rules, w->text, syllabified, &lib->rule_index) == nullptr)
                continue;
            if (syllabified == "()") continue;  // unsyllabifiable: no pronunciation
            if (syllabified.empty()) {
                // Every letter silent by its rule (a vowelless abbreviation such as "hgh"):
                // spelling it beats giving it no sound at all.
                spell(lib, w->text, codes);
                Generate_Syllable_Phone(w, codes, utt);
                continue;
            }
            syllabified += ",";
            size_t i = 0;
            // Turns names into codes and keeps the digits: "b ae t 1,er 0" becomes "93Q1>0".
            while (i < syllabified.size()) {
                size_t j = syllabified.find_first_of(" ,", i);
                if (j == std::string::npos) j = syllabified.size();
                if (j > i) {
                    const std::string piece = syllabified.substr(i, j - i);
                    int code = phone_code(piece);
                    if (piece[0] == '1' || piece[0] == '0')
                        codes += piece[0];
                    else if (code >= 0)
                        codes += static_cast<char>('2' + code);
                    else
                        codes += '1';
                }
                i = j + 1;
            }
        }
        Generate_Syllable_Phone(w, codes, utt);
    }
    return 1;
}

void TheBeforeVowel(TUTTERANCE* utt) {
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        if (std::strcmp(w->text, "the") != 0 || w->next == nullptr) continue;
        TELEMENT* next_syl = w->next->first_child;
        if (next_syl == nullptr || next_syl->first_child == nullptr) continue;
        if (PhoneIsVowel(next_syl->first_child->text) != 1) continue;
        // The second phone of "the" in phone order, which may sit in a later syllable.
        TELEMENT* syl = w->first_child;
        if (syl == nullptr || syl->first_child == nullptr) continue;
        TELEMENT* second = syl->first_child->next;
        // The phone list runs on past the word, so without this test a "the" with a single phone
        // would change a phone of the next word.
        if (second == nullptr || second->parent == nullptr || second->parent->parent != w) continue;
        std::strcpy(second->text, "iy");  // phone texts have room for any two-letter name
        std::strcpy(static_cast<TPHONEATTR*>(second->attributes)->name, "iy");
    }
}

int PostLts(TUTTERANCE* utt) {
    if (utt != nullptr) TheBeforeVowel(utt);
    return 1;
}

char GetPhoneSetFeat(const char* phone, int position) {
    if (phone == nullptr || position < 0 || position > 7) return 0;
    const char* f = feat_of(phone, 44);
    // The features of "dx" are empty, so it gives 0 at every position, just as an unknown phone
    // does.
    if (f == nullptr || std::strlen(f) <= static_cast<size_t>(position)) return 0;
    return f[position];
}

int GetLexiconPhoneCode(const char* name) { return name == nullptr ? -1 : phone_code(name); }

void strreverse(const char* text, std::string& out) {
    out.assign(text);
    std::reverse(out.begin(), out.end());
}

const char* GetPhoneFeat(const char* phone) { return phone == nullptr ? nullptr : feat_of(phone, kPostRuleRows); }

// Goes by the table alone, unlike is_vowel, so an unknown name starting with a vowel letter gives
// 0.
int PhoneIsVowel(const char* phone) {
    const char* f = GetPhoneFeat(phone);
    return f != nullptr && f[0] == '+' ? 1 : 0;
}
