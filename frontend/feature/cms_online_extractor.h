#pragma once

#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// Online normalisation: per dimension an exponentially updated mean and variance
/// (rate 0.1) seeded from the CMS file; a normalised value leaves as
/// scale (x - mean) / (sqrt(var) + 1) with the statistics updated by that frame.
/// Dimensions flagged 1 pass unchanged and keep their statistics; every flag is 1
/// unless flags are given, so a stage built without flags is the identity.
/// Statistics carry over between recordings unless `reset` restores the seeds.
class cms_online_extractor : public extractor_base {
public:
    /// `means` and `vars` hold D values each; `flags`, when not null, D flags.
    /// Throws std::runtime_error("Error, Null mean or var!") for a null mean or
    /// variance array.
    cms_online_extractor(float scale, int32_t dim, const float* means, const float* vars, const int32_t* flags);

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim; }
    /// Restores the file's means and variances.
    bool reset() override;

private:
    void convert_frame(float* frame);

    float m_scale;                    ///< output factor ("cms_scale")
    std::vector<float> m_init_mean;   ///< means from the CMS file
    std::vector<float> m_init_var;    ///< variances from the CMS file
    int32_t m_dim;                    ///< D
    std::vector<float> m_mean;        ///< running means
    std::vector<float> m_var;         ///< running variances
    std::vector<int32_t> m_flags;     ///< per dimension: 1 pass unchanged, 0 normalise
};

}  // namespace yk_asr_feature
