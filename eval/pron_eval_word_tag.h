#pragma once

#include <cstdint>

/// Match tag of an aligned position, a result word and a result phone. The underlying
/// type is fixed so that the modes may also store 5, their mark for a position the
/// alignment could not classify.
enum YK_ASR_PronEval_WordTag : std::int32_t {
  WT_MATCH = 0,       // reference word spoken as such
  WT_INSERT = 1,      // recognised word with no reference word
  WT_DELETE = 2,      // reference word not spoken
  WT_SUBSTITUTE = 3,  // reference word replaced by another word
  WT_OOV = 4,         // reference word outside the lexicons
};
