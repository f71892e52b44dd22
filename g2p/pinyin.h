#pragma once

// Pinyin syllables of the text front end and the Chinese readings of English letters.
// Syllable code: index in Mandarinpinyinarray * 10 + tone digit (1-4 tones, 5 neutral,
// 6-9 erhua tones 1-4, 0 erhua neutral); valid codes are 0 to 4599. A failed GetiCode
// is -1 (65535 once stored in a u16), which GetPinyin refuses.
#include <string>

constexpr int kPinyinCount = 460;
constexpr int kMaxSyllableCode = kPinyinCount * 10;  // codes are below this

extern const char* const Mandarinpinyinarray[kPinyinCount];
extern const char* const Mandarinpinyinarray1[kPinyinCount];
extern const char* const MandarinInitialArray[21];
extern const char* const pszEnglishLetterVowel[16];
/// Split tables and initial lists by variety (0 Mandarin, 1 Cantonese: empty).
extern const char* const* const pszPinYinarray1[2];
extern const char* const* const pszInitialArray[2];
extern const int nInitialNum[2];

/// Syllable code of pinyin text for variety 0; 0 for another variety; -1 when unknown.
int GetiCode(const char* pinyin, int variety);
/// Syllable code of Mandarin pinyin text ("zhong4", "huar4"), or -1.
int GetiCodeMandarin(const char* pinyin);
/// Always 0: the Cantonese variety has no syllable table.
int GetiCodeCantonese(const char* pinyin);

/// Writes the pinyin text of `code` into `output` (at least 8 bytes) for variety 0:
/// 1 for tones 1-5, 2 for erhua tones (written without the "r"); 0 and nothing written
/// for another variety or a code outside 0..4599.
int GetPinyin(int code, char* output, int variety);
int GetPinyinMandarin(int code, char* output);
int GetPinyinCantonese(int code, char* output);

/// Index of a toneless syllable (variety 0), -1 when absent, 0 for another variety.
int GetPinyinIndex(const char* syllable, int variety);
int GetMandarinPinyinIndex(const char* syllable);
/// The tone digit ending the pinyin text, -1 when it does not end in a digit.
int get_tone(const char* pinyin);
/// 1 when `s` equals one of the first `count` entries of `array`.
int isInArray(const char* s, const char* const* array, int count);

/// Turns a run of ASCII letters (made capitals in place) into the letter tag
/// "|<letter><py=...>readings</py></letter>|" in GBK. 1, or 0 (nothing written) when
/// the run is empty or holds a non-letter.
int LetterToChinese(char* letters, std::string& output);
/// Syllables of a letter's Chinese reading (either case), 0 for a non-letter.
int GetLetterSylCnt(char letter);

/// Splits `code` into initial, final and tone with the variety's split table: 2 with an
/// initial, 1 without one, 0 for a tone digit outside 1-5, a code of 4600 or more or a
/// variety without table.
int Get_SeperatePinyin(int code, std::string& initial, std::string& final_part, int& tone, int variety);
/// Splits pinyin text into initial ("NULL" for none), final and tone; returns 1.
int get_seperate_pinyin(const char* pinyin, std::string& initial, std::string& final_part, int& tone,
                        int variety);
/// 0 for "NULL" and initials beginning with a, e, i, l, m, n, o, r, u, v, w or y, else 1.
int is_voiceless_initial(const char* initial);
/// 1 when the phone is one of the 16 vowel letter phones.
int IsVowelEngLetter(const char* phone);
