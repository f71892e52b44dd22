#pragma once

// The tokeniser of the Chinese pipeline: number tagging, pause marks around digit
// phrases, Chinese readings of the labelled digits and letter tags for English letter
// runs, over one normalised GBK sentence.
#include <cstddef>
#include <string>

#include "g2p/chinese/digit_pronunciation.h"
#include "g2p/chinese/text_handle_chs.h"

/// Longest letter run spelled in one letter tag; longer runs are split.
constexpr size_t kLetterRunMax = 255;

/// Result of tokenize_sentence.
enum tokenize_status : int {
    kTokenizeFailed = 0,     // a null argument
    kTokenizeDone = 1,
    kTokenizeTooLong = -1,   // a pass's output would not fit the sentence buffers
};

/// The four passes over `source` into `target` (replaced); the letters spelled are
/// appended to `letters`. Every intermediate text, the result and the letters must stay
/// below `capacity` bytes, else kTokenizeTooLong after a message.
tokenize_status tokenize_sentence(const TTEXTHANDLECHS* handle, const std::string& source, std::string& target,
                                  std::string& letters, size_t capacity = kSentenceBufferSize);

/// tokenize_sentence over buffers of `capacity` bytes: `source` is used as work space,
/// `letters` is appended to. 1, or 0 after a message for a null argument or an overflow.
int TextTokenize(const TTEXTHANDLECHS* handle, char* source, char* target, char* letters,
                 size_t capacity = kSentenceBufferSize);

/// Copies `source` into `target` (replaced), writing pause marks around the labelled
/// digit phrases: telephone digits grouped (18: 3-3-4-4-4 with "#", 11: 3-4-4 with "|",
/// else blanks every 4 digits), year digits closed by 年 or a pause, blanks between
/// digits of a number dropped and marks after the units that follow a number. Other
/// backslashes are dropped. 1, or 0 after a message for a null source.
int DigitalPhrasePostProcess(const char* source, std::string* target);
/// The same between buffers; the source is emptied. 0 after a message when the result
/// would not fit `capacity` bytes (target empty).
int DigitalPhrasePostProcess(char* source, char* target, size_t capacity = kSentenceBufferSize);

/// Copies `source` into `target` (replaced), turning each run of ASCII letters (at most
/// 255 at a time) into a letter tag and appending the run to `letters`. Balanced tags are
/// copied, a "<" never closed becomes 小于, "\...\" spans are dropped, "|", blank, "#" and
/// "*" are kept and other ASCII is dropped. 1, or 0 after a message for a null argument.
int ReplaceLetterWord(const char* source, std::string* target, std::string* letters);
/// The same into buffers of `capacity` bytes; `letters` is appended to. 0 after a
/// message when the result would not fit (target empty, letters unchanged).
int ReplaceLetterWord(const char* source, char* target, char* letters, size_t capacity = kSentenceBufferSize);

/// Copies `source` into `target` replacing "~" by 到 and empties the source. 1, or 0
/// after a message for a null argument or when the result would not fit.
int SpecStrCovert(char* source, char* target, size_t capacity = kSentenceBufferSize);
