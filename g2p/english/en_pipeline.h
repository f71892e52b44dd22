#pragma once

// The English pipeline: one sentence of English text into a TUTTERANCE through
// normalisation, tokenisation, utterance building, tagging, letter-to-sound, the post-rule
// for "the" and phrasing.
#include <string>

#include "g2p/utterance.h"

struct EnTextHandle;

constexpr size_t kEnSentenceMax = 255;

/// Analyses the next sentence of `text` into `utt`; returns where the following sentence
/// begins, or null for null arguments or an empty text. A text over 255 bytes is cut at its
/// last blank before byte 255 (when it has none, at byte 255, or 254 so as not to split a
/// two-byte character).
const char* TextAnalysisENG(EnTextHandle* handle, const char* text, TUTTERANCE* utt);
/// Normalises the first sentence of `text` into `out` (at most 511 bytes); returns the
/// position where the scan stopped.
const char* EnTextNormalize(const EnTextHandle* handle, const char* text, std::string& out);
/// The abbreviation step at the period `period` of `text`, scanning the segment from
/// `segment`; returns where the scan continues and sets `end` when the period ends the
/// sentence.
const char* Abbreviation(const char* segment, const char* period, std::string& out, bool& end);
/// Sections read out as words, then only ASCII letters and blanks, no trailing blanks.
std::string& EnTextTokenize(const EnTextHandle* handle, const char* text, std::string& out);
/// Replaces every character other than an ASCII letter or blank by a blank; trims the end.
void ReRegular(std::string& text);
/// One word element per run of non-blanks (at most 255 words of 33 characters), then the
/// sentence element; sizes the handle's tagging records.
void EnTextToUtterance(const std::string& tokens, TUTTERANCE* utt, EnTextHandle* handle);
/// 1 for a lower-case word whose upper-case form is one of the 80 special words.
int SpecWordTranslan(const char* word);
/// Every abbreviation key of `text` (in its four spellings) replaced by its expansion and
/// a blank; sets `flag` when one was replaced and drops a final period.
void WordAbbreviation(const char* text, std::string& out, bool& flag);
