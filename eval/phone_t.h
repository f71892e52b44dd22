#pragma once

#include <string>

namespace yk_asr_pronunciation_evaluate {

/// One phone of a pronunciation. Times are 10-millisecond frames counted from the start
/// of the audio handed to the recognition channel; -1 means unknown.
struct phone_t {
    std::string name;      ///< monophone ("ah"), Chinese initial/final with tone, or a syllable
    float score = -1.0f;   ///< path score at the phone's end minus at its start; -1 not computed
    int begin_frame = -1;  ///< first frame of the phone
    int end_frame = -1;    ///< frame at which the phone ends
};

}  // namespace yk_asr_pronunciation_evaluate
