/*
 * Normalises each frame as it arrives with a running mean and variance per dimension. The
 * constructor checks the seeds and calls reset() to load them; extract() then updates the
 * statistics frame by frame, so its results depend on the order of the input.
 */
#include "frontend/online_cms.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

bool cms_values_usable(const std::vector<float>& values, std::size_t dim) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i]) || (i >= dim && values[i] < 0.0f)) return false;
    return true;
}

OnlineCms::OnlineCms(float scale, int32_t dim, const std::vector<float>& means, const std::vector<float>& vars)
    : m_scale(scale), m_dim(dim) {
    if (means.empty() || vars.empty()) throw std::runtime_error("Error, Null mean or var!");
    // Every frame is multiplied by the scale.
    if (!std::isfinite(scale)) throw std::invalid_argument("cms_scale must be finite");
    if (dim < 1 || means.size() != static_cast<size_t>(dim) || vars.size() != static_cast<size_t>(dim))
        throw std::invalid_argument("normalisation data does not match the feature dimension");
    // Written as a negated comparison so that NaN is refused too.
    for (float v : vars)
        if (!(v >= 0.0f) || !std::isfinite(v)) throw std::invalid_argument("normalisation variance is invalid");
    m_init_mean = means;
    m_init_var = vars;
    reset();
}

int32_t OnlineCms::extract(const std::string& input, std::string& output) {
    output.clear();
    // Input may be cut anywhere: bytes short of a whole frame wait here for the next call.
    m_partial += input;
    const size_t bytes = static_cast<size_t>(4) * m_dim;
    const size_t frames = m_partial.size() / bytes;
    output.resize(frames * bytes);
    std::vector<float> x(m_dim);
    for (size_t f = 0; f < frames; ++f) {
        std::memcpy(x.data(), m_partial.data() + f * bytes, bytes);
        for (int32_t d = 0; d < m_dim; ++d) {
            // The variance uses the distance from the old mean, while the output uses both updated
            // values. With mean 0, variance 1 and x = 10, they become 1 and 10.9, giving 9 / 4.30,
            // about 2.09, times the scale.
            const double diff = static_cast<double>(x[d]) - m_mean[d];
            m_var[d] = static_cast<float>(m_var[d] + (diff * diff - m_var[d]) * 0.1);
            m_mean[d] = static_cast<float>(m_mean[d] + diff * 0.1);
            x[d] = static_cast<float>((x[d] - m_mean[d]) / (std::sqrt(m_var[d]) + 1.0) * m_scale);
        }
        std::memcpy(&output[f * bytes], x.data(), bytes);
    }
    m_partial.erase(0, frames * bytes);
    return 0;
}

int32_t OnlineCms::reset() {
    m_mean = m_init_mean;
    m_var = m_init_var;
    m_partial.clear();
    return 0;
}

}  // namespace DX_SR::FeatExtractors
