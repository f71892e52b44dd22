#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/feature/extractor.h"
#include "frontend/feature/feature_data_files.h"
#include "frontend/feature/serial_extractor.h"
#include "frontend/feature/server_chain.h"

namespace yk_asr_feature {

/// "FBank" server: log mel filter bank with energy, optional differences and
/// normalisation (online normalisation only for the dimensions "cms_mask" leaves
/// out).
class yk_asr_feature_server_fbank : public extractor {
public:
    /// Settings; each field holds the key of the same name.
    struct FEParam {
        server_chain::static_settings frame;  ///< the static stage's keys
        int32_t max_order = 0;
        int32_t is_off_line = 0;
        int32_t is_half_online = 0;
        int32_t cms_win = 0;
        float cms_scale = 0.0f;
        int32_t do_cms = 0;
        int32_t double_fft = 0;               ///< required, never used
        std::string cms_path;
        cms_file cms;                         ///< CMS data; empty when not loaded
        std::vector<int32_t> cms_mask;        ///< dimensions the online stage passes unchanged
    };

    bool init(base_tools::configure& builtin, base_tools::configure* user) override;
    /// Reads every key (all of them, even after a failure). False when a required
    /// key is missing or the mask is malformed.
    bool load_configure(base_tools::configure& builtin, base_tools::configure* user);
    /// Loads the CMS file when the online normalisation is chosen.
    bool load_cms();

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return m_chain ? m_chain->input_feature_size() : 0; }
    int32_t feature_size() override { return m_chain ? m_chain->feature_size() : 0; }
    bool reset() override { return m_chain && m_chain->reset(); }
    int32_t get_sample_rate() override { return server_chain::sample_rate(m_param.frame); }
    int32_t get_frame_mtm() override { return server_chain::frame_mtm(m_param.frame); }
    int32_t get_frame_win_mtm() override { return server_chain::frame_win_mtm(m_param.frame); }

    const FEParam& param() const { return m_param; }

private:
    int32_t chain_dim() const;

    FEParam m_param;                           ///< settings and file data
    std::unique_ptr<serial_extractor> m_chain; ///< none until init
};

}  // namespace yk_asr_feature
