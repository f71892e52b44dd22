#pragma once

#include <cstdint>

#include "frontend/extractor.h"
#include "recognizer/acoustic/i_models.h"

namespace DX_SR {

/// What a decoder sees of a channel's frames: stepping, acoustic scores on demand and
/// the model topology. Frames are 10 ms; the first frame offered after a reset is 5
/// (frames 0 to 4 serve as context).
class IDecoderable {
public:
    /// 0: add_voice receives audio bytes for the pipeline; otherwise 4-byte float
    /// feature frames in the pipeline's output layout.
    enum InputType : int32_t { INPUT_AUDIO = 0, INPUT_FEATURES = 1 };

    IDecoderable() = default;
    IDecoderable(const IDecoderable&) = delete;
    IDecoderable& operator=(const IDecoderable&) = delete;

    /// Makes the scores of the current frame available for every output o with
    /// requested[o] > 0. `requested` has one entry per model output (get_model()->gmm_count());
    /// null asks for every output.
    virtual void set_pre_calc(const int* requested) = 0;
    /// As above for an array of `count` entries; outputs at or past `count` count as
    /// not requested (decoders that size the array by the outputs they use).
    virtual void set_pre_calc(const int* requested, int count) = 0;
    virtual int32_t gmm_index(int hmm, int state) = 0;
    /// Score of the state's output at the current frame; `posterior` receives its log
    /// posterior when confidences are on and is left alone otherwise. The lowest float
    /// when the score cannot be had.
    virtual float log_likelihood(int hmm, int state, float& posterior) = 0;
    /// The current frame's score array (one float per model output, `count` of them) and
    /// posterior array (same length, or null when none is kept), when the decodable
    /// keeps them in plain arrays that stay in place until the next frame step; then
    /// scores[o] read as log_likelihood reads it (0 for a score never computed). false
    /// when it does not (decoders call log_likelihood instead); nothing written then.
    virtual bool current_frame_scores(const float*& scores, const float*& posteriors, int& count) {
        (void)scores;
        (void)posteriors;
        (void)count;
        return false;
    }
    virtual int32_t state_count(int hmm) = 0;
    virtual float tee_weight(int hmm) = 0;
    virtual const float* const* trans_mat(int hmm) = 0;
    /// 0 when the next frame is ready (now current), -1 when none is.
    virtual int32_t next_frame() = 0;
    /// 0 after stepping back one frame; -1 when the current frame is below 1.
    virtual int32_t reverse_next_frame() = 0;
    virtual int32_t curr_frame() = 0;
    /// Binds pipeline and model (both owned from then on). 0, or -1.
    virtual int32_t set_resource(IExtractor* extractor, IModels* models) = 0;
    /// Takes audio (or features); length 0 ends the recording. Returns 0, or -1 when the
    /// pipeline failed.
    virtual int32_t add_voice(unsigned char* data, int length) = 0;
    virtual IModels* get_model() = 0;
    /// Identity of the read-only HMM layout (state counts, outputs, transition matrices)
    /// this decodable reads through its model, shared with every decodable that names
    /// the same key; null when it is its own.
    virtual const void* layout_key() { return nullptr; }
    /// New recording: every frame and buffer freed, pipeline reset. Returns 0.
    virtual int32_t reset() = 0;
    /// Another pass over the stored frames from `frame` (-1 ... stored - 1); further
    /// input is ignored until reset. 0, or -1 (nothing changed).
    virtual int32_t reset_frame(int frame) = 0;
    virtual int32_t num_hmms() = 0;
    virtual bool do_calc_confidence() = 0;
    /// Frames the pipeline cut from the head of the recording.
    virtual int32_t get_nframes_removed() { return 0; }
    virtual int32_t get_device_id() { return -1; }
    virtual ~IDecoderable() = default;

    void SetInputType(InputType type) { input_type = type; }

protected:
    int32_t input_ended = 0;            // 1 once add_voice got length 0; 0 after reset
    InputType input_type = INPUT_AUDIO;
};

}  // namespace DX_SR
