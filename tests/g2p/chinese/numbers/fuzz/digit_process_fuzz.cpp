// libFuzzer target: any bytes as a sentence (up to the first NUL), tagged into a target
// of 1 to 64 bytes picked by the first byte and into one with room to spare. The pass
// must end, stay inside the target (ASan sees any overrun: the buffers are exactly the
// size given) and report success exactly when the tagged text fits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "g2p/chinese/numbers/digit_process.h"

namespace {

TTEXTHANDLECHS* handle() {
    static TTEXTHANDLECHS* const h = TextInitialCHS(nullptr, 0);
    return h;
}

// Tags `text` into exactly `capacity` bytes; returns the result and checks its contract.
int tag(const std::string& text, size_t capacity, std::string* tagged) {
    std::vector<char> source(text.begin(), text.end());
    source.push_back('\0');
    std::vector<char> target(capacity);
    const int ok = TextDigitalProcess(handle(), source.data(), target.data(), capacity);
    if (ok == 1) {
        if (source[0] != '\0' || std::memchr(target.data(), '\0', capacity) == nullptr) std::abort();
        *tagged = target.data();
    } else {
        if (target[0] != '\0' || std::strcmp(source.data(), text.c_str()) != 0) std::abort();
    }
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || handle() == nullptr) return 0;
    const size_t small = 1 + data[0] % 64;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text = text.substr(0, text.find('\0'));
    std::string whole, part;
    // Every source byte gives at most a label and a few words.
    if (tag(text, 64 * text.size() + 64, &whole) != 1) std::abort();
    const int fits = tag(text, small, &part);
    if (fits != (whole.size() < small ? 1 : 0)) std::abort();
    if (fits == 1 && part != whole) std::abort();
    return 0;
}
