#pragma once

// Pronunciations for the words of an English utterance: lexicon look-up, spelling of
// short or one-letter words, letter names for capitals, otherwise context-sensitive
// letter-to-sound rules followed by sonority-based syllabification.
//
// A pronunciation code string has one character per phone, '2' + i for phone i of
// Phone_Set_US_Lexcion, and '0'/'1' closing an unstressed/stressed syllable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "g2p/utterance.h"

struct EnTextLib;
struct EnLexicon;

/// One rule (34 bytes as stored). Contexts use a-z, "#" (word boundary), the classes A-K
/// and the suffixes "*" (zero or more) and "+" (one or more); the left context is
/// written from the nearest letter outward. The output is phone names each followed by
/// a blank.
struct LtsRule {
    char left[8];
    char letters[8];
    char right[7];
    char output[11];
};
static_assert(sizeof(LtsRule) == 34);

/// Positions of the rules by the first letter they consume, each list in priority order:
/// a rule can only apply where its first letter stands, so trying just these keeps the
/// file's order among the rules that can match.
struct LtsIndex {
    std::vector<uint32_t> by_first[256];
};
/// The index of `rules`.
void LTSPIndex(const std::vector<LtsRule>& rules, LtsIndex& index);

constexpr int kLexPhoneCount = 40;
extern const char* const Phone_Set_US_Lexcion[kLexPhoneCount];

/// Reads size / 34 rules at `offset` of the file bytes; checks the section lies inside
/// the file, every field is NUL-terminated within its width and every rule consumes at
/// least one letter. Sets `size` to the rule count. False on any fault.
bool LTSPInit(const uint8_t* file, size_t file_size, uint32_t offset, uint32_t& size,
              std::vector<LtsRule>& rules);
void LTSPFree(std::vector<LtsRule>& rules);

/// Gives every word of `utt` its syllables and phones; returns 1.
int LetterToSyPh(const EnTextLib* lib, TUTTERANCE* utt);
/// Rules and syllabification for one word of ASCII letters (upper case lowered first),
/// at most 300 characters. The syllabified string ("ph ph 1,ph 0") in `out`, returned;
/// null with `out` empty for other words or when no rule matches at some position.
/// With `index` (built over the same rules) only the rules that can match are tried.
const char* LetterToSP(const std::vector<LtsRule>& rules, const char* word, std::string& out,
                       const LtsIndex* index = nullptr);
/// Appends the rule outputs for `word` (lower-case letters) to `out`; false when some
/// position matches no rule.
bool apply(const std::vector<LtsRule>& rules, const char* word, std::string& out, const LtsIndex* index = nullptr);
/// Whether `rule` applies at `position` of the bounded word, `left` being the text
/// before the position reversed.
bool match_rule(const LtsRule& rule, const char* left, const char* position);
/// Whether `pattern` matches a prefix of `text` (the rest of the text is free).
bool context_match(std::string_view text, std::string_view pattern);
bool item_match(char c, char item);

/// Syllabifies blank-separated phone names into "p p 1,p 0,...": first syllable stressed,
/// the rest not. More than 99 phones or a name over 10 characters gives "()".
void lex_syllabify_c(const std::string& phones, std::string& out);
bool syl_breakable_c(size_t start, size_t i, const std::vector<std::string>& phones);
bool syl_contains_vowel_c(size_t from, size_t to, const std::vector<std::string>& phones);
int ph_sonority_c(const std::string& phone);

/// Syllable and phone elements of `word` from a code string; codes after the last
/// closer are dropped, as are codes that name no phone.
void Generate_Syllable_Phone(TELEMENT* word, const std::string& codes, TUTTERANCE* utt);
void Generate_Phone(TELEMENT* syllable, const std::string& codes, TUTTERANCE* utt);
/// 1 for a word of at least 2 characters all equal to the first ignoring case, else 0.
int containSameCharacter(const char* word);

/// The post-rule: "the" before a vowel takes iy as its second phone. Returns 1.
int PostLts(TUTTERANCE* utt);
void TheBeforeVowel(TUTTERANCE* utt);

/// Feature character `position` (0-7) of a phone of the syllabification table, 0 when
/// absent or out of range.
char GetPhoneSetFeat(const char* phone, int position);
/// Index of `name` in Phone_Set_US_Lexcion, -1 when absent.
int GetLexiconPhoneCode(const char* name);
/// `text` reversed into `out`.
void strreverse(const char* text, std::string& out);
/// Feature string of a phone of the post-rule table, null when absent.
const char* GetPhoneFeat(const char* phone);
/// 1 when the post-rule table marks the phone as a vowel.
int PhoneIsVowel(const char* phone);
