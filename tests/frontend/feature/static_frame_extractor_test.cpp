/*
 * Feeds audio through the filter-bank and PLP stages and checks where frames are cut, what they
 * hold and which settings are refused. The helpers follow the order a stage needs: setters, then
 * init_fbank_plp, then blocks of bytes. The central test compares the output byte for byte with
 * StaticFeatImpl, which gets the whole recording at once. The others cover the energy value, the
 * fallback for a frame without a predictor, the 8 kHz bin range and the error texts. When a
 * setting changes after build, init_fbank_plp is called again before audio goes in.
 */
#include "frontend/feature/static_frame_extractor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/feature/fbank_extractor.h"
#include "frontend/feature/plp_extractor.h"
#include "frontend/static_feat_impl.h"
#include "tests/frontend/test_audio.h"

namespace {

using yk_asr_feature::fbank_extractor;
using yk_asr_feature::plp_extractor;
using yk_asr_feature::static_frame_extractor;

/// The built-in categories' settings at 16 kHz (8 kHz: 200/80 samples, 60-3400 Hz).
struct settings {
    // Frame and shift are in samples, so the byte counts in the tests are twice as large.
    int32_t frame = 400, shift = 160, chans = 39, period = 625;
    float low = -1.0f, high = -1.0f;
    int32_t use_power = 1;
};

// A template, because the same settings go to the stages under test and to StaticFeatImpl, which
// serves as their reference.
template <class Stage>
void configure(Stage& s, const settings& c) {
    s.set_compress_fact(0.33f);
    s.set_num_cep_coef(12);
    s.set_cep_lifter(22);
    s.set_pre_emph(0.97f);
    s.set_use_ham(1);
    s.set_cep_scale(10.0f);
    s.set_frame_size(c.frame);
    s.set_frame_rate(c.shift);
    s.set_ham_win_size(0);
    s.set_num_chans(c.chans);
    s.set_lpc_order(12);
}

template <class Stage>
void build(Stage& s, const settings& c) {
    configure(s, c);
    // A failed ASSERT ends only this helper; the calling test would go on with a stage that is not
    // initialised.
    ASSERT_TRUE(s.init_fbank_plp(c.low, c.high, c.use_power, c.period, 1.0f, 0.0f, 0.0f));
}

// Collects the output of all calls without ever setting the end flag, so the comparison covers
// only frames released while streaming. The last block may be shorter, as substr stops at the end
// of the audio.
std::string run(yk_asr_feature::extractor_base& s, const std::string& audio, size_t block) {
    std::string all, out;
    for (size_t pos = 0; pos < audio.size(); pos += block) {
        s.extract(audio.substr(pos, block), out, false);
        all += out;
    }
    return all;
}

// A 400-sample frame is 800 bytes and needs byte 801; every further frame needs 320 more. 32000
// bytes therefore give (32000 - 801) / 320 + 1 = 98 frames.
TEST(StaticFrameExtractor, CutsAFrameOnlyOnceOneByteBeyondItHasArrived) {
    fbank_extractor s;
    build(s, settings{});
    const std::string audio = fe_test::to_bytes(fe_test::noise(16000, 500, 3));
    std::string out;
    struct {
        size_t bytes;
        size_t frames;
    } cases[] = {{800, 0}, {801, 1}, {1120, 1}, {1121, 2}, {32000, 98}};
    for (const auto& c : cases) {
        s.reset();
        // The end flag is set, yet 800 bytes still give nothing: the end does not release a frame
        // that lacks its extra byte.
        ASSERT_TRUE(s.extract(audio.substr(0, c.bytes), out, true));
        // 39 channels plus the energy make 40 floats a frame.
        EXPECT_EQ(out.size(), c.frames * 40 * 4) << c.bytes;
    }
}

TEST(StaticFrameExtractor, FramesEqualTheRecognisersStaticStageForAnyBlocking) {
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(140, 16000, 12000, 12, 5000, 7));
    const std::string audio8 = fe_test::to_bytes(fe_test::voiced_tone(140, 8000, 6000, 12, 5000, 7));
    settings s8{200, 80, 39, 1250, 60.0f, 3400.0f, 1};
    struct {
        bool fbank;
        settings c;
        const std::string* audio;
    } cases[] = {{true, settings{}, &audio},
                 {true, settings{400, 160, 64, 625, -1.0f, -1.0f, 1}, &audio},
                 {true, s8, &audio8},
                 {false, settings{400, 160, 24, 625, -1.0f, -1.0f, 0}, &audio},
                 {false, settings{200, 80, 24, 1250, 60.0f, 3400.0f, 0}, &audio8}};
    for (const auto& c : cases) {
        DX_SR::FeatExtractors::StaticFeatImpl reference(c.fbank ? 1 : 0);
        configure(reference, c.c);
        // The reference reports success as 0, whereas the stages return true.
        ASSERT_EQ(reference.init_fbank_plp(c.c.low, c.c.high, c.c.use_power, c.c.period, 1.0f, 0.0f, 0.0f), 0);
        std::string expected;
        ASSERT_EQ(reference.extract(*c.audio, expected), 0);
        // Without this, two empty outputs would count as equal.
        ASSERT_FALSE(expected.empty());
        // Blocks of 1, 333 and 5121 bytes are odd, so 16-bit samples are split between calls and
        // the stage has to carry the half sample over.
        for (size_t block : {size_t(1), size_t(333), size_t(5121), c.audio->size()}) {
            std::string got;
            if (c.fbank) {
                fbank_extractor s;
                build(s, c.c);
                got = run(s, *c.audio, block);
            } else {
                plp_extractor s;
                build(s, c.c);
                got = run(s, *c.audio, block);
            }
            EXPECT_EQ(got, expected) << (c.fbank ? "fbank " : "plp ") << c.c.chans << " block " << block;
        }
    }
}

TEST(StaticFrameExtractor, EnergyOfAConstantFrameIsTheFloorOrLogZero) {
    // 401 samples are 802 bytes, just enough for one frame.
    const std::string flat = fe_test::to_bytes(std::vector<int16_t>(401, 1000));
    for (float floor : {-FLT_MAX, 5.0f}) {
        fbank_extractor s;
        build(s, settings{});
        // -FLT_MAX stands for no floor set: the setter is skipped and the stage keeps its default.
        if (floor != -FLT_MAX) s.set_energy_floor(floor);
        ASSERT_TRUE(s.init_fbank_plp(-1.0f, -1.0f, 1, 625, 1.0f, 0.0f, 0.0f));
        std::string out;
        s.extract(flat, out, true);
        const auto f = fe_test::to_floats(out);
        ASSERT_EQ(f.size(), 40u);
        // No energy left after DC removal: ln of nothing is -1e10, channels floor at ln 1.
        EXPECT_EQ(f[39], floor == 5.0f ? 5.0f : -1e10f);
        for (int c = 0; c < 39; ++c) EXPECT_EQ(f[c], 0.0f) << c;
    }
    // A loud frame keeps its own energy above the floor: ln(sum of squares after DC removal).
    fbank_extractor s;
    build(s, settings{});
    s.set_energy_floor(5.0f);
    ASSERT_TRUE(s.init_fbank_plp(-1.0f, -1.0f, 1, 625, 1.0f, 0.0f, 0.0f));
    std::vector<int16_t> alt(401);
    // The 400 samples of the frame alternate between -100 and 100, so their mean is 0 and DC
    // removal changes nothing. The sum of squares is 4,000,000 and its logarithm about 15.2, well
    // above the floor of 5.
    for (size_t i = 0; i < alt.size(); ++i) alt[i] = (i % 2) ? 100 : -100;
    std::string out;
    s.extract(fe_test::to_bytes(alt), out, true);
    EXPECT_NEAR(fe_test::to_floats(out)[39], std::log(400.0 * 100 * 100), 1e-4);
}

TEST(StaticFrameExtractor, PlpFrameIsThirteenValuesEndingWithScaledC0) {
    plp_extractor s;
    build(s, settings{400, 160, 24, 625, -1.0f, -1.0f, 0});
    EXPECT_EQ(s.feature_size(), 52);
    std::string out;
    s.extract(fe_test::to_bytes(fe_test::voiced_tone(200, 16000, 801)), out, true);
    // 801 samples are 1602 bytes: one frame at 801 bytes and two more at 1121 and 1441.
    ASSERT_EQ(out.size(), 3u * 52);
}

// A PLP frame without a valid predictor repeats the frame emitted before it; the first
// frame of a recording has none before it and gets zeros, also after a reset.
TEST(StaticFrameExtractor, FrameWithoutPredictorNeverRepeatsTheRecordingBeforeTheReset) {
    plp_extractor s;
    const settings c{400, 160, 24, 625, -1.0f, -1.0f, 1};
    // Uses configure instead of build because the compression exponent has to be replaced before
    // init_fbank_plp runs.
    configure(s, c);
    // With this exponent a full-scale frame's compressed spectrum overflows floats, so
    // the frame has no valid predictor; a moderate tone still has one.
    s.set_compress_fact(3.2f);
    ASSERT_TRUE(s.init_fbank_plp(c.low, c.high, c.use_power, c.period, 1.0f, 0.0f, 0.0f));
    std::vector<int16_t> square(561);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i % 16 < 8 ? 32767 : -32768;
    const std::string loud = fe_test::to_bytes(square);
    // 1122 bytes: a frame at 801 bytes and one 320 bytes on, 13 values each, all zeros.
    const std::vector<float> zeros(2 * 13, 0.0f);
    std::string out;
    ASSERT_TRUE(s.extract(loud, out, true));
    // Establishes that the loud signal has no valid predictor in either frame; a valid one would
    // show up as nonzero values.
    ASSERT_EQ(fe_test::to_floats(out), zeros);

    s.reset();
    ASSERT_TRUE(s.extract(fe_test::to_bytes(fe_test::voiced_tone(150, 16000, 3000, 10, 1000)), out, true));
    const std::vector<float> before = fe_test::to_floats(out);
    ASSERT_GE(before.size(), 13u);
    // The tone must end in a nonzero frame. Otherwise the zeros expected after the reset would
    // look the same whether or not the old frame had been kept.
    ASSERT_NE(std::vector<float>(before.end() - 13, before.end()), std::vector<float>(13, 0.0f));
    s.reset();
    ASSERT_TRUE(s.extract(loud, out, true));
    EXPECT_EQ(fe_test::to_floats(out), zeros);
}

TEST(StaticFrameExtractor, EightKilohertzUsesBinsTwoToOneHundredNine) {
    fbank_extractor s;
    build(s, settings{200, 80, 39, 1250, 60.0f, 3400.0f, 1});
    // The expected bins come from truncating the values worked out beside them.
    const auto& fb = s.math().fbank();
    EXPECT_EQ(fb.fftN, 256);
    EXPECT_EQ(fb.klo, 2);    // 60 Hz · 256 / 8000 + 0.5 = 2.42
    EXPECT_EQ(fb.khi, 109);  // 3400 Hz · 256 / 8000 + 0.5 = 109.3
}

TEST(StaticFrameExtractor, RefusesSettingsItCannotFrame) {
    struct {
        bool fbank;
        int32_t frame, shift, cep, order;
        const char* why;
    } cases[] = {
        {true, 2560, 160, 12, 12, "frame size must be 2 to 2559 samples"},
        {true, 1, 1, 12, 12, "frame size must be 2 to 2559 samples"},
        {true, 400, 0, 12, 12, "frame shift must be 1 to the frame size"},
        {true, 400, 401, 12, 12, "frame shift must be 1 to the frame size"},
        {false, 400, 160, 13, 12, "number of cepstra must be 1 to the lpc order"},
    };
    // Each row breaks a single rule, just past its limit: 2560 against 2559 samples, a shift of
    // 401 against a frame of 400, or 13 cepstra against order 12.
    for (const auto& c : cases) {
        std::unique_ptr<static_frame_extractor> s;
        if (c.fbank)
            s = std::make_unique<fbank_extractor>();
        else
            s = std::make_unique<plp_extractor>();
        settings st{c.frame, c.shift, 24, 625, -1.0f, -1.0f, 1};
        configure(*s, st);
        // Set after configure, which would otherwise put both values back to 12.
        s->set_num_cep_coef(c.cep);
        s->set_lpc_order(c.order);
        std::string why;
        EXPECT_FALSE(s->init_fbank_plp(-1.0f, -1.0f, 1, 625, 1.0f, 0.0f, 0.0f, &why)) << c.frame;
        EXPECT_EQ(why, c.why);
        // A stage whose init failed must refuse audio and also clear the output, so the string
        // starts out non-empty.
        std::string out = "x";
        EXPECT_FALSE(s->extract(std::string(4000, '\1'), out, false));
        EXPECT_TRUE(out.empty());
    }
    // The largest window that fits still frames.
    fbank_extractor s;
    build(s, settings{2559, 160, 24, 625, -1.0f, -1.0f, 1});
    std::string out;
    // 2559 samples are 5118 bytes, so 5120 are enough for exactly one frame: 24 channels and the
    // energy.
    s.extract(std::string(2 * 2560, '\1'), out, false);
    EXPECT_EQ(out.size(), 25u * 4);
}

}  // namespace
