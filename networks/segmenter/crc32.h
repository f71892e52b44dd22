#pragma once

#include <cstddef>

/// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value all ones, final
/// complement) of the bytes of a zero-terminated string; 0 for the empty string or null.
unsigned int scws_crc32(const char* str);

/// The same CRC-32 over `n` bytes, continuing from `crc` (the CRC of the bytes before
/// them; 0 to start), so that a file can be summed block by block.
unsigned int scws_crc32_update(unsigned int crc, const void* data, std::size_t n);
