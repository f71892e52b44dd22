/*
 * Turns settings and data files into the building blocks of a feature chain. configure_static
 * fills and initialises the first stage, and the three small time functions derive the sample
 * rate, shift and window length from the same settings. The two loaders read the normalisation and
 * transform data and turn each read result into a logged reason and a bool. new_normaliser then
 * picks one normalisation stage; its online variant is the one that uses the loaded CMS data, so
 * load_cms_file has to run before it in that case.
 */
#include "frontend/feature/server_chain.h"

#include <cmath>
#include <fstream>

#include "base/logger.h"
#include "frontend/feature/cms_half_online_extractor.h"
#include "frontend/feature/cms_offline_extractor.h"
#include "frontend/feature/cms_online_extractor.h"
#include "base/regular_file.h"

namespace yk_asr_feature::server_chain {

// The setters must come first, because init_fbank_plp validates and builds from the values they
// stored. On failure the stage keeps those values, but it must not be used for extraction until a
// later call succeeds.
bool configure_static(static_frame_extractor& stage, const static_settings& s, const char* owner) {
    stage.set_compress_fact(s.compress_fact);
    stage.set_num_cep_coef(s.num_cep_coef);
    stage.set_cep_lifter(s.cep_lifter);
    stage.set_pre_emph(s.pre_emphasis);
    stage.set_use_ham(s.use_ham);
    stage.set_cep_scale(s.cep_scale);
    stage.set_frame_size(s.voice_frame_size);
    stage.set_frame_rate(s.frame_rate);
    stage.set_ham_win_size(s.ham_win_size);
    stage.set_num_chans(s.num_chans);
    stage.set_lpc_order(s.lpc_order);
    stage.set_energy_floor(s.energy_floor);
    // The reported frame times divide by the rate in kHz.
    if (s.src_samp_rate < 1 || s.src_samp_rate > 10000) {
        YK_LOG(3, "%s::init failed,src_samp_rate %d gives no sample rate of 1000 Hz or more", owner,
               s.src_samp_rate);
        return false;
    }
    // The stage reports its reason as text instead of logging it, so the message can carry the
    // name of the server that asked.
    std::string why;
    if (!stage.init_fbank_plp(s.low_fbank_freq, s.hi_fbank_freq, s.use_power, s.src_samp_rate, s.warp_freq,
                              s.warp_lower_cut_off, s.warp_upper_cut_off, &why)) {
        YK_LOG(3, "%s::init failed,%s", owner, why.c_str());
        return false;
    }
    return true;
}

// The setting is a sample period in 100 ns units: 625 gives 10000000 / 625 = 16000 Hz. A zero or
// negative period gives 0 instead of a division by zero.
int32_t sample_rate(const static_settings& s) {
    return s.src_samp_rate > 0 ? 10000000 / s.src_samp_rate : 0;
}

// At 16000 Hz a shift of 160 samples gives 160 / 16 = 10 ms. The rate is cut to whole kHz first,
// so a period of 907 (11025 Hz) counts as 11. Below 1000 Hz the divisor would be 0, and the result
// is 0.
int32_t frame_mtm(const static_settings& s) {
    const int32_t khz = sample_rate(s) / 1000;
    return khz > 0 ? s.frame_rate / khz : 0;
}

// Same rounding as frame_mtm: 400 samples at 16000 Hz give 400 / 16 = 25 ms.
int32_t frame_win_mtm(const static_settings& s) {
    const int32_t khz = sample_rate(s) / 1000;
    return khz > 0 ? s.voice_frame_size / khz : 0;
}

bool load_cms_file(const std::string& path, int32_t dim, const file_messages& m, cms_file& out) {
    if (path.empty()) {
        YK_LOG(3, "%s::%s failed,cms_path not configured", m.owner, "load_cms");
        return false;
    }
    std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
    if (!in) {
        YK_LOG(3, "can not open cms file: %s ", path.c_str());
        return false;
    }
    // The dim message prints out.dim, the dimension found by the read, beside the expected one.
    // Both short-file results leave the switch and share the message after it.
    switch (read_cms(in, dim, out)) {
    case file_error::none:
        return true;
    case file_error::dim_mismatch:
        YK_LOG(3, "%s Init failed,CMS dim : %d  !=  input_feature_dim : %d ", m.init_owner, out.dim, dim);
        return false;
    case file_error::bad_value:
        YK_LOG(3, "%s::%s failed,cms file: %s holds a value that is not finite or a negative variance", m.owner,
               "load_cms", path.c_str());
        return false;
    case file_error::short_header:
    case file_error::short_data:
        break;
    }
    YK_LOG(3, "%s::%s failed,cms file: %s is shorter than its header announces", m.owner, "load_cms", path.c_str());
    return false;
}

// Both dimensions must match the chain: in_dim is the frame width before the transform and out_dim
// the width after it. Use `data` only after a true result.
bool load_hlda_file(const std::string& path, int32_t in_dim, int32_t out_dim, const file_messages& m,
                    hlda_file& data) {
    if (path.empty()) {
        YK_LOG(3, "%s::%s failed,hlda_path not configured", m.owner, "load_hlda");
        return false;
    }
    std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
    if (!in) {
        YK_LOG(3, "%s::%s failed,can not open hlda file: %s ", m.owner, "load_hlda", path.c_str());
        return false;
    }
    switch (read_hlda(in, in_dim, out_dim, data)) {
    case file_error::none:
        return true;
    case file_error::dim_mismatch:
        YK_LOG(3, "%s::%s failed,HLDA read dim [%d  %d] not match feature dim [%d %d] ", m.owner, "load_hlda",
               data.in, data.out, in_dim, out_dim);
        return false;
    case file_error::bad_value:
        YK_LOG(3, "%s::%s failed,hlda file: %s holds a value that is not finite", m.owner, "load_hlda", path.c_str());
        return false;
    case file_error::short_header:
    case file_error::short_data:
        break;
    }
    YK_LOG(3, "%s::%s failed,hlda file: %s is shorter than its header announces", m.owner, "load_hlda",
           path.c_str());
    return false;
}

// The caller owns the returned stage. The order of the tests is the priority: with both
// half-online and offline set, half-online wins, and cms_win is checked in that branch alone.
extractor_base* new_normaliser(int32_t dim, int32_t is_half_online, int32_t is_off_line, int32_t cms_win,
                               float cms_scale, const cms_file& cms, const int32_t* flags, const char* owner) {
    if (is_half_online != 0) {
        if (cms_win < 1) {
            YK_LOG(3, "%s::init failed,cms_win must be at least 1, not %d", owner, cms_win);
            return nullptr;
        }
        return new cms_half_online_extractor(dim, cms_win);
    }
    if (is_off_line != 0) return new cms_offline_extractor(dim);
    // Without flags the online stage normalises nothing, so the scale is never used.
    if (flags != nullptr && !std::isfinite(cms_scale)) {
        YK_LOG(3, "%s::init failed,cms_scale must be finite, not %f", owner, cms_scale);
        return nullptr;
    }
    // Only this stage takes the loaded means and variances, so `cms` may be left unloaded when
    // either other mode is chosen.
    return new cms_online_extractor(cms_scale, dim, cms.means(), cms.vars(), flags);
}

}  // namespace yk_asr_feature::server_chain
