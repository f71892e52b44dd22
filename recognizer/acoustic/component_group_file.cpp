// The file form of the network reader: it needs the descrambling model stream of the
// acoustic library, which the network library below it does not link.
#include <fstream>

#include "recognizer/acoustic/ixstream.h"
#include "recognizer/acoustic/nnet/component_group.h"
#include "recognizer/acoustic/nnet/nnet_error.h"
#include "base/regular_file.h"

namespace yk_decoder {

bool ComponentGroup::Read(const std::string& file, bool /*binary*/, uint64_t key) {
    std::ifstream in = base_tools::ifstream_regular(file, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        nnet_report("nnet/component_group.cpp", __LINE__, "can not open network file " + file);
        return false;
    }
    if (key == 0) return Read(in, true);
    DX_SR::crypt_stream::ixstream plain(in, key, false);
    return Read(plain, true);
}

}  // namespace yk_decoder
