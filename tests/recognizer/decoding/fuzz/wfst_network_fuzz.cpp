// libFuzzer target: the first byte picks the reader and the alphabet. Bit 0: version 1
// (readBinary) or version 2 (read_istream); bit 1: checked against the fixture
// alphabet. A network that loads is walked arc by arc from its start state, rescaled,
// relabelled and written back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_alphabets.h"
#include "recognizer/decoding/wfst_network.h"

namespace {

void use(Juicer::WFSTNetwork& net) {
    const Juicer::WFSTTransition* first = nullptr;
    const int n = net.getTransitions(nullptr, &first);
    for (int i = 0; i < n && i < 64; ++i) {
        const Juicer::WFSTTransition* arc = first + i;
        const Juicer::WFSTTransition* next = nullptr;
        (void)net.getTransitions(arc, &next);
        (void)net.transGoesToFinalState(arc);
        (void)net.getFinalStateWeight(arc);
    }
    std::ostringstream out;
    (void)net.writeBinary(out);
    (void)net.reset_lmscale_inspenlaty(2.0f, -1.0f);
    const std::vector<int> identity = {0, 1, 2, 3, 4, 5, 6, 7};
    (void)net.transfer_label(identity.data(), identity.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const DX_SR::Alphabet* alphabet = (data[0] & 2) != 0 ? &yk_fuzz::file_alphabet() : nullptr;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Juicer::WFSTNetwork net;
    const int status = (data[0] & 1) == 0 ? net.readBinary(in, alphabet) : net.read_istream(in, alphabet);
    if (status == 0) use(net);
    return 0;
}
