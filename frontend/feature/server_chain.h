#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"
#include "frontend/feature/feature_data_files.h"
#include "frontend/feature/static_frame_extractor.h"

namespace yk_asr_feature {

/// Pieces the feature servers share when they build their chains.
namespace server_chain {

/// Longest difference-order count a server accepts.
constexpr int32_t max_orders = 16;

/// Settings of the first (static) stage, as the FBank and PLP servers read them.
struct static_settings {
    float compress_fact = 0.0f;
    int32_t num_cep_coef = 0;
    int32_t cep_lifter = 0;
    float pre_emphasis = 0.0f;
    int32_t use_ham = 0;
    float cep_scale = 0.0f;
    int32_t voice_frame_size = 0;
    int32_t frame_rate = 0;
    int32_t ham_win_size = 0;
    int32_t num_chans = 0;
    int32_t lpc_order = 0;
    float energy_floor = 0.0f;
    float low_fbank_freq = 0.0f;
    float hi_fbank_freq = 0.0f;
    int32_t use_power = 0;
    int32_t src_samp_rate = 0;
    float warp_freq = 0.0f;
    float warp_lower_cut_off = 0.0f;
    float warp_upper_cut_off = 0.0f;
};

/// Gives the stage every setting and builds its tables. False, with the reason
/// logged under `owner`, when the settings are refused (see
/// static_frame_extractor::init_fbank_plp, and sample rates below 1000 Hz).
bool configure_static(static_frame_extractor& stage, const static_settings& s, const char* owner);

/// Sample rate, shift and window in ms of FBank and PLP settings (integer maths).
int32_t sample_rate(const static_settings& s);
int32_t frame_mtm(const static_settings& s);
int32_t frame_win_mtm(const static_settings& s);

/// Messages of one server's CMS and HLDA loading.
struct file_messages {
    const char* owner;         ///< "<class>::%s" prefix of the path and open messages
    const char* init_owner;    ///< prefix of the CMS dim message
};

/// Opens and reads the CMS file for frames of `dim` values. False (logged) when
/// the path is empty, the file cannot be opened, its dim differs, it is shorter
/// than announced, or it holds a value that is not finite or a negative variance.
bool load_cms_file(const std::string& path, int32_t dim, const file_messages& m, cms_file& out);

/// Opens and reads the HLDA file for `in` values in and `out` values out.
bool load_hlda_file(const std::string& path, int32_t in, int32_t out, const file_messages& m, hlda_file& data);

/// The normalisation stage of a chain whose frames have `dim` values: half-online
/// (window `cms_win`, at least 1), else offline, else online with the CMS data and
/// the flags (null: none). Null, logged, for a half-online window below 1 or, with
/// flags, an online scale that is not finite.
extractor_base* new_normaliser(int32_t dim, int32_t is_half_online, int32_t is_off_line, int32_t cms_win,
                               float cms_scale, const cms_file& cms, const int32_t* flags, const char* owner);

/// Whether the online normalisation is chosen (and a CMS file is needed).
inline bool online_chosen(int32_t do_cms, int32_t is_off_line, int32_t is_half_online) {
    return do_cms == 1 && is_off_line == 0 && is_half_online == 0;
}

}  // namespace server_chain

}  // namespace yk_asr_feature
