#include "recognizer/acoustic/htk_flat_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace DX_SR {
namespace {

constexpr float kLow = GmmModelSet::kLogZero;

// Independent reference: log sum_c w_c N(x; mu_c, var_c) in double precision.
double reference_log_gmm(const std::vector<float>& x, const std::vector<std::vector<double>>& mu,
                         const std::vector<std::vector<double>>& var, const std::vector<double>& w) {
    double total = 0;
    for (size_t c = 0; c < w.size(); ++c) {
        double log_n = 0;
        for (size_t d = 0; d < x.size(); ++d) {
            const double diff = x[d] - mu[c][d];
            log_n += -0.5 * std::log(2 * M_PI * var[c][d]) - 0.5 * diff * diff / var[c][d];
        }
        total += w[c] * std::exp(log_n);
    }
    return std::log(total);
}

// Scores frames [0, frames.size()) of one block for the requested outputs.
struct BlockRunner {
    std::vector<std::vector<float>> frames;
    std::vector<std::vector<float>> scores, posts;
    std::vector<float*> f, s, p;
    IModels::Batch batch;

    BlockRunner(const std::vector<std::vector<float>>& x, int outputs) : frames(x) {
        scores.assign(x.size(), std::vector<float>(outputs, 0.0f));
        posts.assign(x.size(), std::vector<float>(outputs, 0.0f));
        for (size_t t = 0; t < x.size(); ++t) {
            f.push_back(frames[t].data());
            s.push_back(scores[t].data());
            p.push_back(posts[t].data());
        }
        batch.frames = f.data();
        batch.scores = s.data();
        batch.posteriors = p.data();
        batch.start_index = 0;
        batch.end_index = static_cast<int>(x.size());
        batch.array_length = static_cast<int>(x.size());
        batch.calc_start = 5;
        batch.calc_end = 5 + batch.end_index;
    }
    void run(HTKFlatModels& m, const std::vector<int>& requested) {
        m.update_batch(batch);
        const int index = 0;
        m.calc(requested.data(), index);
    }
};

// Two GMMs in 2 dimensions: g0 with two components (one variance below the floor),
// g1 with one; a 3-state HMM per GMM.
class TwoComponentGmm : public ::testing::Test {
protected:
    void SetUp() override {
        set.set_vec_size(2);
        set.addMeanVec("m0", {0.0f, 1.0f});
        set.addMeanVec("m1", {2.0f, -1.0f});
        set.addVarVec("v0", {1.0f, 4.0f}, 0.01f);
        set.addVarVec("v1", {0.5f, 0.001f}, 0.01f);  // second value floored to 0.01
        set.addMixture("x0", {0, 1}, {0, 1});
        set.addMixture("x1", {1}, {0});
        set.addGMM("g0", 0, {0.3f, 0.7f});
        set.addGMM("g1", 1, {1.0f});
        set.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0});
        set.addHMM("a", {-1, 0, -1}, 0);
        set.addHMM("b", {-1, 1, -1}, 0);
        ASSERT_EQ(set.finish(), 0) << set.last_error();
        ASSERT_EQ(model.init(set), 0);
    }
    double ref_g0(const std::vector<float>& x) {
        return reference_log_gmm(x, {{0, 1}, {2, -1}}, {{1, 4}, {0.5, 0.01}}, {0.3, 0.7});
    }
    double ref_g1(const std::vector<float>& x) { return reference_log_gmm(x, {{2, -1}}, {{1, 4}}, {1.0}); }

    GmmModelSet set;
    HTKFlatModels model;
    const std::vector<std::vector<float>> frames = {{0.0f, 0.0f}, {1.5f, -0.9f}, {2.0f, -1.0f}, {-1.0f, 3.0f}};
};

TEST_F(TwoComponentGmm, BlockScoresMatchReferenceWithFlooredVariance) {
    BlockRunner r(frames, 2);
    r.run(model, {1, 1});
    for (size_t t = 0; t < frames.size(); ++t) {
        EXPECT_NEAR(r.scores[t][0], ref_g0(frames[t]), 1e-4 * std::max(1.0, std::fabs(ref_g0(frames[t])))) << t;
        EXPECT_NEAR(r.scores[t][1], ref_g1(frames[t]), 1e-4) << t;
    }
}

// Channels over one model set score from one copy of its arrays, built once per kernel.
TEST_F(TwoComponentGmm, ModelsOverOneSetShareTheirArraysPerKernel) {
    HTKFlatModels second;
    ASSERT_EQ(second.init(set), 0);
    EXPECT_TRUE(second.shares_arrays_with(model));
    HTKFlatModels plain, plain_too;
    ASSERT_EQ(plain.init(set), 0);
    ASSERT_EQ(plain.use_kernel(HTKFlatModels::Kernel::kScalar), 0);
    ASSERT_EQ(plain_too.init(set), 0);
    ASSERT_EQ(plain_too.use_kernel(HTKFlatModels::Kernel::kScalar), 0);
    EXPECT_TRUE(plain.shares_arrays_with(plain_too));
    EXPECT_EQ(plain.shares_arrays_with(model), HTKFlatModels::best_kernel() == HTKFlatModels::Kernel::kScalar);
    // Another set of the same shape has its own arrays.
    GmmModelSet other;
    other.set_vec_size(2);
    other.addMeanVec("m0", {5.0f, 5.0f});
    other.addVarVec("v0", {1.0f, 1.0f}, 0.01f);
    other.addMixture("x0", {0, 0}, {0, 0});
    other.addMixture("x1", {0}, {0});
    other.addGMM("g0", 0, {0.5f, 0.5f});
    other.addGMM("g1", 1, {1.0f});
    ASSERT_EQ(other.finish(), 0) << other.last_error();
    HTKFlatModels elsewhere;
    ASSERT_EQ(elsewhere.init(other), 0);
    EXPECT_FALSE(elsewhere.shares_arrays_with(model));
    // Each scores its own set, sharing or not.
    for (HTKFlatModels* m : {&model, &second, &plain, &plain_too}) {
        BlockRunner r(frames, 2);
        r.run(*m, {1, 1});
        for (size_t t = 0; t < frames.size(); ++t)
            EXPECT_NEAR(r.scores[t][1], ref_g1(frames[t]), 1e-4) << t;
    }
    BlockRunner r(frames, 2);
    r.run(elsewhere, {1, 1});
    EXPECT_NEAR(r.scores[0][1], reference_log_gmm(frames[0], {{5, 5}}, {{1, 1}}, {1.0}), 1e-4);
}

TEST_F(TwoComponentGmm, FrameByFrameAgreesWithBlock) {
    BlockRunner r(frames, 2);
    r.run(model, {1, 1});
    for (size_t t = 0; t < frames.size(); ++t) {
        const float* row = frames[t].data();
        ASSERT_EQ(model.newFrame(static_cast<int>(t), &row, 1), 0);
        EXPECT_NEAR(model.calcOutput(0, 1), r.scores[t][0], 1e-3) << t;
        EXPECT_NEAR(model.calcOutput(1, 1), r.scores[t][1], 1e-4) << t;
    }
    const float* row = frames[0].data();
    EXPECT_EQ(model.newFrame(7, &row, 1), -1);  // frames must follow each other
    EXPECT_EQ(model.newFrame(4, &row, 0), -1);  // no rows: refused, the process goes on
}

// The frame-by-frame caches are made at the first frame for the set bound then: a model
// bound again to a larger set scores it whole.
TEST_F(TwoComponentGmm, FrameByFrameFollowsANewSet) {
    GmmModelSet unit;  // one 1-dimensional standard Gaussian
    unit.set_vec_size(1);
    unit.addMeanVec("", {0.0f});
    unit.addVarVec("", {1.0f});
    unit.addMixture("", {0}, {0});
    unit.addGMM("", 0, {1.0f});
    unit.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0});
    unit.addHMM("u", {-1, 0, -1}, 0);
    ASSERT_EQ(unit.finish(), 0) << unit.last_error();
    HTKFlatModels m;
    ASSERT_EQ(m.init(unit), 0);
    const float two = 2.0f;
    const float* one_row = &two;
    ASSERT_EQ(m.newFrame(0, &one_row, 1), 0);
    EXPECT_NEAR(m.calcOutput(0, 1), -0.9189385f - 2.0f, 1e-5);  // log N(2; 0, 1)
    ASSERT_EQ(m.init(set), 0);
    const float* row = frames[1].data();
    ASSERT_EQ(m.newFrame(0, &row, 1), 0);
    EXPECT_NEAR(m.calcOutput(0, 1), ref_g0(frames[1]), 1e-3);
    EXPECT_NEAR(m.calcOutput(1, 1), ref_g1(frames[1]), 1e-4);
}

TEST_F(TwoComponentGmm, FrameByFrameOutsideTheSetReportsLogZero) {
    const float* row = frames[1].data();
    ASSERT_EQ(model.newFrame(0, &row, 1), 0);
    struct Case {
        int hmm, state;
    } cases[] = {{-1, 1}, {2, 1}, {0, 3}, {0, -1}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(model.calcOutput(c.hmm, c.state), kLow) << c.hmm << " " << c.state;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("HTKModels::calcOutput - no state"), std::string::npos);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(model.calcMixtureOutput(2, set.gmms()[0].logCompWeights.data()), kLow);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("HTKModels::calcMixtureOutput - no mixture 2"),
              std::string::npos);
    EXPECT_NEAR(model.calcOutput(0, 1), ref_g0(frames[1]), 1e-3);
}

TEST_F(TwoComponentGmm, OnlyRequestedAndUncomputedOutputsAreScored) {
    BlockRunner r(frames, 2);
    r.scores[0][0] = -7.0f;  // already computed at the block start: kept for the whole block
    r.run(model, {1, 0});
    for (size_t t = 0; t < frames.size(); ++t) {
        EXPECT_EQ(r.scores[t][0], t == 0 ? -7.0f : 0.0f) << t;
        EXPECT_EQ(r.scores[t][1], 0.0f) << t;  // not requested
    }
    r.run(model, {0, 1});
    EXPECT_NEAR(r.scores[2][1], ref_g1(frames[2]), 1e-4);
}

TEST_F(TwoComponentGmm, PosteriorsNormaliseOverComputedOutputs) {
    model.set_conf_type(IModels::CONF_POSTERIOR);
    BlockRunner r(frames, 2);
    r.run(model, {1, 1});
    for (size_t t = 0; t < frames.size(); ++t) {
        const double norm = std::log(std::exp(ref_g0(frames[t])) + std::exp(ref_g1(frames[t])));
        EXPECT_NEAR(r.posts[t][0], ref_g0(frames[t]) - norm, 1e-3) << t;
        EXPECT_NEAR(r.posts[t][1], ref_g1(frames[t]) - norm, 1e-3) << t;
    }
    // With one output requested, the other (still 0) does not enter the sum.
    BlockRunner one(frames, 2);
    one.run(model, {0, 1});
    EXPECT_NEAR(one.posts[1][1], 0.0f, 1e-6);
}

// With a normaliser slot per frame, calc keeps each frame's normaliser and posteriors
// until new scores arrive for the block: then every frame is normalised again over what
// is computed, and posteriors of every output are written, not only the requested ones.
TEST_F(TwoComponentGmm, KeptNormaliserFollowsNewScores) {
    model.set_conf_type(IModels::CONF_POSTERIOR);
    BlockRunner r(frames, 2);
    std::vector<float> kept(frames.size(), 0.0f);
    std::vector<float*> slots;
    for (float& k : kept) slots.push_back(&k);
    r.batch.normalisers = slots.data();
    const int64_t start = model.normalisations();

    r.run(model, {1, 0});  // g0 only: each frame's posterior of g0 is ln 1
    EXPECT_EQ(model.normalisations() - start, 4);
    for (size_t t = 0; t < frames.size(); ++t) {
        EXPECT_NEAR(kept[t], ref_g0(frames[t]), 1e-3) << t;
        EXPECT_NEAR(r.posts[t][0], 0.0f, 1e-6) << t;
        EXPECT_EQ(r.posts[t][1], kLow) << t;  // not computed
    }
    r.run(model, {1, 0});  // nothing new: kept
    EXPECT_EQ(model.normalisations() - start, 4);
    r.run(model, {0, 1});  // g1 scored: the block is normalised again over both
    EXPECT_EQ(model.normalisations() - start, 8);
    r.run(model, {1, 0});  // nothing new; g0's posterior already holds both outputs
    EXPECT_EQ(model.normalisations() - start, 8);
    for (size_t t = 0; t < frames.size(); ++t) {
        const double norm = std::log(std::exp(ref_g0(frames[t])) + std::exp(ref_g1(frames[t])));
        EXPECT_NEAR(kept[t], norm, 1e-3) << t;
        EXPECT_NEAR(r.posts[t][0], ref_g0(frames[t]) - norm, 1e-3) << t;
        EXPECT_NEAR(r.posts[t][1], ref_g1(frames[t]) - norm, 1e-3) << t;
    }
    // A start frame whose slot was cleared is normalised again, alone.
    kept[0] = 0.0f;
    r.posts[0][0] = r.posts[0][1] = 5.0f;
    r.run(model, {1, 1});
    EXPECT_EQ(model.normalisations() - start, 9);
    EXPECT_NEAR(r.posts[0][0], ref_g0(frames[0]) - kept[0], 1e-6);
    EXPECT_NEAR(r.posts[0][1], ref_g1(frames[0]) - kept[0], 1e-6);
}

TEST_F(TwoComponentGmm, TopologyAndBinding) {
    EXPECT_EQ(model.gmm_count(), 2);
    EXPECT_EQ(model.getNumHMMs(), 2);
    EXPECT_EQ(model.gmm_index(1, 1), 1);
    EXPECT_EQ(model.getNumStates(0), 3);
    EXPECT_EQ(model.get_frame_window_size(), 1);
    EXPECT_EQ(model.get_frame_jump_size(), 1);
    EXPECT_EQ(model.pre_calc_type(), 0);
    const float* const* tm = model.getTransMat(0);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm[0][2], kLow);
    EXPECT_FLOAT_EQ(tm[1][2], std::log(0.5f));
    EXPECT_EQ(model.getTeeLogProb(0), kLow);
    EXPECT_EQ(model.set_vec_size_and_frame_window(2), 0);
    EXPECT_EQ(model.set_vec_size_and_frame_window(3), -1);
    EXPECT_EQ(model.getGMM("g1"), 1);
    EXPECT_EQ(model.getMixture("nope"), -1);
    EXPECT_EQ(model.getTransMatrix("t"), 0);
    EXPECT_EQ(model.setBlockSize(0), -1);
    EXPECT_EQ(model.setBlockSize(20), 0);
}

TEST(HTKFlatModelsTest, UnitGaussianInOneDimension) {
    GmmModelSet set;
    set.set_vec_size(1);
    set.addMeanVec("", {0.0f});
    set.addVarVec("", {1.0f});
    set.addMixture("", {0}, {0});
    set.addGMM("", 0, {1.0f});
    ASSERT_EQ(set.finish(), 0);
    HTKFlatModels m;
    ASSERT_EQ(m.init(set), 0);
    BlockRunner r({{0.0f}, {2.0f}}, 1);
    r.run(m, {1});
    EXPECT_NEAR(r.scores[0][0], -0.9189385f, 1e-6);
    EXPECT_NEAR(r.scores[1][0], -0.9189385f - 2.0f, 1e-6);
}

TEST(HTKFlatModelsTest, RefusedBatchLeavesLogZeroNotZero) {
    GmmModelSet set;
    set.set_vec_size(1);
    set.addMeanVec("", {0.0f});
    set.addVarVec("", {1.0f});
    set.addMixture("", {0}, {0});
    set.addGMM("", 0, {1.0f});
    ASSERT_EQ(set.finish(), 0);
    HTKFlatModels m;
    ASSERT_EQ(m.init(set), 0);
    BlockRunner r({{0.0f}}, 1);
    m.update_batch(r.batch);
    EXPECT_EQ(m.calc_feat_likelihood(0, 2, 0), 2);  // past the batch end
    EXPECT_EQ(m.calc_feat_likelihood(0, 1, 1), 2);  // no such GMM
    EXPECT_EQ(r.scores[0][0], 0.0f);
    EXPECT_EQ(m.calc_feat_likelihood(0, 1, 0), 1);
    EXPECT_NEAR(r.scores[0][0], -0.9189385f, 1e-6);
}

TEST(HTKFlatModelsTest, InitRejectsUnloadedAndHybridSets) {
    GmmModelSet set;
    HTKFlatModels m;
    EXPECT_EQ(m.init(set), -1);  // not finished
    set.set_hybrid(true, {});
    ASSERT_EQ(set.finish(), 0);
    EXPECT_EQ(m.init(set), -1);
}

// One-dimensional set of `n` single-Gaussian GMMs, GMM g with mean g and variance 1.
void build_unit_gmms(GmmModelSet& set, int n) {
    set.set_vec_size(1);
    for (int g = 0; g < n; ++g) {
        set.addMeanVec("", {static_cast<float>(g)});
        set.addVarVec("", {1.0f});
        set.addMixture("", {g}, {g});
        set.addGMM("", g, {1.0f});
    }
    ASSERT_EQ(set.finish(), 0) << set.last_error();
}

TEST(HTKFlatModelsTest, InitFromConfigCopiesCountsAndDropsOldFlatArrays) {
    GmmModelSet small, big;
    build_unit_gmms(small, 1);
    build_unit_gmms(big, 3);
    big.set_confidence_switch(1);
    HTKFlatModels m;
    ASSERT_EQ(m.init(small), 0);
    m.init_from_config(big);
    EXPECT_EQ(m.gmm_count(), 3);
    EXPECT_EQ(m.getInputVecSize(), 1);
    EXPECT_TRUE(m.do_calc_confidence());
    // No flat arrays for this set yet: scoring is refused, never done with the old ones.
    BlockRunner refused({{0.0f}}, 3);
    refused.run(m, {1, 1, 1});
    for (int g = 0; g < 3; ++g) EXPECT_EQ(refused.scores[0][g], kLow) << g;
    ASSERT_EQ(m.init(big), 0);
    BlockRunner r({{0.0f}}, 3);
    r.run(m, {1, 1, 1});
    for (int g = 0; g < 3; ++g) EXPECT_NEAR(r.scores[0][g], -0.9189385f - 0.5f * g * g, 1e-5) << g;
}

TEST(HTKFlatModelsTest, MixturesOfUnequalSizeTakeOnlyTheirOwnSlots) {
    // GMM 0 has 40 components, GMMs 1..39 one each: 79 slots (padding every mixture
    // to 40 would take 1600). Each GMM must still score as a plain double loop says.
    GmmModelSet set;
    set.set_vec_size(2);
    std::vector<int32_t> idx;
    std::vector<float> w;
    for (int c = 0; c < 40; ++c) {
        set.addMeanVec("", {0.1f * c, -0.05f * c});
        set.addVarVec("", {0.5f + 0.01f * c, 1.0f + 0.02f * c});
        idx.push_back(c);
        w.push_back(1.0f / 40);
    }
    set.addMixture("", idx, idx);
    set.addGMM("", 0, w);
    for (int g = 1; g < 40; ++g) {
        set.addMixture("", {g}, {40 - g});
        set.addGMM("", g, {1.0f});
    }
    ASSERT_EQ(set.finish(), 0) << set.last_error();
    HTKFlatModels m;
    ASSERT_EQ(m.init(set), 0);
    EXPECT_EQ(m.component_slots(), 79);
    const std::vector<std::vector<float>> x = {{0.3f, -0.2f}, {1.7f, 0.4f}, {-0.5f, -1.5f}};
    BlockRunner r(x, 40);
    r.run(m, std::vector<int>(40, 1));
    auto mean = [](int c) { return std::vector<double>{0.1f * c, -0.05f * c}; };
    auto var = [](int c) { return std::vector<double>{0.5f + 0.01f * c, 1.0f + 0.02f * c}; };
    for (size_t t = 0; t < x.size(); ++t) {
        std::vector<std::vector<double>> mu, v;
        for (int c = 0; c < 40; ++c) {
            mu.push_back(mean(c));
            v.push_back(var(c));
        }
        const double ref0 = reference_log_gmm(x[t], mu, v, std::vector<double>(40, 1.0f / 40));
        EXPECT_NEAR(r.scores[t][0], ref0, 1e-4 * std::max(1.0, std::fabs(ref0))) << t;
        for (int g = 1; g < 40; ++g) {
            const double ref = reference_log_gmm(x[t], {mean(g)}, {var(40 - g)}, {1.0});
            EXPECT_NEAR(r.scores[t][g], ref, 1e-4 * std::max(1.0, std::fabs(ref))) << t << " " << g;
        }
    }
}

TEST(HTKFlatModelsTest, FlatArraysPastTheLimitAreRefusedBeforeAllocating) {
    // One 16384-value mean and variance (192 kB) shared by 8192 components: the flat
    // copies would take 8192 x (1 + 2 x 16384) floats, just over 2^28 (1 GiB).
    GmmModelSet set;
    set.set_vec_size(16384);
    set.addMeanVec("", std::vector<float>(16384, 0.0f));
    set.addVarVec("", std::vector<float>(16384, 1.0f));
    set.addMixture("", std::vector<int32_t>(8192, 0), std::vector<int32_t>(8192, 0));
    set.addGMM("", 0, std::vector<float>(8192, 1.0f / 8192));
    ASSERT_EQ(set.finish(), 0) << set.last_error();
    HTKFlatModels m;
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.init(set), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("fail to allocate memory for HTKFlatModels"),
              std::string::npos);
    EXPECT_EQ(m.component_slots(), 0);
}

TEST(HTKFlatModelsTest, ConfidenceSwitchCopiedAtInit) {
    GmmModelSet set;
    ASSERT_EQ(set.finish(), 0);
    set.set_confidence_switch(1);
    HTKFlatModels m;
    ASSERT_EQ(m.init(set), 0);
    EXPECT_TRUE(m.do_calc_confidence());
}

}  // namespace
}  // namespace DX_SR
