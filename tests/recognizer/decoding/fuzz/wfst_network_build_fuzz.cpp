// libFuzzer target: any bytes as the arc text of a decoding network, built over the
// fixture alphabet; a network that is built is written out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fixture_alphabets.h"
#include "recognizer/decoding/wfst_network_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DX_SR::WFSTNetworkBuild builder;
    std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_str(text, &yk_fuzz::file_alphabet(), 1.0f, 0.0f));
    if (!net) return 0;
    std::ostringstream out;
    (void)net->writeBinary(out);
    return 0;
}
