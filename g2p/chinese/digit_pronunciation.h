#pragma once

// Chinese readings of the digits that number tagging labelled: numbers, telephone and
// year digits, digit strings. All text is GBK; readings are built in std::string, so a
// number of any length gets its whole reading.
#include <cstddef>
#include <string>

/// Room the pipeline gives one tokenised sentence, NUL included.
constexpr size_t kSentenceBufferSize = 6194;

/// Rewrites the labelled text `source` into `out` (replaced): "\dig=telegram\" digits
/// are read one by one with "1" as 幺, "\dig=telyear\" digits one by one, a
/// "\dig=digital\" run through DigPronunciation, a "\dig=digstr\" run through
/// DigStrPronunciation. Tags the tag reader knows are copied whole, other backslashes
/// dropped, everything else copied. Returns 1, 0 after a message for a null source.
int TextAlternatePron(const char* source, std::string* out);
/// The same into the buffer `target` of `capacity` bytes; on success the source is
/// emptied. 0 after a message for a null argument or when the result would not fit
/// (target then empty, source untouched).
int TextAlternatePron(char* source, char* target, size_t capacity = kSentenceBufferSize);

/// Replaces `reading` with the Chinese reading of the number (digits and points) that
/// starts at `digits`: place names with a blank after 千 and 百, "|" after every 万 and
/// 亿 that closes a group, "点" and the decimals one by one with "|" after every fourth.
/// A run with several points is read digit by digit, "." as 点. `whole` (may be null)
/// is the text around the number, searched for the keywords that choose 二 or 两 for a
/// lone 2. 1, or 0 after a message for a null `digits` or `reading`.
int DigPronunciation(const char* whole, const char* digits, std::string* reading);

/// Reads the digit string at *source, appending to *target: digits as their readings,
/// "." as 点; blank, quotes, ",", "-", "/", ":" and "~" dropped; the first other byte
/// ends it and *source is left there. 1, or 0 when a cursor is null.
int DigStrPronunciation(const char** source, std::string* target);

/// The readings of the digits 0 to 9, ten two-byte characters.
extern const char szNumReading[21];
