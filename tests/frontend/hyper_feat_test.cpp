/*
 * Checks the fMPE feature transform against the reference calculation of the test kit. The fixture
 * writes a tiny model to disk and draws 25 random frames of two values; each test loads the model
 * with its own pruning settings. Frames pass through the extractor stage as raw float bytes, and
 * an empty input flushes those it still holds. One test goes below the stage and looks at the
 * mixture posteriors of a single frame.
 */
#include "frontend/hyper_feat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frontend/hyper_feat_extractor.h"
#include "tests/support/fmpe_kit.h"

namespace {

// Packs frames from up to, but not including, to as consecutive floats without any header.
std::string bytes_of(const std::vector<std::vector<float>>& frames, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s.append(reinterpret_cast<const char*>(frames[i].data()), frames[i].size() * 4);
    return s;
}

std::vector<float> floats_of(const std::string& s) {
    std::vector<float> v(s.size() / 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!v.empty()) std::memcpy(v.data(), s.data(), v.size() * 4);
    return v;
}

class HyperFeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("hyperfeat_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        tiny.write(dir);
        // A fixed seed gives the tests the same frames on every run with the same standard
        // library.
        std::mt19937 rng(8);
        std::normal_distribution<float> g(0.0f, 1.2f);
        for (int t = 0; t < 25; ++t) frames.push_back({g(rng), g(rng)});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::shared_ptr<DX_SR::FmpeResource> load(int top_best, int beam) {
        auto r = std::make_shared<DX_SR::FmpeResource>();
        r->top_best = top_best;
        r->prune_beam = beam;
        // EXPECT is needed here because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a failed load the resource is still handed back.
        EXPECT_EQ(r->load_resource((dir / "cb.bin").string(), (dir / "cw.bin").string(), (dir / "map.bin").string(),
                                   (dir / "mat.bin").string()),
                  0);
        return r;
    }

    std::filesystem::path dir;
    yk_test::TinyFmpe tiny;
    std::vector<std::vector<float>> frames;
};

TEST_F(HyperFeatTest, OffsetsFollowTheFormula) {
    // (top best, beam): both code words with no pruning, one code word, and a beam of 1
    // nat that prunes code-book mixtures.
    for (auto [top, beam] : {std::pair{2, 100}, std::pair{1, 100}, std::pair{2, 1}}) {
        DX_SR::FeatExtractors::HyperFeatExtractor stage(load(top, beam));
        // Eight bytes are two floats: the output frame is as wide as the input frame.
        EXPECT_EQ(stage.feature_size(), 8);
        std::string out, all;
        ASSERT_EQ(stage.extract(bytes_of(frames, 0, 25), out), 0);
        // Each extract call replaces out, so the part emitted before the flush has to be saved
        // first.
        all += out;
        ASSERT_EQ(stage.extract("", out), 0);
        all += out;
        const std::vector<float> got = floats_of(all);
        const auto want = tiny.transform(frames, top, beam);
        ASSERT_EQ(got.size(), 50u);
        for (size_t t = 0; t < 25; ++t)
            for (size_t d = 0; d < 2; ++d) EXPECT_NEAR(got[2 * t + d], want[t][d], 2e-5) << top << " " << beam << " " << t;
    }
}

TEST_F(HyperFeatTest, PruningRemovesMixturesBelowTheBeam) {
    Fmpe::HyperFeat h(load(2, 1));
    const std::vector<float> x = {1.4f, 0.6f};  // near mixture 3, far from 0
    const Fmpe::BaseHFpair pair = h.CalcBaseHF(x.data());
    const std::vector<double> want = tiny.posteriors(x, 2, 1.0);
    double total = 0.0;
    for (int i = 0; i < pair.count; ++i) {
        // The result is sparse: entry i belongs to mixture indices[i], while the reference has one
        // value per mixture and zero for the pruned ones. A kept mixture must therefore be
        // non-zero there.
        EXPECT_GT(want[static_cast<size_t>(pair.indices[static_cast<size_t>(i)])], 0.0);
        EXPECT_NEAR(pair.posteriors[static_cast<size_t>(i)], want[static_cast<size_t>(pair.indices[static_cast<size_t>(i)])], 1e-6);
        total += pair.posteriors[static_cast<size_t>(i)];
    }
    EXPECT_LT(pair.count, 4);
    EXPECT_EQ(want[0], 0.0);
    // The survivors are scaled to sum to 1 again. As each one matches the reference, a sum of 1
    // also shows that no mixture of real weight is missing.
    EXPECT_NEAR(total, 1.0, 1e-6);
}

TEST_F(HyperFeatTest, HoldsBackNineFramesUntilTheEnd) {
    DX_SR::FeatExtractors::HyperFeatExtractor stage(load(2, 100));
    const auto want = tiny.transform(frames, 2, 100);
    std::string out;
    std::vector<float> got;
    // These are running totals, so the pieces fed are 5, 7, 8 and 5 frames long. After n frames
    // max(0, n - 9) have come out: 12 gives 3, 20 gives 11, 25 gives 16.
    const size_t steps[] = {5, 12, 20, 25};
    const size_t emitted[] = {0, 3, 11, 16};
    size_t from = 0;
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(stage.extract(bytes_of(frames, from, steps[i]), out), 0);
        from = steps[i];
        const std::vector<float> part = floats_of(out);
        got.insert(got.end(), part.begin(), part.end());
        EXPECT_EQ(got.size() / 2, emitted[i]);
    }
    ASSERT_EQ(stage.extract("", out), 0);
    const std::vector<float> tail = floats_of(out);
    EXPECT_EQ(tail.size() / 2, 9u);
    got.insert(got.end(), tail.begin(), tail.end());
    for (size_t t = 0; t < 25; ++t)
        for (size_t d = 0; d < 2; ++d) EXPECT_NEAR(got[2 * t + d], want[t][d], 2e-5) << t;
    // A second flush has nothing left; after reset the stage starts over.
    ASSERT_EQ(stage.extract("", out), 0);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(stage.reset(), 0);
    ASSERT_EQ(stage.extract(bytes_of(frames, 0, 25), out), 0);
    // 16 frames of two floats, the same count as in the first run: reset has restored the delay of
    // nine frames.
    ASSERT_EQ(floats_of(out).size(), 32u);
    EXPECT_NEAR(floats_of(out)[0], want[0][0], 2e-5);
}

TEST_F(HyperFeatTest, PartialFramesAreRefused) {
    DX_SR::FeatExtractors::HyperFeatExtractor stage(load(2, 100));
    std::string out = "stale";
    testing::internal::CaptureStderr();
    // Three frames are 24 bytes; cutting them to 20 leaves two and a half. The call is refused as
    // a whole, without output for the two complete frames.
    EXPECT_EQ(stage.extract(bytes_of(frames, 0, 3).substr(0, 20), out), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("src/hyperfeat:"), std::string::npos) << err;
    EXPECT_NE(err.find("error, feature size:20 not right"), std::string::npos) << err;
    // The old content must be gone too, so that a caller who misses the -1 does not take it for
    // new features.
    EXPECT_TRUE(out.empty());
}

}  // namespace
