#pragma once

// Small GBK text utilities of the text front end and its allocation wrappers.
// All text is GBK: a byte of 0x80 or more followed by a byte other than NUL is one
// two-byte character; every other byte is one ASCII character. Text arguments are
// NUL-terminated unless a length is given.
#include <cstdint>
#include <cstdio>

namespace TextTools {

/// Position of the character after the one at `p` (one byte for ASCII or a lead byte
/// before NUL, two otherwise).
const char* NextChar(const char* p);
/// Position of the character before `p`, never before `start`: two bytes back when the
/// byte before is 0x80 or more and `p` is more than one byte after `start`, else one;
/// `start` itself when `p` is not after it.
const char* PrevChar(const char* start, const char* p);
/// The byte before `position` when it is a one-byte character, else NUL (also at or
/// before `head`): the second byte of a two-byte character may equal an ASCII letter or
/// mark. Walks from `head`, which must be a character start.
char CharBefore(const char* head, const char* position);
/// 1-based character position in `list` whose first byte * 256 + following byte equals
/// `code` (as an unsigned 16-bit value), or 0.
int IsInSBCWordList(int16_t code, const char* list);
/// 1 when byte `c` occurs in `s`, else 0.
int IsInString(char c, const char* s);
/// GBK code of the character at `p`: first byte * 256 + second byte.
unsigned TtsGetWord(const char* p);
/// 1 when `word` occurs in `text` at a character start; 0 also for empty arguments.
int IsMatching(const char* word, const char* text);
/// 1-based character position in `list` where the `n` bytes of `word` occur, or 0 (also
/// when n is 0 or strlen(word) is not n).
int IsMatching2(const char* word, const char* list, int n);
/// 1-based index of the n-byte item of `list` (items laid end to end) equal to `word`,
/// or 0 (also for null or empty arguments or when strlen(word) is not n).
int IsMatching3(const char* word, const char* list, int n);
/// The occurrence of `word` nearest before `p` (stepping back a character at a time
/// down to `start`), else the first from `p` forward whose last byte is not after
/// `end`, else null. `start` <= `p` and `end` lies inside the text.
const char* IsOccurAround(const char* start, const char* p, const char* end, const char* word);
/// 1 for an ASCII digit or a full-width digit (A3 B0 .. A3 B9) at `p`, else 0.
int IsDigit(const char* p);
/// 1 when the two-byte character `ch` occurs in `list`, a run of two-byte characters.
int InStrSBC(const char* list, const char* ch);
/// 0-based index of the two-byte character `ch` in `list`, or -1.
int InStrSBCA(const char* list, const char* ch);
/// 0-based index of `code` among the first `count` entries of `table`, or -1.
int ChnSymIndex(uint16_t code, const uint16_t* table, int count);
/// Lowers ASCII capitals of `s` in place.
void Lower(char* s);
/// strcmp of copies with ASCII capitals lowered, as -1, 0 or 1.
int16_t StrcmpNoCaseType(const char* a, const char* b);
/// As StrcmpNoCaseType over the first n bytes; 1 for n above 127.
int16_t StrncmpNoCaseType(const char* a, const char* b, int n);
/// `value` written into `buffer` (at least 34 bytes) in radix 10 (signed), 16 (lower-case)
/// or 2; any other radix leaves the buffer as it was. Returns `buffer`.
char* IntToStr(int value, char* buffer, int radix);
/// The largest whole number not above `x`.
int floorint(double x);
/// Length of the open file in bytes; its position is restored. -1 on error.
long FileLen(FILE* file);
/// Next 2 bytes of the file as a big-endian number (0 at end of file).
uint16_t fGetWord(FILE* file);
/// Next 2 bytes of the file, little-endian (0 at end of file).
uint16_t fGetReverseWord(FILE* file);
/// Next 4 bytes of the file, little-endian (0 at end of file).
uint32_t fGetReverseDWord(FILE* file);
/// Next 4 bytes of the file as a little-endian float.
float fGetReverseFloat(FILE* file);
/// The 2 bytes at `p`, little-endian.
uint16_t GetReverseWord(const unsigned char* p);
/// The 4 bytes at `p`, little-endian.
uint32_t GetReverseDWord(const unsigned char* p);

}  // namespace TextTools

/// malloc of `size` bytes; the front end's modules take all their memory through this.
void* mem_alloc(uint32_t size);
/// free of `p`; returns 0.
int mem_free(void* p);
