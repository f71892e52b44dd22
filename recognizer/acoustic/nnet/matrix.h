#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace yk_decoder {

template <typename T>
concept SizedElement = std::same_as<T, float> || std::same_as<T, int32_t> || std::same_as<T, int16_t> ||
                       std::same_as<T, int8_t>;

template <typename T>
concept FloorableElement = std::same_as<T, float> || std::same_as<T, int32_t>;

[[noreturn]] void matrix_row_out_of_range(int32_t idx, int32_t rows);
[[noreturn]] void matrix_element_out_of_range();

/// Row-major matrix of float, int32, int16 or int8 values of the network library.
/// Stored value = real value × Mag() (1.0 for plain float data). An owner allocates its
/// storage with rows padded to whole 16-byte units and keeps it while later shapes fit;
/// a view (IsSub()) borrows rows or columns of another matrix's storage, which must
/// outlive it, and never allocates or frees. Storage is not initialised by Resize; row
/// padding has no defined content. int8 rows are padded to whole 16-byte blocks, which
/// the 8-bit kernels read (they work on zero-padded copies, so the padding's content
/// does not matter).
///
/// Copying an owner copies its contents into fresh storage, copying a view makes another
/// view of the same storage; moving hands the storage over.
template <typename T>
class Matrix {
public:
    Matrix() = default;
    explicit Matrix(bool is_view) : issub_(is_view) {}
    ~Matrix() { Release(); }
    Matrix(const Matrix& other);
    Matrix& operator=(const Matrix& other);
    Matrix(Matrix&& other) noexcept;
    Matrix& operator=(Matrix&& other) noexcept;

    int32_t NumRows() const { return rows_; }
    int32_t NumCols() const { return cols_; }
    float Mag() const { return mag_; }
    void SetMag(float mag) { mag_ = mag; }

    /// Start of row idx; idx must lie in 0 … NumRows() − 1 (else NnetError).
    T* Row(int32_t idx) {
        if (idx < 0 || idx >= rows_) matrix_row_out_of_range(idx, rows_);
        return data_ + static_cast<int64_t>(idx) * stride_;
    }
    const T* Row(int32_t idx) const {
        if (idx < 0 || idx >= rows_) matrix_row_out_of_range(idx, rows_);
        return data_ + static_cast<int64_t>(idx) * stride_;
    }

    int32_t Stride() const requires SizedElement<T> { return stride_; }
    T* Data() requires SizedElement<T> { return data_; }
    const T* Data() const requires SizedElement<T> { return data_; }
    bool IsSub() const requires SizedElement<T> { return issub_; }

    /// Element (r, c) of the used shape (else NnetError).
    T& operator()(int32_t r, int32_t c) requires std::same_as<T, float> {
        if (r < 0 || r >= rows_ || c < 0 || c >= cols_) matrix_element_out_of_range();
        return data_[static_cast<int64_t>(r) * stride_ + c];
    }
    const T& operator()(int32_t r, int32_t c) const requires std::same_as<T, float> {
        if (r < 0 || r >= rows_ || c < 0 || c >= cols_) matrix_element_out_of_range();
        return data_[static_cast<int64_t>(r) * stride_ + c];
    }

    /// Reshapes. The same shape does nothing; a negative size ("error row or col") or a
    /// view ("sub matrix do not support resize") is reported on standard output and
    /// changes nothing; a zero size releases; a shape that fits the storage (rows ≤ max
    /// rows, cols ≤ stride) keeps storage, contents and stride; any other gets fresh
    /// uninitialised storage. The magnitude is kept. Allocation failure throws
    /// std::bad_alloc and leaves the matrix empty.
    void Resize(int32_t rows, int32_t cols) requires SizedElement<T>;
    /// Frees owned storage (a view keeps its pointer) and empties the shape; keeps the
    /// magnitude and the view flag.
    void Release();
    /// Zeroes the used rows: a view its used columns only, an owner its padding too.
    void SetZero() requires SizedElement<T>;
    /// Owner: deep copy of src's used elements into fresh storage. View: views src's
    /// storage. Both take src's magnitude.
    void CopyFromMat(const Matrix& src) requires SizedElement<T>;

    /// Raises every used element below f × Mag() to it (int32: truncated toward zero).
    void ApplyFloor(float f) requires FloorableElement<T>;
    /// Lowers every used element above f × Mag() to it (int32: truncated toward zero).
    void ApplyCeil(float f) requires FloorableElement<T>;
    /// Largest |x| over the used elements; 0 when empty. An int32 −2147483648 has no
    /// absolute value in int32 and does not count.
    T MaxAbs() const requires FloorableElement<T>;

    // View setters; each is an NnetError on an owner or with a non-positive size.
    void SetRows(int32_t row) requires SizedElement<T>;
    void SetCols(int32_t col, int32_t stride) requires SizedElement<T>;
    void SetStride(int32_t stride) requires SizedElement<T>;
    void SetData(T* data) requires SizedElement<T>;

private:
    void copy_fields_from(const Matrix& src);

    int32_t rows_ = 0;      // rows in use
    int32_t cols_ = 0;      // columns in use
    int32_t stride_ = 0;    // elements from one row start to the next
    int32_t max_rows_ = 0;  // rows the owned storage holds
    float mag_ = 1.0f;      // stored value = real value × mag_
    bool issub_ = false;    // a view: data_ belongs to another matrix
    T* data_ = nullptr;
};

/// Elements per 16-byte unit; strides and vector capacities are multiples of it.
template <typename T>
constexpr int32_t kElementsPer16Bytes = static_cast<int32_t>(16 / sizeof(T));

/// n rounded up to a whole number of 16-byte units of T.
template <typename T>
constexpr int32_t round_up_to_16_bytes(int32_t n) {
    const int64_t unit = kElementsPer16Bytes<T>;
    return static_cast<int32_t>((static_cast<int64_t>(n) + unit - 1) / unit * unit);
}

extern template class Matrix<float>;
extern template class Matrix<int32_t>;
extern template class Matrix<int16_t>;
extern template class Matrix<int8_t>;

}  // namespace yk_decoder
