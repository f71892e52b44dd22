// libFuzzer target: the first byte picks the form. 0: a version-1 grammar image read
// from a stream; 1: the same as a blob body in memory; otherwise an adaptation blob,
// checked against the fixture alphabet's checksum before its body is read. Bit 7 reads
// against the fixture alphabet. A network that loads is searched with and without
// back-off, rescaled, relabelled and written back.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_alphabets.h"
#include "recognizer/decoding/gram_wfst_network.h"

namespace {

void use(DX_SR::GramWfstNetwork& net) {
    const std::uint32_t phi = 16;  // "#phi" in tiny.alphabet
    for (std::uint32_t state = 0; state < net.nStates && state < 32; ++state) {
        const DX_SR::GramWfstTrans* first = nullptr;
        (void)net.getTransitions(state, &first);
        for (std::uint32_t label = 0; label < 20; ++label) {
            std::uint32_t dest = 0;
            float weight = 0.0f;
            (void)net.find_des_state_nobow(state, label, 0.0f, &dest, &weight);
            (void)net.find_des_state(state, label, phi, 0.0f, &dest, &weight);
        }
    }
    std::ostringstream out;
    (void)net.write_stream(out);
    (void)net.reset_lmscale_inspenlaty(2.0f, -1.0f);
    std::vector<int> identity(20);
    for (int i = 0; i < 20; ++i) identity[i] = i;
    (void)net.transfer_label(identity.data(), identity.size());
}

std::uint32_t fixture_checksum() {
    static const std::uint32_t checksum = [] {
        std::ifstream in(std::string(YK_TEST_FIXTURES) + "/recognizer/tiny.alphabet", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return DX_SR::GramWfstNetwork::alphabet_checksum(bytes.str());
    }();
    return checksum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const DX_SR::Alphabet* alphabet = (data[0] & 0x80) != 0 ? &yk_fuzz::file_alphabet() : nullptr;
    const int form = data[0] & 0x7F;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    DX_SR::GramWfstNetwork net;
    int status = -1;
    if (form == 0) {
        std::istringstream in(bytes);
        status = net.read_stream(in, alphabet);
    } else if (form == 1) {
        status = net.read_from_buff(bytes, alphabet);
    } else {
        std::string body;
        if (DX_SR::GramWfstNetwork::blob_body(bytes, fixture_checksum(), &body) != DX_SR::GramWfstNetwork::kBlobOk)
            return 0;
        status = net.read_from_buff(body, alphabet);
    }
    if (status == 0) use(net);
    return 0;
}
