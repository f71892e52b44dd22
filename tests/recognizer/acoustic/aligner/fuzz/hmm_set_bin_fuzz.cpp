// libFuzzer target: any bytes as the aligner's binary HMM set, then every model's
// transitions to logarithms and one frame scored by every state.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/recognizer/acoustic/aligner/fuzz/score_all.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static yk_fuzz::temp_file file("hmm_bin");
    const std::string& path = file.write(std::string(reinterpret_cast<const char*>(data), size));
    HmmModelSet set;
    if (set.ReadFileBin(path.c_str())) yk_fuzz::score_all(set);
    return 0;
}
