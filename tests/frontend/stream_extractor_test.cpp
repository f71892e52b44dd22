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
    EXPECT_EQ(whole.size(), size_t(98) * 27 * 4);  // 16000 samples after the cut
    EXPECT_EQ(chain.get_nframes_removed(), 10);
    for (size_t chunk : {size_t(2), size_t(320), size_t(2000)}) {
        chain.reset();
        EXPECT_EQ(fe_test::run_in_chunks(chain, audio, chunk), whole) << chunk;
    }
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
