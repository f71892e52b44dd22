#pragma once

#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// HLDA projection: y_j = sum_i M[j][i] x_i, accumulated in double and stored as
/// float after every term.
class hlda_extractor : public extractor_base {
public:
    /// `matrix` holds out x in values, row j (output j) after row j - 1.
    hlda_extractor(int32_t in, int32_t out, const double* matrix);

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 4 * m_in; }
    int32_t feature_size() override { return 4 * m_out; }
    bool reset() override { return true; }

private:
    int32_t m_in;                  ///< values per input frame
    int32_t m_out;                 ///< values per output frame
    std::vector<double> m_matrix;  ///< element (j, i) at j * in + i
};

}  // namespace yk_asr_feature
