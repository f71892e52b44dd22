// libFuzzer target: arbitrary bytes as a WAV file for the example host's reader; the
// audio it locates must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wav_info info;
    char why[64];
    if (wav_read(data, size, &info, why, sizeof why) == WAV_OK &&
        (info.data_offset > size || info.data_size > size - info.data_offset))
        std::abort();
    return 0;
}
