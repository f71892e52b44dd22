// libFuzzer target: any bytes as a detector network file. A file that reads whole is
// scored over two rows of its input width, so the chained sizes are exercised too.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/vad/yk_corvath_dnn.h"

using namespace yk_corvath_asr_acoustic::dnn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DnnModelResource res;
    if (!res.read_istream(in)) return 0;
    const uint64_t width = res.layers.front().weights.cols();
    if (width > (uint64_t{1} << 16)) return 0;
    DnnModel model(res);
    float_matrix input;
    if (!input.resize(2, width)) return 0;
    for (uint64_t c = 0; c < width; ++c) input.row(1)[c] = static_cast<float>(c % 7) - 3.0f;
    float_matrix output;
    model.score(input, output);
    std::ostringstream out;
    res.write_ostream(out);
    return 0;
}
