#pragma once

/// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value all ones, final
/// complement) of the bytes of a zero-terminated string; 0 for the empty string or null.
unsigned int scws_crc32(const char* str);
