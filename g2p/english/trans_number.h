#pragma once

// English number reading over the section queue of the English text sections: cardinal
// and ordinal groups, comma-grouped numbers, numbers of any length, decimals, fractions,
// clock times, dates, years, months, telephone numbers and dollar amounts. Readers append
// lower-case words (each followed by a blank) to a growable output and return the last
// section they consumed, null to end the walk.
#include <cstdint>
#include <string>

struct TSection {
    char text[28];     // NUL-terminated, at most 27 characters
    uint32_t kind;     // 0 letter first, 1 digit first, 2 otherwise
    TSection* next;
    TSection* prev;
};

struct NumberWord {
    const char* key;
    const char* word;
};
extern const NumberWord NumberToChar[29];
extern const NumberWord NumberToTurn[27];
extern const NumberWord NumberToMonth[21];
extern const NumberWord StringToMonth[12];

/// One cardinal group of 1-3 digits appended ("0" alone reads "zero"); false (nothing
/// appended) for longer or non-digit text.
bool NumberRead(const char* digits, std::string& out);
/// One ordinal group of 1-3 digits; false for longer or non-digit text.
bool StrTurn(const char* digits, std::string& out);
/// A comma-grouped number (up to four groups) starting at `s`.
const TSection* StrNumber(const TSection* s, std::string& out);
/// Any digit string, replacing `out`: groups of three as billions, millions, thousands
/// and units; more than 12 digits are read digit by digit.
void NumberToString(const char* digits, std::string& out);
/// A number followed by an ordinal suffix section; returns the suffix section.
const TSection* Turn(const TSection* s, std::string& out);
/// Digit by digit; a non-digit gives a blank.
void NumberToNormal(const char* digits, std::string& out);
const TSection* DecimalNumber(const TSection* s, std::string& out);
const TSection* FractionNumber(const TSection* s, std::string& out);
/// Branches on s->kind, set by the caller to the TimeDecide result.
const TSection* TimeNumber(const TSection* s, std::string& out);
const TSection* DataNumber(const TSection* s, std::string& out);
void YearRead(const char* digits, std::string& out);
void MonthRead(const char* word, std::string& out);
const TSection* PhoneNumberRead(const TSection* s, std::string& out);
const TSection* CurrrencyRead(const TSection* s, std::string& out);

int TimeDecide(const TSection* s);
int DecimalDecide(const TSection* s);
int FractionDecide(const TSection* s);
int DataDecide(const TSection* s);
int PhoneNumberDecide(const TSection* s);
int CurrencyDecide(const TSection* s);
int MonthDef(const TSection* s);
/// 1 when `text` is one or more ASCII digits.
int NumberDef(const char* text);
/// 1 when the text starts with an ASCII digit or a GBK full-width digit.
int EnIsDigit(const char* text);
