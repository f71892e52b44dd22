#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <new>

namespace yk_corvath_asr_acoustic::dnn {

/// Row-major matrix with `Align`-byte aligned storage. Each row is padded to `stride`
/// elements: cols rounded down to a multiple of 8, plus 8, so kernels may always run
/// over whole groups of 8 (the spare elements are zero in every weight and bias matrix).
/// Not copyable; one owner.
template <class T, std::size_t Align>
class matrix {
public:
    matrix() = default;
    ~matrix() { destroy(); }
    matrix(const matrix&) = delete;
    matrix& operator=(const matrix&) = delete;
    matrix(matrix&& other) noexcept { *this = static_cast<matrix&&>(other); }
    matrix& operator=(matrix&& other) noexcept {
        if (this != &other) {
            destroy();
            m_data = other.m_data;
            m_rows = other.m_rows;
            m_cols = other.m_cols;
            m_stride = other.m_stride;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_rows = other.m_cols = other.m_stride = other.m_capacity = 0;
        }
        return *this;
    }

    static uint64_t stride_for(uint64_t cols) { return cols / 8 * 8 + 8; }

    /// rows x cols, every element (spare ones included) zero. False, matrix unchanged,
    /// when the size overflows or the memory cannot be had; never ends the process.
    bool resize(uint64_t rows, uint64_t cols) {
        const uint64_t limit = std::numeric_limits<uint64_t>::max() / sizeof(T) / 2;
        if (cols > limit - 8 || (rows != 0 && rows > limit / stride_for(cols))) return false;
        const uint64_t stride = stride_for(cols);
        if (rows == 0 || cols == 0) {
            m_rows = rows;
            m_cols = cols;
            m_stride = stride;
            if (m_data != nullptr) std::memset(m_data, 0, m_capacity);
            return true;
        }
        const uint64_t bytes = rows * stride * sizeof(T);
        if (bytes > m_capacity) {
            const uint64_t rounded = (bytes + Align - 1) / Align * Align;
            void* fresh = ::operator new(rounded, std::align_val_t(Align), std::nothrow);
            if (fresh == nullptr) return false;
            release_storage();
            m_data = static_cast<T*>(fresh);
            m_capacity = rounded;
        }
        m_rows = rows;
        m_cols = cols;
        m_stride = stride;
        std::memset(m_data, 0, m_capacity);
        return true;
    }

    /// Frees the storage and zeroes every field.
    void destroy() {
        release_storage();
        m_rows = m_cols = m_stride = m_capacity = 0;
    }

    T* row(uint64_t r) { return m_data + r * m_stride; }
    const T* row(uint64_t r) const { return m_data + r * m_stride; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    uint64_t rows() const { return m_rows; }
    uint64_t cols() const { return m_cols; }
    uint64_t stride() const { return m_stride; }
    uint64_t capacity() const { return m_capacity; }

private:
    void release_storage() {
        if (m_data != nullptr) ::operator delete(m_data, std::align_val_t(Align));
        m_data = nullptr;
    }

    T* m_data = nullptr;      // owned, Align-byte aligned
    uint64_t m_rows = 0;
    uint64_t m_cols = 0;
    uint64_t m_stride = 0;    // elements from one row to the next
    uint64_t m_capacity = 0;  // bytes of storage
};

using float_matrix = matrix<float, 32>;

/// Reads one matrix in the shared matrix coding: int32 cols, int32 rows, then rows x
/// cols little-endian float32, row after row. Negative counts, one count 0 while the
/// other is not, and data beyond the end of the stream are refused before any
/// allocation. Failures are logged; the matrix is then unspecified.
bool read_matrix(std::istream& in, float_matrix& m);
/// Writes `m` in the same coding; false when the stream goes bad.
bool write_matrix(std::ostream& out, const float_matrix& m);

/// Bytes left between the stream's read position and its end; -1 when the stream
/// cannot tell (not seekable).
int64_t stream_bytes_left(std::istream& in);

}  // namespace yk_corvath_asr_acoustic::dnn
