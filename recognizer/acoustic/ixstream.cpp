#include "recognizer/acoustic/ixstream.h"

namespace DX_SR::crypt_stream {

ixstream::ixstream(std::istream& source, uint64_t key, bool no_header)
    : std::istream(nullptr), buf_(std::make_unique<vxor_streambuf>(source.rdbuf(), key, 0, 0)) {
    rdbuf(buf_.get());
    if (key != 0 && !no_header) {
        // ignore() rather than a seek: works on any source and notices a short file.
        source.ignore(kHeaderBytes);
        if (source.gcount() != kHeaderBytes) setstate(std::ios::failbit);
    }
}

ixstream::~ixstream() { rdbuf(nullptr); }

}  // namespace DX_SR::crypt_stream
