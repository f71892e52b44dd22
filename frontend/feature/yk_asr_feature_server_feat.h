#pragma once

#include <string>

#include "frontend/feature/extractor.h"

namespace yk_asr_feature {

/// "Feat" server: ready-made feature frames pass through unchanged. Bytes that do
/// not complete a frame wait for the next call, so frames stay aligned however the
/// caller cuts its data.
class yk_asr_feature_server_feat : public extractor {
public:
    /// Reads "feature_size", "frame_step", "frame_tm" and "sample_rate" (all
    /// required); "feature_size" must be a positive multiple of 4.
    bool init(base_tools::configure& builtin, base_tools::configure* user) override;

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return feature_size_; }
    bool reset() override {
        m_partial.clear();
        return true;
    }
    int32_t get_sample_rate() override { return sample_rate_; }
    int32_t get_frame_mtm() override { return frame_tm_; }
    int32_t get_frame_win_mtm() override { return frame_step_; }

private:
    int32_t feature_size_ = 0;  ///< bytes per frame ("feature_size")
    int32_t sample_rate_ = 0;   ///< reported sample rate
    int32_t frame_step_ = 0;    ///< reported window length in ms
    int32_t frame_tm_ = 0;      ///< reported frame shift in ms
    std::string m_partial;      ///< bytes of a frame not yet complete
};

}  // namespace yk_asr_feature
