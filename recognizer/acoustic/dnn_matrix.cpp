#include "recognizer/acoustic/dnn_matrix.h"

#include <algorithm>
#include <vector>

namespace DX_SR::DNN {

namespace {

template <typename T>
int read_any(std::istream& is, Matrix<T>& m) {
    int32_t cols = 0, rows = 0;
    if (!is.read(reinterpret_cast<char*>(&cols), 4) || !is.read(reinterpret_cast<char*>(&rows), 4)) return -1;
    if (cols < 0 || rows < 0 || static_cast<int64_t>(cols) * rows > kMaxMatrixElements) return -1;
    // Values arrive in bounded chunks, so a lying header cannot force a large allocation.
    const int64_t total = static_cast<int64_t>(cols) * rows;
    std::vector<T> values;
    while (static_cast<int64_t>(values.size()) < total) {
        const int64_t take = std::min<int64_t>(int64_t{1} << 16, total - static_cast<int64_t>(values.size()));
        const size_t old = values.size();
        values.resize(old + static_cast<size_t>(take));
        if (!is.read(reinterpret_cast<char*>(values.data() + old), static_cast<std::streamsize>(take * 4))) return -1;
    }
    // A matrix without values reads as 0 × 0: a count of empty rows would only make
    // later loops (row pointers, copies) run long over nothing.
    if (total == 0) rows = cols = 0;
    m.resize(rows, cols);
    m.reset();
    for (int r = 0; r < rows; ++r)
        std::copy_n(values.data() + static_cast<size_t>(r) * static_cast<size_t>(cols), cols, m.row(r));
    return 0;
}

template <typename T>
int write_any(std::ostream& os, const Matrix<T>& m) {
    const int32_t cols = m.cols(), rows = m.rows();
    os.write(reinterpret_cast<const char*>(&cols), 4);
    os.write(reinterpret_cast<const char*>(&rows), 4);
    for (int r = 0; r < rows; ++r) os.write(reinterpret_cast<const char*>(m.row(r)), static_cast<std::streamsize>(cols) * 4);
    return 0;
}

}  // namespace

int read_matrix(std::istream& is, Matrix<float>& m) { return read_any(is, m); }
int read_matrix(std::istream& is, Matrix<int32_t>& m) { return read_any(is, m); }
int write_matrix(std::ostream& os, const Matrix<float>& m) { return write_any(os, m); }
int write_matrix(std::ostream& os, const Matrix<int32_t>& m) { return write_any(os, m); }

}  // namespace DX_SR::DNN
