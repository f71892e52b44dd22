#pragma once

// Number tagging of the Chinese tokeniser: copies a normalised GBK sentence and writes
// every number in it behind a digit label ("\dig=digital\", "\dig=telegram\",
// "\dig=telyear\", "\dig=digstr\") with the Chinese words its written form leaves
// implicit (年, 月, 至, 每, 分之, 负 ...); the signs "*", "-", "/" and "~" are rewritten.
#include <cstddef>

#include "g2p/chinese/text_handle_chs.h"

/// Room the Chinese pipeline gives each of its sentence buffers.
constexpr size_t kDigitTargetSize = 6194;

/// Tags the NUL-terminated `source` into `target`, which holds `capacity` bytes
/// (terminating NUL included). Returns 1 and empties `source` (its first byte set to 0)
/// when the pass completes. Returns 0 with a message on a null argument or when the
/// tagged text does not fit in `capacity` bytes; `target` then holds an empty string
/// (when `capacity` is not 0) and `source` is left as it was. The handle is only tested
/// for null.
int TextDigitalProcess(const TTEXTHANDLECHS* handle, char* source, char* target,
                       size_t capacity = kDigitTargetSize);
