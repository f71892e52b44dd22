/*
 * Normalises each frame as it arrives, using running statistics that the frame itself has just
 * updated, so output never lags input and the end flag is ignored. The seeds are kept apart from
 * the running copies so that reset can restore them.
 */
#include "frontend/feature/cms_online_extractor.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/logger.h"

namespace yk_asr_feature {

cms_online_extractor::cms_online_extractor(float scale, int32_t dim, const float* means, const float* vars,
                                           const int32_t* flags)
    : m_scale(scale), m_dim(dim) {
    if (means == nullptr || vars == nullptr) {
        YK_LOG(3, "cms_online_extractor:: %s failed,invalid param mean or var", "cms_online_extractor");
        throw std::runtime_error("Error, Null mean or var!");
    }
    m_init_mean.assign(means, means + dim);
    m_init_var.assign(vars, vars + dim);
    m_flags.assign(static_cast<size_t>(dim), 1);
    if (flags != nullptr) m_flags.assign(flags, flags + dim);
    // Fills the running statistics from the seeds; convert_frame indexes them and they are empty
    // until this runs.
    reset();
}

void cms_online_extractor::convert_frame(float* x) {
    for (int32_t d = 0; d < m_dim; ++d) {
        if (m_flags[d]) continue;
        // The order matters: the variance uses the distance to the old mean, while the output uses
        // both new statistics. With mean 0, variance 1, scale 1 and x = 2, the variance becomes
        // 1.3, the mean 0.2 and the output 1.8 / 2.14, about 0.84.
        const double diff = static_cast<double>(x[d]) - m_mean[d];
        m_var[d] = static_cast<float>(m_var[d] + 0.1 * (diff * diff - m_var[d]));
        m_mean[d] = static_cast<float>(m_mean[d] + 0.1 * (x[d] - m_mean[d]));
        x[d] = static_cast<float>(m_scale * (x[d] - m_mean[d]) / (std::sqrt(m_var[d]) + 1.0));
    }
}

bool cms_online_extractor::extract(const std::string& input, std::string& output, bool) {
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    const size_t n = input.size() / bytes;
    output.assign(input, 0, n * bytes);
    std::vector<float> frame(static_cast<size_t>(m_dim));
    for (size_t t = 0; t < n; ++t) {
        std::memcpy(frame.data(), output.data() + t * bytes, bytes);
        convert_frame(frame.data());
        std::memcpy(&output[t * bytes], frame.data(), bytes);
    }
    return true;
}

bool cms_online_extractor::reset() {
    m_mean = m_init_mean;
    m_var = m_init_var;
    return true;
}

}  // namespace yk_asr_feature
