// libFuzzer target: any bytes as the aligner's text HMM set (HTK macro style), then every model's
// transitions to logarithms and one frame scored by every state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/acoustic/aligner/h_memory.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "tests/support/fuzz_input.h"

namespace {

void score_all(HmmModelSet& set) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static yk_fuzz::temp_file file("hmm_txt");
    const std::string& path = file.write(std::string(reinterpret_cast<const char*>(data), size));
    HmmModelSet set;
    if (set.ReadFileTxt(path.c_str())) score_all(set);
    return 0;
}
