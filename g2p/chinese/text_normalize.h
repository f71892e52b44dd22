#pragma once

// Text normalisation, the first step of the Chinese pipeline: reads the next sentence of
// a GBK text and writes a normalised copy: sentence punctuation becomes pause marks and
// punctuation tags, full-width digits and letters become ASCII, operators, currency
// signs, list numbers and rare characters become words, and numbers whose reading
// depends on context are labelled or rewritten for the number reading.
//
// No shared state is written; calls on different handles may run in parallel.
#include <cstddef>
#include <string>

#include "g2p/chinese/text_handle_chs.h"

/// Room the pipeline gives the normalised sentence.
constexpr size_t kNormalizeTargetSize = 6194;
/// Source bytes normalised per call at most.
constexpr int kNormalizeSourceMax = 254;

/// Normalises the sentence that starts at `source` into `target` (`capacity` bytes,
/// NUL included) and returns where the next sentence begins, or null after a message
/// when an argument is null. When the next step's output would not fit, the sentence
/// ends before that source character and the returned position is that character.
const char* TextNormalize(const TTEXTHANDLECHS* handle, const char* source, char* target,
                          size_t capacity = kNormalizeTargetSize);

/// Single steps of the normaliser on the character at *current (of the sentence that
/// starts at `source`): each appends its output to *target, moves *current past what it
/// consumed and sets *stop when the sentence ends there. Every pointer is checked first:
/// a null one prints its message and gives 0 with nothing done; else 1.
/// ProcessPointENG "."; ProcessMinus "-" or "－"; ProcessOperatorCHN a full-width
/// operator; ProcessPresentage "%"; ProcessChahaoCHN "Ｘ" as a times sign.
int ProcessPointENG(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                    uint8_t* stop);
int ProcessMinus(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                 uint8_t* stop);
int ProcessOperatorCHN(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                       uint8_t* stop);
int ProcessPresentage(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                      uint8_t* stop);
int ProcessChahaoCHN(const TTEXTHANDLECHS* handle, const char* source, const char** current, std::string* target,
                     uint8_t* stop);

/// True when the three characters that begin one byte after `p` are ASCII or
/// full-width digits.
bool IsDigitBack(const char* p);

/// Rewrites one normalised sentence so that the segmenter does not join characters of
/// different words in a few known contexts (inserts blanks, "|" or "&") and respells a
/// few Latin words. 1, or 0 after a message for a null sentence.
int TextWordDisambig(std::string& sentence);
/// The same on a NUL-terminated sentence in a buffer of `capacity` bytes: 0 (sentence
/// unchanged) after a message when the rewritten text would not fit.
int TextWordDisambig(char* sentence, size_t capacity);
