#pragma once

// Regular-expression tests of the number tagger: ECMAScript patterns matched against
// GBK text as plain bytes (the patterns hold only ASCII).
//
// Compiled patterns are cached for the life of the process and only read after they
// are made, so the functions may run on several threads at once. No exception leaves
// them: a failing pattern or search prints a message and gives false.
#include <string>
#include <vector>

namespace DOZUvodure {

class regexNormalize {
public:
    /// True when `pattern` is found in `text` (not anchored); appends the whole match and
    /// then every capture group (empty for a group that took no part) to `groups`.
    static bool regexSearch(const char* pattern, const char* text, std::vector<std::string>& groups);
    /// True when `pattern` is found in `text`.
    static bool regexMatch(const char* pattern, const char* text);
};

/// "^-?(\d+)(\.\d+)?$": an optional minus, digits, an optional point with digits.
extern const char* const sRegex1;

}  // namespace DOZUvodure

/// 1 when the whole text is a decimal number of at most `max_length` bytes, else 0.
int emorna_normalize_is_valid_digital(const char* text, int max_length);
/// regexMatch as 1 or 0.
int emorna_regex_normalize_match(const char* pattern, const char* text);
