#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <vector>

namespace DX_SR::crypt_stream {

/// Stream buffer that descrambles the bytes of another buffer as they are read.
/// Each byte is XORed with the next value of a key stream that depends only on the
/// 64-bit key and the byte's position since construction; key 0 leaves bytes as they
/// are. key_byte() is the key stream, so writers scramble with the same function.
class vxor_streambuf : public std::streambuf {
public:
    /// `source` is not owned and must outlive this buffer. A put-back size below 1
    /// becomes 1; the buffer holds put-back + max(buffer size, put-back) bytes.
    vxor_streambuf(std::streambuf* source, uint64_t key, size_t buffer_size, size_t put_back);
    ~vxor_streambuf() override = default;

    /// Key stream value for the byte at `position` (positions wrap at 2^32).
    static uint8_t key_byte(uint64_t key, uint32_t position);
    /// XORs `n` bytes with the key stream from `position` on (scrambling and
    /// descrambling are the same operation).
    static void apply(uint64_t key, uint32_t position, void* data, size_t n);

protected:
    int_type underflow() override;

private:
    std::streambuf* source_;   // buffer of the stream being read
    size_t put_back_;          // bytes kept before the read position after a refill
    std::vector<char> buffer_;
    uint64_t key_;
    uint32_t key_position_ = 0;  // position in the key stream
    bool refilled_ = false;      // at least one refill happened
};

}  // namespace DX_SR::crypt_stream
