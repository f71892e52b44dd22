#include "recognizer/acoustic/simple_decodable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/acoustic/dnn_model.h"
#include "recognizer/acoustic/fix_point_dnn_model.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "tests/support/dnn_model_kit.h"

namespace DX_SR {
namespace {

constexpr float kLow = std::numeric_limits<float>::lowest();
constexpr int kDim = 3;

// Pipeline stand-in: input bytes are already float frames of kDim values; it holds back
// its last `hold` frames until the end-of-recording flush, like a delta stage.
class FakeExtractor : public IExtractor {
public:
    explicit FakeExtractor(int hold = 0, int dim = kDim) : hold_(hold), dim_(dim) {}
    int32_t extract(const std::string& input, std::string& output) override {
        pending_ += input;
        const size_t frame = static_cast<size_t>(dim_) * 4;
        size_t give = pending_.size() / frame;
        if (!input.empty()) give = give > static_cast<size_t>(hold_) ? give - hold_ : 0;
        output = pending_.substr(0, give * frame);
        pending_.erase(0, give * frame);
        return 0;
    }
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return dim_ * 4; }
    int32_t reset() override {
        pending_.clear();
        ++resets;
        return 0;
    }
    int resets = 0;

private:
    int hold_;
    int dim_;
    std::string pending_;
};

struct ModelShape {
    int form = 0, window = 1, jump = 1, outputs = 4;
    bool jump_wfst = false;
};

// Records what the decodable asks of it; scores requested outputs as -(1 + feature0 + o / 10).
class RecordingModel : public IModels {
public:
    explicit RecordingModel(ModelShape s) : shape(s) {}
    int32_t gmm_index(const int& hmm, const int& state) override { return hmm * 2 + state - 1; }
    int32_t getNumHMMs() override { return 2; }
    int32_t getInputVecSize() override { return kDim; }
    int32_t get_frame_window_size() override { return shape.window; }
    int32_t get_frame_jump_size() override { return shape.jump; }
    bool get_is_jump_wfst() override { return shape.jump_wfst; }
    int32_t getNumStates(int) override { return 4; }
    float getTeeLogProb(int) override { return -2.0f; }
    int32_t pre_calc_type() override { return shape.form; }
    void update_batch(Batch& b) override {
        batch = b;
        batches.push_back(b);
    }
    void calc(const int* requested, const int& index) override {
        calc_indexes.push_back(index);
        if (index < 0 || index >= batch.array_length) return;
        const int t = shape.form == 0 ? batch.start_index : index;
        for (int o = 0; o < shape.outputs; ++o) {
            if (requested[o] <= 0) continue;  // reads the whole array: ASan checks its length
            batch.scores[t][o] = -(1.0f + batch.frames[t][0] + o / 10.0f);
            if (batch.posteriors[t]) batch.posteriors[t][o] = -0.5f;
        }
    }
    int32_t set_vec_size_and_frame_window(int size) override { return size == kDim ? 0 : -1; }
    int32_t gmm_count() override { return shape.outputs; }

    ModelShape shape;
    Batch batch;
    std::vector<Batch> batches;
    std::vector<int> calc_indexes;
};

std::string frames_bytes(int first, int count) {
    std::vector<float> v;
    for (int i = first; i < first + count; ++i)
        for (int d = 0; d < kDim; ++d) v.push_back(static_cast<float>(i) + d * 0.25f);
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

template <class Store = ObservationStream>
struct Rig {
    RecordingModel* model;
    FakeExtractor* extractor;
    SimpleDecodable<Store> dec;
    explicit Rig(ModelShape s, int hold = 0)
        : model(new RecordingModel(s)), extractor(new FakeExtractor(hold)), dec(model, extractor) {}
    void add(int first, int count) {
        std::string b = frames_bytes(first, count);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
    }
    void end() { ASSERT_EQ(dec.add_voice(nullptr, 0), 0); }
    std::vector<int> offered() {
        std::vector<int> f;
        while (dec.next_frame() == 0) f.push_back(dec.curr_frame());
        return f;
    }
};

std::vector<int> range(int from, int to, int step = 1) {
    std::vector<int> v;
    for (int i = from; i < to; i += step) v.push_back(i);
    return v;
}

TEST(SimpleDecodableTest, FramesOffered) {
    struct Case {
        const char* what;
        ModelShape shape;
        int stored;
        bool ended;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"6 frames ended", {}, 6, true, {5}},
        {"5 frames ended", {}, 5, true, {}},
        {"gmm not ended offers all", {}, 9, false, {5, 6, 7, 8}},
        // Frame 35's window runs to frame 40, not stored yet.
        {"dnn window 11 not ended", {1, 11, 1, 4, false}, 40, false, range(5, 35)},
        {"dnn window 11 ended", {1, 11, 1, 4, false}, 40, true, range(5, 40)},
        {"lstm jump 4 jumping", {2, 4, 4, 4, true}, 30, true, {5, 9, 13, 17, 21, 25, 29, 33}},
        {"lstm jump 4 not ended", {2, 4, 4, 4, true}, 30, false, {5, 9, 13, 17, 21, 25}},
    };
    for (const Case& c : cases) {
        Rig<> r(c.shape);
        r.add(0, c.stored);
        if (c.ended) r.end();
        EXPECT_EQ(r.offered(), c.expected) << c.what;
    }
}

TEST(SimpleDecodableTest, GmmBlockOfTwelveFrames) {
    Rig<> r({});
    r.add(0, 30);
    ASSERT_EQ(r.dec.next_frame(), 0);
    ASSERT_EQ(r.dec.curr_frame(), 5);
    std::vector<int> req(4, 1);
    r.dec.set_pre_calc(req.data());
    const IModels::Batch& b = r.model->batch;
    EXPECT_EQ(b.start_index, 0);
    EXPECT_EQ(b.end_index, 12);
    EXPECT_EQ(b.array_length, 12);
    EXPECT_EQ(b.calc_start, 5);
    EXPECT_EQ(b.calc_end, 17);
    EXPECT_EQ(b.frames[0][0], 5.0f);
    EXPECT_EQ(b.frames[11][0], 16.0f);
    float post = 9.0f;
    EXPECT_FLOAT_EQ(r.dec.log_likelihood(1, 2, post), -(1.0f + 5.0f + 0.3f));  // output 3
    EXPECT_EQ(post, 9.0f);  // confidences off: untouched
}

// With confidences on and every output requested the block is three times as long;
// otherwise it stays at 12 frames. 60 frames stored: frame 5 is the first offered.
TEST(SimpleDecodableTest, GmmBlockLengthByRequest) {
    const struct {
        const char* what;
        bool confidences;
        std::vector<int> requested;
        int frames;
    } cases[] = {
        {"confidences, every output", true, {1, 1, 1, 1}, 36},
        {"confidences, one output left out", true, {1, 1, 0, 1}, 12},
        {"confidences, short request array", true, {1, 1, 1}, 12},
        {"no confidences, every output", false, {1, 1, 1, 1}, 12},
    };
    for (const auto& c : cases) {
        Rig<> r({});
        if (c.confidences) r.model->set_conf_type(IModels::CONF_POSTERIOR);
        r.add(0, 60);
        ASSERT_EQ(r.dec.next_frame(), 0);
        r.dec.set_pre_calc(c.requested.data(), static_cast<int>(c.requested.size()));
        const IModels::Batch& b = r.model->batch;
        EXPECT_EQ(b.start_index, 0) << c.what;
        EXPECT_EQ(b.end_index, c.frames) << c.what;
        EXPECT_EQ(b.calc_start, 5) << c.what;
        EXPECT_EQ(b.calc_end, 5 + c.frames) << c.what;
        EXPECT_EQ(b.frames[static_cast<size_t>(c.frames - 1)][0], static_cast<float>(4 + c.frames)) << c.what;
    }
}

TEST(SimpleDecodableTest, DnnBatchWithContext) {
    Rig<> r({1, 11, 1, 4, false});
    r.add(0, 40);
    ASSERT_EQ(r.dec.next_frame(), 0);
    std::vector<int> req(4, 1);
    r.dec.set_pre_calc(req.data());
    const IModels::Batch& b = r.model->batch;
    EXPECT_EQ(b.array_length, 40);
    EXPECT_EQ(b.start_index, 5);
    EXPECT_EQ(b.end_index, 35);
    EXPECT_EQ(b.calc_start, 5);
    EXPECT_EQ(b.calc_end, 35);  // whole pairs whose window is stored
    EXPECT_EQ(b.frames[0][0], 0.0f);  // frame 0 (context)
    EXPECT_EQ(r.model->calc_indexes.back(), 5);
    // Stepping on reuses the batch; a second pass from frame 0 goes back before its start
    // and rebuilds it rather than passing a negative index.
    ASSERT_EQ(r.dec.next_frame(), 0);
    r.dec.set_pre_calc(req.data());
    EXPECT_EQ(r.model->batches.size(), 1u);
    ASSERT_EQ(r.dec.reset_frame(10), 0);
    ASSERT_EQ(r.dec.next_frame(), 0);
    r.dec.set_pre_calc(req.data());
    ASSERT_EQ(r.dec.reset_frame(0), 0);
    ASSERT_EQ(r.dec.next_frame(), 0);
    r.dec.set_pre_calc(req.data());
    for (int i : r.model->calc_indexes) EXPECT_GE(i, 0);
}

TEST(SimpleDecodableTest, DnnWithoutContextScoresEveryOfferedFrame) {
    // Window 1: no context frames, so every stored frame of a whole pair may be offered.
    Rig<> r({1, 1, 1, 4, false});
    std::vector<int> req(4, 1);
    std::vector<int> seen;
    auto step = [&] {
        while (r.dec.next_frame() == 0) {
            const int c = r.dec.curr_frame();
            r.dec.set_pre_calc(req.data());
            float post = 0;
            EXPECT_FLOAT_EQ(r.dec.log_likelihood(0, 1, post), -(1.0f + c)) << c;  // output 0
            seen.push_back(c);
        }
    };
    r.add(0, 9);
    step();
    EXPECT_EQ(seen, range(5, 9));  // frame 9 is not stored yet
    r.add(9, 4);
    step();
    r.end();
    step();
    EXPECT_EQ(seen, range(5, 13));
}

TEST(SimpleDecodableTest, LstmJumpThreeCutsBatchesWithoutEnding) {
    Rig<> r({2, 3, 3, 4, false});
    EXPECT_EQ(r.dec.dnn_batch_size(), 1998);
    r.add(0, 40);
    r.end();
    std::vector<int> req(4, 1);
    while (r.dec.next_frame() == 0) r.dec.set_pre_calc(req.data());
    ASSERT_FALSE(r.model->batches.empty());
    for (const auto& b : r.model->batches) {
        EXPECT_EQ(b.calc_start % 3, 0);
        EXPECT_EQ(b.calc_end % 3, 0);
    }
}

// Scores a whole batch in update_batch as the network model does: the frames from calc
// start up to calc end, -(1 + feature0 + o / 10), posterior -0.5.
class BatchScoringModel : public RecordingModel {
public:
    using RecordingModel::RecordingModel;
    void update_batch(Batch& b) override {
        RecordingModel::update_batch(b);
        for (int r = 0; r < b.calc_end - b.calc_start && r < b.array_length; ++r)
            for (int o = 0; o < shape.outputs; ++o) {
                b.scores[r][o] = -(1.0f + b.frames[r][0] + o / 10.0f);
                if (b.posteriors[r] != nullptr) b.posteriors[r][o] = -0.5f;
            }
    }
    void calc(const int*, const int&) override {}
};

// After the input has ended the network model is offered frames past its last whole
// frame-jump group, which no batch covers: they must read the last computed frame's
// scores, not log zero for every state (which ends every decoder path).
TEST(SimpleDecodableTest, LstmFramesPastTheLastBatchHoldItsLastScores) {
    struct Case {
        const char* what;
        ModelShape shape;
        int stored;
        int last_computed;  // the last frame a batch covers
    };
    const std::vector<Case> cases = {
        // 35 frames with the tail; batches end at 32: frame 33 (a tail copy) is offered.
        {"window 4 jump 4 jumping", {2, 4, 4, 4, true}, 30, 31},
        // Window 10, jump 2: 8 frames borrowed, batches end at 26 of 35; real frames
        // 26 ... 29 and the tail lie past them.
        {"window 10 jump 2", {2, 10, 2, 4, false}, 30, 25},
        // Recordings so short that the first batch, built at frame 5, ends before it:
        // 9 frames with the tail, window 7 jump 4, batch [0, 4); 8 frames, window 4
        // jump 1, batch [0, 5).
        {"first batch short of frame 5, jumping", {2, 7, 4, 4, true}, 4, 3},
        {"first batch short of frame 5", {2, 4, 1, 4, false}, 3, 4},
    };
    for (const Case& c : cases) {
        auto* model = new BatchScoringModel(c.shape);
        SimpleDecodable<ObservationStream> dec(model, new FakeExtractor);
        model->set_conf_type(IModels::CONF_POSTERIOR);
        std::string b = frames_bytes(0, c.stored);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
        ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
        const std::vector<int> all(4, 1);
        int past = 0;
        while (dec.next_frame() == 0) {
            const int f = dec.curr_frame();
            dec.set_pre_calc(all.data());
            // Frame f's features hold f, the tail copies the last stored frame's; frames
            // past the batches read the last computed frame.
            const int source = std::min({f, c.stored - 1, c.last_computed});
            const float expected = -(1.0f + static_cast<float>(source) + 0.1f);
            float post = 9.0f;
            EXPECT_FLOAT_EQ(dec.log_likelihood(0, 2, post), expected) << c.what << " frame " << f;  // output 1
            EXPECT_EQ(post, -0.5f) << c.what << " frame " << f;
            if (f > c.last_computed) ++past;
        }
        EXPECT_GT(past, 0) << c.what;
    }
}

TEST(SimpleDecodableTest, LstmTailFramesFollowFlushedFrames) {
    Rig<> r({2, 4, 4, 4, true}, /*hold=*/2);
    r.add(0, 10);
    EXPECT_EQ(r.dec.observations().size(), 8);
    r.end();
    const auto& obs = r.dec.observations();
    ASSERT_EQ(obs.size(), 15);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(obs.at(i).features[0], static_cast<float>(i)) << i;
    for (int i = 10; i < 15; ++i) EXPECT_EQ(obs.at(i).features[0], 9.0f) << i;
    r.end();  // a second end appends no more tail frames
    EXPECT_EQ(obs.size(), 15);
}

TEST(SimpleDecodableTest, FeatureInputAndAlignment) {
    Rig<> r({});
    r.dec.SetInputType(IDecoderable::INPUT_FEATURES);
    std::string b = frames_bytes(0, 2) + "xyz";  // 3 trailing bytes ignored
    ASSERT_EQ(r.dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
    EXPECT_EQ(r.dec.observations().size(), 2);
    std::string partial = frames_bytes(5, 1).substr(0, 8);  // fewer values than one frame
    ASSERT_EQ(r.dec.add_voice(reinterpret_cast<unsigned char*>(partial.data()), 8), 0);
    EXPECT_EQ(r.dec.observations().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.dec.observations().at(i).features) % 16, 0u);
        EXPECT_EQ(r.dec.observations().at(i).features[2], i + 0.5f);
        EXPECT_EQ(r.dec.observations().at(i).scores[3], 0.0f);
    }
}

TEST(SimpleDecodableTest, ResetFrameClosesInputUntilReset) {
    Rig<> r({});
    EXPECT_EQ(r.dec.reset_frame(0), -1);
    r.add(0, 8);
    EXPECT_EQ(r.dec.reset_frame(8), -1);
    EXPECT_EQ(r.dec.reset_frame(0), 0);
    r.add(8, 4);
    EXPECT_EQ(r.dec.observations().size(), 8);
    const int resets = r.extractor->resets;
    EXPECT_EQ(r.dec.reset(), 0);
    EXPECT_EQ(r.extractor->resets, resets + 1);
    EXPECT_EQ(r.dec.curr_frame(), -1);
    r.add(0, 4);
    EXPECT_EQ(r.dec.observations().size(), 4);
    EXPECT_EQ(r.dec.reverse_next_frame(), -1);
}

// A pipeline that, after its flush, offers `count` whole-recording frames starting at
// feature value `first` (the frames of a second normalisation).
class FinalFramesExtractor : public FakeExtractor {
public:
    FinalFramesExtractor(int first, int count) : first_(first), count_(count) {}
    bool take_final_frames(std::string& frames) override {
        frames = offered_ ? std::string() : frames_bytes(first_, count_);
        offered_ = true;
        return !frames.empty();
    }

private:
    int first_, count_;
    bool offered_ = false;
};

TEST(SimpleDecodableTest, SecondPassReadsTheWholeRecordingFrames) {
    struct Case {
        const char* what;
        int form, window, final_count;
        float second_pass_score;  // output 0 at frame 5: -(1 + feature 0)
    } cases[] = {
        {"GMM frames replaced", 0, 1, 8, -106.0f},
        {"a count unlike the stored frames' is ignored", 0, 1, 7, -6.0f},
        {"network batches keep their frames", 1, 1, 8, -6.0f},
    };
    for (const Case& c : cases) {
        ModelShape shape;
        shape.form = c.form;
        shape.window = c.window;
        auto* model = new RecordingModel(shape);
        model->set_conf_type(IModels::CONF_POSTERIOR);
        SimpleDecodable<ObservationStream> dec(model, new FinalFramesExtractor(100, c.final_count));
        const std::string b = frames_bytes(0, 8);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(const_cast<char*>(b.data())),
                                static_cast<int>(b.size())), 0);
        ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
        std::vector<int> all(4, 1);
        float post = 0;
        ASSERT_EQ(dec.next_frame(), 0) << c.what;
        dec.set_pre_calc(all.data(), 4);
        EXPECT_FLOAT_EQ(dec.log_likelihood(0, 1, post), -6.0f) << c.what;  // the first pass's frame 5

        ASSERT_EQ(dec.reset_frame(0), 0);
        ASSERT_EQ(dec.next_frame(), 0);  // the first frames are never offered
        ASSERT_EQ(dec.curr_frame(), 5);
        dec.set_pre_calc(all.data(), 4);
        EXPECT_FLOAT_EQ(dec.log_likelihood(0, 1, post), c.second_pass_score) << c.what;
        EXPECT_FLOAT_EQ(dec.observations().at(7).features[0], c.second_pass_score == -106.0f ? 107.0f : 7.0f)
            << c.what;

        // Once: a third pass reads the frames of the second.
        ASSERT_EQ(dec.reset_frame(0), 0);
        ASSERT_EQ(dec.next_frame(), 0);
        dec.set_pre_calc(all.data(), 4);
        EXPECT_FLOAT_EQ(dec.log_likelihood(0, 1, post), c.second_pass_score) << c.what;
    }
}

TEST(SimpleDecodableTest, ScoresPosteriorsAndShortRequestArrays) {
    ModelShape s;
    Rig<> r(s);
    r.model->set_conf_type(IModels::CONF_POSTERIOR);
    r.add(0, 8);
    r.end();
    ASSERT_EQ(r.dec.next_frame(), 0);
    std::vector<int> two = {1, 0};  // the decoder uses outputs 0 and 1 only
    r.dec.set_pre_calc(two.data(), 2);
    float post = 9.0f;
    EXPECT_FLOAT_EQ(r.dec.log_likelihood(0, 1, post), -6.0f);  // output 0 at frame 5
    EXPECT_EQ(post, -0.5f);
    // Output 3 was not requested: still 0 in the buffer, reported as log zero.
    EXPECT_EQ(r.dec.log_likelihood(1, 2, post), kLow);
    EXPECT_EQ(r.dec.tee_weight(0), -2.0f);
    EXPECT_EQ(r.dec.state_count(1), 4);
    EXPECT_EQ(r.dec.num_hmms(), 2);
    EXPECT_TRUE(r.dec.do_calc_confidence());
}

// A decoder that names no outputs (the CTC decoder passes no array) gets every output
// scored, in every batch form.
TEST(SimpleDecodableTest, NoRequestArrayScoresEveryOutput) {
    const ModelShape shapes[] = {{0, 1, 1, 4, false}, {1, 3, 1, 4, false}, {2, 4, 2, 4, false}};
    for (const ModelShape& s : shapes) {
        IModels* model = s.form == 2 ? new BatchScoringModel(s) : new RecordingModel(s);
        testing::internal::CaptureStderr();  // the network form's binding report
        SimpleDecodable<ObservationStream> dec(model, new FakeExtractor);
        testing::internal::GetCapturedStderr();
        std::string b = frames_bytes(0, 20);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
        ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
        int frames = 0;
        while (dec.next_frame() == 0 && dec.curr_frame() < 20) {
            const int f = dec.curr_frame();
            dec.set_pre_calc(nullptr);
            float post = 9.0f;
            for (int o = 0; o < 4; ++o)
                EXPECT_FLOAT_EQ(dec.log_likelihood(o / 2, o % 2 + 1, post), -(1.0f + f + o / 10.0f))
                    << "form " << s.form << " frame " << f << " output " << o;
            ++frames;
        }
        EXPECT_EQ(frames, 15) << "form " << s.form;
    }
}

// A new recording reuses the last one's buffers that are large enough, which the model
// filled: what it stores must read as never computed again (0), scores, posteriors and
// normalisers alike.
TEST(SimpleDecodableTest, NextRecordingStartsFromClearedBuffers) {
    const struct {
        std::vector<std::vector<int>> recordings;  // frames per add_voice call
        bool reused;  // every buffer of the last recording comes from an earlier one
    } cases[] = {
        {{{8, 8}, {8, 8}}, true},
        {{{16}, {7}}, true},         // a shorter recording in part of a longer one's buffers
        {{{7}, {16}}, false},        // too small: new buffers
        {{{16}, {7}, {16}}, true},   // the longest recording's buffers outlast a short one
        {{{8, 8}, {7}, {8, 8}}, true},  // spares a short recording left unused stay too
        {{{16}, {16}, {7}, {7}, {7}, {16}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recordings.size() << " recordings, the last of "
                                        << c.recordings.back().size() << " chunks");
        Rig<> r({});
        r.model->set_conf_type(IModels::CONF_POSTERIOR);
        const std::vector<int> all(4, 1);
        auto record = [&r, &all](const std::vector<int>& chunks, std::vector<const float*>& buffers) {
            int first = 0;
            for (int n : chunks) {
                r.add(first, n);
                first += n;
            }
            r.end();
            for (int f = 0; f < r.dec.observations().size(); ++f) {
                const auto& o = r.dec.observations().at(f);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(o.scores[k], 0.0f) << "frame " << f << " output " << k;
                    EXPECT_EQ(o.posteriors[k], 0.0f) << "frame " << f << " output " << k;
                }
                EXPECT_EQ(*o.normaliser, 0.0f) << "frame " << f;
            }
            // Where each add_voice call's buffers start.
            for (int f = 0, k = 0; k < static_cast<int>(chunks.size()); f += chunks[static_cast<size_t>(k++)]) {
                buffers.push_back(r.dec.observations().at(f).scores);
                buffers.push_back(r.dec.observations().at(f).posteriors);
            }
            while (r.dec.next_frame() == 0) r.dec.set_pre_calc(all.data(), 4);
            for (int f = 0; f < r.dec.observations().size(); ++f)
                *r.dec.observations().at(f).normaliser = 1.5f;  // the fake model leaves it alone
        };
        std::vector<const float*> earlier, last;
        for (size_t k = 0; k + 1 < c.recordings.size(); ++k) {
            record(c.recordings[k], earlier);
            float post = 0.0f;
            ASSERT_EQ(r.dec.reset_frame(6), 0);
            EXPECT_FLOAT_EQ(r.dec.log_likelihood(0, 1, post), -7.0f);  // frame 6 was filled
            ASSERT_EQ(r.dec.reset(), 0);
        }
        record(c.recordings.back(), last);
        for (const float* b : last) {
            const bool found = std::find(earlier.begin(), earlier.end(), b) != earlier.end();
            EXPECT_EQ(found, c.reused);
        }
    }
}

TEST(SimpleDecodableTest, SyncStoreRefusesUncomputedScores) {
    Rig<SyncObservationStream> r({});
    r.add(0, 8);
    r.end();
    ASSERT_EQ(r.dec.next_frame(), 0);
    float score = kLow, post = 1.0f;
    EXPECT_EQ(r.dec.observations().ping(5, 0, score, post), -1);
    EXPECT_EQ(score, kLow);
    EXPECT_EQ(r.dec.observations().ping(99, 0, score, post), -1);
    EXPECT_EQ(r.dec.log_likelihood(0, 1, post), kLow);
    std::vector<int> req = {1, 0, 0, 0};
    r.dec.set_pre_calc(req.data());
    EXPECT_EQ(r.dec.observations().ping(5, 0, score, post), 0);
    EXPECT_FLOAT_EQ(score, -6.0f);
    EXPECT_EQ(post, 1.0f);  // never written by this store
}

TEST(SimpleDecodableTest, BindingFailures) {
    struct Case {
        const char* what;
        ModelShape shape;
        int dim;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"even gmm window", {0, 2, 1, 4, false}, kDim, "Invalid model frame window size"},
        {"even dnn window", {1, 4, 1, 4, false}, kDim, "Invalid model frame window size"},
        {"lstm window below jump", {2, 2, 4, 4, false}, kDim, "new decodable error"},
        {"zero jump", {0, 1, 0, 4, false}, kDim, "new decodable error"},
        {"frame size differs", {}, kDim + 1, "new decodable error"},
    };
    for (const Case& c : cases) {
        try {
            SimpleDecodable<ObservationStream> d(new RecordingModel(c.shape), new FakeExtractor(0, c.dim));
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

// Three one-component GMMs over kDim values (means 0, 10 and 20 in every dimension,
// unit variances), one emitting state per HMM, with confidences on.
HTKFlatModels* confidence_gmm(GmmModelSet& set) {
    set.set_vec_size(kDim);
    set.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0});
    for (int g = 0; g < 3; ++g) {
        set.addMeanVec("", std::vector<float>(kDim, 10.0f * g));
        set.addVarVec("", std::vector<float>(kDim, 1.0f));
        set.addMixture("", {g}, {g});
        set.addGMM("", g, {1.0f});
        set.addHMM("", {-1, g, -1}, 0);
    }
    if (set.finish() != 0) return nullptr;
    auto* m = new HTKFlatModels;
    if (m->init(set) != 0) {
        delete m;
        return nullptr;
    }
    m->set_conf_type(IModels::CONF_POSTERIOR);
    return m;
}

// One pass over the stored frames as a decoder with confidences on steps them: every
// output requested at every frame. Per offered frame, each state's score and posterior.
struct Seen {
    std::vector<std::vector<float>> scores, posts;
};
Seen one_pass(SimpleDecodable<ObservationStream>& dec) {
    Seen seen;
    const std::vector<int> all(3, 1);
    while (dec.next_frame() == 0) {
        dec.set_pre_calc(all.data());
        seen.scores.emplace_back();
        seen.posts.emplace_back();
        for (int h = 0; h < 3; ++h) {
            float post = 9.0f;
            seen.scores.back().push_back(dec.log_likelihood(h, 1, post));
            seen.posts.back().push_back(post);
        }
    }
    return seen;
}

// Posterior = score less ln Σ e^score over the three outputs, in double (taken about the
// largest score, as frames far from every mean have scores whose e^score is 0 in double).
void expect_posteriors_of_scores(const Seen& seen, const char* what) {
    ASSERT_FALSE(seen.scores.empty()) << what;
    for (size_t t = 0; t < seen.scores.size(); ++t) {
        const double top = *std::max_element(seen.scores[t].begin(), seen.scores[t].end());
        double sum = 0;
        for (float s : seen.scores[t]) sum += std::exp(static_cast<double>(s) - top);
        for (size_t o = 0; o < 3; ++o)
            EXPECT_NEAR(seen.posts[t][o], seen.scores[t][o] - top - std::log(sum), 1e-4)
                << what << " frame " << t << " output " << o;
    }
}

// Each score against the Gaussian worked by hand: -0.5 (3 ln 2π + Σ (x - μ)²), where the
// offered frame t holds first + t + d / 4 in dimension d and output g has mean 10 g.
void expect_gaussians(const std::vector<std::vector<float>>& scores, int first, const char* what) {
    for (size_t t = 0; t < scores.size(); ++t) {
        const double frame = static_cast<double>(t) + first;
        for (int g = 0; g < 3; ++g) {
            double sq = 0;
            for (int d = 0; d < kDim; ++d) sq += std::pow(frame + d * 0.25 - 10.0 * g, 2);
            const double expected = -0.5 * (kDim * std::log(2 * M_PI) + sq);
            EXPECT_NEAR(scores[t][static_cast<size_t>(g)], expected, 1e-3 * std::max(1.0, std::fabs(expected)))
                << what << " frame " << frame << " output " << g;
        }
    }
}

// The normaliser of a frame is computed once per recording: the first pass makes it
// with the frame's scores, a second pass over the same frames (reset_frame, as the
// alignment passes do) finds it, and a new recording (reset) starts without it.
TEST(SimpleDecodableTest, GmmNormaliserOncePerFrameAcrossPasses) {
    GmmModelSet set;
    HTKFlatModels* m = confidence_gmm(set);
    ASSERT_NE(m, nullptr);
    SimpleDecodable<ObservationStream> dec(m, new FakeExtractor);
    auto add = [&dec](int first, int count) {
        std::string b = frames_bytes(first, count);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
        ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
    };
    add(0, 30);  // frames 5 ... 29 offered: 25, scored in one block
    const Seen first = one_pass(dec);
    ASSERT_EQ(first.scores.size(), 25u);
    expect_posteriors_of_scores(first, "first pass");
    EXPECT_EQ(m->normalisations(), 25);

    ASSERT_EQ(dec.reset_frame(0), 0);
    const Seen second = one_pass(dec);
    EXPECT_EQ(m->normalisations(), 25);  // nothing computed again
    EXPECT_EQ(second.scores, first.scores);
    EXPECT_EQ(second.posts, first.posts);

    // Other frames: a normaliser kept from the first recording would give wrong posteriors.
    dec.reset();
    add(13, 20);
    const Seen next = one_pass(dec);
    ASSERT_EQ(next.scores.size(), 15u);
    expect_posteriors_of_scores(next, "new recording");
    EXPECT_EQ(m->normalisations(), 40);
    EXPECT_NE(next.posts.front(), first.posts.front());
}

// The long blocks give every frame the scores the short ones give: a pass with
// confidences on (blocks of 36) against one with them off (blocks of 12) over 60 frames,
// and each score against the Gaussian worked by hand: -0.5 (3 ln 2π + Σ (x - μ)²).
TEST(SimpleDecodableTest, GmmScoresDoNotDependOnTheBlock) {
    std::vector<std::vector<float>> with_conf, without;
    for (bool conf : {true, false}) {
        GmmModelSet set;
        HTKFlatModels* m = confidence_gmm(set);
        ASSERT_NE(m, nullptr);
        if (!conf) m->set_conf_type(IModels::CONF_NONE);
        SimpleDecodable<ObservationStream> dec(m, new FakeExtractor);
        std::string b = frames_bytes(0, 60);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
        ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
        (conf ? with_conf : without) = one_pass(dec).scores;
    }
    ASSERT_EQ(with_conf.size(), 55u);
    EXPECT_EQ(with_conf, without);
    expect_gaussians(with_conf, 5, "blocks of 36");
}

// A two-pass pipeline's whole-recording frames are scored on the other threads while the
// first pass ends; the second pass finds them scored (its model normalises nothing) with
// the scores one thread gives them. The first pass keeps its own frames.
TEST(SimpleDecodableTest, WholeRecordingFramesScoredWhileTheFirstPassEnds) {
    std::vector<Seen> first, second;
    std::vector<int64_t> own_first, own_second;
    for (int threads : {1, 3}) {
        GmmModelSet set;
        HTKFlatModels* m = confidence_gmm(set);
        ASSERT_NE(m, nullptr);
        SimpleDecodable<ObservationStream> dec(m, new FinalFramesExtractor(100, 200));
        dec.set_score_threads(threads);
        std::string b = frames_bytes(0, 200);
        ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
        ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
        first.push_back(one_pass(dec));
        own_first.push_back(m->normalisations());
        ASSERT_EQ(dec.reset_frame(0), 0);
        second.push_back(one_pass(dec));
        own_second.push_back(m->normalisations() - own_first.back());
    }
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(first[k].scores.size(), 195u);
        ASSERT_EQ(second[k].scores.size(), 195u);
        expect_gaussians(first[k].scores, 5, "first pass");
        expect_gaussians(second[k].scores, 105, "second pass");
        expect_posteriors_of_scores(second[k], "second pass");
        EXPECT_EQ(own_first[k], 195);
    }
    EXPECT_EQ(second[1].scores, second[0].scores);
    EXPECT_EQ(second[1].posts, second[0].posts);
    EXPECT_EQ(own_second[0], 195);
    EXPECT_EQ(own_second[1], 0);
}

// A recording dropped while its whole-recording frames are being scored: the threads stop
// before its buffers go, and the next recording is scored afresh.
TEST(SimpleDecodableTest, RecordingDroppedWhileItsFramesAreScored) {
    GmmModelSet set;
    HTKFlatModels* m = confidence_gmm(set);
    ASSERT_NE(m, nullptr);
    SimpleDecodable<ObservationStream> dec(m, new FinalFramesExtractor(100, 400));
    dec.set_score_threads(4);
    std::string b = frames_bytes(0, 400);
    ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
    ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
    dec.reset();
    b = frames_bytes(13, 40);
    ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
    ASSERT_EQ(dec.add_voice(nullptr, 0), 0);  // the extractor gives no second set of final frames
    const Seen next = one_pass(dec);
    ASSERT_EQ(next.scores.size(), 35u);
    expect_gaussians(next.scores, 18, "next recording");
    expect_posteriors_of_scores(next, "next recording");
    // And one dropped with the decodable itself.
    GmmModelSet gone_set;
    HTKFlatModels* gone_m = confidence_gmm(gone_set);
    ASSERT_NE(gone_m, nullptr);
    {
        SimpleDecodable<ObservationStream> gone(gone_m, new FinalFramesExtractor(0, 400));
        gone.set_score_threads(4);
        b = frames_bytes(0, 400);
        ASSERT_EQ(gone.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
        ASSERT_EQ(gone.add_voice(nullptr, 0), 0);
    }
}

// A pipeline that offers whole-recording frames after every recording's flush: `count`
// frames from feature value `first`, as set for the recording.
class EveryFlushFinalFrames : public FakeExtractor {
public:
    bool take_final_frames(std::string& frames) override {
        frames = frames_bytes(first, count);
        return !frames.empty();
    }
    int first = 0, count = 0;
};

// One decodable over recordings of every length around the threads' block (none, one
// frame, fewer than the frames never offered, one block and one more): each recording's
// buffers come from the spares of the longer ones before it, three passes read each, and
// the most threads the configuration allows split recordings of a block or two. Every
// pass sees what one thread gives it.
TEST(SimpleDecodableTest, ScoreThreadsOverRecordingsOfEveryLength) {
    const int lengths[] = {200, 37, 1, 0, 500, 36, 37, 73, 6, 5, 300};
    std::vector<std::vector<Seen>> passes;
    for (int threads : {1, 2, 64}) {
        GmmModelSet set;
        HTKFlatModels* m = confidence_gmm(set);
        ASSERT_NE(m, nullptr);
        auto* pipeline = new EveryFlushFinalFrames;
        SimpleDecodable<ObservationStream> dec(m, pipeline);
        dec.set_score_threads(threads);
        std::vector<Seen> seen;
        for (int len : lengths) {
            SCOPED_TRACE(len);
            pipeline->first = 100 + len;
            pipeline->count = len;
            std::string b = frames_bytes(len, len);
            if (len > 0) {
                ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())), 0);
            }
            ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
            seen.push_back(one_pass(dec));
            for (int pass = 2; pass <= 3; ++pass) {
                ASSERT_EQ(dec.reset_frame(0), len > 0 ? 0 : -1);
                seen.push_back(one_pass(dec));
            }
            ASSERT_EQ(dec.reset(), 0);
        }
        passes.push_back(seen);
    }
    // The first recording's passes: its own frames first, then the whole-recording ones.
    ASSERT_EQ(passes[0][0].scores.size(), 195u);
    expect_gaussians(passes[0][0].scores, 205, "first pass");
    expect_gaussians(passes[0][1].scores, 305, "second pass");
    expect_posteriors_of_scores(passes[0][1], "second pass");
    for (std::size_t k = 1; k < passes.size(); ++k) {
        ASSERT_EQ(passes[k].size(), passes[0].size());
        for (std::size_t i = 0; i < passes[0].size(); ++i) {
            SCOPED_TRACE(testing::Message() << "threads run " << k << ", pass " << i);
            EXPECT_EQ(passes[k][i].scores, passes[0][i].scores);
            EXPECT_EQ(passes[k][i].posts, passes[0][i].posts);
        }
    }
}

TEST(SimpleDecodableTest, GmmModelBindsOnlyToItsFrameSize) {
    GmmModelSet set;
    set.set_vec_size(2);
    ASSERT_EQ(set.finish(), 0);
    auto* m = new HTKFlatModels;
    ASSERT_EQ(m->init(set), 0);
    EXPECT_THROW(SimpleDecodable<ObservationStream>(m, new FakeExtractor(0, kDim)), std::runtime_error);
}

// The frames a network model (batch form 1) is offered and their scores (every output
// requested), with `piece` frames per add_voice call and the offered frames stepped after
// each call; 0 feeds everything and ends the input before stepping.
struct DnnRun {
    std::vector<int> frames;
    std::vector<std::vector<float>> scores;
};
DnnRun dnn_run(IModels* model, int dim, const std::vector<std::vector<float>>& frames,
               size_t piece) {
    const int outputs = model->gmm_count();
    SimpleDecodable<ObservationStream> dec(model, new FakeExtractor(0, dim));
    const std::vector<int> all(static_cast<size_t>(outputs), 1);
    DnnRun run;
    auto step = [&] {
        while (dec.next_frame() == 0) {
            dec.set_pre_calc(all.data());
            const float* scores = nullptr;
            const float* posts = nullptr;
            int count = 0;
            ASSERT_TRUE(dec.current_frame_scores(scores, posts, count));
            ASSERT_EQ(count, outputs);
            run.frames.push_back(dec.curr_frame());
            run.scores.emplace_back(scores, scores + count);
        }
    };
    const size_t each = piece == 0 ? frames.size() : piece;
    for (size_t first = 0; first < frames.size(); first += each) {
        std::string bytes;
        for (size_t f = first; f < std::min(frames.size(), first + each); ++f)
            bytes.append(reinterpret_cast<const char*>(frames[f].data()),
                         frames[f].size() * sizeof(float));
        EXPECT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size())),
                  0);
        if (piece != 0) step();
    }
    EXPECT_EQ(dec.add_voice(nullptr, 0), 0);
    step();
    return run;
}

// A network model scores a pair of frames from the window of the pair's first frame.
// While the input is open only frames whose window is stored may be offered, and pairs
// must stay where one whole batch puts them: however the input arrives, the frames
// offered and their scores are those of one whole feed, and none reads log zero.
TEST(SimpleDecodableTest, DnnScoresDoNotDependOnHowTheInputArrives) {
    constexpr int kDnnDim = 8;
    const struct {
        int window;
        int frames;
        std::vector<size_t> pieces;
    } cases[] = {
        {1, 24, {}},
        {3, 24, {}},
        {5, 24, {}},
        {11, 40, {}},
        // More frames than one batch takes while the input is still open.
        {5, 2030, {2030, 1000, 999, 7}},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(static_cast<unsigned>(c.window));
        DNN::DnnModelResource source;
        yk_test::random_dnn(source, rng, kDnnDim, c.window, {24, 20, 12});
        DNN::FPDnnModelResource fixed(source);
        std::normal_distribution<float> g(0.0f, 1.0f);
        std::vector<std::vector<float>> frames(static_cast<size_t>(c.frames),
                                               std::vector<float>(kDnnDim));
        for (auto& f : frames)
            for (float& v : f) v = g(rng);
        std::vector<size_t> pieces = c.pieces;
        if (pieces.empty())
            for (int p = 1; p <= c.frames; ++p) pieces.push_back(static_cast<size_t>(p));
        for (bool fixed_point : {true, false}) {
            auto model = [&]() -> IModels* {
                if (fixed_point) return new DNN::FixPointDnnModel(&fixed);
                return new DNN::DnnModel(&source);
            };
            testing::internal::CaptureStderr();
            const DnnRun whole = dnn_run(model(), kDnnDim, frames, 0);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(whole.frames, range(5, c.frames));
            for (size_t piece : pieces) {
                SCOPED_TRACE(testing::Message()
                             << (fixed_point ? "fixed" : "float") << " window " << c.window << ", "
                             << c.frames << " frames in pieces of " << piece);
                testing::internal::CaptureStderr();
                const DnnRun run = dnn_run(model(), kDnnDim, frames, piece);
                testing::internal::GetCapturedStderr();
                EXPECT_EQ(run.frames, whole.frames);
                if (run.frames != whole.frames) continue;
                // The first frame that goes wrong is enough to tell.
                for (size_t t = 0; t < run.frames.size(); ++t) {
                    const bool log_zero = std::find(run.scores[t].begin(), run.scores[t].end(),
                                                    kLow) != run.scores[t].end();
                    if (log_zero || run.scores[t] != whole.scores[t]) {
                        ADD_FAILURE()
                            << "frame " << run.frames[t]
                            << (log_zero ? " reads log zero" : " differs from one whole feed");
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace DX_SR
