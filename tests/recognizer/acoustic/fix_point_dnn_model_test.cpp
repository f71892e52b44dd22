/*
 * Checks the 8-bit fixed-point network against the float network and against double-precision
 * reference scores. A random model is quantised, a batch of frames is bound with update_batch, and
 * calc then fills the scores of one frame for the requested outputs. Scores are log posteriors
 * minus log priors, times the scale. The tests also cover frames that share a window in pairs,
 * outputs that were not requested, batches that cannot be scored, and the whole way from a config
 * file through the factory to a decodable.
 */
#include "recognizer/acoustic/fix_point_dnn_model.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "recognizer/acoustic/dnn_kernels.h"
#include "recognizer/acoustic/dnn_model.h"
#include "recognizer/acoustic/i_models_factory.h"
#include "recognizer/acoustic/simple_decodable.h"
#include "frontend/feat_file_extractor.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/files.h"
#include "tests/support/dnn_model_kit.h"

namespace {

using namespace DX_SR::DNN;
using DX_SR::IModels;

constexpr int kDim = 8;
constexpr int kWindow = 5;
const std::vector<int> kWidths = {24, 20, 12};  // two quantised layers, 12 outputs

// Holds a random network that is the same in each test, because the seed is fixed. rng is declared
// before source and so is ready when the constructor body uses it. Batches drawn from rng later
// continue the same sequence.
struct Rig {
    Rig() { yk_test::random_dnn(source, rng, kDim, kWindow, kWidths); }
    std::mt19937 rng{21};
    DnnModelResource source;
};

// Requests the even outputs with the values 1, 3, 2, 1 and so on. Differing non-zero values check
// that a request is a flag and not a factor.
std::vector<int> every_other(int n) {
    std::vector<int> r(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i += 2) r[static_cast<size_t>(i)] = 1 + i % 3;
    return r;
}

// 8-bit weights and activations: log scores mostly agree with the float computation to
// a few hundredths of a nat for these widths; the worst output seen here is 0.13 off
// (rounding of weights and activations, and the byte product's pairwise 16-bit
// saturation, which the float computation does not have).
constexpr double kFixedTol = 0.15;
// Far tighter than the fixed-point bound, since the float network differs from the reference only
// by rounding in single precision.
constexpr double kFloatTol = 1e-4;

TEST(FixPointDnnModel, ScoresFollowTheFloatNetwork) {
    Rig rig;
    for (KernelPath path : {KernelPath::Scalar, KernelPath::Sse}) {
        // The path is global to the process; it stays forced for the rest of this pass and is set
        // back to Sse after the loop.
        force_kernel_path(path);
        FPDnnModelResource q(rig.source);
        FixPointDnnModel fixed(&q);
        DnnModel flt(&rig.source);
        ASSERT_EQ(fixed.set_vec_size_and_frame_window(kDim), 0);
        ASSERT_EQ(flt.set_vec_size_and_frame_window(kDim), 0);
        const int outputs = fixed.gmm_count();
        ASSERT_EQ(outputs, 12);
        // Equal seeds give both models the same frames. Each needs its own batch because the
        // scores are written into it.
        std::mt19937 frames_a(17), frames_b(17);
        // Seven frames is an odd number, so the last pair has only one frame.
        yk_test::DnnBatch a(frames_a, kDim, kWindow, 7, outputs);
        yk_test::DnnBatch b(frames_b, kDim, kWindow, 7, outputs);
        fixed.update_batch(a.batch);
        flt.update_batch(b.batch);
        const std::vector<int> req = every_other(outputs);
        for (int f = a.batch.start_index; f < a.batch.end_index; ++f) {
            fixed.calc(req.data(), f);
            flt.calc(req.data(), f);
            const std::vector<double> want = yk_test::reference_log_posteriors(rig.source, a, f, req);
            for (int o = 0; o < outputs; ++o) {
                // Outputs that were not requested are skipped here; the two models fill them
                // differently, as later tests show.
                if (req[static_cast<size_t>(o)] == 0) continue;
                const double prior = rig.source.state_output.row(0)[o];
                EXPECT_NEAR(a.scores[f][o], want[o] - prior, kFixedTol) << f << " " << o;
                EXPECT_NEAR(b.scores[f][o], want[o] - prior, kFloatTol) << f << " " << o;
            }
        }
    }
    force_kernel_path(KernelPath::Sse);
}

TEST(FixPointDnnModel, BothFramesOfAPairGetTheSameScores) {
    Rig rig;
    FPDnnModelResource q(rig.source);
    FixPointDnnModel m(&q);
    yk_test::DnnBatch b(rig.rng, kDim, kWindow, 6, m.gmm_count());
    m.update_batch(b.batch);
    const std::vector<int> req = every_other(m.gmm_count());
    const int s = b.batch.start_index;
    // Frames are scored in order, first and second of each pair in turn.
    for (int f = s; f < b.batch.end_index; ++f) m.calc(req.data(), f);
    // Equality is exact: the frames at s + 2k and s + 2k + 1 use one window, so no rounding can
    // separate them.
    for (int k = 0; k < 3; ++k)
        for (int o = 0; o < m.gmm_count(); o += 2) {
            EXPECT_EQ(b.scores[s + 2 * k][o], b.scores[s + 2 * k + 1][o]);
            EXPECT_LT(b.scores[s + 2 * k][o], 10.0f);
        }
    // Pairs differ from one another: they read different windows.
    EXPECT_NE(b.scores[s][0], b.scores[s + 2][0]);
}

TEST(FixPointDnnModel, ScaleOneLeavesOtherOutputsScaleHalfZeroesThem) {
    Rig rig;
    FPDnnModelResource one(rig.source);
    // The first quantised model was built before this change and the second is built after it, so
    // the two differ only in scale.
    rig.source.scale = 0.5f;
    FPDnnModelResource half(rig.source);
    FixPointDnnModel m1(&one), m2(&half);
    const int outputs = m1.gmm_count();
    std::mt19937 frames_rng(5);
    yk_test::DnnBatch b1(frames_rng, kDim, kWindow, 2, outputs);
    // The same seed again, so that both batches hold the same frames.
    std::mt19937 again(5);
    yk_test::DnnBatch b2(again, kDim, kWindow, 2, outputs);
    const std::vector<int> req = every_other(outputs);
    const int s = b1.batch.start_index;
    m1.update_batch(b1.batch);
    m1.calc(req.data(), s);
    m2.update_batch(b2.batch);
    m2.calc(req.data(), s);
    for (int o = 0; o < outputs; ++o) {
        if (req[static_cast<size_t>(o)] != 0) {
            // Halving a float is exact in this range, so the scores can be compared without a
            // tolerance.
            EXPECT_EQ(b2.scores[s][o], b1.scores[s][o] * 0.5f);
        } else {
            EXPECT_EQ(b2.scores[s][o], 0.0f);
            // Not requested, scale 1: the untouched log posterior 0 minus the prior.
            EXPECT_EQ(b1.scores[s][o], -one.state_output.row(0)[o]);
        }
    }
}

TEST(FixPointDnnModel, PosteriorsAreCopiedBeforeThePriorsWithConfidenceOnly) {
    Rig rig;
    // Must be set before the quantised model is built from the source.
    rig.source.calc_confidence = 1;
    FPDnnModelResource q(rig.source);
    for (int conf : {1, 0}) {
        FixPointDnnModel m(&q);
        EXPECT_TRUE(m.do_calc_confidence());
        // Turns confidence off for this one model, although the resource it shares with the other
        // pass asks for it.
        if (conf == 0) m.set_conf_type(IModels::CONF_NONE);
        yk_test::DnnBatch b(rig.rng, kDim, kWindow, 2, m.gmm_count());
        const std::vector<int> req(static_cast<size_t>(m.gmm_count()), 1);
        const int s = b.batch.start_index;
        m.update_batch(b.batch);
        m.calc(req.data(), s);
        double total = 0.0;
        for (int o = 0; o < m.gmm_count(); ++o) {
            if (conf == 1) {
                // The posterior is the score before the prior is taken off. With scale 1, the same
                // float subtraction must give the very same number.
                EXPECT_EQ(b.posts[s][o] - q.state_output.row(0)[o], b.scores[s][o]);
                // Each output is requested, so the softmax covers them all and the probabilities
                // add up to 1.
                total += std::exp(double{b.posts[s][o]});
            } else {
                // With confidence off, the posterior buffer keeps its zeros.
                EXPECT_EQ(b.posts[s][o], 0.0f);
            }
        }
        if (conf == 1) {
            EXPECT_NEAR(total, 1.0, 1e-5);
        }
    }
}

// A score of 0 would be a log likelihood of an excellent match. Frames that cannot be scored must
// therefore hold −FLT_MAX, so that a search does not prefer them.
TEST(FixPointDnnModel, UnscorableBatchesGetLogZeroNotZero) {
    Rig rig;
    FPDnnModelResource q(rig.source);
    FixPointDnnModel m(&q);
    const int outputs = m.gmm_count();
    const std::vector<int> req(static_cast<size_t>(outputs), 1);
    {
        // No left context: nothing is computed.
        yk_test::DnnBatch b(rig.rng, kDim, kWindow, 4, outputs);
        b.batch.start_index -= 1;
        testing::internal::CaptureStderr();
        m.update_batch(b.batch);
        // Only one frame is asked for, yet the loop below expects log zero in each frame of the
        // batch.
        m.calc(req.data(), b.batch.start_index + 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("lacks context"), std::string::npos) << err;
        for (int f = b.batch.start_index; f < b.batch.end_index; ++f)
            for (int o = 0; o < outputs; ++o) EXPECT_EQ(b.scores[f][o], -FLT_MAX) << f;
    }
    {
        // The last frame has no right context in the arrays: the pairs whose window is
        // complete are scored, the last frame gets log zero.
        yk_test::DnnBatch b(rig.rng, kDim, kWindow, 4, outputs);
        // Adds a fifth frame, number 9. Frames 5 to 8 form two pairs with complete windows, while
        // frame 9 starts a pair of its own that lacks one.
        b.batch.end_index += 1;
        testing::internal::CaptureStderr();
        m.update_batch(b.batch);
        for (int f = b.batch.start_index; f < b.batch.end_index; ++f) m.calc(req.data(), f);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("frames from 9 on lack right context"), std::string::npos) << err;
        const int last = b.batch.end_index - 1;
        for (int o = 0; o < outputs; ++o) EXPECT_EQ(b.scores[last][o], -FLT_MAX);
        // The earlier frames must still follow the reference; one bad frame at the end must not
        // cost the whole batch.
        for (int f = b.batch.start_index; f < last; ++f) {
            const std::vector<double> want = yk_test::reference_log_posteriors(rig.source, b, f, req);
            for (int o = 0; o < outputs; ++o)
                EXPECT_NEAR(b.scores[f][o], want[o] - rig.source.state_output.row(0)[o], kFixedTol) << f;
        }
    }
    // Two layers: one quantised layer, which cannot be scored.
    DnnModelResource two;
    // Two widths make two layers. One is left in float for the output, so a single quantised layer
    // remains.
    yk_test::random_dnn(two, rig.rng, kDim, kWindow, {24, 12});
    FPDnnModelResource q2(two);
    FixPointDnnModel m2(&q2);
    yk_test::DnnBatch b(rig.rng, kDim, kWindow, 2, outputs);
    testing::internal::CaptureStderr();
    m2.update_batch(b.batch);
    m2.calc(req.data(), b.batch.start_index);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" Invalid Dnn model, component size less than 2!"), std::string::npos) << err;
    EXPECT_EQ(b.scores[b.batch.start_index][0], -FLT_MAX);
}

TEST(FixPointDnnModel, WrongFeatureSizeFailsTheBinding) {
    Rig rig;
    FPDnnModelResource q(rig.source);
    FixPointDnnModel m(&q);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.set_vec_size_and_frame_window(kDim + 4), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("vec_size == input_vec_size"), std::string::npos);
    // A refused size must not spoil the model: binding with the right size still works afterwards.
    EXPECT_EQ(m.set_vec_size_and_frame_window(kDim), 0);
}

TEST(FixPointDnnModel, InterfaceValues) {
    Rig rig;
    FPDnnModelResource q(rig.source);
    FixPointDnnModel m(&q);
    // A jump of 2 matches the pairs of frames that share one window.
    EXPECT_EQ(m.get_frame_jump_size(), 2);
    EXPECT_FALSE(m.get_is_jump_wfst());
    EXPECT_EQ(m.pre_calc_type(), 1);
    EXPECT_EQ(m.get_frame_window_size(), kWindow);
    EXPECT_EQ(m.getInputVecSize(), kDim);
    EXPECT_EQ(m.getNumHMMs(), 4);
    EXPECT_EQ(m.getNumStates(3), 5);
    // The expected 10 fits three scored states per HMM in order: 3 × 3 + (2 − 1) = 10. An HMM past
    // the last one gives −1, and an unknown transition matrix gives a null pointer.
    EXPECT_EQ(m.gmm_index(3, 2), 10);
    EXPECT_EQ(m.gmm_index(4, 2), -1);
    EXPECT_EQ(m.getTeeLogProb(1), -2.0f);
    EXPECT_EQ(m.getTransMat(9), nullptr);
}

// The float model writes 0 for outputs that were not requested even at scale 1, where the
// fixed-point model leaves 0 minus the prior.
TEST(DnnModel, ScaleOneStillZeroesOtherOutputs) {
    Rig rig;
    DnnModel m(&rig.source);
    EXPECT_FALSE(m.get_is_jump_wfst());
    yk_test::DnnBatch b(rig.rng, kDim, kWindow, 2, m.gmm_count());
    const std::vector<int> req = every_other(m.gmm_count());
    const int s = b.batch.start_index;
    m.update_batch(b.batch);
    m.calc(req.data(), s);
    for (int o = 1; o < m.gmm_count(); o += 2) EXPECT_EQ(b.scores[s][o], 0.0f);
    for (int o = 0; o < m.gmm_count(); o += 2) EXPECT_LT(b.scores[s][o], 0.0f + 10.0f);
}

TEST(DnnModel, SecondFrameOfAPairReusesTheOutputProducts) {
    Rig rig;
    DnnModel m(&rig.source);
    const int outputs = m.gmm_count();
    yk_test::DnnBatch b(rig.rng, kDim, kWindow, 2, outputs);
    const int s = b.batch.start_index;
    // The first request names output 0 alone and the second adds output 1, so the second frame
    // needs one product that is already there and one that is new.
    std::vector<int> first(static_cast<size_t>(outputs), 0), both(static_cast<size_t>(outputs), 0);
    first[0] = 1;
    both[0] = both[1] = 1;
    m.update_batch(b.batch);
    m.calc(first.data(), s);
    m.calc(both.data(), s + 1);
    // Frame s + 1 normalises over outputs 0 and 1 with the products of frame s for 0:
    // the same numbers as a fresh model asked for both at once (written over frame s).
    DnnModel fresh(&rig.source);
    fresh.update_batch(b.batch);
    fresh.calc(both.data(), s);
    // Row s now holds the fresh model's scores, because both models write into the same batch. Row
    // s + 1 still has those of the model that reused its products.
    EXPECT_EQ(b.scores[s][0], b.scores[s + 1][0]);
    EXPECT_EQ(b.scores[s][1], b.scores[s + 1][1]);
    // Adding the prior back restores the log posterior. Since the softmax covers only the two
    // requested outputs, their probabilities add up to 1.
    EXPECT_NEAR(std::exp(double{b.scores[s][0]} + rig.source.state_output.row(0)[0]) +
                    std::exp(double{b.scores[s][1]} + rig.source.state_output.row(0)[1]),
                1.0, 1e-5);
}

TEST(FixPointDnnModel, FactoryModelScoresADecodablesFramesLikeTheFloatNetwork) {
    Rig rig;
    // Used by the reference calculation below. The scale is not stored in the model file, so the
    // config has to repeat the same 0.8.
    rig.source.scale = 0.8f;
    // The process id in the name keeps test runs at the same time from sharing a directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fp_dnn_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ostringstream model_bytes;
    ASSERT_EQ(rig.source.write_ostream(model_bytes), 0);
    yk_test::write_file(dir / "dnn.bin", model_bytes.str());
    yk_test::write_file(dir / "sr.conf", "<DX_SR>\n<Models>\n<dnn_model>\ncalc_confidence = 0\ntype = dnn\ndnn_file = " +
                                             (dir / "dnn.bin").string() + "\nscale = 0.8\n</dnn_model>\n</Models>\n</DX_SR>\n");
    qbl::CFileConfig conf;
    conf.Init((dir / "sr.conf").string());
    DX_SR::IModelsFactory factory;
    testing::internal::CaptureStderr();
    ASSERT_EQ(factory.load_resource(conf, 0), 0);
    testing::internal::GetCapturedStderr();
    // Removed before any scoring, so the loaded models must not need the files again.
    std::filesystem::remove_all(dir);

    DX_SR::ExtractorConfig feat;
    feat.num_plp_dim = 4 * kDim;  // bytes per frame for the pass-through stage
    DX_SR::SimpleDecodable<DX_SR::ObservationStream> decodable(factory.get_models("dnn_model", -1).release(),
                                                               new DX_SR::FeatFileExtractor(feat));
    constexpr int kN = 20;
    std::mt19937 frames_rng(31);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<std::vector<float>> frames(kN, std::vector<float>(kDim));
    std::string bytes;
    for (auto& f : frames) {
        for (float& v : f) v = g(frames_rng);
        // The frames are sent as raw float bytes, 4 × 8 = 32 per frame, which matches the frame
        // size set in the extractor config.
        bytes.append(reinterpret_cast<const char*>(f.data()), f.size() * 4);
    }
    ASSERT_EQ(decodable.add_voice(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())), 0);
    ASSERT_EQ(decodable.add_voice(nullptr, 0), 0);

    const std::vector<int> req = every_other(12);
    int scored = 0;
    testing::internal::CaptureStderr();
    while (decodable.next_frame() == 0) {
        const int c = decodable.curr_frame();
        // Sets the requested outputs for the current frame before its likelihoods are read.
        decodable.set_pre_calc(req.data());
        // Frames c and c + 1 of a pair share the window centred on the even-offset frame.
        const int centre = 5 + 2 * ((c - 5) / 2);
        for (int h = 0; h < 4; ++h)
            for (int s = 1; s <= 3; ++s) {
                const int o = decodable.gmm_index(h, s);
                // A score is read only where the request array is non-zero.
                if (req[static_cast<size_t>(o)] == 0) continue;
                float posterior = 0.0f;
                const float got = decodable.log_likelihood(h, s, posterior);
                // The decodable repeats the last frame as right context at the end.
                std::vector<std::vector<float>> window;
                // The index is capped at the last frame: for c = 19 the centre is 19 and the
                // window is 17, 18, 19, 19, 19. The lower end needs no cap because the smallest
                // centre is 5.
                for (int j = centre - 2; j <= centre + 2; ++j) window.push_back(frames[static_cast<size_t>(std::min(j, kN - 1))]);
                const std::vector<double> want = yk_test::reference_log_posteriors_at(rig.source, window, 0, req);
                // The reference leaves out the scale, so it is applied here to the posterior minus
                // the prior.
                EXPECT_NEAR(got, 0.8 * (want[static_cast<size_t>(o)] - rig.source.state_output.row(0)[o]), kFixedTol)
                    << c << " " << o;
                ++scored;
            }
    }
    testing::internal::GetCapturedStderr();
    // Guards against a loop that ends early and passes with few or no comparisons. The 4 HMMs of 3
    // states reach each of the 12 outputs once per frame, and half of them are requested.
    EXPECT_EQ(scored, 15 * 6);  // frames 5 … 19, six requested outputs each
}

}  // namespace
