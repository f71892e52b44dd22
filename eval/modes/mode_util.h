#pragma once

#include <cstddef>
#include <string>

namespace yk_asr_pronunciation_evaluate {

/// Reads a boolean parameter text: null, "TRUE" or "1" give true, "FALSE" or "0" give
/// false, letters in any case; returns true then. Any other text (the empty one
/// included) returns false and leaves `value` unchanged.
bool str_to_value(const char* text, bool& value);

/// A word limit of the configuration as a count of words: a negative limit allows no
/// word, as comparing a count with the limit itself would say (and as the reference
/// check reads it), never every count.
std::size_t word_limit(int configured);

/// The centre phone of a context-dependent name: the text between the first '-' or '+'
/// from the left and the last '-' or '+' from the right ("k-ae+t" -> "ae"). A name that
/// is empty, has no mark, or whose last mark is not at least two characters after the
/// first ("sil", "a-b", "b+c") comes back unchanged.
std::string triphone_to_mono(const std::string& name);

/// The answer of an evaluation whose session has no accepted reference (the latest one
/// was refused, or none was given): logs "<operation> failed, the session has no
/// accepted reference" under `source`, forces 100003, returns 0.
int pron_evaluate_mode_no_reference(const char* source, const char* operation);

}  // namespace yk_asr_pronunciation_evaluate
