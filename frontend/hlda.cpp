/*
 * Multiplies each float frame by a fixed matrix to give a frame of another size. Bytes left over
 * from one extract call are joined to the next input, so a stream may be cut at any byte; reset
 * drops that remainder. The constructor checks the matrix size, while the values are tested by a
 * separate function.
 */
#include "frontend/hlda.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

bool hlda_values_usable(const std::vector<double>& matrix) {
    // The projection sums in float: a value beyond float's range turns every frame into
    // infinities and NaNs, as a damaged file's flipped exponent bits do.
    return std::all_of(matrix.begin(), matrix.end(), [](double v) {
        return std::isfinite(v) && std::fabs(v) <= static_cast<double>(FLT_MAX);
    });
}

Hlda::Hlda(int32_t in_dim, int32_t out_dim, const std::vector<double>& matrix)
    : m_in(in_dim), m_out(out_dim), m_matrix(matrix) {
    // Positive dimensions are tested first, so the casts to size_t never see a negative number.
    if (in_dim < 1 || out_dim < 1 ||
        matrix.size() != static_cast<size_t>(in_dim) * static_cast<size_t>(out_dim))
        throw std::invalid_argument("HLDA matrix does not match its dimensions");
}

int32_t Hlda::extract(const std::string& input, std::string& output) {
    output.clear();
    m_partial += input;
    const size_t in_bytes = static_cast<size_t>(4) * m_in, out_bytes = static_cast<size_t>(4) * m_out;
    const size_t frames = m_partial.size() / in_bytes;
    output.resize(frames * out_bytes);
    std::vector<float> x(m_in), y(m_out);
    for (size_t f = 0; f < frames; ++f) {
        std::memcpy(x.data(), m_partial.data() + f * in_bytes, in_bytes);
        for (int32_t j = 0; j < m_out; ++j) {
            float acc = 0.0f;
            const double* row = &m_matrix[static_cast<size_t>(j) * m_in];
            // The sum is rounded to float after every term, so column order can affect the last
            // bits. Row {1, 2} on frame {3, 4} goes 0, 3, 11.
            for (int32_t i = 0; i < m_in; ++i) acc = static_cast<float>(row[i] * x[i] + acc);
            y[j] = acc;
        }
        std::memcpy(&output[f * out_bytes], y.data(), out_bytes);
    }
    // With two inputs per frame, 20 bytes give two frames and leave 4 bytes for the next call.
    m_partial.erase(0, frames * in_bytes);
    return 0;
}

}  // namespace DX_SR::FeatExtractors
