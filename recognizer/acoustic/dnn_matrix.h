#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace DX_SR::DNN {

/// Row-major matrix of the DNN model files: float, int32, int8 or uint8 elements, rows
/// padded (stride) to 4 elements for 4-byte types and 16 for bytes, so kernels can work
/// on whole 16-byte lanes. Storage is reused by resize whenever it is large enough.
template <typename T>
class Matrix {
public:
    Matrix() = default;
    virtual ~Matrix() { delete[] data_; }
    Matrix(const Matrix& other) { copy_from(other); }
    Matrix& operator=(const Matrix& other) {
        if (this != &other) {
            delete[] data_;
            data_ = nullptr;
            copy_from(other);
        }
        return *this;
    }

    /// Same shape: nothing. Fits the storage (rows ≤ capacity, cols ≤ stride): only the
    /// shape changes, contents stay. Otherwise fresh zeroed storage of
    /// rows × (cols rounded up to the lane) elements, so row padding that the kernels
    /// read reads as zero. Negative sizes change nothing.
    void resize(const int& rows, const int& cols) {
        if (rows == rows_ && cols == cols_) return;
        if (rows < 0 || cols < 0) return;
        if (row_capacity_ >= rows && stride_ >= cols && data_ != nullptr) {
            rows_ = rows;
            cols_ = cols;
            return;
        }
        delete[] data_;
        data_ = nullptr;
        constexpr int lane = sizeof(T) == 1 ? 16 : 4;
        stride_ = (cols + lane - 1) / lane * lane;
        rows_ = row_capacity_ = rows;
        cols_ = cols;
        const size_t n = static_cast<size_t>(stride_) * static_cast<size_t>(rows);
        if (n != 0) data_ = new T[n]();
    }
    /// Row r (0 ≤ r < rows(), unchecked).
    T* row(int r) { return data_ + static_cast<size_t>(r) * static_cast<size_t>(stride_); }
    const T* row(int r) const { return data_ + static_cast<size_t>(r) * static_cast<size_t>(stride_); }
    T* data() { return data_; }
    const T* data() const { return data_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    int stride() const { return stride_; }
    /// Zeroes the whole storage, padding included.
    void reset() {
        if (data_ != nullptr)
            std::memset(data_, 0, sizeof(T) * static_cast<size_t>(stride_) * static_cast<size_t>(row_capacity_));
    }

private:
    void copy_from(const Matrix& other) {
        cols_ = other.cols_;
        rows_ = other.rows_;
        stride_ = other.stride_;
        row_capacity_ = other.row_capacity_;
        const size_t n = static_cast<size_t>(stride_) * static_cast<size_t>(row_capacity_);
        if (other.data_ != nullptr && n != 0) {
            data_ = new T[n];
            std::memcpy(data_, other.data_, sizeof(T) * n);
        }
    }

    T* data_ = nullptr;     // owned, stride × row capacity elements
    int cols_ = 0;          // columns in use
    int rows_ = 0;          // rows in use
    int stride_ = 0;        // elements from one row start to the next
    int row_capacity_ = 0;  // rows the storage holds
};

/// Largest rows × cols the readers accept.
constexpr int64_t kMaxMatrixElements = int64_t{1} << 28;

/// Matrix coding: little-endian int32 cols, int32 rows, then rows × cols 4-byte values.
/// Reading checks the sizes (non-negative, at most kMaxMatrixElements) and that the
/// stream holds every value before it resizes; on success the matrix is (rows, cols)
/// with all its storage, padding included, zeroed first (0 × 0 when either is 0). Returns 0, or −1 (matrix
/// unchanged) on a bad size or a short stream.
int read_matrix(std::istream& is, Matrix<float>& m);
int read_matrix(std::istream& is, Matrix<int32_t>& m);
/// Writes cols, rows and each row's cols values. Returns 0.
int write_matrix(std::ostream& os, const Matrix<float>& m);
int write_matrix(std::ostream& os, const Matrix<int32_t>& m);

}  // namespace DX_SR::DNN
