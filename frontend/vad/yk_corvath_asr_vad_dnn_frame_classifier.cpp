/*
 * Turns 16-bit PCM into one speech score per classifier frame. init() reads the settings, loads
 * the network and the feature handle, and checks that their sizes agree. score() then cuts a block
 * into pieces for batch_score(), which extracts feature frames, queues them in m_context, runs one
 * network row per complete window and averages the resulting probabilities from m_pending_probs.
 * Both queues carry over between calls, so blocks must arrive in stream order, with reset() before
 * a new recording. down_samplerate() keeps its own ring and takes no part in scoring.
 */
#include "frontend/vad/yk_corvath_asr_vad_dnn_frame_classifier.h"

#include <cmath>
#include <cstring>

#include "base/configure.h"
#include "base/logger.h"
#include "base/str_util.h"

namespace yk_asr_audio_vad {

namespace {

// Bounds the features, rows and scores that one batch_score() call has to hold. Being even, it
// never splits a 16-bit sample between two pieces.
constexpr size_t kMaxPieceBytes = 512000;
// Context frames beyond this make no sense for a detector and would only cost memory.
constexpr int32_t kMaxContextFrames = 1000;

// A piece of "net_input_win": decimal digits only, at most kMaxContextFrames.
bool parse_window_piece(const std::string& text, int32_t& out) {
    // Six digits at most keep v at or below 999999, so the int32_t arithmetic below cannot
    // overflow before the range test.
    if (text.empty() || text.size() > 6) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxContextFrames) return false;
    out = v;
    return true;
}

}  // namespace

yk_corvath_asr_vad_dnn_frame_classifier::yk_corvath_asr_vad_dnn_frame_classifier() : m_samples(5120) {}

yk_corvath_asr_vad_dnn_frame_classifier::~yk_corvath_asr_vad_dnn_frame_classifier() { release(); }

// Leaves both pointers null, so it can run repeatedly: before a new init(), on a failed one and
// from the destructor. batch_score() takes null here as "not initialised" and returns false.
void yk_corvath_asr_vad_dnn_frame_classifier::release() {
    if (m_feature != nullptr) FE_ReleaseHandle(&m_feature);
    m_feature = nullptr;
    m_network.reset();
}

bool yk_corvath_asr_vad_dnn_frame_classifier::init(const char* cfg_path, const char* category) {
    release();
    base_tools::configure cfg;
    if (cfg_path == nullptr || !cfg.load_configure(cfg_path)) {
        YK_LOG(3, "libvad %s failed: read configure failed", "init");
        return false;
    }
    const bool has_category = category != nullptr && category[0] != '\0';
    if (has_category && !cfg.set_category(category)) {
        YK_LOG(3, "libvad %s failed: load configure failed, category : %s not exist !", "init", category);
        return false;
    }
    if (!cfg.get_prop("model", m_model_path)) {
        YK_LOG(3, "%s failed, model property must specify ", "init");
        return false;
    }
    if (!cfg.get_prop("sil_thresh", m_sil_thresh)) {
        YK_LOG(3, "%s failed, sil_thresh property must specify ", "init");
        return false;
    }
    std::string win;
    if (!cfg.get_prop("net_input_win", win)) {
        YK_LOG(3, "%s failed, net_input_win  must specify ", "init");
        return false;
    }
    std::vector<std::string> pieces;
    base_tools::str_util::split(win, pieces, ":");
    // "4:1:0" gives 4 frames before and 0 after. The middle number has to parse, but the window
    // width below always counts exactly one current frame.
    if (pieces.size() != 3 || !parse_window_piece(pieces[0], m_frames_before) ||
        !parse_window_piece(pieces[1], m_window_middle) || !parse_window_piece(pieces[2], m_frames_after)) {
        YK_LOG(3, "%s failed, net_input_win: %s format invalid : valid format : D:D:D  D is int digit > 0", "init",
               win.c_str());
        return false;
    }
    YK_LOG(1, "net_input_win: %d-%d-%d", m_frames_before, m_window_middle, m_frames_after);
    if (!cfg.get_prop("classifier_frame_mtm", m_classifier_frame_mtm)) {
        YK_LOG(3, "%s failed, classifier_frame_mtm property must specify ", "init");
        return false;
    }
    YK_LOG(1, "model: %s  sil_thresh: %.3f bframe: %d eframe: %d", m_model_path.c_str(), m_sil_thresh,
           m_frames_before, m_frames_after);
    m_network = std::make_unique<yk_corvath_asr_acoustic::dnn::yk_corvath_dnn>(1);
    if (!m_network->load_model(m_model_path.c_str())) {
        YK_LOG(3, "%s failed : dnn model load failed: %s", "init", m_model_path.c_str());
        m_network.reset();
        return false;
    }
    // For category "vad" the feature library reads its own keys from "vad.feature", while
    // "feature.name" is still looked up through the category selected above.
    const std::string feature_category = has_category ? std::string(category) + ".feature" : "feature";
    std::string feature_name;
    if (!cfg.get_prop("feature.name", feature_name)) {
        YK_LOG(3, "%s failed, feature.name property must specify ", "init");
        release();
        return false;
    }
    FE_Init();
    if (FE_GetHandle(&m_feature, feature_name.c_str(), cfg_path, feature_category.c_str()) != 0 ||
        m_feature == nullptr) {
        // Nulled before release() so that whatever a failed call left in the handle is not passed
        // to FE_ReleaseHandle.
        m_feature = nullptr;
        release();
        YK_LOG(3, "%s failed FE_GetHandle faild", "init");
        return false;
    }
    int32_t param[4] = {0, 0, 0, 0};
    if (FE_GetFeatParam(m_feature, param) != 0) {
        release();
        YK_LOG(3, "%s failed FE_GetFeatParam faild", "init");
        return false;
    }
    m_sample_rate = param[1];
    // Frames are read as whole floats and classifier frames are whole feature frames.
    if (param[0] <= 0 || param[0] % 4 != 0 || param[3] <= 0 || m_classifier_frame_mtm < param[3]) {
        YK_LOG(3, "%s failed, feature size %d shift %d ms do not fit a classifier frame of %d ms", "init", param[0],
               param[3], m_classifier_frame_mtm);
        release();
        return false;
    }
    // Bytes to floats: a 160-byte feature frame gives 40 values.
    m_feat_dim = static_cast<size_t>(param[0] / 4);
    // A 20 ms classifier frame over a 10 ms shift gives 2 rows. The check above makes this at
    // least 1, so batch_score() never divides by zero.
    m_rows_per_frame = m_classifier_frame_mtm / param[3];
    // The network must take exactly one flattened window: with 4 before, 0 after and 40 values per
    // frame, 5 x 40 = 200 inputs. A mismatch has to fail here, because score() is later told to
    // read this many floats from each row pointer.
    const int64_t width = static_cast<int64_t>(m_frames_before + m_frames_after + 1) * static_cast<int64_t>(m_feat_dim);
    if (m_network->input_size() != width || m_network->output_size() < 1) {
        YK_LOG(3, "%s failed, network input %d != (%d + %d + 1) x %zu feature values", "init",
               m_network->input_size(), m_frames_before, m_frames_after, m_feat_dim);
        release();
        return false;
    }
    YK_LOG(0, "dnn frame classifier init");
    m_samples.reserve(32000, false);
    m_context.clear();
    m_pending_probs.clear();
    YK_LOG(0, "dnn frame classifier init ok");
    return true;
}

// Emptying m_context also makes the next block count as a stream start, so its first frame is
// again repeated as left padding. The network and the settings stay loaded.
int32_t yk_corvath_asr_vad_dnn_frame_classifier::reset() {
    if (m_feature != nullptr) FE_Reset(m_feature);
    m_context.clear();
    m_samples.clear();
    m_decimated.clear();
    m_pending_probs.clear();
    return 0;
}

bool yk_corvath_asr_vad_dnn_frame_classifier::score(const char* pcm, size_t bytes, bool is_end,
                                                     std::vector<float>& scores) {
    scores.clear();
    if (pcm == nullptr) bytes = 0;
    std::vector<float> piece_scores;
    if (bytes == 0) {
        // The end of the recording flushes the features still held.
        if (is_end) {
            batch_score(nullptr, 0, true, piece_scores);
            scores = piece_scores;
        }
        return true;
    }
    // A final block of 1200000 bytes runs as 512000, 512000 and 176000. Only the third carries
    // `last`, since that flag pads the window and drops leftovers.
    for (size_t done = 0; done < bytes;) {
        const size_t n = bytes - done < kMaxPieceBytes ? bytes - done : kMaxPieceBytes;
        const bool last = is_end && done + n == bytes;
        if (batch_score(pcm + done, n, last, piece_scores))
            scores.insert(scores.end(), piece_scores.begin(), piece_scores.end());
        done += n;
    }
    return true;
}

bool yk_corvath_asr_vad_dnn_frame_classifier::batch_score(const char* pcm, size_t bytes, bool last,
                                                           std::vector<float>& scores) {
    scores.clear();
    if (m_feature == nullptr || m_network == nullptr || m_feat_dim == 0) return false;
    FeatData* block = nullptr;
    const bool extracted = FE_ExtractFeat(m_feature, pcm, bytes, &block, last ? 1 : 0) == 0 && block != nullptr &&
                           block->frame_num > 0 && block->feat_data != nullptr;
    // At the end the context's last frame still pads the window when the flush itself
    // brought no frame, so the final frames get scored.
    if (!extracted && !(last && !m_context.empty())) {
        YK_LOG(0, "empty featreu : input data size: %zu", bytes);
        if (last) m_pending_probs.clear();
        return true;
    }
    const size_t d = m_feat_dim;
    std::vector<float> final_frame;
    if (extracted) {
        // The distance between frames may exceed the feature size, so the loop below steps by
        // frame_floats but copies only the first d values.
        const size_t frame_floats = static_cast<size_t>(block->frame_bytes) / 4;
        if (static_cast<size_t>(block->feat_size) != d * 4 || frame_floats < d) {
            YK_LOG(3, "%s failed, feature frame of %d bytes, expected %zu", "batch_score", block->feat_size, d * 4);
            return false;
        }
        const float* frames = block->feat_data;
        const size_t count = static_cast<size_t>(block->frame_num);
        // Repeats the first frame so that it gets a full left window. Later calls find B + A
        // frames left over, so a non-zero window is padded only at the stream start.
        if (m_context.empty())
            for (int32_t i = 0; i < m_frames_before; ++i) m_context.insert(m_context.end(), frames, frames + d);
        for (size_t k = 0; k < count; ++k) {
            const float* f = frames + k * frame_floats;
            m_context.insert(m_context.end(), f, f + d);
        }
    }
    if (last) {
        // Copied out first, because inserting a range of m_context into itself would read invalid
        // iterators once the vector reallocates.
        final_frame.assign(m_context.end() - static_cast<std::ptrdiff_t>(d), m_context.end());
        for (int32_t i = 0; i < m_frames_after; ++i) m_context.insert(m_context.end(), final_frame.begin(), final_frame.end());
    }
    const size_t w = static_cast<size_t>(m_frames_before + m_frames_after);
    const size_t t = m_context.size() / d;
    if (t < w + 1) {
        if (last) m_pending_probs.clear();
        return true;
    }
    // Each window start gives one row. With 4 before, 2 after and 10 first frames, t is 14 and w
    // is 6, so 8 rows run and 6 frames stay. At the end 2 padding frames make t 8, which scores
    // the last 2.
    const size_t n = t - w;
    m_row_ptrs.resize(n);
    // Rows overlap and point straight into m_context, so it must not grow or shrink until the
    // network has read them.
    for (size_t i = 0; i < n; ++i) m_row_ptrs[i] = m_context.data() + i * d;
    yk_corvath_asr_acoustic::dnn::yk_corvath_dnn::dnn_score_t out;
    const bool ok = m_network->score(m_row_ptrs.data(), n, (w + 1) * d, out);
    m_context.erase(m_context.begin(), m_context.begin() + static_cast<std::ptrdiff_t>(n * d));
    if (!ok || out.rows != n || out.cols < 1) {
        YK_LOG(3, "%s failed ,dnn process failed", "batch_score");
        return false;
    }
    // Only column 0 is used, turned from a logarithm into a probability; stride is the distance
    // between rows of the output.
    for (size_t i = 0; i < n; ++i) m_pending_probs.push_back(std::exp(out.data[i * out.stride]));
    const size_t r = static_cast<size_t>(m_rows_per_frame);
    // With r = 2 and a threshold of 0.5, probabilities 0.9, 0.3, 0.2 give one mean of 0.6, hence
    // score 0.0, and 0.2 waits for its partner.
    const size_t m = m_pending_probs.size() / r;
    for (size_t j = 0; j < m; ++j) {
        float sum = 0.0f;
        for (size_t q = 0; q < r; ++q) sum += m_pending_probs[j * r + q];
        scores.push_back(sum / static_cast<float>(r) <= m_sil_thresh ? 1.0f : 0.0f);
    }
    m_pending_probs.erase(m_pending_probs.begin(), m_pending_probs.begin() + static_cast<std::ptrdiff_t>(m * r));
    if (last) m_pending_probs.clear();
    return true;
}

bool yk_corvath_asr_vad_dnn_frame_classifier::down_samplerate(const char* pcm, size_t bytes, std::string& out) {
    out.clear();
    YK_LOG(0, "begin down_samplerate");
    size_t done = 0;
    while (true) {
        // The ring may take only part of the input, so `done` counts what was accepted and the
        // outer loop drains pairs before writing the rest.
        if (done < bytes && pcm != nullptr) done += m_samples.write(pcm + done, bytes - done, false);
        if (m_samples.size() <= 4) break;
        // Stops with up to 4 bytes left: 12 bytes yield two averages and keep the last pair for
        // the next call.
        while (m_samples.size() > 4) {
            int16_t pair[2];
            m_samples.read(pair, sizeof pair);
            // The sum is formed in 32 bits because two samples can exceed the int16_t range; the
            // shift rounds down, so 100 and 103 give 101.
            const int16_t avg = static_cast<int16_t>((static_cast<int32_t>(pair[0]) + pair[1]) >> 1);
            out.append(reinterpret_cast<const char*>(&avg), sizeof avg);
        }
        if (done >= bytes || pcm == nullptr) break;
    }
    m_decimated = out;
    return true;
}

}  // namespace yk_asr_audio_vad
