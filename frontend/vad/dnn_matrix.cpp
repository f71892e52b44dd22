/*
 * Moves float matrices between a binary stream and memory. The stream holds two int32 counts,
 * columns first, then the rows packed tight; in memory the rows are padded, so both directions go
 * row by row through row() and skip the spare floats. Reading weighs the counts against what the
 * stream still holds before sizing the matrix.
 */
#include "frontend/vad/dnn_matrix.h"

#include <bit>
#include <istream>
#include <ostream>
#include <vector>

#include "base/logger.h"

namespace yk_corvath_asr_acoustic::dnn {

// Values are copied byte for byte without swapping, so a big-endian build must stop here.
static_assert(std::endian::native == std::endian::little, "the network file is little-endian");

namespace {

// Bound on one matrix read from a stream that cannot tell its length.
constexpr uint64_t kMaxUnseekableFloats = uint64_t{1} << 26;

bool read_int32(std::istream& in, int32_t& v) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}

}  // namespace

// Seeks to the end and back, so the caller's read position is kept.
int64_t stream_bytes_left(std::istream& in) {
    if (!in) return -1;
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return -1;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    // seekg does nothing on a failed stream, so the state is cleared before going back; otherwise
    // the caller's next read would fail too.
    if (end == std::istream::pos_type(-1) || !in) {
        in.clear();
        in.seekg(here);
        return -1;
    }
    return static_cast<int64_t>(end - here);
}

bool read_matrix(std::istream& in, float_matrix& m) {
    int32_t cols = 0;
    int32_t rows = 0;
    if (!read_int32(in, cols)) {
        YK_LOG(3, "%s failed,read col number failed", "read");
        return false;
    }
    if (!read_int32(in, rows)) {
        YK_LOG(3, "%s failed,read row number failed", "read");
        return false;
    }
    // 0 x 0 passes as an empty matrix. Negative counts must go before the unsigned casts make them
    // huge.
    if (cols < 0 || rows < 0 || (cols == 0) != (rows == 0)) {
        YK_LOG(3, "%s failed,matrix size not valid: cols %d rows %d", "read", cols, rows);
        return false;
    }
    // Both counts are below 2^31, so the product stays below 2^62 and its byte count fits 64 bits.
    const uint64_t values = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
    const int64_t left = stream_bytes_left(in);
    // A 3 x 2 matrix needs 24 bytes left.
    if ((left >= 0 && values * sizeof(float) > static_cast<uint64_t>(left)) ||
        (left < 0 && values > kMaxUnseekableFloats)) {
        YK_LOG(3, "%s failed,read matrix data failed", "read");
        return false;
    }
    // resize zeroes the spare floats and the loop below never touches them: 10 columns leave 6
    // zeros per row.
    if (!m.resize(static_cast<uint64_t>(rows), static_cast<uint64_t>(cols))) {
        YK_LOG(3, "%s failed, matrix alloc memory failed", "my_malloc");
        YK_LOG(3, "%s Matrix memory alloc failed ,request memory size : %llu", "resize",
               static_cast<unsigned long long>(values * sizeof(float)));
        return false;
    }
    for (int32_t r = 0; r < rows; ++r) {
        if (!in.read(reinterpret_cast<char*>(m.row(static_cast<uint64_t>(r))),
                     static_cast<std::streamsize>(cols) * static_cast<std::streamsize>(sizeof(float)))) {
            YK_LOG(3, "%s failed,read matrix data failed", "read");
            return false;
        }
    }
    return true;
}

bool write_matrix(std::ostream& out, const float_matrix& m) {
    const int32_t cols = static_cast<int32_t>(m.cols());
    const int32_t rows = static_cast<int32_t>(m.rows());
    out.write(reinterpret_cast<const char*>(&cols), sizeof cols);
    out.write(reinterpret_cast<const char*>(&rows), sizeof rows);
    for (uint64_t r = 0; r < m.rows(); ++r)
        out.write(reinterpret_cast<const char*>(m.row(r)),
                  static_cast<std::streamsize>(m.cols() * sizeof(float)));
    // Stream errors stick, so one check covers every write.
    return static_cast<bool>(out);
}

}  // namespace yk_corvath_asr_acoustic::dnn
