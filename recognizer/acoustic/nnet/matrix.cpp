/*
 * Manages the storage of a row-major matrix and clamps or scans its elements. The issub_ flag
 * steers most paths: an owner gets its storage from Resize and gives it up in Release, while a
 * view just points into storage held elsewhere. Element work goes row by row through Row and
 * stride_, so padding between rows is skipped. Deep copies are built in a separate matrix and then
 * handed over, which keeps overlapping sources intact.
 */
#include "recognizer/acoustic/nnet/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/saturate.h"

namespace yk_decoder {

namespace {
constexpr const char* kSource = "nnet/matrix.h";
}  // namespace

// Two calls, because the fatal message carries just the failed condition; the index and row count
// are reported first.
void matrix_row_out_of_range(int32_t idx, int32_t rows) {
    nnet_report(kSource, __LINE__, "idx " + std::to_string(idx) + " " + std::to_string(rows));
    nnet_fatal(kSource, __LINE__, "idx < rows_ && idx >= 0");
}

void matrix_element_out_of_range() {
    nnet_fatal(kSource, __LINE__, "r >= 0 && r < rows_ && c >= 0 && c < cols_");
}

// The shape fields of an owner start at zero here, so CopyFromMat allocates from scratch. Spare
// capacity is not copied: a matrix cut from 10 rows to 4 yields a copy that holds 4.
template <typename T>
Matrix<T>::Matrix(const Matrix& other) : mag_(other.mag_), issub_(other.issub_) {
    if (issub_) {
        copy_fields_from(other);
    } else if (other.data_ != nullptr && other.rows_ > 0 && other.cols_ > 0) {
        // CopyFromMat is constrained to SizedElement, so the call must vanish at compile time for
        // other element types.
        if constexpr (SizedElement<T>) CopyFromMat(other);
    }
}

// Copying first and moving after leaves this matrix unchanged if the allocation throws. The view
// flag comes along too, so a view assigned from an owner becomes an owner, unlike with
// CopyFromMat.
template <typename T>
Matrix<T>& Matrix<T>::operator=(const Matrix& other) {
    if (this != &other) {
        Matrix copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <typename T>
Matrix<T>::Matrix(Matrix&& other) noexcept
    : rows_(other.rows_), cols_(other.cols_), stride_(other.stride_), max_rows_(other.max_rows_),
      mag_(other.mag_), issub_(other.issub_), data_(other.data_) {
    // A null pointer keeps the source's destructor from freeing the storage that now belongs to
    // this matrix.
    other.data_ = nullptr;
    other.rows_ = other.cols_ = other.stride_ = other.max_rows_ = 0;
}

template <typename T>
Matrix<T>& Matrix<T>::operator=(Matrix&& other) noexcept {
    // Without this test a self-move would free the storage it is about to take.
    if (this == &other) return *this;
    // Must run before issub_ is overwritten, since the old flag decides whether the old storage is
    // freed.
    Release();
    rows_ = other.rows_;
    cols_ = other.cols_;
    stride_ = other.stride_;
    max_rows_ = other.max_rows_;
    mag_ = other.mag_;
    issub_ = other.issub_;
    data_ = other.data_;
    other.data_ = nullptr;
    other.rows_ = other.cols_ = other.stride_ = other.max_rows_ = 0;
    return *this;
}

// Shares the pointer but leaves mag_ and issub_ to the caller. Meant for views: an owner filled
// this way would later delete storage it does not own.
template <typename T>
void Matrix<T>::copy_fields_from(const Matrix& src) {
    rows_ = src.rows_;
    cols_ = src.cols_;
    max_rows_ = src.max_rows_;
    stride_ = src.stride_;
    data_ = src.data_;
}

// May be called repeatedly, as deleting a null pointer does nothing. A view keeps its pointer, yet
// with zero rows Row rejects every index.
template <typename T>
void Matrix<T>::Release() {
    if (!issub_) delete[] data_;
    if (!issub_) data_ = nullptr;
    rows_ = cols_ = stride_ = max_rows_ = 0;
}

// Strides are rounded up in 64 bits to avoid overflow: 13 int16 columns with 8 per unit give (13 +
// 7) / 8 × 8 = 16. The equal-shape test comes first, so a view asked for its present shape passes
// without a report.
template <typename T>
void Matrix<T>::Resize(int32_t rows, int32_t cols) requires SizedElement<T> {
    if (rows == rows_ && cols == cols_) return;
    if (rows < 0 || cols < 0) {
        nnet_report(kSource, __LINE__, "error row or col");
        return;
    }
    if (issub_) {
        nnet_report(kSource, __LINE__, "sub matrix do not support resize");
        return;
    }
    if (rows == 0 || cols == 0) {
        Release();
        return;
    }
    if (data_ != nullptr && rows <= max_rows_ && cols <= stride_) {
        // The fit is tested against stride_, so 13 int16 columns can grow to 16 in place.
        // max_rows_ stays, letting a shrunken matrix grow back without allocating.
        rows_ = rows;
        cols_ = cols;
        return;
    }
    Release();
    const int64_t unit = kElementsPer16Bytes<T>;
    const int64_t stride = (static_cast<int64_t>(cols) + unit - 1) / unit * unit;
    if (stride > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    data_ = new T[static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows)];
    stride_ = static_cast<int32_t>(stride);
    cols_ = cols;
    rows_ = max_rows_ = rows;
}

template <typename T>
void Matrix<T>::SetZero() requires SizedElement<T> {
    if (data_ == nullptr) return;
    if (issub_) {
        // Row by row, because the gap between a view's rows can hold live columns of the matrix it
        // borrows from.
        for (int32_t r = 0; r < rows_; ++r)
            std::memset(data_ + static_cast<int64_t>(r) * stride_, 0, sizeof(T) * static_cast<std::size_t>(cols_));
    } else {
        std::memset(data_, 0, sizeof(T) * static_cast<std::size_t>(rows_) * static_cast<std::size_t>(stride_));
    }
}

template <typename T>
void Matrix<T>::CopyFromMat(const Matrix& src) requires SizedElement<T> {
    if (this == &src) return;
    if (issub_) {
        copy_fields_from(src);
        // copy_fields_from leaves the magnitude out, so it is taken separately.
        mag_ = src.mag_;
        return;
    }
    // The new storage is filled before the old one is freed: src may view this matrix.
    Matrix fresh;
    fresh.Resize(src.rows_, src.cols_);
    for (int32_t r = 0; r < src.rows_; ++r)
        std::memcpy(fresh.Row(r), src.Row(r), sizeof(T) * static_cast<std::size_t>(src.cols_));
    const float mag = src.mag_;
    Release();
    std::swap(rows_, fresh.rows_);
    std::swap(cols_, fresh.cols_);
    std::swap(stride_, fresh.stride_);
    std::swap(max_rows_, fresh.max_rows_);
    std::swap(data_, fresh.data_);
    mag_ = mag;
}

// The limit f is in real units and is scaled to stored ones: f = −2 with magnitude 1024 raises an
// int32 of −3000 to −2048.
template <typename T>
void Matrix<T>::ApplyFloor(float f) requires FloorableElement<T> {
    const float t = f * mag_;
    for (int32_t r = 0; r < rows_; ++r) {
        T* row = Row(r);
        for (int32_t c = 0; c < cols_; ++c) {
            if constexpr (std::same_as<T, float>) {
                row[c] = std::max(row[c], t);
            } else {
                if (t > static_cast<float>(row[c])) row[c] = saturate_trunc<int32_t>(t);
            }
        }
    }
}

template <typename T>
void Matrix<T>::ApplyCeil(float f) requires FloorableElement<T> {
    const float t = f * mag_;
    for (int32_t r = 0; r < rows_; ++r) {
        T* row = Row(r);
        for (int32_t c = 0; c < cols_; ++c) {
            if constexpr (std::same_as<T, float>) {
                row[c] = std::min(row[c], t);
            } else {
                // Truncation shows when the limit has a fraction: with t = 2.5 an element of 3
                // becomes 2.
                if (static_cast<float>(row[c]) > t) row[c] = saturate_trunc<int32_t>(t);
            }
        }
    }
}

// The result is in stored units, not divided by mag_. A float NaN fails the comparison and is
// passed over.
template <typename T>
T Matrix<T>::MaxAbs() const requires FloorableElement<T> {
    T best = 0;
    for (int32_t r = 0; r < rows_; ++r) {
        const T* row = Row(r);
        for (int32_t c = 0; c < cols_; ++c) {
            T x = row[c];
            if constexpr (std::same_as<T, int32_t>) {
                if (x == std::numeric_limits<int32_t>::min()) continue;
                x = x < 0 ? -x : x;
            } else {
                x = std::fabs(x);
            }
            if (x > best) best = x;
        }
    }
    return best;
}

// No view setter knows how large the borrowed storage is, so the caller must choose rows, stride
// and pointer that stay inside it together.
template <typename T>
void Matrix<T>::SetRows(int32_t row) requires SizedElement<T> {
    YK_NNET_CHECK(kSource, issub_ == true && row > 0);
    rows_ = max_rows_ = row;
}

template <typename T>
void Matrix<T>::SetCols(int32_t col, int32_t stride) requires SizedElement<T> {
    YK_NNET_CHECK(kSource, issub_ == true && col > 0 && stride > 0);
    cols_ = col;
    stride_ = stride;
}

template <typename T>
void Matrix<T>::SetStride(int32_t stride) requires SizedElement<T> {
    YK_NNET_CHECK(kSource, issub_ == true && stride > 0);
    stride_ = stride;
}

template <typename T>
void Matrix<T>::SetData(T* data) requires SizedElement<T> {
    YK_NNET_CHECK(kSource, issub_ == true && data != 0);
    data_ = data;
}

// The header declares these four as extern, so their code comes from here. Members whose
// constraint fails are left out: int16 and int8 get no ApplyFloor, ApplyCeil or MaxAbs.
template class Matrix<float>;
template class Matrix<int32_t>;
template class Matrix<int16_t>;
template class Matrix<int8_t>;

}  // namespace yk_decoder
