/*
 * Tests how LSTMDnnModel turns batches of feature frames into scores, comparing its 16-bit pass
 * with a double precision reference built from the same weights. Model writes and loads the files,
 * and ScriptedBatch lays out the pointers for update_batch, which stacks overlapping windows, runs
 * the network and repeats each output row over the frame jump. set_vec_size_and_frame_window has
 * to succeed before the first batch, because it derives the window from the feature size. The
 * network state carries over between batches until a calc_start of 0 clears it.
 */
#include "recognizer/acoustic/lstm_dnn_model.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "tests/support/nnet_files.h"

namespace DX_SR::DNN {
namespace {

using yk_test::Rows;

// Feature size F = 2, window M = 3, frame jump J = 2: the network takes 6 values.
constexpr int kF = 2, kM = 3, kJ = 2, kOut = 4;
// Log posteriors of the 16-bit pass stay within this of the exact computation.
constexpr double kTolerance = 0.05;

// The four log priors differ, so subtracting the prior of the wrong output would change the score.
const std::vector<float> kPrior = {-1.0f, -2.0f, -0.5f, -3.0f};

// Holds a loaded resource together with the layer weights it was written from, so that reference()
// can compute the same network independently.
struct Model {
    yk_test::NnetTempDir dir;
    yk_test::LstmSpec lstm;
    yk_test::AffineSpec affine;
    LSTMDnnModelResource resource;

    // `rows_of_longest` sets the size of the second transition matrix and with it the decoder
    // mode: 4 rows keep the frame jump in the decoder, 5 rows switch it off. The network is the
    // same either way because the seed is fixed.
    explicit Model(int rows_of_longest = 4) {
        std::mt19937 rng(8);
        lstm = yk_test::random_lstm(rng, kF * kM, 5, 3);
        affine = yk_test::random_affine(rng, kOut, 3, 1.0f);
        const std::string net = dir.write("net.bin", "<Nnet> " + yk_test::lstm_record(lstm) +
                                                         yk_test::affine_record(affine) + yk_test::softmax_record(kOut) +
                                                         "</Nnet> ");
        const std::string prior = dir.write("prior.bin", yk_test::prior_file(kPrior));
        EXPECT_EQ(resource.loadModel(net, prior, kJ, 0), 0);
        const std::vector<std::vector<float>> three = {{-FLT_MAX, 0, -FLT_MAX}, {-FLT_MAX, -0.5f, -1.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
        std::vector<std::vector<float>> longest(static_cast<size_t>(rows_of_longest), std::vector<float>(static_cast<size_t>(rows_of_longest), -1.0f));
        // The entry from the first state to the last is the log probability of passing the hmm
        // without a frame, which getTeeLogProb returns.
        longest[0][static_cast<size_t>(rows_of_longest - 1)] = -0.25f;
        std::vector<std::vector<int32_t>> map = {{3, 2, 0, 0, 0}, {rows_of_longest, 0, 1, 3, 1}};
        // The rows are padded to one common width, at least 5, with zeros after the matrix index.
        for (auto& row : map) row.resize(static_cast<size_t>(std::max(5, rows_of_longest)), 0);
        // Row 1 is rebuilt for the chosen length: the state count, outputs 1, 2 and so on for the
        // inner states, then matrix index 1. Four states give {4, 1, 2, 1, 0} and five give {5, 1,
        // 2, 3, 1}.
        map[1].assign(static_cast<size_t>(std::max(5, rows_of_longest)), 0);
        map[1][0] = rows_of_longest;
        for (int s = 1; s + 1 < rows_of_longest; ++s) map[1][static_cast<size_t>(s)] = s % kOut;
        map[1][static_cast<size_t>(rows_of_longest - 1)] = 1;
        EXPECT_EQ(resource.read_config(dir.write("side.bin", yk_test::side_file({three, longest}, map))), 0);
        // Both fields are set directly on the resource, after the files are read and before a
        // model is built on it.
        resource.scale = 0.5f;
        resource.calc_confidence = 1;
    }

    /// Log posteriors of stacked frames, continuing the reference state (c, r).
    Rows reference(const Rows& frames, std::vector<double>& c, std::vector<double>& r) const {
        Rows stacked;
        for (size_t b = 0; b + kM <= frames.size(); b += kJ) {
            std::vector<double> row;
            for (size_t k = 0; k < kM; ++k) row.insert(row.end(), frames[b + k].begin(), frames[b + k].end());
            stacked.push_back(row);
        }
        return yk_test::ref_log_softmax(yk_test::ref_affine(affine, yk_test::ref_lstm(lstm, stacked, c, r)));
    }
};

// The arrays a decodable hands over: frames, zeroed score and posterior buffers.
struct ScriptedBatch {
    Rows frames;
    std::vector<std::vector<float>> feats, scores, posts;
    std::vector<float*> frame_ptrs, score_ptrs, post_ptrs;
    IModels::Batch batch;

    // Takes `length` frames of `all` from index `first`. With `posteriors` false, each posterior
    // pointer is null while the score buffers stay in place.
    ScriptedBatch(const Rows& all, int first, int length, bool posteriors = true) {
        for (int i = 0; i < length; ++i) {
            const auto& f = all[static_cast<size_t>(first + i)];
            feats.emplace_back(f.begin(), f.end());
            frames.push_back(f);
        }
        scores.assign(static_cast<size_t>(length), std::vector<float>(kOut, 0.0f));
        posts.assign(static_cast<size_t>(length), std::vector<float>(kOut, 0.0f));
        for (int i = 0; i < length; ++i) {
            frame_ptrs.push_back(feats[static_cast<size_t>(i)].data());
            score_ptrs.push_back(scores[static_cast<size_t>(i)].data());
            post_ptrs.push_back(posteriors ? posts[static_cast<size_t>(i)].data() : nullptr);
        }
        batch.frames = frame_ptrs.data();
        batch.scores = score_ptrs.data();
        batch.posteriors = post_ptrs.data();
        batch.start_index = 0;
        batch.end_index = length;
        batch.array_length = length;
        batch.calc_start = first;
        // The last kM − kJ = 1 frame is borrowed from the next batch to fill the final window.
        // Nine frames from 8 therefore cover calc range 8 to 16.
        batch.calc_end = first + length - (kM - kJ);
    }
};

TEST(LstmDnnModelTest, TopologyComesFromTheSideFile) {
    Model m;
    LSTMDnnModel model(&m.resource, 3);
    EXPECT_EQ(model.pre_calc_type(), 2);
    EXPECT_EQ(model.gmm_count(), kOut);
    EXPECT_EQ(model.getNumHMMs(), 2);
    // Column 1 of map row {3, 2, 0, 0, 0}, the output of the first inner state.
    EXPECT_EQ(model.gmm_index(0, 1), 2);
    EXPECT_EQ(model.gmm_index(5, -1), 5);  // state −1: the hmm itself
    EXPECT_EQ(model.gmm_index(2, 1), -1);  // outside the map
    EXPECT_EQ(model.getNumStates(1), 4);
    EXPECT_EQ(model.getTeeLogProb(1), -0.25f * kJ);  // ≤ 4 rows: × jp_frame
    EXPECT_EQ(model.getTransMat(0)[1][2], -1.0f * kJ);
    EXPECT_EQ(model.getTransMat(9), nullptr);
    EXPECT_TRUE(model.get_is_jump_wfst());
    EXPECT_EQ(model.get_frame_jump_size(), kJ);
    // The device id reads −1 although the second constructor argument was 3.
    EXPECT_EQ(model.get_device_id(), -1);
    EXPECT_TRUE(model.do_calc_confidence());

    testing::internal::CaptureStderr();
    EXPECT_EQ(model.set_vec_size_and_frame_window(0), -1);
    EXPECT_EQ(model.set_vec_size_and_frame_window(4), -1);  // 6 values are not whole frames of 4
    testing::internal::GetCapturedStderr();
    // Six network inputs over 2 values per frame give a window of 3 frames.
    ASSERT_EQ(model.set_vec_size_and_frame_window(kF), 0);
    EXPECT_EQ(model.get_frame_window_size(), kM);
    EXPECT_EQ(model.getInputVecSize(), kF);
}

// 440 inputs over 40 features give a window of 11 frames. The model needs neither an LSTM layer
// nor a side file for this.
TEST(LstmDnnModelTest, WindowIsInputDimensionOverFeatureSize) {
    yk_test::NnetTempDir dir;
    std::mt19937 rng(1);
    LSTMDnnModelResource r;
    ASSERT_EQ(r.loadModel(dir.write("n.bin", yk_test::affine_record(yk_test::random_affine(rng, 3, 440)) +
                                                 yk_test::softmax_record(3)),
                          dir.write("p.bin", yk_test::prior_file({0, 0, 0})), 1, 0),
              0);
    LSTMDnnModel model(&r, -1);
    ASSERT_EQ(model.set_vec_size_and_frame_window(40), 0);
    EXPECT_EQ(model.get_frame_window_size(), 11);
}

TEST(LstmDnnModelTest, ScoresConsecutiveBatchesAndResetsAtFrameZero) {
    Model m;
    LSTMDnnModel model(&m.resource, -1);
    ASSERT_EQ(model.set_vec_size_and_frame_window(kF), 0);
    std::mt19937 rng(12);
    const Rows frames = yk_test::random_rows(rng, 40, kF, 1.5f);

    // Batch form 2: [0, 8) with one frame borrowed, then [8, 16) continuing the state.
    ScriptedBatch first(frames, 0, 9), second(frames, 8, 9);
    model.update_batch(first.batch);
    model.update_batch(second.batch);
    std::vector<double> c, r;
    // The reference calls must keep the batch order, because `c` and `r` bring the state at the
    // end of the first batch into the second.
    const Rows want1 = m.reference(first.frames, c, r);
    const Rows want2 = m.reference(second.frames, c, r);
    for (const auto& [batch, want] : {std::pair{&first, &want1}, {&second, &want2}}) {
        // Four output rows serve 8 entries: entry q takes row q / 2, so entries 4 and 5 share row
        // 2.
        for (int q = 0; q < 8; ++q) {
            for (int o = 0; o < kOut; ++o) {
                const float post = batch->posts[static_cast<size_t>(q)][static_cast<size_t>(o)];
                EXPECT_NEAR(post, (*want)[static_cast<size_t>(q / kJ)][static_cast<size_t>(o)], kTolerance);
                // Score = (log posterior − log prior) × jp_frame × scale.
                EXPECT_EQ(batch->scores[static_cast<size_t>(q)][static_cast<size_t>(o)],
                          (post - kPrior[static_cast<size_t>(o)]) * static_cast<float>(kJ) * 0.5f);
            }
        }
        // The borrowed frame past the last stacked row keeps its buffer.
        EXPECT_EQ(batch->scores[8], std::vector<float>(kOut, 0.0f));
    }

    // A new utterance (calc start 0) starts from a zero state again.
    ScriptedBatch again(frames, 0, 9);
    model.update_batch(again.batch);
    EXPECT_EQ(again.scores, first.scores);
    // Without the reset the same frames score differently.
    ScriptedBatch carried(frames, 0, 9);
    // A non-zero calc_start keeps the state left by `again`, though the frames are the same.
    carried.batch.calc_start = 16;
    model.update_batch(carried.batch);
    EXPECT_NE(carried.scores, first.scores);
}

// Covers batches whose length does not fit the window and jump, and null posterior pointers, which
// must not stop the scores from being written.
TEST(LstmDnnModelTest, OddBatchesAndMissingPosteriorsAreHandled) {
    Model m;
    LSTMDnnModel model(&m.resource, -1);
    ASSERT_EQ(model.set_vec_size_and_frame_window(kF), 0);
    std::mt19937 rng(3);
    const Rows frames = yk_test::random_rows(rng, 20, kF, 1.0f);

    // 8 entries: 3 stacked rows give 6 scored entries; the last two keep their buffers.
    ScriptedBatch odd(frames, 0, 8, false);
    model.update_batch(odd.batch);
    EXPECT_NE(odd.scores[5], std::vector<float>(kOut, 0.0f));
    EXPECT_EQ(odd.scores[6], std::vector<float>(kOut, 0.0f));

    // An empty range scores nothing.
    ScriptedBatch empty(frames, 0, 9);
    empty.batch.end_index = 0;
    model.update_batch(empty.batch);
    EXPECT_EQ(empty.scores[0], std::vector<float>(kOut, 0.0f));

    // Fewer frames than the window: nothing is computed, and nothing of the previous
    // batch is copied in.
    ScriptedBatch tiny(frames, 0, 2);
    model.update_batch(tiny.batch);
    EXPECT_EQ(tiny.scores[0], std::vector<float>(kOut, 0.0f));
}

TEST(LstmDnnModelTest, ShortFirstBatchStillStartsANewUtterance) {
    Model m;
    LSTMDnnModel model(&m.resource, -1);
    ASSERT_EQ(model.set_vec_size_and_frame_window(kF), 0);
    std::mt19937 rng(30);
    const Rows frames = yk_test::random_rows(rng, 30, kF, 1.5f);
    // One utterance leaves its state in the network.
    ScriptedBatch earlier(frames, 10, 9);
    // The constructor set calc_start to 10; 0 marks these frames as the start of an utterance.
    earlier.batch.calc_start = 0;
    model.update_batch(earlier.batch);
    // The next utterance opens with a batch shorter than the window (nothing to score),
    // then continues: its scores must not carry the earlier utterance's state.
    ScriptedBatch opening(frames, 0, kM - 1);
    opening.batch.calc_start = 0;
    model.update_batch(opening.batch);
    ScriptedBatch next(frames, 0, 9);
    // A calc_start of 2 asks for no reset, so the zero state has to come from the short opening
    // batch, which had calc_start 0 but no full window to run.
    next.batch.calc_start = 2;
    model.update_batch(next.batch);
    // A model that never saw the earlier utterance scores these frames from a zero state.
    LSTMDnnModel fresh_model(&m.resource, -1);
    ASSERT_EQ(fresh_model.set_vec_size_and_frame_window(kF), 0);
    ScriptedBatch fresh(frames, 0, 9);
    fresh_model.update_batch(fresh.batch);
    EXPECT_EQ(next.scores, fresh.scores);
    EXPECT_EQ(next.posts, fresh.posts);
}

TEST(LstmDnnModelTest, MoreNetworkRowsThanEntriesAreDropped) {
    // Window 1 with a frame jump of 2: 5 frames give 3 rows repeated twice, 6 rows for 5
    // entries.
    yk_test::NnetTempDir dir;
    std::mt19937 rng(1);
    LSTMDnnModelResource r;
    ASSERT_EQ(r.loadModel(dir.write("n.bin", yk_test::affine_record(yk_test::random_affine(rng, kOut, kF)) +
                                                 yk_test::softmax_record(kOut)),
                          dir.write("p.bin", yk_test::prior_file(kPrior)), 2, 0),
              0);
    LSTMDnnModel model(&r, -1);
    ASSERT_EQ(model.set_vec_size_and_frame_window(kF), 0);
    const Rows frames = yk_test::random_rows(rng, 5, kF, 1.0f);
    ScriptedBatch b(frames, 0, 5);
    model.update_batch(b.batch);
    // Entries 0 and 1 repeat row 0, entries 2 and 3 repeat row 1, and entry 4 takes the first copy
    // of row 2. The second copy has no entry, and writing it would run past the end of the pointer
    // arrays.
    EXPECT_EQ(b.scores[0], b.scores[1]);
    EXPECT_EQ(b.scores[2], b.scores[3]);
    EXPECT_NE(b.scores[4], std::vector<float>(kOut, 0.0f));
    EXPECT_NE(b.scores[4], b.scores[3]);
}

// With a 5-row matrix, neither the transitions nor the scores are multiplied by the frame jump. A
// log posterior of −1.5 against a prior of −1.0 scores −0.5 × 0.5 = −0.25, where the 4-row model
// would give −0.5.
TEST(LstmDnnModelTest, LongHmmsKeepTheDecoderOnEveryFrame) {
    Model m(5);
    LSTMDnnModel model(&m.resource, -1);
    EXPECT_FALSE(model.get_is_jump_wfst());
    EXPECT_EQ(model.getTeeLogProb(1), -0.25f);  // not multiplied
    ASSERT_EQ(model.set_vec_size_and_frame_window(kF), 0);
    std::mt19937 rng(5);
    const Rows frames = yk_test::random_rows(rng, 9, kF, 1.0f);
    ScriptedBatch b(frames, 0, 9);
    model.update_batch(b.batch);
    for (int o = 0; o < kOut; ++o)
        EXPECT_EQ(b.scores[0][static_cast<size_t>(o)], (b.posts[0][static_cast<size_t>(o)] - kPrior[static_cast<size_t>(o)]) * 0.5f);
}

// GetMagData hands out the log prior as raw float bytes and UpdateMagData replaces it, both
// returning 1 on success. The replacement belongs to one model: `a` reads back its zeros while
// `b`, built on the same resource, still sees −1.0.
TEST(LstmDnnModelTest, PriorBytesAreExchangedPerModel) {
    Model m;
    LSTMDnnModel a(&m.resource, -1), b(&m.resource, -1);
    std::string bytes;
    ASSERT_EQ(a.GetMagData(bytes), 1);
    ASSERT_EQ(bytes.size(), 16u);  // 4 floats
    float first = 0.0f;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, -1.0f);
    // Five bytes are not the 16 that four floats take, so the update is refused.
    EXPECT_EQ(a.UpdateMagData("short"), 0);
    std::string zeros(16, '\0');
    ASSERT_EQ(a.UpdateMagData(zeros), 1);
    ASSERT_EQ(a.GetMagData(bytes), 1);
    EXPECT_EQ(bytes, zeros);
    ASSERT_EQ(b.GetMagData(bytes), 1);  // the shared resource is untouched
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, -1.0f);
}

}  // namespace
}  // namespace DX_SR::DNN
