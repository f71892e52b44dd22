// libFuzzer target: any bytes as a DNN model file; a model that reads must write back
// to the same bytes it was read from (up to what the reader consumed).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "recognizer/acoustic/dnn_model_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    DX_SR::DNN::DnnModelResource model;
    if (model.read_istream(in) != 0) return 0;
    std::ostringstream out;
    model.write_ostream(out);
    const auto consumed = static_cast<size_t>(in.tellg() == std::streampos(-1) ? size : static_cast<size_t>(in.tellg()));
    if (out.str() != bytes.substr(0, consumed)) __builtin_trap();
    return 0;
}
