// Features of the engine's own pipeline, projected for the converted an4 model, against
// the model's own front end written out plainly: per-dimension correlation and the
// model's frame classification on real recordings the projection was not estimated on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "an4_features.h"
#include "frontend/pipeline_builder.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "sphinx_model.h"
#include "tests/support/debian_data.h"

namespace {

using an4kit::Frames;

// Feeds the whole recording in one call, then an empty string, and joins both outputs, so whatever
// the pipeline returns only on the empty call is part of the result too. The EXPECTs report a
// failing call but do not stop the function, which still cuts up what it received.
Frames run_pipeline(DX_SR::IExtractor& pipe, const std::vector<int16_t>& pcm) {
    const std::string audio(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    std::string a, b;
    EXPECT_EQ(pipe.extract(audio, a), 0);
    EXPECT_EQ(pipe.extract("", b), 0);
    a += b;
    // feature_size() is in bytes, four per float, so this is the number of values in a frame. The
    // frame count below is rounded down, and a partial frame at the end would be dropped.
    const size_t dim = static_cast<size_t>(pipe.feature_size() / 4);
    Frames out(a.size() / (4 * dim), std::vector<float>(dim));
    for (size_t t = 0; t < out.size(); ++t) std::memcpy(out[t].data(), a.data() + t * 4 * dim, 4 * dim);
    return out;
}

// Pearson correlation of dimension d over the first n frames, from running sums; n must not exceed
// either length. For x = 1, 2, 3 and y = 2, 4, 6: cov = 28 - 6 * 12 / 3 = 4, vx = 2, vy = 8, and 4
// / sqrt(16) = 1. A dimension that does not vary, or n = 0, gives 0.
double correlation(const Frames& x, const Frames& y, size_t d, size_t n) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (size_t t = 0; t < n; ++t) {
        const double a = x[t][d], b = y[t][d];
        sx += a, sy += b, sxx += a * a, syy += b * b, sxy += a * b;
    }
    const double cov = sxy - sx * sy / n, vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    return vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0.0;
}

// Best-scoring HMM per frame: each tied state's mixture log-likelihood computed plainly.
std::vector<int> best_hmm(const DX_SR::GmmModelSet& set, const Frames& feats, size_t n) {
    // Maps each mixture to the HMM that uses it, skipping negative entries. When several HMMs
    // share a mixture the highest-numbered one wins, as later writes replace earlier ones; a
    // mixture no HMM uses stays -1.
    std::vector<int> owner(set.gmms().size(), -1);
    for (size_t h = 0; h < set.hmms().size(); ++h)
        for (int g : set.hmms()[h].gmmInds)
            if (g >= 0) owner[static_cast<size_t>(g)] = static_cast<int>(h);
    std::vector<int> out;
    for (size_t t = 0; t < n; ++t) {
        double best = -1e300;
        int arg = -1;
        for (size_t g = 0; g < set.gmms().size(); ++g) {
            const auto& gmm = set.gmms()[g];
            const auto& mix = set.mixtures()[static_cast<size_t>(gmm.mixtureInd)];
            double top = -1e300;
            std::vector<double> terms;
            for (int m = 0; m < mix.nComps(); ++m) {
                const auto& mu = set.meanVecs()[static_cast<size_t>(mix.meanVecInds[static_cast<size_t>(m)])].means;
                const auto& var = set.varVecs()[static_cast<size_t>(mix.varVecInds[static_cast<size_t>(m)])].vars;
                // The floor keeps the logarithm of a zero weight finite: log(1e-30) is about -69.
                double ll = std::log(std::max(1e-30, static_cast<double>(gmm.compWeights[static_cast<size_t>(m)])));
                for (size_t d = 0; d < mu.size(); ++d) {
                    const double z = feats[t][d] - mu[d];
                    // Diagonal covariance: the log densities of the dimensions simply add up. With
                    // var = 1 and z = 2 this takes off 0.5 * (1.838 + 4) = 2.919.
                    ll -= 0.5 * (std::log(2 * M_PI * var[d]) + z * z / var[d]);
                }
                terms.push_back(ll);
                top = std::max(top, ll);
            }
            // Sums the components relative to the largest, since exp() of very low log-likelihoods
            // would underflow to 0. Terms -1000 and -1001 give s = 1 + 0.368 and a score of -1000
            // + 0.313.
            double s = 0;
            for (double v : terms) s += std::exp(v - top);
            const double score = top + std::log(s);
            if (score > best) best = score, arg = owner[g];
        }
        out.push_back(arg);
    }
    return out;
}

TEST(An4Features, PipelineWithProjectionMatchesTheModelFrontEnd) {
    for (const auto& path : an4kit::estimation_recordings()) ASSERT_TRUE(yk_test::debian_data_present(path));
    an4kit::Projection proj;
    std::string error;
    ASSERT_EQ(an4kit::estimate_projection(an4kit::estimation_recordings(), proj, error), 0) << error;
    // The regression filters pass about a quarter (delta) and an eighth (delta-delta)
    // of the model's difference filters at low modulation frequencies.
    for (int k = 0; k < an4kit::kCepstra; ++k) {
        // The gains make up for that loss: a filter passing a quarter needs a gain near 4, one
        // passing an eighth a gain near 8, and both lie inside these bounds.
        EXPECT_GT(proj.delta_gain[static_cast<size_t>(k)], 2.0) << k;
        EXPECT_LT(proj.delta_gain[static_cast<size_t>(k)], 5.0) << k;
        EXPECT_GT(proj.accel_gain[static_cast<size_t>(k)], 3.0) << k;
        EXPECT_LT(proj.accel_gain[static_cast<size_t>(k)], 10.0) << k;
    }
    DX_SR::ExtractorConfig config = an4kit::extractor_config();
    config.hlda_data = proj.matrix();

    const std::string model_dir = yk_test::pocketsphinx_testdata("an4_ci_cont");
    ASSERT_TRUE(yk_test::debian_data_present(model_dir));
    DX_SR::GmmModelSet set;
    ASSERT_EQ(sphinx2jmbi::convert_model_dir(model_dir, {}, set, error), 0) << error;
    const int sil = set.getHMM("SIL");

    const char* recordings[] = {"goforward.raw", "numbers.raw", "something.raw", "cards/001.wav", "cards/002.wav",
                                "cards/003.wav", "cards/004.wav", "cards/005.wav"};
    std::vector<double> corr_sum(an4kit::kModelDim, 0.0);
    size_t all = 0, same_hmm = 0, same_sil = 0, ref_sil = 0;
    for (const char* name : recordings) {
        SCOPED_TRACE(name);
        const std::string path = yk_test::pocketsphinx_testdata(name);
        ASSERT_TRUE(yk_test::debian_data_present(path));
        std::vector<int16_t> pcm;
        ASSERT_EQ(an4kit::read_pcm16(path, pcm, error), 0) << error;
        const Frames ref = an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm));
        // A new pipeline for each recording, so nothing held from the previous one can enter its
        // frames.
        auto pipe = DX_SR::FeatExtractors::build_feature_pipeline(config, "an4", &error);
        ASSERT_NE(pipe, nullptr) << error;
        ASSERT_EQ(pipe->feature_size(), 4 * an4kit::kModelDim);
        const Frames ours = run_pipeline(*pipe, pcm);
        // Same framing but for the first sample: at most one frame apart.
        ASSERT_LE(std::max(ref.size(), ours.size()) - std::min(ref.size(), ours.size()), 1u);
        const size_t n = std::min(ref.size(), ours.size());
        std::printf("%-14s frames %zu  corr:", name, n);
        for (size_t d = 0; d < static_cast<size_t>(an4kit::kModelDim); ++d) {
            const double c = correlation(ref, ours, d, n);
            // Each recording adds one eighth of its correlation, so short and long ones weigh the
            // same here, while the totals over all frames below weigh by length.
            corr_sum[d] += c / std::size(recordings);
            std::printf(" %.2f", c);
        }
        const std::vector<int> a = best_hmm(set, ref, n), b = best_hmm(set, ours, n);
        size_t hmm = 0, silence = 0, rs = 0;
        for (size_t t = 0; t < n; ++t) {
            hmm += a[t] == b[t];
            // Counts a frame when both sides say silence or both say speech; two different speech
            // phones agree here though not in the line above.
            silence += (a[t] == sil) == (b[t] == sil);
            rs += a[t] == sil;
        }
        std::printf("\n   best phone agrees %.3f, silence/speech agrees %.3f (silence %.2f)\n",
                    double(hmm) / n, double(silence) / n, double(rs) / n);
        // Measured: 0.50 to 0.80 and 0.88 to 0.99 per recording.
        EXPECT_GE(double(hmm) / n, 0.45);
        EXPECT_GE(double(silence) / n, 0.85);
        all += n, same_hmm += hmm, same_sil += silence, ref_sil += rs;
    }
    std::printf("mean corr:");
    for (double c : corr_sum) std::printf(" %.3f", c);
    std::printf("\nall: best phone agrees %.3f, silence/speech agrees %.3f\n", double(same_hmm) / all,
                double(same_sil) / all);
    // Measured means: statics 0.86 to 1.00, deltas 0.93 to 0.99, delta-deltas 0.80 to 0.95;
    // best phone 0.73 and silence/speech 0.96 over all frames.
    for (int d = 0; d < an4kit::kModelDim; ++d) {
        const double floor = d < an4kit::kCepstra ? 0.8 : d < 2 * an4kit::kCepstra ? 0.88 : 0.75;
        EXPECT_GE(corr_sum[static_cast<size_t>(d)], floor) << "dimension " << d;
    }
    EXPECT_GE(double(same_hmm) / all, 0.65);
    EXPECT_GE(double(same_sil) / all, 0.93);
    // Without silence in the reference, calling everything speech would already satisfy the
    // silence/speech check.
    EXPECT_GT(ref_sil, all / 10) << "the recordings hold silence";
}

}  // namespace
