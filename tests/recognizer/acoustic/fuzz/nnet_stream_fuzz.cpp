// libFuzzer target: a network file and a prior file, then one block through the forward
// pass when the network can run. Input: 4-byte little-endian length n, n bytes of
// network file, the rest the prior file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "recognizer/acoustic/nnet/component_group.h"
#include "recognizer/acoustic/nnet/nnet.h"
#include "recognizer/acoustic/nnet/nnet_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t n = 0;
    std::memcpy(&n, data, 4);
    const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    if (n > rest.size()) n = static_cast<uint32_t>(rest.size());
    std::istringstream net(rest.substr(0, n)), prior(rest.substr(n));
    yk_decoder::ComponentGroup group;
    if (!group.Read(net, true) || !group.ReadPrior(prior, true) || !group.CheckRunnable().empty()) return 0;
    yk_decoder::Nnet nnet;
    nnet.LoadComponent(&group, -1);
    const int32_t width = nnet.InputDim();
    if (width > 4096) return 0;
    yk_decoder::Matrix<float> in, out, raw;
    in.Resize(3, width);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < width; ++c) in.Row(r)[c] = static_cast<float>((r * 7 + c * 3) % 11) - 5.0f;
    nnet.ResetLstmStreams({1});
    try {
        (void)nnet.Propagate(in, &out, &raw);
    } catch (const yk_decoder::NnetError&) {
        __builtin_trap();  // a network that passed the checks must run
    }
    return 0;
}
