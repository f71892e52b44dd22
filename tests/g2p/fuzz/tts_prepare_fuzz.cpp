// libFuzzer target: ttsPrepare over any bytes with encodings 1 to 4 (the first byte
// chooses) on one front end over the tiny data directory of the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "g2p/tts_api.h"
#include "tests/support/tts_data_kit.h"

namespace {

long long front_end() {
    static const yk_test::tts_data_kit kit;
    static const long long handle = [] {
        long long h = 0;
        if (ttsInitialByLibPath(kit.dir().c_str(), &h) != 1) std::abort();  // the harness cannot run at all
        return h;
    }();
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int encoding = 1 + data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);  // cut at a NUL, as C text is
    tts_pairs out;
    (void)ttsPrepare(front_end(), text.c_str(), encoding, out);
    return 0;
}
