#pragma once

// Shared by the layer tests: read a layer from bytes, move rows in and out of matrices.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "recognizer/acoustic/nnet/component.h"
#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/matrix_util.h"
#include "tests/support/nnet_files.h"

namespace yk_test {

inline std::unique_ptr<yk_decoder::Component> read_layer(const std::string& bytes) {
    std::istringstream in(bytes);
    std::unique_ptr<yk_decoder::Component> layer;
    EXPECT_TRUE(yk_decoder::Component::Read(in, true, layer));
    EXPECT_NE(layer, nullptr);
    return layer;
}

inline yk_decoder::Matrix<float> to_matrix(const Rows& rows) {
    yk_decoder::Matrix<float> m;
    m.Resize(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.at(0).size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) m.Row(static_cast<int32_t>(r))[c] = static_cast<float>(rows[r][c]);
    return m;
}

/// Real values of an integer matrix (stored / magnitude) or a float matrix.
template <typename T>
Rows real_rows(const yk_decoder::Matrix<T>& m) {
    Rows out;
    for (int32_t r = 0; r < m.NumRows(); ++r) {
        std::vector<double> row;
        for (int32_t c = 0; c < m.NumCols(); ++c) row.push_back(static_cast<double>(m.Row(r)[c]) / m.Mag());
        out.push_back(row);
    }
    return out;
}

/// The input as the network quantises it: largest value ±2048.
inline yk_decoder::Matrix<int16_t> quantized_input(const Rows& rows) {
    const yk_decoder::Matrix<float> f = to_matrix(rows);
    yk_decoder::Matrix<int16_t> q;
    yk_decoder::LinearQuantize(q, f, f.MaxAbs(), 2048.0f);
    return q;
}

inline double max_abs_diff(const Rows& a, const Rows& b) {
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t r = 0; r < a.size() && r < b.size(); ++r) {
        EXPECT_EQ(a[r].size(), b[r].size());
        for (size_t c = 0; c < a[r].size() && c < b[r].size(); ++c) worst = std::max(worst, std::fabs(a[r][c] - b[r][c]));
    }
    return worst;
}

}  // namespace yk_test
