// libFuzzer target: any bytes as the text form of a log-semiring transducer, compiled
// and then determinised; the result is printed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_determinize.h"
#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    wfst::Fst<wfst::LogWeight> input, output;
    try {
        wfst::compile(input, text);
        wfst::determinize(input, output);
    } catch (const wfst::WfstError&) {
        return 0;
    }
    std::ostringstream out;
    wfst::print_name_wfst(output, out);
    return 0;
}
