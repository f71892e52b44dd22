#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/circle_buffer.h"
#include "frontend/feature/yk_asr_feature.h"
#include "frontend/vad/yk_corvath_asr_vad_frame_classifier.h"
#include "frontend/vad/yk_corvath_dnn.h"

namespace yk_asr_audio_vad {

/// "dnn": feature frames from the feature library, a window of `frames before` + 1 +
/// `frames after` frames per network row, and the network's silence probability
/// (e^output 0) averaged over the r = classifier frame / feature shift rows of each
/// classifier frame: speech (1.0) when the mean is at or below "sil_thresh", else 0.0.
/// Keys of its category: "model", "sil_thresh", "net_input_win" ("B:M:A"),
/// "classifier_frame_mtm", "feature.name". Probabilities of an incomplete classifier
/// frame wait for the next block; the end of the recording drops them.
class yk_corvath_asr_vad_dnn_frame_classifier : public yk_corvath_asr_vad_frame_classifier {
public:
    yk_corvath_asr_vad_dnn_frame_classifier();
    ~yk_corvath_asr_vad_dnn_frame_classifier() override;
    yk_corvath_asr_vad_dnn_frame_classifier(const yk_corvath_asr_vad_dnn_frame_classifier&) = delete;
    yk_corvath_asr_vad_dnn_frame_classifier& operator=(const yk_corvath_asr_vad_dnn_frame_classifier&) = delete;

    bool init(const char* cfg_path, const char* category) override;
    std::string get_name() const override { return "dnn_frame_classifier"; }
    int32_t type() const override { return 0; }
    int32_t reset() override;
    int32_t frame_mtm() const override { return m_classifier_frame_mtm; }
    int32_t frame_win_mtm() const override { return m_classifier_frame_mtm; }
    int32_t get_sample_rate() const override { return m_sample_rate; }
    bool score(const char* pcm, size_t bytes, bool is_end, std::vector<float>& scores) override;

    /// One piece of a block: features, network rows, classifier scores.
    bool batch_score(const char* pcm, size_t bytes, bool last, std::vector<float>& scores);
    /// Halves the sample rate by averaging sample pairs; up to 4 bytes wait in the ring.
    bool down_samplerate(const char* pcm, size_t bytes, std::string& out);

    /// Feature frames waiting for their network window (tests).
    size_t context_frames() const { return m_feat_dim == 0 ? 0 : m_context.size() / m_feat_dim; }

private:
    void release();

    std::string m_model_path;                 // key "model"
    float m_sil_thresh = 0.0f;                // key "sil_thresh"
    FE_HANDLE m_feature = nullptr;            // feature library handle (owned)
    base_tools::circle_buffer m_samples;      // input of down_samplerate only
    std::vector<float> m_context;             // feature frames waiting for their window
    std::string m_decimated;                  // output of down_samplerate only
    int32_t m_window_middle = 1;              // read and logged only
    int32_t m_frames_before = 4;
    int32_t m_frames_after = 0;
    int32_t m_classifier_frame_mtm = 20;      // ms
    int32_t m_sample_rate = -1;               // from the features
    size_t m_feat_dim = 0;                    // floats per feature frame
    int32_t m_rows_per_frame = 1;             // network rows per classifier frame (r)
    std::vector<float> m_pending_probs;       // silence probabilities of an incomplete frame
    std::vector<const float*> m_row_ptrs;     // network input rows of one call
    std::unique_ptr<yk_corvath_asr_acoustic::dnn::yk_corvath_dnn> m_network;
};

}  // namespace yk_asr_audio_vad
