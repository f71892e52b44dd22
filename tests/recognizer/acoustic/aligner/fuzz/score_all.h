#pragma once

// What the aligner's reader fuzz targets do with a set that read: every model's
// transitions to logarithms and one frame scored by every state.
#include <cstddef>
#include <cstdint>

#include "recognizer/acoustic/aligner/h_memory.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"

namespace yk_fuzz {

inline void score_all(HmmModelSet& set) {
    set.PreLnProb();
    for (const auto& [name, model] : set.GetHmmModel()) {
        for (int32_t k = 1; k < model->GetStateNum() - 1; ++k) {
            GausDist& g = model->GetState(k);
            const size_t floats = HAlignedSize(sizeof(float) * g.GetDim() * g.GetMixNum()) / sizeof(float);
            auto* x = static_cast<float*>(HMalloc(floats * sizeof(float)));
            if (x == nullptr) continue;
            for (size_t i = 0; i < floats; ++i) x[i] = 0.5f;
            (void)model->GetEmitProb(k, x);
            HFree(x);
        }
    }
}

}  // namespace yk_fuzz
