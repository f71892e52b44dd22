#pragma once

#include <memory>
#include <string>

#include "frontend/feature/extractor.h"
#include "frontend/feature/feature_data_files.h"
#include "frontend/feature/serial_extractor.h"
#include "frontend/feature/server_chain.h"

namespace yk_asr_feature {

/// "PLP" server: PLP cepstra with C0, optional pitch beside them, differences,
/// normalisation and HLDA projection. Its online normalisation gets no dimension
/// flags, so it passes frames unchanged (the CMS file is still required and
/// checked).
class yk_asr_feature_server_plp : public extractor {
public:
    /// Settings; each field holds the key of the same name.
    struct FEParam {
        server_chain::static_settings frame;  ///< the static stage's keys
        int32_t num_hlda_dim = 0;
        int32_t num_plp_dim = 0;              ///< required, never used
        int32_t max_order = 0;
        int32_t double_fft = 0;               ///< required, never used
        int32_t is_off_line = 0;
        int32_t is_half_online = 0;
        int32_t cms_win = 0;
        int32_t do_hlda = 0;
        float cms_scale = 0.0f;
        int32_t pitch = 0;
        int32_t do_cms = 0;
        std::string cms_path;
        cms_file cms;                         ///< CMS data; empty when not loaded
        std::string hlda_path;
        hlda_file hlda;                       ///< HLDA data; empty when not loaded
    };

    bool init(base_tools::configure& builtin, base_tools::configure* user) override;
    bool load_configure(base_tools::configure& builtin, base_tools::configure* user);
    bool load_cms();
    bool load_hlda();

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return m_chain ? m_chain->input_feature_size() : 0; }
    int32_t feature_size() override { return m_chain ? m_chain->feature_size() : 0; }
    bool reset() override { return m_chain && m_chain->reset(); }
    int32_t get_sample_rate() override { return server_chain::sample_rate(m_param.frame); }
    int32_t get_frame_mtm() override { return server_chain::frame_mtm(m_param.frame); }
    int32_t get_frame_win_mtm() override { return server_chain::frame_win_mtm(m_param.frame); }

    const FEParam& param() const { return m_param; }

private:
    bool build_chain();
    int32_t chain_dim() const { return m_chain ? m_chain->feature_size() / 4 : 0; }

    FEParam m_param;                           ///< settings and file data
    std::unique_ptr<serial_extractor> m_chain; ///< none until init
};

}  // namespace yk_asr_feature
