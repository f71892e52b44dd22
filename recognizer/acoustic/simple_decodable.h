#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/big_block.h"
#include "frontend/extractor.h"
#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/acoustic/i_models.h"
#include "recognizer/acoustic/observation_stream.h"
#include "recognizer/acoustic/sync_observation_stream.h"

namespace DX_SR {

/// The decodable of a channel: runs audio through the channel's feature pipeline, keeps
/// every frame of the recording with a score buffer (0 = not computed), steps the
/// decoder through the frames and has the model fill the scores the decoder requests.
/// With confidences on, each frame also keeps a posterior buffer and its normaliser, so
/// that a second pass over the frames (reset_frame) finds scores, posteriors and
/// normaliser made; all of them go with the frames at reset().
/// `Store` is ObservationStream, or SyncObservationStream when worker threads read
/// scores concurrently. Owns the model and the pipeline.
template <class Store>
class SimpleDecodable : public IDecoderable {
public:
    static constexpr int32_t frame_block_size = 12;  // frames per GMM block (form 0)
    static constexpr int32_t kFullBlock = 36;        // the same, confidences on and every output requested
    static constexpr int32_t kMaxBatch = 2000;       // frames per network batch (forms 1, 2)
    static constexpr int32_t kTailFrames = 5;        // copies of the last frame after the
                                                     // recording for the LSTM model
    static constexpr float kLowest = std::numeric_limits<float>::lowest();

    /// Takes ownership of both (also on failure). Throws std::runtime_error
    /// ("Invalid model frame window size" or "new decodable error") when binding fails.
    SimpleDecodable(IModels* models, IExtractor* extractor) {
        const int32_t rc = set_resource(extractor, models);
        if (rc != 0) throw std::runtime_error(bind_error_.empty() ? "new decodable error" : bind_error_);
    }
    ~SimpleDecodable() override { reset(); }

    void set_pre_calc(const int* requested) override { set_pre_calc(requested, output_count_); }
    void set_pre_calc(const int* requested, int count) override;
    int32_t gmm_index(int hmm, int state) override { return models_->gmm_index(hmm, state); }
    float log_likelihood(int hmm, int state, float& posterior) override;
    /// The plain stream only: the synchronised one reads each score under its lock.
    bool current_frame_scores(const float*& scores, const float*& posteriors, int& count) override;
    int32_t state_count(int hmm) override { return models_->getNumStates(hmm); }
    float tee_weight(int hmm) override { return models_->getTeeLogProb(hmm); }
    const float* const* trans_mat(int hmm) override { return models_->getTransMat(hmm); }
    int32_t next_frame() override;
    int32_t reverse_next_frame() override {
        if (current_frame_ < 1) return -1;
        --current_frame_;
        return 0;
    }
    int32_t curr_frame() override { return current_frame_; }
    int32_t set_resource(IExtractor* extractor, IModels* models) override;
    int32_t add_voice(unsigned char* data, int length) override;
    IModels* get_model() override { return models_.get(); }
    int32_t reset() override;
    int32_t reset_frame(int frame) override {
        if (frame < -1 || frame >= observations_.size()) return -1;
        current_frame_ = frame;
        input_closed_ = true;
        use_final_frames();
        return 0;
    }
    int32_t num_hmms() override { return models_->getNumHMMs(); }
    const void* layout_key() override { return models_ != nullptr ? models_->layout_key() : nullptr; }
    bool do_calc_confidence() override { return models_->do_calc_confidence(); }
    int32_t get_nframes_removed() override { return extractor_->get_nframes_removed(); }
    int32_t get_device_id() override { return models_->get_device_id(); }

    void SetVad() { vad_ = true; }
    /// Threads that score frames (1, the default: only the decoder's, block by block as it
    /// asks). With more, and confidences on, the whole-recording frames of a two-pass
    /// pipeline are scored on n - 1 other threads from the end of the input, while the
    /// first pass ends, so that the second pass finds them scored. Scores are the same
    /// either way. Only the frame-by-frame GMM form on the plain store uses other threads,
    /// and only with a model that clones.
    void set_score_threads(int n) { score_threads_ = std::max(1, n); }

    /// The frame store (the parallel decoder's per-thread decodables read it directly).
    Store& observations() { return observations_; }
    /// The batch in hand (for inspection).
    const IModels::Batch& batch() const { return batch_; }
    int32_t batch_end_borrow() const { return batch_end_borrow_; }
    int32_t dnn_batch_size() const { return dnn_batch_size_; }

private:
    struct AlignedFree {
        void operator()(float* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    using FeatureBlock = std::unique_ptr<float[], AlignedFree>;

    static FeatureBlock new_feature_block(size_t floats) {
        float* p = static_cast<float*>(::operator new[](std::max<size_t>(floats, 1) * sizeof(float),
                                                        std::align_val_t(16)));
        std::memset(p, 0, std::max<size_t>(floats, 1) * sizeof(float));
        return FeatureBlock(p);
    }
    // One zeroed buffer of `count` floats; returns its start. The smallest spare of the
    // last recording that holds them is taken first: its pages are mapped already, where
    // fresh ones would fault in page by page on every recording.
    float* new_floats(size_t count) {
        count = std::max<size_t>(count, 1);
        size_t best = spare_buffers_.size();
        for (size_t i = 0; i < spare_buffers_.size(); ++i) {
            const size_t c = spare_buffers_[i].count;
            if (c >= count && (best == spare_buffers_.size() || c < spare_buffers_[best].count)) best = i;
        }
        if (best < spare_buffers_.size()) {
            std::swap(spare_buffers_[best], spare_buffers_.back());
            frame_buffers_.push_back(std::move(spare_buffers_.back()));
            spare_buffers_.pop_back();
            float* p = frame_buffers_.back().data.get();
            std::memset(p, 0, count * sizeof(float));
            return p;
        }
        base_tools::big_array<float> fresh = base_tools::make_big_array<float>(count);
        if (fresh == nullptr) throw std::bad_alloc();
        frame_buffers_.push_back(FloatBuffer{std::move(fresh), count});
        return frame_buffers_.back().data.get();
    }
    // Makes the recording's buffers spares, with the spares it did not use: the largest
    // first, as many as the largest recording so far needed in all, so that a longer
    // recording after a short one still finds its buffers and the memory kept stays
    // within what one recording took.
    void keep_spare_buffers() {
        size_t used = 0;
        for (const FloatBuffer& b : frame_buffers_) used += b.count;
        largest_recording_ = std::max(largest_recording_, used);
        for (FloatBuffer& b : frame_buffers_) spare_buffers_.push_back(std::move(b));
        frame_buffers_.clear();
        std::stable_sort(spare_buffers_.begin(), spare_buffers_.end(),
                         [](const FloatBuffer& a, const FloatBuffer& b) { return a.count > b.count; });
        size_t kept = 0, total = 0;
        while (kept < spare_buffers_.size() && total + spare_buffers_[kept].count <= largest_recording_)
            total += spare_buffers_[kept++].count;
        spare_buffers_.resize(kept);
    }
    // True when requested (output_count_ entries) marks every output.
    bool requests_every_output(const int* requested) const {
        for (int32_t g = 0; g < output_count_; ++g)
            if (requested[g] <= 0) return false;
        return true;
    }
    // One zeroed allocation of `frames` buffers of output_count_ floats.
    float* new_frame_buffers(size_t frames) { return new_floats(frames * output_count_); }
    void store_frames(const char* bytes, size_t size);
    // The pipeline's whole-recording frames, when it gave any at the end, replace the
    // first pass's before a second pass: features copied over, scores, posteriors and
    // normalisers marked not computed.
    void use_final_frames();
    void append_tail_frames();
    // The batch arrays of one form: features, scores, posteriors, normalisers.
    struct BatchArrays {
        std::vector<float*> f, s, p, n;
    };
    // Fills the arrays for stream frames [first, last), clamped to stored frames.
    void build_arrays(int first, int last, BatchArrays& a);
    void use_arrays(BatchArrays& a);
    // Clone models until there are `count` (false when the model cannot).
    bool make_scorers(int32_t count);
    // Scores frames [from, to) of `frames` block by block with `model`, every output
    // `requested` asks for. Stops early, returning false, when `cancel` is set.
    static bool score_blocks(IModels& model, const int* requested, const ObservationStream& frames, int32_t from,
                             int32_t to, const std::atomic<bool>& cancel);
    // After the end of a two-pass recording: scores its whole-recording frames into new
    // buffers on other threads while the first pass goes on.
    void start_final_scoring();
    // Waits for that scoring; true when it finished and its frames may replace the stored ones.
    bool finish_final_scoring(bool cancel);
    // Form 2 after the input has ended: gives `frame`, which no batch can cover, the
    // scores of the last computed frame.
    void hold_last_scores(int frame);
    int fail_binding(const std::string& why);

    Store observations_;               // every frame of the recording
    int32_t vec_size_ = 0;             // feature values per frame
    int32_t current_frame_ = -1;       // frame the decoder is on
    int32_t output_count_ = 0;         // model outputs per frame
    BatchArrays own_;                  // batch arrays, forms 1 and 2
    BatchArrays temp_;                 // block arrays, form 0
    IModels::Batch batch_;
    int32_t batch_form_ = 0;
    const int* requested_ = nullptr;   // last requested-outputs array (not owned)
    std::vector<int> requested_full_;  // padded copy when the caller's array is short
    int32_t frame_window_size_ = 1;
    int32_t jp_frame_ = 1;
    int32_t dnn_batch_size_ = kMaxBatch;
    int32_t batch_end_borrow_ = 0;     // context frames needed past a scored frame
    bool is_jump_wfst_ = false;
    std::vector<FeatureBlock> feature_blocks_;          // one per add_voice call with frames
    struct FloatBuffer {
        base_tools::big_array<float> data;
        size_t count = 0;  // floats held (a reused buffer may serve fewer)
    };
    std::vector<FloatBuffer> frame_buffers_;  // score, posterior and normaliser buffers
    std::vector<FloatBuffer> spare_buffers_;  // earlier recordings' buffers, for new_floats to reuse
    size_t largest_recording_ = 0;            // most floats of buffers one recording took
    std::unique_ptr<IModels> models_;
    std::unique_ptr<IExtractor> extractor_;
    bool vad_ = false;
    bool input_closed_ = false;        // set by reset_frame: input ignored until reset
    int32_t score_threads_ = 1;
    std::vector<std::unique_ptr<IModels>> scorers_;  // the other threads' models, made on first use
    struct FinalScoring {
        ObservationStream frames;      // whole-recording frames, own buffers; read-only once the threads run
        std::vector<int> requested;    // every output
        std::vector<std::thread> threads;
        std::atomic<bool> failed{false};
        std::atomic<bool> cancel{false};
    };
    std::unique_ptr<FinalScoring> final_scoring_;  // running from the end of input to the second pass
    std::string final_frames_;         // the pipeline's whole-recording frames, until a second pass
    std::string bind_error_;
};

template <class Store>
int SimpleDecodable<Store>::fail_binding(const std::string& why) {
    if (bind_error_.empty()) bind_error_ = why;
    return -1;
}

template <class Store>
int32_t SimpleDecodable<Store>::set_resource(IExtractor* extractor, IModels* models) {
    bind_error_.clear();
    finish_final_scoring(true);
    final_scoring_.reset();
    scorers_.clear();  // clones of the model being replaced
    if (extractor != extractor_.get()) extractor_.reset(extractor);
    if (models != models_.get()) models_.reset(models);
    if (extractor_ == nullptr || models_ == nullptr) {
        std::fprintf(stderr, "%s:%d:decodable needs a pipeline and a model\n", __FILE_NAME__, __LINE__);
        return fail_binding("new decodable error");
    }
    const int32_t bytes = extractor_->feature_size();
    if (bytes <= 0 || bytes % 4 != 0) {
        std::fprintf(stderr, "%s:%d:pipeline frame size %d is not a float vector\n", __FILE_NAME__, __LINE__,
                     bytes);
        return fail_binding("new decodable error");
    }
    vec_size_ = bytes / 4;
    if (models_->set_vec_size_and_frame_window(vec_size_) != 0) {
        std::fprintf(stderr, "%s:%d:model cannot score frames of %d values\n", __FILE_NAME__, __LINE__, vec_size_);
        return fail_binding("new decodable error");
    }
    output_count_ = models_->gmm_count();
    frame_window_size_ = models_->get_frame_window_size();
    jp_frame_ = models_->get_frame_jump_size();
    is_jump_wfst_ = models_->get_is_jump_wfst();
    batch_form_ = models_->pre_calc_type();
    dnn_batch_size_ = kMaxBatch;
    if (output_count_ < 0 || frame_window_size_ < 1 || jp_frame_ < 1) {
        std::fprintf(stderr, "%s:%d:invalid model outputs %d, window %d or frame jump %d\n", __FILE_NAME__,
                     __LINE__, output_count_, frame_window_size_, jp_frame_);
        return fail_binding("new decodable error");
    }
    if (batch_form_ == 0 || batch_form_ == 1) {
        if (frame_window_size_ % 2 != 1) {
            std::fprintf(stderr, "%s:%d:invalid hmm model/dnn model window size:%d\n", __FILE_NAME__, __LINE__,
                         frame_window_size_);
            return fail_binding("Invalid model frame window size");
        }
        batch_end_borrow_ = (frame_window_size_ - 1) / 2;
    } else if (batch_form_ == 2) {
        batch_end_borrow_ = frame_window_size_ - jp_frame_;
        if (batch_end_borrow_ < 0) {
            std::fprintf(stderr,
                         "[ERROR] %s:%d [frame_window_size=%d] is not match [jp_frame=%d], please check "
                         "[jp_frame] in sr.conf.\n",
                         __FILE_NAME__, __LINE__, frame_window_size_, jp_frame_);
            return fail_binding("new decodable error");
        }
        // Batches must end at frame-jump multiples: the largest such size within the limit.
        dnn_batch_size_ = kMaxBatch - kMaxBatch % jp_frame_;
        if (dnn_batch_size_ < 1) {
            std::fprintf(stderr, "%s:%d:frame jump %d exceeds the batch limit\n", __FILE_NAME__, __LINE__, jp_frame_);
            return fail_binding("new decodable error");
        }
        std::fprintf(stderr,
                     "[INFO ] %s:%d BatchLstm: vec_size(%d) frame_window_size(%d) jp_frame(%d) "
                     "batch_end_borrow(%d) dnn_batch_size(%d) is_jump_wfst(%d)\n",
                     __FILE_NAME__, __LINE__, vec_size_, frame_window_size_, jp_frame_, batch_end_borrow_,
                     dnn_batch_size_, is_jump_wfst_ ? 1 : 0);
    } else {
        std::fprintf(stderr, "%s:%d:unknown batch form %d\n", __FILE_NAME__, __LINE__, batch_form_);
        return fail_binding("new decodable error");
    }
    reset();
    return 0;
}

template <class Store>
int32_t SimpleDecodable<Store>::add_voice(unsigned char* data, int length) {
    if (input_closed_) return 0;
    if (length < 0 || (length > 0 && data == nullptr)) return -1;
    const bool was_ended = input_ended == 1;
    if (length == 0) input_ended = 1;
    int32_t status = 0;
    if (input_type == INPUT_AUDIO) {
        std::string in(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        std::string out;
        if (extractor_->extract(in, out) != 0) {
            status = -1;
            out.clear();
        }
        store_frames(out.data(), out.size());
    } else {
        store_frames(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    // The network model reads past the last frame; give it copies of that frame, after
    // everything the pipeline released on its final flush so time order holds.
    if (batch_form_ == 2 && input_ended == 1 && !was_ended && observations_.size() > 0) append_tail_frames();
    // Only the frame-by-frame GMM scores are exact to recompute; the network forms keep
    // the first pass's frames.
    if (input_type == INPUT_AUDIO && input_ended == 1 && !was_ended && status == 0 &&
        extractor_->take_final_frames(final_frames_) && batch_form_ != 0)
        final_frames_.clear();
    if (!final_frames_.empty() && !was_ended && input_ended == 1) start_final_scoring();
    return status;
}

template <class Store>
void SimpleDecodable<Store>::use_final_frames() {
    if (final_frames_.empty()) return;
    const size_t bytes = static_cast<size_t>(vec_size_) * sizeof(float);
    const int32_t n = observations_.size();
    const std::unique_ptr<FinalScoring> done = final_scoring_ != nullptr && finish_final_scoring(false)
                                                   ? std::move(final_scoring_)
                                                   : nullptr;
    final_scoring_.reset();
    if (done != nullptr && done->frames.size() == n) {
        // Scored while the first pass ended: the frames and their buffers take the place
        // of the first pass's (whose buffers stay until reset).
        observations_.clear();
        for (int32_t f = 0; f < n; ++f) {
            const auto& o = done->frames.at(f);
            observations_.add_observation(o.features, o.scores, o.posteriors, o.normaliser);
        }
        std::string().swap(final_frames_);
        return;
    }
    if (bytes > 0 && final_frames_.size() == bytes * static_cast<size_t>(n)) {
        typename Store::ScoreWriteLock lock(observations_, 0, n);
        for (int32_t f = 0; f < n; ++f) {
            const auto& o = observations_.at(f);
            std::memcpy(o.features, final_frames_.data() + f * bytes, bytes);
            std::memset(o.scores, 0, static_cast<size_t>(output_count_) * sizeof(float));
            if (o.posteriors != nullptr) std::memset(o.posteriors, 0, output_count_ * sizeof(float));
            if (o.normaliser != nullptr) *o.normaliser = 0;
        }
    }
    std::string().swap(final_frames_);
}

template <class Store>
void SimpleDecodable<Store>::store_frames(const char* bytes, size_t size) {
    const size_t floats = size / 4;
    const size_t frames = vec_size_ > 0 ? floats / static_cast<size_t>(vec_size_) : 0;
    if (frames == 0) return;
    // Frames start at 16-byte boundaries for the vector kernels.
    const size_t stride = (static_cast<size_t>(vec_size_) + 3) & ~size_t{3};
    feature_blocks_.push_back(new_feature_block(stride * frames));
    float* block = feature_blocks_.back().get();
    const bool conf = models_->do_calc_confidence();
    float* scores = new_frame_buffers(frames);
    float* posts = conf ? new_frame_buffers(frames) : nullptr;
    float* norms = conf ? new_floats(frames) : nullptr;
    for (size_t f = 0; f < frames; ++f) {
        std::memcpy(block + f * stride, bytes + f * vec_size_ * sizeof(float), vec_size_ * sizeof(float));
        observations_.add_observation(block + f * stride, scores + f * output_count_,
                                      posts ? posts + f * output_count_ : nullptr, norms ? norms + f : nullptr);
    }
}

template <class Store>
void SimpleDecodable<Store>::append_tail_frames() {
    float* last = observations_.at(observations_.size() - 1).features;
    const bool conf = models_->do_calc_confidence();
    float* scores = new_frame_buffers(kTailFrames);
    float* posts = conf ? new_frame_buffers(kTailFrames) : nullptr;
    float* norms = conf ? new_floats(kTailFrames) : nullptr;
    for (int i = 0; i < kTailFrames; ++i)
        observations_.add_observation(last, scores + i * output_count_, posts ? posts + i * output_count_ : nullptr,
                                      norms ? norms + i : nullptr);
}

template <class Store>
int32_t SimpleDecodable<Store>::next_frame() {
    const int32_t stored = observations_.size();
    int32_t n = stored;
    if (input_ended != 1) {
        n -= batch_end_borrow_;
        if (batch_form_ == 1) {
            // Pairs start on odd frames and both frames take the scores of the first one's
            // window: a pair is offered once that window is stored, never the half of one.
            if (n % 2 == 0) --n;
        } else if (batch_form_ == 2 && n % jp_frame_ != 0) {
            n = jp_frame_ * (n / jp_frame_);
        }
    }
    if (current_frame_ < 4) current_frame_ = 4;
    for (;;) {
        if (n <= current_frame_ + 1) return -1;
        ++current_frame_;
        if (!is_jump_wfst_) return 0;
        if (current_frame_ % jp_frame_ == 5 % jp_frame_) return 0;
    }
}

template <class Store>
void SimpleDecodable<Store>::build_arrays(int first, int last, BatchArrays& a) {
    const int n = observations_.size();
    const size_t len = last > first ? static_cast<size_t>(last - first) : 0;
    a.f.assign(len, nullptr);
    a.s.assign(len, nullptr);
    a.p.assign(len, nullptr);
    a.n.assign(len, nullptr);
    for (size_t k = 0; k < len; ++k) {
        int frame = first + static_cast<int>(k);
        if (frame < 0) frame = 0;
        if (frame >= n) frame = n - 1;
        const auto& o = observations_.at(frame);
        a.f[k] = o.features;
        a.s[k] = o.scores;
        a.p[k] = o.posteriors;
        a.n[k] = o.normaliser;
    }
}

template <class Store>
void SimpleDecodable<Store>::use_arrays(BatchArrays& a) {
    batch_.frames = a.f.data();
    batch_.scores = a.s.data();
    batch_.posteriors = a.p.data();
    batch_.normalisers = a.n.data();
}

template <class Store>
void SimpleDecodable<Store>::set_pre_calc(const int* requested, int count) {
    if (requested == nullptr) {
        // No array (the CTC decoder passes none): every output is wanted.
        requested_full_.assign(static_cast<size_t>(output_count_), 1);
        requested = requested_full_.data();
        count = output_count_;
    }
    if (count < 0) return;
    if (count < output_count_) {
        // Never let the model read past the caller's array: pad it with "not requested".
        requested_full_.assign(static_cast<size_t>(output_count_), 0);
        std::copy(requested, requested + count, requested_full_.begin());
        requested = requested_full_.data();
    }
    requested_ = requested;
    const int32_t N = observations_.size();
    const int32_t c = current_frame_;
    const int32_t b = batch_end_borrow_;
    if (N == 0 || c < 0 || c >= N) return;
    int32_t a = input_ended != 1 ? N - b : N;

    if (batch_form_ == 0) {
        // A block reads the whole model once, from memory: with confidences on, when the
        // decoders ask for every output at every frame, a longer block reads it less
        // often. Each frame's scores are the same whatever the block, and so is the set
        // of outputs a frame has computed as long as every output is asked for: partial
        // requests keep the short block.
        const bool every = models_->do_calc_confidence() && requests_every_output(requested);
        const int32_t block = every ? kFullBlock : frame_block_size;
        if (a - c > block) a = c + block;
        if (a <= c) return;
        build_arrays(c - b, a + b, temp_);
        use_arrays(temp_);
        batch_.start_index = b;
        batch_.end_index = a + b - c;
        batch_.array_length = a + 2 * b - c;
        batch_.calc_start = c;
        batch_.calc_end = c + batch_.end_index - batch_.start_index;
        typename Store::ScoreWriteLock lock(observations_, c - b, a + b);
        models_->update_batch(batch_);
        const int index = batch_.start_index;
        models_->calc(requested_, index);
        return;
    }

    if (batch_form_ == 1) {
        // Rebuild also when a second pass went back before the batch in hand.
        if (c >= batch_.calc_end || c < batch_.calc_start) {
            if (a - c > dnn_batch_size_) a = c + dnn_batch_size_;
            // While the input is open the batch ends with a whole pair, as next_frame offers,
            // so the next batch starts a pair where one batch over everything would.
            if (input_ended != 1 && a - c > 1 && (a - c) % 2 != 0) --a;
            if (a + 2 * b - c <= 0) return;
            build_arrays(c - b, a + b, own_);
            use_arrays(own_);
            batch_.start_index = b;
            batch_.end_index = a + b - c;
            batch_.array_length = a + 2 * b - c;
            batch_.calc_start = c;
            batch_.calc_end = c + batch_.end_index - batch_.start_index;
            typename Store::ScoreWriteLock lock(observations_, c - b, a + b);
            models_->update_batch(batch_);
        }
        const int index = b + c - batch_.calc_start;
        typename Store::ScoreWriteLock lock(observations_, c, c + 1);
        models_->calc(requested_, index);
        return;
    }

    // Form 2: consecutive batches ending at frame-jump multiples.
    if (c >= batch_.calc_end || c < batch_.calc_start) {
        int32_t first;
        if (c == 5) {
            first = 0;
        } else if (batch_.calc_end < 0 || c < batch_.calc_start) {
            first = jp_frame_ * (c / jp_frame_);  // no batch yet, or a pass went back
        } else {
            first = batch_.calc_end;
        }
        a = N - b;
        if (a - first > dnn_batch_size_) a = first + dnn_batch_size_;
        if (a % jp_frame_ != 0) a = jp_frame_ * (a / jp_frame_);
        if (first >= a) {
            hold_last_scores(c);
            return;
        }
        if (first % jp_frame_ != 0) {
            std::fprintf(stderr, "%s:%d:dnn_batch_size %% jp_frame == 0 && start_frame %% jp_frame == 0\n",
                         __FILE_NAME__, __LINE__);
            return;
        }
        build_arrays(first, a + b, own_);
        use_arrays(own_);
        batch_.start_index = first;
        batch_.end_index = a + b;
        batch_.array_length = a + b - first;
        batch_.calc_start = first;
        batch_.calc_end = a;
        {
            typename Store::ScoreWriteLock lock(observations_, first, a + b);
            models_->update_batch(batch_);
        }
        // A recording so short that the first batch, built at frame 5, ends before it.
        if (c >= batch_.calc_end) {
            hold_last_scores(c);
            return;
        }
    }
    const int index = batch_.calc_start == 0 ? c - 5 : c - batch_.calc_start;
    models_->calc(requested_, index);
}

template <class Store>
bool SimpleDecodable<Store>::score_blocks(IModels& model, const int* requested, const ObservationStream& frames,
                                          int32_t from, int32_t to, const std::atomic<bool>& cancel) {
    std::vector<float*> f, sc, p, n;
    IModels::Batch batch;
    for (int32_t s = from; s < to; s += kFullBlock) {
        if (cancel) return false;
        const int32_t e = std::min(to, s + kFullBlock);
        f.clear();
        sc.clear();
        p.clear();
        n.clear();
        for (int32_t t = s; t < e; ++t) {
            const auto& o = frames.at(t);
            f.push_back(o.features);
            sc.push_back(o.scores);
            p.push_back(o.posteriors);
            n.push_back(o.normaliser);
        }
        batch.frames = f.data();
        batch.scores = sc.data();
        batch.posteriors = p.data();
        batch.normalisers = n.data();
        batch.start_index = 0;
        batch.end_index = e - s;
        batch.array_length = e - s;
        batch.calc_start = s;
        batch.calc_end = e;
        model.update_batch(batch);
        model.calc(requested, 0);
    }
    return true;
}

template <class Store>
bool SimpleDecodable<Store>::make_scorers(int32_t count) {
    try {
        while (static_cast<int32_t>(scorers_.size()) < count) {
            std::unique_ptr<IModels> model = models_->clone_scorer();
            if (model == nullptr) return false;
            scorers_.push_back(std::move(model));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

template <class Store>
void SimpleDecodable<Store>::start_final_scoring() {
    const int32_t n = observations_.size();
    const size_t bytes = static_cast<size_t>(vec_size_) * sizeof(float);
    if (!std::is_same_v<Store, ObservationStream> || score_threads_ < 2 || final_scoring_ != nullptr ||
        batch_form_ != 0 || batch_end_borrow_ != 0 || !models_->do_calc_confidence() || n == 0 ||
        final_frames_.size() != bytes * static_cast<size_t>(n))
        return;
    const int32_t blocks = (n + kFullBlock - 1) / kFullBlock;
    const int32_t workers = std::min(score_threads_ - 1, blocks);
    if (!make_scorers(workers)) return;
    try {
        auto job = std::make_unique<FinalScoring>();
        job->requested.assign(static_cast<size_t>(output_count_), 1);
        // Buffers from the spares of earlier recordings, as the stored frames take theirs;
        // frames at 16-byte boundaries for the vector kernels.
        const size_t stride = (static_cast<size_t>(vec_size_) + 3) & ~size_t{3};
        feature_blocks_.push_back(new_feature_block(stride * static_cast<size_t>(n)));
        float* block = feature_blocks_.back().get();
        float* scores = new_frame_buffers(static_cast<size_t>(n));
        float* posts = new_frame_buffers(static_cast<size_t>(n));
        float* norms = new_floats(static_cast<size_t>(n));
        for (int32_t f = 0; f < n; ++f) {
            std::memcpy(block + f * stride, final_frames_.data() + f * bytes, bytes);
            job->frames.add_observation(block + f * stride, scores + static_cast<size_t>(f) * output_count_,
                                        posts + static_cast<size_t>(f) * output_count_, norms + f);
        }
        const int32_t per = (blocks + workers - 1) / workers * kFullBlock;
        FinalScoring* j = job.get();
        for (int32_t k = 0; k < workers; ++k) {
            const int32_t from = k * per;
            if (from >= n) break;
            const int32_t to = std::min(n, from + per);
            IModels* model = scorers_[static_cast<size_t>(k)].get();
            try {
                j->threads.emplace_back([j, model, from, to] {
                    try {
                        if (!score_blocks(*model, j->requested.data(), j->frames, from, to, j->cancel))
                            j->failed = true;
                    } catch (...) {
                        j->failed = true;
                    }
                });
            } catch (...) {
                // Frames no thread scores: the second pass scores them all itself.
                j->failed = true;
                break;
            }
        }
        final_scoring_ = std::move(job);
    } catch (const std::exception&) {
        final_scoring_.reset();
    }
}

template <class Store>
bool SimpleDecodable<Store>::finish_final_scoring(bool cancel) {
    if (final_scoring_ == nullptr) return false;
    if (cancel) final_scoring_->cancel = true;
    for (std::thread& t : final_scoring_->threads)
        if (t.joinable()) t.join();
    return !final_scoring_->failed && !cancel;
}

template <class Store>
void SimpleDecodable<Store>::hold_last_scores(int frame) {
    // Once the input has ended, the frames after the last whole frame-jump group of the
    // network (the tail copies, and with a wide window the last real frames) are offered
    // but no batch covers them. Unscored they would read as log zero for every state and
    // end every path; they repeat the last computed frame instead, as the network repeats
    // each of its output rows over the frame jump.
    const int last = batch_.calc_end - 1;
    if (input_ended != 1 || last < 0 || frame <= last || frame >= observations_.size()) return;
    typename Store::ScoreWriteLock lock(observations_, last, frame + 1);
    const auto& from = observations_.at(last);
    const auto& to = observations_.at(frame);
    const size_t bytes = sizeof(float) * static_cast<size_t>(output_count_);
    if (from.scores != nullptr && to.scores != nullptr) std::memcpy(to.scores, from.scores, bytes);
    if (from.posteriors != nullptr && to.posteriors != nullptr) std::memcpy(to.posteriors, from.posteriors, bytes);
}

template <class Store>
float SimpleDecodable<Store>::log_likelihood(int hmm, int state, float& posterior) {
    const int output = models_->gmm_index(hmm, state);
    if (output < 0 || output >= output_count_ || current_frame_ < 0 || current_frame_ >= observations_.size())
        return kLowest;
    float score = kLowest;
    if (observations_.ping(current_frame_, output, score, posterior) != 0) return kLowest;
    // 0 marks a score never computed: it must not read as an excellent log score.
    if (score == 0.0f) return kLowest;
    return score;
}

template <class Store>
bool SimpleDecodable<Store>::current_frame_scores(const float*& scores, const float*& posteriors, int& count) {
    if constexpr (std::is_same_v<Store, ObservationStream>) {
        if (current_frame_ < 0 || current_frame_ >= observations_.size()) return false;
        const ObservationStream::Observation& o = observations_.at(current_frame_);
        if (o.scores == nullptr) return false;
        scores = o.scores;
        posteriors = o.posteriors;
        count = output_count_;
        return true;
    } else {
        (void)scores;
        (void)posteriors;
        (void)count;
        return false;
    }
}

template <class Store>
int32_t SimpleDecodable<Store>::reset() {
    // Its threads write into this recording's buffers: they end before the buffers go.
    finish_final_scoring(true);
    final_scoring_.reset();
    input_ended = 0;
    current_frame_ = -1;
    input_closed_ = false;
    std::string().swap(final_frames_);
    observations_.clear();
    batch_.reset_without_free_memory();
    feature_blocks_.clear();
    keep_spare_buffers();
    if (extractor_) extractor_->reset();
    return 0;
}

extern template class SimpleDecodable<ObservationStream>;
extern template class SimpleDecodable<SyncObservationStream>;

}  // namespace DX_SR
