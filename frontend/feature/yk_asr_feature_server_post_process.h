#pragma once

#include <memory>
#include <string>

#include "frontend/feature/extractor.h"
#include "frontend/feature/feature_data_files.h"
#include "frontend/feature/serial_extractor.h"

namespace yk_asr_feature {

/// "PostProc" server: differences, normalisation and HLDA applied to ready-made
/// feature frames of "feature_size" bytes. Reports -1 for rate, shift and window.
class yk_asr_feature_server_post_process : public extractor {
public:
    /// Settings; each field holds the key of the same name.
    struct FEParam {
        int32_t feature_size = 0;  ///< bytes per input frame
        int32_t max_order = 0;
        int32_t is_off_line = 0;
        int32_t is_half_online = 0;
        int32_t do_cms = 0;
        int32_t cms_win = 0;
        float cms_scale = 0.0f;
        cms_file cms;              ///< CMS data; empty when not loaded
        std::string cms_path;
        int32_t do_hlda = 0;
        int32_t num_hlda_dim = 0;
        hlda_file hlda;            ///< HLDA data; empty when not loaded
        std::string hlda_path;
    };

    bool init(base_tools::configure& builtin, base_tools::configure* user) override;
    bool load_configure(base_tools::configure& builtin, base_tools::configure* user);
    /// `frame_bytes`: bytes per frame of the frames to normalise.
    bool load_cms(int32_t frame_bytes);
    bool load_hlda();

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return m_chain ? m_chain->input_feature_size() : 0; }
    int32_t feature_size() override { return m_chain ? m_chain->feature_size() : 0; }
    bool reset() override { return m_chain && m_chain->reset(); }
    int32_t get_sample_rate() override { return -1; }
    int32_t get_frame_mtm() override { return -1; }
    int32_t get_frame_win_mtm() override { return -1; }

    const FEParam& param() const { return m_param; }

private:
    bool build_chain();

    FEParam m_param;                           ///< settings and file data
    std::unique_ptr<serial_extractor> m_chain; ///< none until init
};

}  // namespace yk_asr_feature
