#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "recognizer/acoustic/vxor_streambuf.h"

namespace DX_SR::crypt_stream {

/// Input stream over a model file that may be stored scrambled. With a non-zero key
/// (and no_header false) the source's 16-byte header is skipped and the bytes after it
/// are descrambled; with key 0 the source is read as it is. Open the source in binary
/// mode; it stays the caller's and must outlive this stream. One stream per file read.
class ixstream : public std::istream {
public:
    static constexpr int kHeaderBytes = 16;

    ixstream(std::istream& source, uint64_t key, bool no_header);
    ~ixstream() override;

private:
    std::unique_ptr<vxor_streambuf> buf_;
};

}  // namespace DX_SR::crypt_stream
