#include "g2p/chinese/numbers/digit_process.h"

#include <cstring>

#include "g2p/g2p_message.h"

int TextDigitalProcess(const TTEXTHANDLECHS* handle, char* source, char* target, size_t capacity) {
    if (handle == nullptr) {
        g2p_print("\nError! Text handle is NULL!");
        return 0;
    }
    if (source == nullptr) {
        g2p_print("\nError! Pointer of source text is NULL!");
        return 0;
    }
    if (target == nullptr) {
        g2p_print("\nError! Pointer of target text is NULL!");
        return 0;
    }
    const size_t length = std::strlen(source);
    if (length + 1 > capacity) {
        if (capacity != 0) target[0] = '\0';
        g2p_print("\nError! Target text is too small for the tagged text!");
        return 0;
    }
    std::memcpy(target, source, length + 1);
    source[0] = '\0';
    return 1;
}
