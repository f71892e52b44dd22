/*
 * Builds and runs the chain of stages behind the "FBank" server. init reads the settings into
 * m_param, then stacks the filter-bank stage, differences when max_order is above 0 and a
 * normaliser when do_cms is 1; extract only runs that chain. Later stages are sized from the chain
 * as built so far, so the order of adding them matters. After a failed init there is no chain, and
 * extract returns false with an empty output.
 */
#include "frontend/feature/yk_asr_feature_server_fbank.h"

#include <cfloat>
#include <climits>
#include <cstdlib>

#include "base/logger.h"
#include "base/str_util.h"
#include "frontend/feature/difference_extractor.h"
#include "frontend/feature/fbank_extractor.h"
#include "frontend/feature/feature_settings.h"

namespace yk_asr_feature {

namespace {

constexpr const char* kOwner = "yk_asr_feature_server_fbank";

}  // namespace

bool yk_asr_feature_server_fbank::load_configure(base_tools::configure& builtin, base_tools::configure* user) {
    feature_settings s(builtin, user);
    FEParam& p = m_param;
    server_chain::static_settings& f = p.frame;
    // Builds the message from the key, so a missing "frame_rate" gives "frame_rate must defined!".
    // The failure is kept in s, which lets the remaining keys be read before s.ok() decides the
    // result.
    const auto req = [&s](const char* key, auto& out) { s.required(key, out, std::string(key) + " must defined!"); };
    req("is_off_line", p.is_off_line);
    req("frame_rate", f.frame_rate);
    req("src_samp_rate", f.src_samp_rate);
    req("compress_fact", f.compress_fact);
    req("num_cep_coef", f.num_cep_coef);
    req("cep_lifter", f.cep_lifter);
    s.with_default("do_cms", p.do_cms, 1);
    req("max_order", p.max_order);
    req("num_chans", f.num_chans);
    req("lpc_order", f.lpc_order);
    req("cep_scale", f.cep_scale);
    req("voice_frame_size", f.voice_frame_size);
    req("use_power", f.use_power);
    req("is_half_online", p.is_half_online);
    req("ham_win_size", f.ham_win_size);
    req("cms_scale", p.cms_scale);
    req("cms_win", p.cms_win);
    req("double_fft", p.double_fft);
    req("warp_freq", f.warp_freq);
    req("warp_lower_cut_off", f.warp_lower_cut_off);
    req("warp_upper_cut_off", f.warp_upper_cut_off);
    req("low_fbank_freq", f.low_fbank_freq);
    req("hi_fbank_freq", f.hi_fbank_freq);
    req("pre_emphasis", f.pre_emphasis);
    req("use_ham", f.use_ham);
    // -FLT_MAX is the lowest finite float, so without this key no finite value lies below the
    // floor.
    s.with_default("energy_floor", f.energy_floor, -FLT_MAX);
    // m_param survives from one init to the next, so file data and mask of an earlier load are
    // dropped before the conditional part below, which may not fill them again.
    p.cms = cms_file();
    p.cms_mask.clear();
    if (p.do_cms != 0 && p.is_off_line == 0 && p.is_half_online == 0) {
        s.required("cms_path", p.cms_path, "cms_path must defined");
        std::string mask;
        s.with_default("cms_mask", mask, std::string());
        YK_LOG(1, "cms mask: %s", mask.c_str());
        // Only digits and colons may appear: "0:12" passes, as does an empty mask, while "0,12" or
        // "-1" ends the load at once.
        if (mask.find_first_not_of("0123456789:") != std::string::npos) {
            YK_LOG(3, "cms_mask property format invalid");
            YK_LOG(3, "yk_asr_feature_fbank read configure failed");
            return false;
        }
        std::vector<std::string> pieces;
        base_tools::str_util::split(mask, pieces, ":");
        for (const std::string& piece : pieces) {
            // Digits only, so the value is non-negative; an oversized one is out of any range.
            const long long v = std::strtoll(piece.c_str(), nullptr, 10);
            p.cms_mask.push_back(v > INT_MAX ? INT_MAX : static_cast<int32_t>(v));
        }
    }
    if (!s.ok()) YK_LOG(3, "yk_asr_feature_fbank read configure failed");
    return s.ok();
}

// Values per frame behind the last stage added so far, at 4 bytes each: a 160-byte frame gives 40.
// Without a chain the result is 0.
int32_t yk_asr_feature_server_fbank::chain_dim() const {
    return m_chain ? m_chain->feature_size() / 4 : 0;
}

// Has to run when the stages before the normaliser are in the chain and the normaliser is not,
// because chain_dim() at that moment is the width passed to the file loader. When the online kind
// is not chosen, it empties the CMS data and succeeds without a file.
bool yk_asr_feature_server_fbank::load_cms() {
    if (!server_chain::online_chosen(m_param.do_cms, m_param.is_off_line, m_param.is_half_online)) {
        m_param.cms = cms_file();
        return true;
    }
    return server_chain::load_cms_file(m_param.cms_path, chain_dim(), {kOwner, "yk_asr_feature_fbank"}, m_param.cms);
}

bool yk_asr_feature_server_fbank::init(base_tools::configure& builtin, base_tools::configure* user) {
    m_chain.reset();
    if (!load_configure(builtin, user)) return false;
    if (m_param.max_order < 0 || m_param.max_order > server_chain::max_orders) {
        YK_LOG(3, "%s::init failed,max_order must be 0 to %d, not %d", kOwner, server_chain::max_orders,
               m_param.max_order);
        return false;
    }
    auto chain = std::make_unique<serial_extractor>();
    auto fbank = std::make_unique<fbank_extractor>();
    if (!server_chain::configure_static(*fbank, m_param.frame, kOwner)) return false;
    chain->add_extractor(fbank.release());
    // The chain moves into the member before the next stage is made, since chain_dim() reads
    // m_chain and would give 0 for a null one.
    m_chain = std::move(chain);
    if (m_param.max_order > 0) m_chain->add_extractor(new difference_extractor(chain_dim(), m_param.max_order));
    if (m_param.do_cms == 1) {
        if (!load_cms()) {
            m_chain.reset();
            return false;
        }
        const int32_t dim = chain_dim();
        std::vector<int32_t> flags;
        // Turns the list of indices into one flag per dimension: "0:2" on 4 dimensions gives 1, 0,
        // 1, 0. Repeated indices set the same flag again. An index at or above dim fails the whole
        // init, and an empty mask leaves flags empty, which is passed on as a null pointer.
        if (!m_param.cms_mask.empty()) {
            flags.assign(static_cast<size_t>(dim), 0);
            for (int32_t index : m_param.cms_mask) {
                if (index < 0 || index >= dim) {
                    YK_LOG(3, "invaldi cms mask ,not compatible with feature dim");
                    m_chain.reset();
                    return false;
                }
                flags[static_cast<size_t>(index)] = 1;
            }
        }
        extractor_base* norm =
            server_chain::new_normaliser(dim, m_param.is_half_online, m_param.is_off_line, m_param.cms_win,
                                         m_param.cms_scale, m_param.cms, flags.empty() ? nullptr : flags.data(), kOwner);
        // The chain already holds the earlier stages here, so it is dropped; otherwise extract
        // would run it without the normalisation asked for.
        if (norm == nullptr) {
            m_chain.reset();
            return false;
        }
        m_chain->add_extractor(norm);
    }
    return true;
}

bool yk_asr_feature_server_fbank::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    return m_chain && m_chain->extract(input, output, is_end);
}

}  // namespace yk_asr_feature
