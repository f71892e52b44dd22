// libFuzzer target: any bytes as network text for the string compiler; what compiles is
// determinised and printed back as network text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "networks/dyn_net/wfst_text.h"
#include "recognizer/decoding/wfst_determinize.h"
#include "recognizer/decoding/wfst_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  wfst::Fst<wfst::LogWeight> input, output;
  try {
    wfst::compile(input, text);
    std::string printed;
    wfst::print_name_wfst(input, printed);
    wfst::determinize(input, output);
  } catch (const wfst::WfstError&) {
    return 0;
  }
  std::string out;
  wfst::print_name_wfst(output, out);
  return 0;
}
