// libFuzzer target: any bytes as a "JMBI" Gaussian-mixture model set, read from memory,
// then laid out for scoring as the "gmm" acoustic model does.
#include <cstddef>
#include <cstdint>

#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/acoustic/htk_flat_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DX_SR::GmmModelSet set;
    if (set.read_buffer(data, size) != 0) return 0;
    (void)set.getHMM("sil");
    DX_SR::HTKFlatModels model;
    (void)model.init(set);
    return 0;
}
