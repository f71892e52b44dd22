// libFuzzer target: any bytes as a text, normalised sentence by sentence with both line
// break settings, text kinds 0 and 2, punctuation read out or not, into a full-size and
// a small target; every returned position must move on inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "g2p/chinese/text_normalize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text = text.substr(0, text.find('\0'));
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    if (handle == nullptr) return 0;
    SetReturnIsEndCHS(handle, flags & 1);
    SetReadPuncCHS(handle, (flags >> 1) & 1);
    handle->text_kind = (flags & 4) != 0 ? 2 : 0;
    const size_t capacity = (flags & 8) != 0 ? 24 : kNormalizeTargetSize;
    std::vector<char> target(capacity);
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (*p != '\0') {
        const char* next = TextNormalize(handle, p, target.data(), capacity);
        if (next == nullptr || next < p || next > end) std::abort();
        if (next == p) break;  // no room for the next character's output
        p = next;
        std::string sentence = target.data();
        TextWordDisambig(sentence);
    }
    TextFreeCHS(handle);
    return 0;
}
