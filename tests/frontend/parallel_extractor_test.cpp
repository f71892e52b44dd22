/*
 * Checks that several stages fed the same bytes are joined frame by frame into one wider frame. A
 * counting stage with predictable output shows how surplus frames are held until their partners
 * arrive. The real static and pitch stages then show that both members stay in step on audio,
 * whatever the block size. One group serves all block sizes, so it is reset before each run to
 * clear what the previous one left behind.
 */
#include "frontend/parallel_extractor.h"

#include <gtest/gtest.h>

#include "frontend/pitch_extractor.h"
#include "frontend/static_feat_impl.h"
#include "test_audio.h"

using namespace DX_SR::FeatExtractors;

namespace {

// A stage emitting one 4-byte frame per `every` input bytes, with the frame index.
class Counter : public DX_SR::IExtractor {
public:
    // `every` must be positive, or the loop in extract would not end.
    Counter(int every, int in_size = 1) : m_every(every), m_in(in_size) {}
    int32_t extract(const std::string& in, std::string& out) override {
        out.clear();
        // Leftover bytes carry over to the next call, so the frames made depend on the total
        // received and not on its split: with `every` 15, blocks of 10 and 20 bytes give 0 and
        // then 2 frames.
        m_bytes += in.size();
        while (m_bytes >= size_t(m_every)) {
            m_bytes -= m_every;
            const float v = float(m_count++);
            out.append(reinterpret_cast<const char*>(&v), 4);
        }
        return 0;
    }
    int32_t input_feature_size() override { return m_in; }
    int32_t feature_size() override { return 4; }
    int32_t reset() override {
        m_bytes = 0;
        m_count = 0;
        return 0;
    }

private:
    int m_every, m_in;
    size_t m_bytes = 0;
    int m_count = 0;
};

TEST(ParrallelExtractor, JoinsFramesAndDropsUnmatchedFramesAtTheEnd) {
    ParrallelExtractor g;
    EXPECT_EQ(g.add_extractor(std::make_unique<Counter>(10)), 0);
    EXPECT_EQ(g.add_extractor(std::make_unique<Counter>(15)), 0);
    // This member takes 4-byte input where the others take single bytes, so it is refused; the
    // frame size stays at the 8 bytes of the two accepted members.
    EXPECT_EQ(g.add_extractor(std::make_unique<Counter>(10, 4)), -1);
    EXPECT_EQ(g.feature_size(), 8);
    std::string out;
    g.extract(std::string(30, 'x'), out);  // 3 frames vs 2
    EXPECT_EQ(fe_test::to_floats(out), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(g.min_buffed_frame(), 0);
    EXPECT_EQ(g.extract(std::string(), out), 0);  // the first member's frame 2 has no partner
    EXPECT_TRUE(out.empty());
    // The first member also makes its frame 3 from these 15 bytes, which again has no partner and
    // stays out of the output.
    g.extract(std::string(15, 'x'), out);  // the partner arrives: frame 2 joins
    EXPECT_EQ(fe_test::to_floats(out), (std::vector<float>{2, 2}));
    g.reset();
    EXPECT_EQ(g.min_buffed_frame(), 0);
}

TEST(ParrallelExtractor, StaticAndPitchFramesStayInStep) {
    ParrallelExtractor g;
    auto s = std::make_unique<PlpStaticExtractor>();
    s->set_frame_size(400);
    s->set_frame_rate(160);
    ASSERT_EQ(s->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
    g.add_extractor(std::move(s));
    g.add_extractor(std::make_unique<PitchExtractor>(625, 400, 160));
    // 12 cepstra, C0 and the pitch value make 14 floats, with the pitch last at index 13.
    EXPECT_EQ(g.feature_size(), 4 * 14);
    const auto audio = fe_test::to_bytes(fe_test::voiced_tone(200, 16000, 8000));
    const std::string whole = fe_test::run_in_chunks(g, audio, audio.size());
    ASSERT_EQ(whole.size(), size_t(48) * 56);
    const auto f = fe_test::to_floats(whole);
    for (int t = 0; t < 48; ++t) EXPECT_NEAR(f[t * 14 + 13], 2.0f, 0.1f) << t;  // 200 Hz / 100
    // A 1-byte block splits every 16-bit sample, so both members have to keep the odd byte until
    // its other half comes.
    for (size_t chunk : {size_t(1), size_t(320), size_t(2000)}) {
        g.reset();
        EXPECT_EQ(fe_test::run_in_chunks(g, audio, chunk), whole) << chunk;
    }
    EXPECT_THROW(PitchExtractor(454, 400, 160), std::invalid_argument);
}

TEST(ParrallelExtractor, UnmatchedPitchValueAtTheEndIsDropped) {
    // 15920 samples: the static stage makes floor((15920 - 241) / 160) = 97 frames,
    // the pitch tracker (15920 - 400) / 160 + 1 = 98 values; 97 joined frames.
    auto s = std::make_unique<FBankStaticExtractor>();
    s->set_frame_size(400);
    s->set_frame_rate(160);
    s->set_num_chans(8);
    ASSERT_EQ(s->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
    ParrallelExtractor g;
    g.add_extractor(std::move(s));
    g.add_extractor(std::make_unique<PitchExtractor>(625, 400, 160));
    const auto audio = fe_test::to_bytes(fe_test::voiced_tone(150, 16000, 15920));
    for (size_t chunk : {audio.size(), size_t(320), size_t(3)}) {
        g.reset();
        // A joined frame is 10 floats: 8 channels, the energy and the pitch value.
        EXPECT_EQ(fe_test::run_in_chunks(g, audio, chunk).size(), size_t(97) * 4 * 10) << chunk;
    }
}

}  // namespace
