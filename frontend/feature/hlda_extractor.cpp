/*
 * Multiplies each whole input frame by a matrix copied at construction, turning m_in values into
 * m_out. Nothing is carried between calls, so the end flag is ignored, and bytes after the last
 * whole frame are dropped.
 */
#include "frontend/feature/hlda_extractor.h"

#include <cstring>
#include <vector>

namespace yk_asr_feature {

hlda_extractor::hlda_extractor(int32_t in, int32_t out, const double* matrix)
    : m_in(in), m_out(out), m_matrix(matrix, matrix + static_cast<size_t>(in) * out) {}

bool hlda_extractor::extract(const std::string& input, std::string& output, bool) {
    output.clear();
    const size_t in_bytes = static_cast<size_t>(4) * m_in;
    const size_t n = input.size() / in_bytes;
    std::vector<float> x(static_cast<size_t>(m_in));
    std::vector<float> y(static_cast<size_t>(m_out));
    output.reserve(n * 4 * m_out);
    for (size_t t = 0; t < n; ++t) {
        std::memcpy(x.data(), input.data() + t * in_bytes, in_bytes);
        for (int32_t j = 0; j < m_out; ++j) {
            const double* row = m_matrix.data() + static_cast<size_t>(j) * m_in;
            float acc = 0.0f;
            // The sum is narrowed to float after each term, so a double accumulator or another
            // order of terms could change the last bits of the output.
            for (int32_t i = 0; i < m_in; ++i) acc = static_cast<float>(acc + row[i] * x[i]);
            y[j] = acc;
        }
        output.append(reinterpret_cast<const char*>(y.data()), y.size() * 4);
    }
    return true;
}

}  // namespace yk_asr_feature
