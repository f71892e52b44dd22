#include "frontend/stream_extractor.h"

#include <gtest/gtest.h>

#include "frontend/dead_wave_remover.h"
#include "frontend/difference_extractor.h"
#include "frontend/feat_file_extractor.h"
#include "frontend/hlda.h"
#include "frontend/offline_cms.h"
#include "frontend/static_feat_impl.h"
#include "test_audio.h"

using namespace DX_SR::FeatExtractors;

namespace {

std::unique_ptr<StaticFeatImpl> fbank_stage() {
    auto s = std::make_unique<FBankStaticExtractor>();
    s->set_frame_size(400);
    s->set_frame_rate(160);
    s->set_num_chans(8);
    s->set_pre_emph(0.97f);
    s->set_use_ham(1);
    EXPECT_EQ(s->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
    return s;
}

TEST(StreamExtractor, EmptyChainCopiesItsInput) {
    StreamExtractor chain;
    EXPECT_EQ(chain.input_feature_size(), 0);
    EXPECT_EQ(chain.feature_size(), 0);
    std::string out = "stale";
    EXPECT_EQ(chain.extract("abc", out), 0);
    EXPECT_EQ(out, "abc");
}

TEST(StreamExtractor, RefusesStagesThatDoNotFit) {
    StreamExtractor chain;
    EXPECT_EQ(chain.add_extractor(nullptr), -1);
    EXPECT_EQ(chain.add_extractor(fbank_stage()), 0);
    EXPECT_EQ(chain.add_extractor(std::make_unique<DifferenceExtractor>(5, 2)), -1);  // 4*9 bytes per frame
    EXPECT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain.add_extractor(std::make_unique<DifferenceExtractor>(9, 2)), 0);
    EXPECT_EQ(chain.input_feature_size(), 1);
    EXPECT_EQ(chain.feature_size(), 4 * 27);
}

TEST(StreamExtractor, FlushPassesEveryStageAnEnd) {
    StreamExtractor chain;
    chain.add_extractor(std::make_unique<DeadWaveRemover>(16000, 160));
    chain.add_extractor(fbank_stage());
    chain.add_extractor(std::make_unique<DifferenceExtractor>(9, 2));
    chain.add_extractor(std::make_unique<OfflineCms>(27));
    std::string out;
    // Too short for a frame: nothing, count unchanged.
    EXPECT_EQ(chain.extract(fe_test::to_bytes(fe_test::noise(300, 500, 1)), out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(chain.get_nframes_removed(), 0);
    // 0.1 s dead, then 1 s of noise: all frames come out at the end (offline stage).
    chain.reset();
    std::vector<int16_t> s(1600, 0);
    const auto n = fe_test::noise(16000, 500, 2);
    s.insert(s.end(), n.begin(), n.end());
    const auto audio = fe_test::to_bytes(s);
    const std::string whole = fe_test::run_in_chunks(chain, audio, audio.size());
    // 16000 samples after the cut: floor((16000 - 241) / 160) = 98 frames.
    EXPECT_EQ(whole.size(), size_t(98) * 27 * 4);
    EXPECT_EQ(chain.get_nframes_removed(), 10);
    for (size_t chunk : {size_t(2), size_t(320), size_t(2000)}) {
        chain.reset();
        EXPECT_EQ(fe_test::run_in_chunks(chain, audio, chunk), whole) << chunk;
    }
}

// Holds every byte it gets and hands them all out at the end of the recording.
class Holder : public DX_SR::IExtractor {
public:
    int32_t extract(const std::string& in, std::string& out) override {
        out.clear();
        if (in.empty()) out.swap(m_held);
        m_held += in;
        return 0;
    }
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 1; }
    int32_t reset() override {
        m_held.clear();
        return 0;
    }

private:
    std::string m_held;
};

// Passes bytes through; every call with an empty input adds 5 to its removed count.
class EndCounter : public DX_SR::IExtractor {
public:
    int32_t extract(const std::string& in, std::string& out) override {
        out = in;
        if (in.empty()) m_nframes_removed += 5;
        return 0;
    }
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 1; }
    int32_t reset() override {
        m_nframes_removed = 0;
        return 0;
    }
};

TEST(StreamExtractor, RemovedCountIsReadAfterEachStagesFirstCallAndSurvivesReset) {
    StreamExtractor chain;
    ASSERT_EQ(chain.add_extractor(std::make_unique<Holder>()), 0);
    ASSERT_EQ(chain.add_extractor(std::make_unique<EndCounter>()), 0);
    std::string out;
    EXPECT_EQ(chain.extract("ab", out), 0);  // held: the pass stops at the first stage
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(chain.get_nframes_removed(), 0);
    // Flush: the counter first gets "ab" (count read: 0), then its own end (5, not
    // read by this pass).
    EXPECT_EQ(chain.extract(std::string(), out), 0);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(chain.get_nframes_removed(), 0);
    // Second flush: the counter's only call is an empty one (10 after it).
    EXPECT_EQ(chain.extract(std::string(), out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(chain.get_nframes_removed(), 10);
    // Reset clears the stages, not the chain's count ...
    EXPECT_EQ(chain.reset(), 0);
    EXPECT_EQ(chain.get_nframes_removed(), 10);
    // ... nor does a pass that stops before the last stage change it ...
    EXPECT_EQ(chain.extract("xy", out), 0);
    EXPECT_EQ(chain.get_nframes_removed(), 10);
    // ... the next pass reaching the last stage does.
    EXPECT_EQ(chain.extract(std::string(), out), 0);
    EXPECT_EQ(out, "xy");
    EXPECT_EQ(chain.get_nframes_removed(), 0);
}

TEST(StreamExtractor, StageFailureStopsThePass) {
    StreamExtractor chain;
    chain.add_extractor(std::make_unique<PlpStaticExtractor>());  // never initialised
    std::string out;
    EXPECT_EQ(chain.extract(std::string(2000, '\3'), out), -1);
    EXPECT_TRUE(out.empty());
}

TEST(FeatFileExtractor, PassesBytesThroughWithTheConfiguredSize) {
    DX_SR::ExtractorConfig c;
    c.num_plp_dim = 39;
    DX_SR::FeatFileExtractor f(c);
    EXPECT_EQ(f.feature_size(), 39);
    EXPECT_EQ(f.input_feature_size(), 1);
    std::string out;
    EXPECT_EQ(f.extract("12345", out), 0);
    EXPECT_EQ(out, "12345");
}

}  // namespace
