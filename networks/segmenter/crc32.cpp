/*
 * Computes CRC-32 bytewise through a table built at compile time, either up to a terminating zero
 * or over a counted block.
 */
#include "networks/segmenter/crc32.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // One step per bit of the index: n = 128 is shifted down to 1 in seven steps, and the
        // eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = make_table();

}  // namespace

unsigned int scws_crc32(const char* str) {
    if (str == nullptr) return 0;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char* s = str; *s != '\0'; ++s)
        crc = kTable[(crc ^ static_cast<unsigned char>(*s)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

unsigned int scws_crc32_update(unsigned int crc, const void* data, std::size_t n) {
    // Undoes the final complement of the previous call to recover the running register; crc = 0
    // gives the all-ones start.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) c = kTable[(c ^ b[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
