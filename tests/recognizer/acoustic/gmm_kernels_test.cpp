// The vector GMM kernels against the plain scoring loop: every kernel this processor
// runs is forced in turn, on the converted an4 model with its own features and on
// random sets whose component counts and dimensions are not multiples of the lanes.
#include "recognizer/acoustic/gmm_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "an4_features.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "sphinx_model.h"
#include "tests/support/debian_data.h"

namespace DX_SR {
namespace {

using Kernel = HTKFlatModels::Kernel;

// CPU flags as the kernel reports them, read from /proc/cpuinfo rather than cpuid.
std::set<std::string> cpuinfo_flags() {
    std::ifstream in("/proc/cpuinfo");
    std::set<std::string> flags;
    for (std::string line; std::getline(in, line);) {
        // rfind with start 0 matches only at the beginning of the line, so another field that
        // merely contains the word is passed over.
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;) flags.insert(w);
        // The first flags line is enough, as the file repeats it for each logical processor. If no
        // such line exists the set stays empty, which the caller has to tell apart from a
        // processor without vector units.
        break;
    }
    return flags;
}

// The scalar kernel is left out because it is the reference. On a processor without AVX2 the list
// is empty and the loops over it run no comparison.
std::vector<Kernel> vector_kernels_here() {
    std::vector<Kernel> out;
    for (Kernel k : {Kernel::kAvx2, Kernel::kAvx512})
        if (HTKFlatModels::kernel_supported(k)) out.push_back(k);
    return out;
}

// Scores every output of `frames` in blocks of `block` frames; returns scores[t][g].
std::vector<std::vector<float>> score_all(HTKFlatModels& model, const std::vector<std::vector<float>>& frames,
                                          int outputs, int block) {
    // Scores start at 0, which expect_close later takes to mean "never written".
    std::vector<std::vector<float>> scores(frames.size(), std::vector<float>(static_cast<size_t>(outputs), 0.0f));
    std::vector<const float*> f;
    // Posteriors are passed as one null pointer per frame, since these tests look at scores alone.
    std::vector<float*> s, p(frames.size(), nullptr);
    for (size_t t = 0; t < frames.size(); ++t) {
        f.push_back(frames[t].data());
        s.push_back(scores[t].data());
    }
    // One flag per output, all set, so GMMs that no HMM refers to are scored too.
    const std::vector<int> requested(static_cast<size_t>(outputs), 1);
    // The pointer arrays cover the whole utterance and each batch names its part by start and end.
    // With 23 frames and blocks of 12 the batches are [0, 12) and [12, 23); std::min cuts the last
    // one short.
    for (size_t at = 0; at < frames.size(); at += static_cast<size_t>(block)) {
        IModels::Batch b;
        b.frames = const_cast<float**>(f.data());
        b.scores = s.data();
        b.posteriors = p.data();
        b.start_index = static_cast<int>(at);
        b.end_index = static_cast<int>(std::min(frames.size(), at + static_cast<size_t>(block)));
        // This is the length of the pointer arrays, not of the block.
        b.array_length = static_cast<int>(frames.size());
        model.update_batch(b);
        // calc runs once per block, with the index fixed at 0. That one call has to fill the
        // scores of each frame in the block, or zeros remain and the comparison fails.
        const int index = 0;
        model.calc(requested.data(), index);
    }
    return scores;
}

// Compares within 1e-5, relative for scores above 1 in size and absolute below: a reference of -50
// allows 5e-4, one of 0.3 allows 1e-5. The fatal checks return from this function alone, not from
// the test that called it.
void expect_close(const std::vector<std::vector<float>>& ref, const std::vector<std::vector<float>>& got,
                  const std::string& what) {
    ASSERT_EQ(ref.size(), got.size());
    int bad = 0;
    for (size_t t = 0; t < ref.size(); ++t)
        for (size_t g = 0; g < ref[t].size(); ++g) {
            const double r = ref[t][g], v = got[t][g];
            ASSERT_NE(r, 0.0) << what;  // every output was scored
            // Each mismatch is counted but only the first five are printed, so a broken kernel
            // does not flood the log; the check after the loop gives the total.
            if (std::fabs(v - r) > 1e-5 * std::max(1.0, std::fabs(r)) && ++bad <= 5)
                ADD_FAILURE() << what << " frame " << t << " gmm " << g << ": " << v << " vs " << r;
        }
    EXPECT_EQ(bad, 0) << what;
}

TEST(GmmKernelsTest, KernelChoiceFollowsTheProcessor) {
    const auto flags = cpuinfo_flags();
    ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
    const bool avx2 = flags.count("avx2") && flags.count("fma");
    // The AVX-512 kernel is expected only where AVX2 and FMA are there as well, which makes the
    // choice of best kernel a plain order from widest to scalar.
    const bool avx512 = avx2 && flags.count("avx512f");
    EXPECT_TRUE(HTKFlatModels::kernel_supported(Kernel::kScalar));
    EXPECT_EQ(HTKFlatModels::kernel_supported(Kernel::kAvx2), avx2);
    EXPECT_EQ(HTKFlatModels::kernel_supported(Kernel::kAvx512), avx512);
    EXPECT_EQ(HTKFlatModels::best_kernel(), avx512 ? Kernel::kAvx512 : avx2 ? Kernel::kAvx2 : Kernel::kScalar);
}

TEST(GmmKernelsTest, An4ModelScoresEqualThePlainLoopOnEveryKernel) {
    const std::string model_dir = yk_test::pocketsphinx_testdata("an4_ci_cont");
    const std::string audio = yk_test::pocketsphinx_testdata("goforward.raw");
    ASSERT_TRUE(yk_test::debian_data_present(model_dir));
    ASSERT_TRUE(yk_test::debian_data_present(audio));
    GmmModelSet converted;
    std::string error;
    ASSERT_EQ(sphinx2jmbi::convert_model_dir(model_dir, {}, converted, error), 0) << error;
    const std::string path = std::string(YK_TEST_BINARY_DIR) + "/gmm_kernels_an4.jmbi";
    // The converted set goes through a file and back, so the scores come from a model as the
    // reader builds it, derived values included.
    ASSERT_EQ(converted.write_binary(path), 0);
    GmmModelSet set;
    ASSERT_EQ(set.read_binary(path), 0) << set.last_error();
    // The set in memory no longer needs the file, so it is removed before any scoring check can
    // end the test.
    std::remove(path.c_str());

    std::vector<int16_t> pcm;
    ASSERT_EQ(an4kit::read_pcm16(audio, pcm, error), 0) << error;
    const auto frames = an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm));
    ASSERT_GT(frames.size(), 100u);
    const int outputs = static_cast<int>(set.gmms().size());

    HTKFlatModels plain;
    ASSERT_EQ(plain.init(set), 0);
    ASSERT_EQ(plain.use_kernel(Kernel::kScalar), 0);
    // Under the scalar kernel the unpacked means are held; the vector kernels below must return
    // null here instead.
    ASSERT_NE(plain.fMean(0), nullptr);
    const auto ref = score_all(plain, frames, outputs, 12);
    for (Kernel k : vector_kernels_here()) {
        HTKFlatModels model;
        ASSERT_EQ(model.init(set), 0);
        ASSERT_EQ(model.use_kernel(k), 0);
        EXPECT_EQ(model.kernel(), k);
        EXPECT_EQ(model.fMean(0), nullptr);  // only the packed arrays are held
        expect_close(ref, score_all(model, frames, outputs, 12), "an4 kernel " + std::to_string(static_cast<int>(k)));
        // Back to the plain loop on the same object: its arrays are rebuilt.
        ASSERT_EQ(model.use_kernel(Kernel::kScalar), 0);
        // Exact equality, not a tolerance: the same loop over correctly rebuilt arrays repeats the
        // same arithmetic.
        EXPECT_EQ(score_all(model, frames, outputs, 12), ref);
    }
}

// A random set with one GMM per listed component count; a few weights are 0.
void random_set(GmmModelSet& set, int dim, const std::vector<int>& comps, std::mt19937& rng) {
    // The checks below are fatal and leave only this helper, so a caller must test
    // HasFatalFailure() before it uses the set.
    std::normal_distribution<float> normal(0.0f, 2.0f);
    std::uniform_real_distribution<float> var(0.05f, 4.0f), weight(0.0f, 1.0f);
    set.set_vec_size(dim);
    // vec runs on across the GMMs, giving each component a mean and a variance of its own. For
    // component counts 1, 3 the first GMM uses vector 0 and the second 1, 2 and 3.
    int vec = 0;
    for (size_t g = 0; g < comps.size(); ++g) {
        std::vector<int32_t> inds;
        std::vector<float> weights;
        for (int c = 0; c < comps[g]; ++c, ++vec) {
            std::vector<float> m(static_cast<size_t>(dim)), v(static_cast<size_t>(dim));
            for (auto& x : m) x = normal(rng);
            for (auto& x : v) x = var(rng);
            ASSERT_EQ(set.addMeanVec("m" + std::to_string(vec), m), vec);
            ASSERT_EQ(set.addVarVec("v" + std::to_string(vec), v), vec);
            inds.push_back(vec);
            // The third component of any GMM that has one gets weight 0, whose logarithm is minus
            // infinity, so kernels meet that case. The 0.01 added to the others keeps the total
            // above zero for the division below.
            weights.push_back(c == 2 ? 0.0f : weight(rng) + 0.01f);
        }
        float total = 0;
        for (float w : weights) total += w;
        for (float& w : weights) w /= total;
        // Mixture and GMM are added in step so that both get number g; the model reader refuses a
        // GMM that uses a mixture of another number.
        ASSERT_EQ(set.addMixture("x" + std::to_string(g), inds, inds), static_cast<int>(g));
        ASSERT_EQ(set.addGMM("g" + std::to_string(g), static_cast<int32_t>(g), weights), static_cast<int>(g));
    }
    ASSERT_EQ(set.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0}), 0);
    ASSERT_EQ(set.addHMM("h", {-1, 0, -1}, 0), 0);
    ASSERT_EQ(set.finish(), 0) << set.last_error();
}

TEST(GmmKernelsTest, AwkwardSizesEqualThePlainLoopOnEveryKernel) {
    const auto kernels = vector_kernels_here();
    std::mt19937 rng(2024);
    // The counts sit just below, at and just above 8, 16 and 32, around the 8 floats of an AVX2
    // register and the 16 of an AVX-512 one, where padding and leftover lanes change.
    const std::vector<int> comps = {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 2};
    for (int dim : {1, 5, 13, 39, 40}) {
        GmmModelSet set;
        random_set(set, dim, comps, rng);
        if (HasFatalFailure()) return;
        // Frames near the means and far from them, so components both win and vanish.
        std::normal_distribution<float> normal(0.0f, 3.0f);
        std::vector<std::vector<float>> frames(23, std::vector<float>(static_cast<size_t>(dim)));
        for (auto& f : frames)
            for (auto& x : f) x = normal(rng);
        HTKFlatModels plain;
        ASSERT_EQ(plain.init(set), 0);
        ASSERT_EQ(plain.use_kernel(Kernel::kScalar), 0);
        // The reference is scored as one block of 23 frames; since a score must not depend on the
        // block length, it serves for all the lengths below.
        const auto ref = score_all(plain, frames, static_cast<int>(comps.size()), 23);
        for (Kernel k : kernels) {
            HTKFlatModels model;
            ASSERT_EQ(model.init(set), 0);
            ASSERT_EQ(model.use_kernel(k), 0);
            // Blocks of every length up to past two tiles leave every remainder width.
            for (int block : {1, 5, 6, 7, 12, 13, 23})
                expect_close(ref, score_all(model, frames, static_cast<int>(comps.size()), block),
                             "dim " + std::to_string(dim) + " kernel " + std::to_string(static_cast<int>(k)) +
                                 " block " + std::to_string(block));
        }
    }
}

TEST(GmmKernelsTest, OneStandardGaussianScoresTheHandWorkedValues) {
    GmmModelSet set;
    set.set_vec_size(1);
    ASSERT_EQ(set.addMeanVec("m", {0.0f}), 0);
    ASSERT_EQ(set.addVarVec("v", {1.0f}), 0);
    ASSERT_EQ(set.addMixture("x", {0}, {0}), 0);
    ASSERT_EQ(set.addGMM("g", 0, {1.0f}), 0);
    ASSERT_EQ(set.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0}), 0);
    ASSERT_EQ(set.addHMM("h", {-1, 0, -1}, 0), 0);
    ASSERT_EQ(set.finish(), 0) << set.last_error();
    const std::vector<std::vector<float>> frames = {{0.0f}, {2.0f}};
    for (Kernel k : {Kernel::kScalar, Kernel::kAvx2, Kernel::kAvx512}) {
        if (!HTKFlatModels::kernel_supported(k)) continue;
        HTKFlatModels model;
        ASSERT_EQ(model.init(set), 0);
        ASSERT_EQ(model.use_kernel(k), 0);
        const auto s = score_all(model, frames, 1, 2);
        EXPECT_NEAR(s[0][0], -0.9189385, 1e-6) << static_cast<int>(k);  // -0.5 ln 2π
        // Two standard deviations away: -0.9189385 - 2 * 2 / 2.
        EXPECT_NEAR(s[1][0], -2.9189385, 1e-6) << static_cast<int>(k);
    }
}

// A frame whose distance to every component overflows a float (a huge or infinite
// feature value) has a log likelihood far below the lowest float: every kernel scores
// it log zero, as the plain loop's log-add from log zero does, never minus infinity or
// NaN, and the frames beside it in the block keep their own scores.
TEST(GmmKernelsTest, FramesBeyondEveryComponentScoreLogZeroOnEveryKernel) {
    const float inf = std::numeric_limits<float>::infinity();
    // Component counts that fill their lanes exactly and ones that leave padding lanes.
    const std::vector<int> comps = {1, 4, 8, 16, 5, 12};
    GmmModelSet set;
    std::mt19937 rng(7);
    random_set(set, 3, comps, rng);
    if (HasFatalFailure()) return;
    // Frames 0 and 4 are ordinary. In frame 1 the square of 1e20 is 1e40, above the largest float
    // of about 3.4e38; frames 2 and 3 hold infinities of either sign.
    const std::vector<std::vector<float>> frames = {
        {0.5f, -0.5f, 1.0f}, {1e20f, 0.0f, 0.0f}, {0.0f, -inf, 0.0f}, {inf, inf, inf}, {1.0f, 2.0f, -1.0f}};
    const int outputs = static_cast<int>(comps.size());
    for (Kernel k : {Kernel::kScalar, Kernel::kAvx2, Kernel::kAvx512}) {
        if (!HTKFlatModels::kernel_supported(k)) continue;
        HTKFlatModels model;
        ASSERT_EQ(model.init(set), 0);
        ASSERT_EQ(model.use_kernel(k), 0);
        // The block holds all five frames, so the overflowing ones are scored beside the ordinary
        // ones.
        const auto s = score_all(model, frames, outputs, static_cast<int>(frames.size()));
        for (int g = 0; g < outputs; ++g) {
            const auto& gmm = set.gmms()[g];
            const auto& mix = set.mixtures()[g];
            for (size_t t : {size_t{0}, size_t{4}}) {
                // log Σ_c w_c N(x; μ_c, σ_c²) in double.
                double total = 0;
                // The reference adds plain probabilities instead of logarithms, so it shares no
                // log-add step with the kernels. A component of weight 0 simply adds nothing.
                for (int c = 0; c < mix.nComps(); ++c) {
                    const auto& mu = set.meanVecs()[mix.meanVecInds[c]].means;
                    const auto& var = set.varVecs()[mix.varVecInds[c]].vars;
                    double log_n = 0;
                    for (int d = 0; d < 3; ++d) {
                        const double diff = frames[t][d] - mu[d];
                        log_n -= 0.5 * (std::log(2 * M_PI * var[d]) + diff * diff / var[d]);
                    }
                    total += gmm.compWeights[c] * std::exp(log_n);
                }
                EXPECT_NEAR(s[t][g], std::log(total), 1e-4) << "kernel " << static_cast<int>(k) << " gmm " << g;
            }
            // Equality is exact: log zero is a fixed marker value, not a result that may be off by
            // rounding.
            for (size_t t = 1; t <= 3; ++t)
                EXPECT_EQ(s[t][g], GmmModelSet::kLogZero)
                    << "kernel " << static_cast<int>(k) << " gmm " << g << " frame " << t;
        }
    }
}

TEST(GmmKernelsTest, KernelChangeBeforeInitIsRefused) {
    HTKFlatModels model;
    // The refusal is printed to stdout, so the capture has to start before the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(model.use_kernel(Kernel::kScalar), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("HTKFlatModels::use_kernel - model not initialised"),
              std::string::npos);
}

}  // namespace
}  // namespace DX_SR
