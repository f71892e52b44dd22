#pragma once

#include <vector>

#include "eval/phone_t.h"

namespace yk_asr_pronunciation_evaluate {

/// One pronunciation alternative of a word.
struct pron_t {
    std::vector<phone_t> phones;  ///< in spoken order
    /// Source of the pronunciation: 104 written by the user in the reference text, 106 one
    /// candidate of a multi-candidate placeholder (the phone names are then its words),
    /// -1 otherwise.
    int type = -1;
};

}  // namespace yk_asr_pronunciation_evaluate
