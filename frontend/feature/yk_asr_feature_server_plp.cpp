/*
 * Builds and runs the chain of stages behind the "PLP" server. init reads the settings and lets
 * build_chain stack the PLP stage with optional pitch beside it, then differences, normalisation
 * and HLDA, each of these only when its setting asks for it. The CMS and HLDA files are loaded in
 * the middle of the build, because the width they are loaded for is that of the chain at that
 * point. extract then only runs the finished chain.
 */
#include "frontend/feature/yk_asr_feature_server_plp.h"

#include "base/logger.h"
#include "frontend/feature/difference_extractor.h"
#include "frontend/feature/feature_settings.h"
#include "frontend/feature/hlda_extractor.h"
#include "frontend/feature/parallel_extractor.h"
#include "frontend/feature/pitch_extractor.h"
#include "frontend/feature/plp_extractor.h"

namespace yk_asr_feature {

namespace {

constexpr const char* kOwner = "yk_asr_feature_server_plp";
const server_chain::file_messages kFiles{kOwner, kOwner};

}  // namespace

bool yk_asr_feature_server_plp::load_configure(base_tools::configure& builtin, base_tools::configure* user) {
    feature_settings s(builtin, user);
    FEParam& p = m_param;
    server_chain::static_settings& f = p.frame;
    // A missing key is noted in s and reading goes on, so one run reports more than the first
    // missing key; the verdict falls at s.ok().
    const auto req = [&s](const char* key, auto& out) { s.required(key, out, std::string(key) + " must defined!"); };
    req("is_off_line", p.is_off_line);
    req("frame_rate", f.frame_rate);
    req("src_samp_rate", f.src_samp_rate);
    req("compress_fact", f.compress_fact);
    req("num_cep_coef", f.num_cep_coef);
    req("num_plp_dim", p.num_plp_dim);
    req("cep_lifter", f.cep_lifter);
    req("max_order", p.max_order);
    req("num_chans", f.num_chans);
    req("lpc_order", f.lpc_order);
    req("cep_scale", f.cep_scale);
    req("voice_frame_size", f.voice_frame_size);
    req("use_power", f.use_power);
    req("is_half_online", p.is_half_online);
    req("do_hlda", p.do_hlda);
    req("ham_win_size", f.ham_win_size);
    req("pitch", p.pitch);
    s.with_default("do_cms", p.do_cms, 1);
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
    s.with_default("energy_floor", f.energy_floor, -1.0f);
    // Data of an earlier load is emptied here; load_cms and load_hlda fill it again during the
    // build if the new settings call for it.
    p.cms = cms_file();
    p.hlda = hlda_file();
    // The path is demanded only for online normalisation, that is with both is_off_line and
    // is_half_online at 0; the other modes need no CMS file.
    if (p.do_cms != 0 && p.is_off_line == 0 && p.is_half_online == 0) req("cms_path", p.cms_path);
    if (p.do_hlda != 0) {
        req("num_hlda_dim", p.num_hlda_dim);
        req("hlda_path", p.hlda_path);
    }
    if (!s.ok()) YK_LOG(3, "FeatExtractor read configure failed");
    return s.ok();
}

// Call it after the differences are added and before the normaliser is, so that chain_dim() is the
// width of the frames to be normalised. If the online kind is not chosen, the CMS data is emptied
// and the call succeeds.
bool yk_asr_feature_server_plp::load_cms() {
    if (!server_chain::online_chosen(m_param.do_cms, m_param.is_off_line, m_param.is_half_online)) {
        m_param.cms = cms_file();
        return true;
    }
    if (!m_param.cms_path.empty()) YK_LOG(0, "Load CMS Data: %s", m_param.cms_path.c_str());
    return server_chain::load_cms_file(m_param.cms_path, chain_dim(), kFiles, m_param.cms);
}

// Uses the chain's width with the normaliser already in place, which is the input width of the
// projection; num_hlda_dim is passed as the other size. With do_hlda at 0 the data is emptied and
// no file is read.
bool yk_asr_feature_server_plp::load_hlda() {
    if (m_param.do_hlda == 0) {
        m_param.hlda = hlda_file();
        return true;
    }
    if (!m_param.hlda_path.empty()) YK_LOG(0, "Load HLDA Data: %s", m_param.hlda_path.c_str());
    return server_chain::load_hlda_file(m_param.hlda_path, chain_dim(), m_param.num_hlda_dim, kFiles, m_param.hlda);
}

// May return false with m_chain partly built, so it relies on init to drop the chain afterwards.
// Failures before the chain is created leave m_chain as init left it, empty, and the unique_ptr
// locals free the stages made so far.
bool yk_asr_feature_server_plp::build_chain() {
    if (m_param.max_order < 0 || m_param.max_order > server_chain::max_orders) {
        YK_LOG(3, "%s::init failed,max_order must be 0 to %d, not %d", kOwner, server_chain::max_orders,
               m_param.max_order);
        return false;
    }
    const server_chain::static_settings& f = m_param.frame;
    auto plp = std::make_unique<plp_extractor>();
    if (!server_chain::configure_static(*plp, f, kOwner)) return false;
    // PLP and pitch share one parallel group, so the serial chain sees them as a single first
    // stage, and the differences behind it are sized for both together.
    auto group = std::make_unique<parallel_extractor>();
    group->add_extractor(plp.release());
    if (m_param.pitch != 0) {
        std::string why;
        // The same three values are checked before they reach the constructor, which has no return
        // value to report a bad combination; why carries the reason into the log.
        if (!pitch_extractor::check(f.src_samp_rate, f.voice_frame_size, f.frame_rate, &why)) {
            YK_LOG(3, "%s::init failed,%s", kOwner, why.c_str());
            return false;
        }
        group->add_extractor(new pitch_extractor(f.src_samp_rate, f.voice_frame_size, f.frame_rate));
    }
    m_chain = std::make_unique<serial_extractor>();
    m_chain->add_extractor(group.release());
    // At this point chain_dim() covers the first group only. Once this stage is added, the same
    // call returns the width including the differences, which is what the normaliser needs.
    if (m_param.max_order > 0) m_chain->add_extractor(new difference_extractor(chain_dim(), m_param.max_order));
    if (m_param.do_cms == 1) {
        if (!load_cms()) return false;
        extractor_base* norm =
            server_chain::new_normaliser(chain_dim(), m_param.is_half_online, m_param.is_off_line, m_param.cms_win,
                                         m_param.cms_scale, m_param.cms, nullptr, kOwner);
        if (norm == nullptr) return false;
        m_chain->add_extractor(norm);
    }
    if (m_param.do_hlda != 0) {
        if (!load_hlda()) return false;
        // The stage is given a pointer into m_param.hlda. m_chain is declared after m_param and so
        // is destroyed before it, which keeps the matrix alive for as long as the stage exists.
        m_chain->add_extractor(new hlda_extractor(m_param.hlda.in, m_param.hlda.out, m_param.hlda.matrix.data()));
    }
    return true;
}

bool yk_asr_feature_server_plp::init(base_tools::configure& builtin, base_tools::configure* user) {
    // The old chain goes first, before load_configure replaces the CMS and HLDA data it was built
    // from. It also means that a failed init leaves no earlier chain in use.
    m_chain.reset();
    if (!load_configure(builtin, user)) return false;
    if (build_chain()) return true;
    m_chain.reset();
    return false;
}

bool yk_asr_feature_server_plp::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    return m_chain && m_chain->extract(input, output, is_end);
}

}  // namespace yk_asr_feature
