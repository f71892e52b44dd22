#pragma once

#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Whether normalisation data of `dim` means followed by `dim` variances can be used:
/// every value finite and no variance negative (the online stage takes their square
/// roots).
bool cms_values_usable(const std::vector<float>& values, std::size_t dim);

/// Online normalisation: per dimension an exponentially updated mean and variance
/// (rate 0.1) seeded from the normalisation file; each frame leaves as
/// (x - mean) / (sqrt(var) + 1) * scale with the statistics updated by that frame.
/// Statistics carry over between recordings unless reset restores the seeds.
class OnlineCms : public IExtractor {
public:
    /// Throws std::runtime_error("Error, Null mean or var!") when either array is
    /// absent (empty), std::invalid_argument when the scale is not finite, their
    /// sizes differ from D or a variance is negative or not finite.
    OnlineCms(float scale, int32_t dim, const std::vector<float>& means, const std::vector<float>& vars);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    int32_t reset() override;

private:
    float m_scale;
    int32_t m_dim;
    std::vector<float> m_init_mean, m_init_var;  ///< seeds from the normalisation file
    std::vector<float> m_mean, m_var;            ///< running statistics
    std::string m_partial;                       ///< bytes of an incomplete frame
};

}  // namespace DX_SR::FeatExtractors
