// libFuzzer target: any bytes as a DNN model file; a model that reads must write a file
// that reads back and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "recognizer/acoustic/dnn_model_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DX_SR::DNN::DnnModelResource model;
    if (model.read_istream(in) != 0) return 0;
    std::ostringstream first;
    model.write_ostream(first);
    std::istringstream again(first.str());
    DX_SR::DNN::DnnModelResource copy;
    if (copy.read_istream(again) != 0) __builtin_trap();
    std::ostringstream second;
    copy.write_ostream(second);
    if (second.str() != first.str()) __builtin_trap();
    return 0;
}
