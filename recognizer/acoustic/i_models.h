#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace DX_SR {

/// Acoustic model interface. A model object belongs to one channel and is used by one
/// thread at a time; the data it reads lives in a shared, read-only resource.
///
/// Scores are natural-log values, larger is better. In a frame's score buffer the value
/// exactly 0 means "not computed yet"; the lowest float stands for log zero.
class IModels {
public:
    /// 0: no frame confidences; 1: the model also writes log posteriors.
    enum ConfType : int32_t { CONF_NONE = 0, CONF_POSTERIOR = 1 };

    /// A block of frames handed to a model by the decodable. The arrays and the buffers
    /// they point at belong to the decodable; a model may copy the record but never
    /// frees what it points at. The buffers of a frame live as long as the recording, so
    /// what a model stores in them serves every later pass over the same frames.
    struct Batch {
        float** frames = nullptr;      // per entry: the frame's feature vector
        float** scores = nullptr;      // per entry: one float per model output
        float** posteriors = nullptr;  // per entry: posterior buffer, or null entries
        // Per entry: where the frame's posterior normaliser is kept (one float; 0 = not
        // known), or null (array or entry): the model then recomputes it on every call.
        float** normalisers = nullptr;
        int32_t start_index = -1;      // array index of the first frame to score
        int32_t end_index = -1;        // array index one past the last frame to score
        int32_t array_length = 0;      // entries in each of the three arrays
        int32_t calc_start = -1;       // stream frame number at start_index
        int32_t calc_end = -1;         // stream frame number one past the last scored

        /// Back to the four -1 markers; the array pointers are kept.
        void reset_without_free_memory();
    };

    IModels() = default;
    IModels(const IModels&) = delete;
    IModels& operator=(const IModels&) = delete;
    virtual ~IModels() = default;

    /// Model output that scores `state` of `hmm`.
    virtual int32_t gmm_index(const int& hmm, const int& state) = 0;
    virtual int32_t getNumHMMs() = 0;
    /// Feature values per frame the model expects.
    virtual int32_t getInputVecSize() = 0;
    /// Frames of context read per scored frame.
    virtual int32_t get_frame_window_size() = 0;
    virtual int32_t get_frame_jump_size() = 0;
    /// Whether the decoder sees only every jump-th frame.
    virtual bool get_is_jump_wfst() = 0;
    /// States of `hmm`, entry and exit included.
    virtual int32_t getNumStates(int hmm) = 0;
    /// Log probability of the direct entry-to-exit transition of `hmm`.
    virtual float getTeeLogProb(int hmm) = 0;
    virtual ConfType getConfType();
    virtual void set_conf_type(ConfType type);
    /// Rows of the HMM's log transition matrix (row i, column j: log P(i -> j)), or null.
    virtual const float* const* getTransMat(int hmm);
    /// Batch form the decodable must build: 0 blocks of <= 12 frames per decoder frame,
    /// 1 batches rebuilt at their end, 2 consecutive batches cut at jump multiples.
    virtual int32_t pre_calc_type() = 0;
    /// Takes a newly built batch.
    virtual void update_batch(Batch& batch) = 0;
    /// Makes the scores of array entry `index` available for every output o with
    /// requested[o] > 0. `requested` has gmm_count() entries.
    virtual void calc(const int* requested, const int& index) = 0;
    /// Learns the feature values per frame of the channel's pipeline. Returns 0, or -1
    /// when the model cannot score frames of that size (binding must then fail).
    virtual int32_t set_vec_size_and_frame_window(int size) = 0;
    /// Number of model outputs (length of each score and posterior buffer).
    virtual int32_t gmm_count() = 0;
    /// Identity of the read-only HMM layout the model reads (its shared model set); null
    /// when the layout is the model's own.
    virtual const void* layout_key() const { return nullptr; }
    /// Raw prior data exchange; the base has none: empties `out`, returns 1.
    virtual int32_t GetMagData(std::string& out);
    /// Base: returns 1 and changes nothing.
    virtual int32_t UpdateMagData(const std::string& in);
    /// Base: -1 (no device).
    virtual int32_t get_device_id();
    /// A model over the same read-only data with its own batch and scratch, that scores
    /// other frames on another thread at the same time; null when the model cannot.
    virtual std::unique_ptr<IModels> clone_scorer() const { return nullptr; }

    bool do_calc_confidence() const { return conf_type_ == CONF_POSTERIOR; }

private:
    ConfType conf_type_ = CONF_NONE;
};

}  // namespace DX_SR
