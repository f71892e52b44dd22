/*
 * Builds and runs the chain behind the "PostProc" server, which starts from finished feature
 * frames instead of audio. init reads the settings, then build_chain checks the frame size and
 * adds differences, normalisation and HLDA as asked. As no front stage supplies a width, the
 * configured feature_size stands in for as long as the chain is empty. extract only runs the
 * finished chain and fails when there is none.
 */
#include "frontend/feature/yk_asr_feature_server_post_process.h"

#include "base/logger.h"
#include "frontend/feature/difference_extractor.h"
#include "frontend/feature/feature_settings.h"
#include "frontend/feature/hlda_extractor.h"
#include "frontend/feature/server_chain.h"

namespace yk_asr_feature {

namespace {

constexpr const char* kOwner = "yk_asr_feature_server_post_process";
constexpr int32_t max_input_values = 65536;
const server_chain::file_messages kFiles{kOwner, kOwner};

}  // namespace

bool yk_asr_feature_server_post_process::load_configure(base_tools::configure& builtin, base_tools::configure* user) {
    feature_settings s(builtin, user);
    FEParam& p = m_param;
    const auto req = [&s](const char* key, auto& out) { s.required(key, out, std::string(key) + " must defined!"); };
    req("is_off_line", p.is_off_line);
    req("is_half_online", p.is_half_online);
    req("feature_size", p.feature_size);
    req("do_cms", p.do_cms);
    // These two have defaults, while do_cms itself is required: a configuration has to say whether
    // it wants normalisation, but not how strong or how long.
    s.with_default("cms_scale", p.cms_scale, 4.0f);
    s.with_default("cms_win", p.cms_win, 50);
    req("max_order", p.max_order);
    req("do_hlda", p.do_hlda);
    YK_LOG(0, "CMS SCALE: %.3f", p.cms_scale);
    if (p.do_cms != 0 && p.is_off_line == 0 && p.is_half_online == 0)
        s.required("cms_path", p.cms_path, "cms_path prop must defined");
    if (p.do_hlda != 0) {
        req("num_hlda_dim", p.num_hlda_dim);
        req("hlda_path", p.hlda_path);
    }
    // A failed load returns before the file data is cleared. That data is not used then, because
    // init has already dropped the chain and stops here.
    if (!s.ok()) {
        YK_LOG(3, "yk_asr_feature_server_diff_cms:%s  read configure failed", "load_configure");
        return false;
    }
    p.cms = cms_file();
    p.hlda = hlda_file();
    return true;
}

// Takes the width as a parameter in bytes, since the chain may still be empty when it is called; a
// frame of 160 bytes is loaded as 40 values. When the online kind is not chosen, it empties the
// CMS data and succeeds.
bool yk_asr_feature_server_post_process::load_cms(int32_t frame_bytes) {
    if (!server_chain::online_chosen(m_param.do_cms, m_param.is_off_line, m_param.is_half_online)) {
        m_param.cms = cms_file();
        return true;
    }
    YK_LOG(0, "input_cms_feature_size: %d", frame_bytes);
    return server_chain::load_cms_file(m_param.cms_path, frame_bytes / 4, kFiles, m_param.cms);
}

bool yk_asr_feature_server_post_process::load_hlda() {
    if (m_param.do_hlda == 0) {
        m_param.hlda = hlda_file();
        return true;
    }
    // Without differences and normalisation the chain has no stage that could tell its width, so
    // the input frame size is used. m_chain must exist by now, even if empty; build_chain creates
    // it before calling this.
    const int32_t dim = m_chain->stage_count() > 0 ? m_chain->feature_size() / 4 : m_param.feature_size / 4;
    return server_chain::load_hlda_file(m_param.hlda_path, dim, m_param.num_hlda_dim, kFiles, m_param.hlda);
}

// Checks the sizes before creating anything, then adds the stages in order. A false return after
// that point can leave a partial chain, which init drops.
bool yk_asr_feature_server_post_process::build_chain() {
    const FEParam& p = m_param;
    if (p.feature_size <= 0 || p.feature_size % 4 != 0) {
        YK_LOG(3, "%s::init failed,feature_size %d is not a positive multiple of 4", kOwner, p.feature_size);
        return false;
    }
    // Frame sizes after the differences must stay far from the int32 range.
    if (p.feature_size > 4 * max_input_values) {
        // The limit is 4 * 65536 = 262144 bytes, and a frame of exactly that size is still
        // accepted.
        YK_LOG(3, "%s::init failed,feature_size %d is above %d", kOwner, p.feature_size, 4 * max_input_values);
        return false;
    }
    if (p.max_order < 0 || p.max_order > server_chain::max_orders) {
        YK_LOG(3, "%s::init failed,max_order must be 0 to %d, not %d", kOwner, server_chain::max_orders, p.max_order);
        return false;
    }
    m_chain = std::make_unique<serial_extractor>();
    if (p.max_order > 0) m_chain->add_extractor(new difference_extractor(p.feature_size / 4, p.max_order));
    // Taken after the differences and before the normaliser, so it is the width of the frames to
    // normalise: with max_order 0 it is simply feature_size, otherwise the size the chain reports.
    const int32_t frame_bytes = m_chain->stage_count() > 0 ? m_chain->feature_size() : p.feature_size;
    if (p.do_cms == 1) {
        if (!load_cms(frame_bytes)) return false;
        extractor_base* norm = server_chain::new_normaliser(frame_bytes / 4, p.is_half_online, p.is_off_line,
                                                            p.cms_win, p.cms_scale, m_param.cms, nullptr, kOwner);
        if (norm == nullptr) return false;
        m_chain->add_extractor(norm);
    }
    if (p.do_hlda != 0) {
        if (!load_hlda()) return false;
        m_chain->add_extractor(new hlda_extractor(m_param.hlda.in, m_param.hlda.out, m_param.hlda.matrix.data()));
    }
    return true;
}

bool yk_asr_feature_server_post_process::init(base_tools::configure& builtin, base_tools::configure* user) {
    // Dropping the old chain first makes extract fail after an unsuccessful init instead of going
    // on with the earlier settings.
    m_chain.reset();
    if (!load_configure(builtin, user)) return false;
    if (build_chain()) return true;
    m_chain.reset();
    return false;
}

bool yk_asr_feature_server_post_process::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    return m_chain && m_chain->extract(input, output, is_end);
}

}  // namespace yk_asr_feature
