/*
 * Connects one feature name to the server that computes it and keeps the result block handed to
 * callers. init selects the category named by m_name, creates the server its class_name asks for,
 * and copies the server's sizes and times into m_data. extract_feat then passes input through that
 * server into m_output and points m_data at the bytes there. Without a successful init there is no
 * server, and both reset and extract_feat return false.
 */
#include "frontend/feature/yk_asr_feature_broker.h"

#include <cstring>

#include "base/logger.h"
#include "frontend/feature/yk_asr_feature_server_fbank.h"
#include "frontend/feature/yk_asr_feature_server_feat.h"
#include "frontend/feature/yk_asr_feature_server_plp.h"
#include "frontend/feature/yk_asr_feature_server_post_process.h"

namespace yk_asr_feature {

// Zeroes the plain struct, so get_data shows zeros and a null pointer until init fills it.
yk_asr_feature_broker::yk_asr_feature_broker() {
    std::memset(&m_data, 0, sizeof(m_data));
}

// Names must match exactly, including case. The caller owns the new object; init wraps it in a
// unique_ptr at once.
extractor* yk_asr_feature_broker::creat_obj(const char* class_name) {
    YK_LOG(0, "%s : class : %s  ", "creat_obj", class_name);
    if (std::strcmp(class_name, "PLP") == 0) return new yk_asr_feature_server_plp();
    if (std::strcmp(class_name, "FBank") == 0) return new yk_asr_feature_server_fbank();
    if (std::strcmp(class_name, "Feat") == 0) return new yk_asr_feature_server_feat();
    if (std::strcmp(class_name, "PostProc") == 0) return new yk_asr_feature_server_post_process();
    YK_LOG(3, "%s failed ,invalid class : [%s] ", "creat_obj", class_name);
    return nullptr;
}

bool yk_asr_feature_broker::init(base_tools::configure& builtin, base_tools::configure* user) {
    // The old server goes first and the new one is stored last, so a failed init leaves the broker
    // without a server instead of with a half-configured one.
    m_server.reset();
    // Absolute, so the selection does not depend on where the tree was left.
    const std::string path = "/" + m_name;
    if (m_name.empty() || !builtin.set_category(path.c_str())) {
        YK_LOG(3, "FeatBroker error ,not find feature type : %s ", m_name.c_str());
        return false;
    }
    std::string class_name;
    if (!builtin.get_prop("class_name", class_name) || class_name.empty()) {
        YK_LOG(3, "yk_asr_feature_broker error ,not find class name for feature type : %s ", m_name.c_str());
        return false;
    }
    YK_LOG(0, "FeatName: %s ClassName: %s", m_name.c_str(), class_name.c_str());
    std::unique_ptr<extractor> server(creat_obj(class_name.c_str()));
    if (!server) {
        YK_LOG(3, " yk_asr_feature_broker::init error creat_obj failed");
        return false;
    }
    // The built-in tree is passed on with this feature's category still selected.
    if (!server->init(builtin, user)) {
        YK_LOG(3, "yk_asr_feature_broker error ,dyn extractor init failed");
        return false;
    }
    // Extraction divides by both sizes.
    if (server->feature_size() <= 0 || server->input_feature_size() <= 0) {
        YK_LOG(3, "yk_asr_feature_broker error ,feature type %s frames nothing (feature size %d, input size %d)",
               m_name.c_str(), server->feature_size(), server->input_feature_size());
        return false;
    }
    // Reached only after all checks, so a refused configuration does not change the published
    // sizes.
    m_data.feat_size = server->feature_size();
    m_data.sample_rate = server->get_sample_rate();
    m_data.frame_win_mtm = server->get_frame_win_mtm();
    m_data.frame_mtm = server->get_frame_mtm();
    m_server = std::move(server);
    return true;
}

bool yk_asr_feature_broker::reset() {
    return m_server && m_server->reset();
}

bool yk_asr_feature_broker::extract_feat(const char* data, size_t bytes, bool is_end) {
    // Cleared before anything can fail, so a failed or empty call never shows frames from the
    // previous one.
    m_data.frame_num = 0;
    m_data.feat_data = nullptr;
    if (!m_server) return false;
    const int32_t frame_bytes = m_server->feature_size();
    m_data.frame_bytes = frame_bytes;
    // An empty call in mid-recording is a successful no-op. At the end of a recording it goes on
    // with empty input, so the server still learns that the stream is over.
    if (!is_end && (data == nullptr || bytes == 0)) return true;
    if (data == nullptr) bytes = 0;
    const int32_t unit = m_server->input_feature_size();
    // Input must be whole units: with a unit of 156 bytes, 312 passes as two frames, while 300
    // leaves 144 over and is refused. The divisor cannot be 0, as init rejects such servers.
    if (bytes % static_cast<size_t>(unit) != 0) {
        YK_LOG(3,
               "yk_asr_feature_broker::%s invalid input data size: %zu ,that cannot be dived by input feature size: %d",
               "extract_feat", bytes, unit);
        return false;
    }
    m_output.clear();
    m_input.assign(data ? data : "", bytes);
    if (!m_server->extract(m_input, m_output, is_end)) {
        m_output.clear();
        return false;
    }
    if (m_output.empty()) return true;
    // The block is not a copy: it points into m_output, so it lasts only until that string is next
    // changed or the broker is destroyed.
    m_data.feat_data = reinterpret_cast<float*>(m_output.data());
    // 328 bytes of output with 164-byte frames give 2 frames.
    m_data.frame_num = static_cast<int32_t>(m_output.size() / static_cast<size_t>(frame_bytes));
    return true;
}

}  // namespace yk_asr_feature
