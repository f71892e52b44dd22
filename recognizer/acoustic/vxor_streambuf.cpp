/*
 * Reads blocks from another stream buffer, XORs them with a position-based key stream and exposes
 * the plain bytes as the get area. underflow() does this as the reader runs dry, while apply()
 * offers the same transformation on plain memory.
 */
#include "recognizer/acoustic/vxor_streambuf.h"

#include <algorithm>
#include <cstring>

namespace DX_SR::crypt_stream {

vxor_streambuf::vxor_streambuf(std::streambuf* source, uint64_t key, size_t buffer_size, size_t put_back)
    : source_(source),
      put_back_(std::max<size_t>(put_back, 1)),
      buffer_(put_back_ + std::max(buffer_size, put_back_)),
      key_(key) {
    // An empty get area at the end sends the first read into underflow().
    char* end = buffer_.data() + buffer_.size();
    setg(end, end, end);
}

uint8_t vxor_streambuf::key_byte(uint64_t key, uint32_t position) {
    if (key == 0) return 0;
    // splitmix64 of the key and the 8-byte block number; one output word per 8 bytes.
    uint64_t z = key + 0x9E3779B97F4A7C15ULL * (static_cast<uint64_t>(position >> 3) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // Position 13 lies in block 1 as byte 5, so it takes bits 40 to 47 of z.
    return static_cast<uint8_t>(z >> (8 * (position & 7u)));
}

void vxor_streambuf::apply(uint64_t key, uint32_t position, void* data, size_t n) {
    if (key == 0) return;
    unsigned char* p = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) p[i] ^= key_byte(key, position + static_cast<uint32_t>(i));
}

vxor_streambuf::int_type vxor_streambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (source_ == nullptr) return traits_type::eof();
    char* base = buffer_.data();
    char* start = base;
    // The first refill has nothing to keep and may use the whole buffer; later ones fill from
    // put_back_ on.
    if (refilled_) {
        // Keep the last put-back bytes so that unget still works after the refill.
        const size_t keep = std::min(put_back_, static_cast<size_t>(egptr() - eback()));
        std::memmove(base + put_back_ - keep, egptr() - keep, keep);
        start = base + put_back_;
        base = start - keep;
    }
    const std::streamsize room = static_cast<std::streamsize>(buffer_.data() + buffer_.size() - start);
    const std::streamsize got = source_->sgetn(start, room);
    if (got <= 0) return traits_type::eof();
    // Only new bytes are XORed and only they advance the key position; the kept bytes are already
    // plain.
    for (std::streamsize i = 0; i < got; ++i) start[i] ^= static_cast<char>(key_byte(key_, key_position_++));
    refilled_ = true;
    setg(base, start, start + got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace DX_SR::crypt_stream
