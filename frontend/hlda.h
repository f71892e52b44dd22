#pragma once

#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Whether an HLDA matrix can be used: every value finite and within float's range.
bool hlda_values_usable(const std::vector<double>& matrix);

/// HLDA projection: y = M x per frame, M of r x n doubles (row j gives output j),
/// accumulated in double and stored as float.
class Hlda : public IExtractor {
public:
    /// `matrix` holds r x n values row after row. Throws std::invalid_argument
    /// unless n, r >= 1 and the matrix has exactly r x n values.
    Hlda(int32_t in_dim, int32_t out_dim, const std::vector<double>& matrix);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 4 * m_in; }
    int32_t feature_size() override { return 4 * m_out; }
    int32_t reset() override {
        m_partial.clear();
        return 0;
    }

private:
    int32_t m_in;                 ///< n
    int32_t m_out;                ///< r
    std::vector<double> m_matrix; ///< element (j, i) at j * n + i
    std::string m_partial;        ///< bytes of an incomplete frame
};

}  // namespace DX_SR::FeatExtractors
