#include "frontend/static_feat_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "test_audio.h"

using namespace DX_SR::FeatExtractors;

namespace {

std::unique_ptr<StaticFeatImpl> make_stage(bool fbank, int frame = 400, int shift = 160) {
    std::unique_ptr<StaticFeatImpl> s;
    if (fbank)
        s = std::make_unique<FBankStaticExtractor>();
    else
        s = std::make_unique<PlpStaticExtractor>();
    s->set_compress_fact(0.33f);
    s->set_num_cep_coef(12);
    s->set_cep_lifter(22);
    s->set_pre_emph(0.97f);
    s->set_use_ham(1);
    s->set_cep_scale(1.0f);
    s->set_frame_size(frame);
    s->set_frame_rate(shift);
    s->set_ham_win_size(frame);
    s->set_num_chans(24);
    s->set_lpc_order(12);
    return s;
}

TEST(StaticFeatImpl, FramingNeedsOneSampleOfLookAheadAndTheEndAddsNoFrame) {
    auto stage = make_stage(true);
    ASSERT_EQ(stage->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
    EXPECT_EQ(stage->feature_size(), 4 * 25);
    const auto audio = fe_test::to_bytes(fe_test::noise(16000, 500, 4));
    std::string out;
    // Window 400, shift 160: priming takes 240 samples; each frame then needs 160
    // more plus one sample of look-ahead, so N samples give floor((N - 241) / 160)
    // frames. Worked: 400 -> 159/160 = 0; 401 -> 1; 560 -> 319/160 = 1 (the 160
    // samples that would just complete the second window stay unused); 561 -> 2;
    // 15920 -> 15679/160 = 97; 16000 -> 15759/160 = 98.
    struct Case {
        size_t samples;
        size_t frames;
    } cases[] = {{239, 0}, {399, 0}, {400, 0}, {401, 1}, {560, 1}, {561, 2}, {15920, 97}, {16000, 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        stage->reset();
        ASSERT_EQ(stage->extract(audio.substr(0, 2 * c.samples), out), 0);
        EXPECT_EQ(out.size(), c.frames * 100);
        for (int end = 0; end < 2; ++end) {  // the end, given twice, adds nothing
            ASSERT_EQ(stage->extract(std::string(), out), 0);
            EXPECT_TRUE(out.empty());
        }
    }
    // Delivered one sample at a time the counts are the same: 560 samples make the
    // frame at sample 0 once sample 401 arrives, and none after.
    stage->reset();
    size_t frames = 0;
    for (size_t i = 0; i < 560; ++i) {
        ASSERT_EQ(stage->extract(audio.substr(2 * i, 2), out), 0);
        EXPECT_EQ(out.size(), i == 400 ? 100u : 0u) << i;
        frames += out.size() / 100;
    }
    ASSERT_EQ(stage->extract(std::string(), out), 0);
    EXPECT_EQ(frames + out.size() / 100, 1u);
}

TEST(StaticFeatImpl, BlockSizeDoesNotChangeFrames) {
    for (bool fbank : {true, false}) {
        SCOPED_TRACE(fbank);
        auto stage = make_stage(fbank);
        ASSERT_EQ(stage->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
        auto samples = fe_test::voiced_tone(140, 16000, 7200, 10, 5000, 2);
        const auto audio = fe_test::to_bytes(samples);
        const std::string whole = fe_test::run_in_chunks(*stage, audio, audio.size());
        // floor((7200 - 241) / 160) = 43 frames: starts 0, 160, ..., 6720.
        ASSERT_EQ(whole.size(), size_t(43) * stage->feature_size());
        for (size_t chunk : {size_t(1), size_t(2), size_t(320), size_t(2000), size_t(999)}) {
            stage->reset();
            EXPECT_EQ(fe_test::run_in_chunks(*stage, audio, chunk), whole) << "chunk bytes " << chunk;
        }
    }
}

TEST(StaticFeatImpl, RejectsUnframeableSettingsAndFailsUntilInitialised) {
    std::string out;
    auto uninitialised = make_stage(false);
    EXPECT_EQ(uninitialised->extract(std::string(1000, '\1'), out), -1);
    EXPECT_TRUE(out.empty());

    auto wide_shift = make_stage(false, 400, 401);
    EXPECT_EQ(wide_shift->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), -1);
    EXPECT_EQ(wide_shift->last_error(), "frame shift must be 1 to the frame size");
    auto no_shift = make_stage(false, 400, 0);
    EXPECT_EQ(no_shift->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), -1);
    EXPECT_EQ(no_shift->last_error(), "frame shift must be 1 to the frame size");
    auto too_many_cepstra = make_stage(false);
    too_many_cepstra->set_num_cep_coef(13);
    EXPECT_EQ(too_many_cepstra->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), -1);
    EXPECT_EQ(too_many_cepstra->last_error(), "number of cepstra must be 1 to the lpc order");
    EXPECT_EQ(too_many_cepstra->extract(std::string(1000, '\1'), out), -1);
}

TEST(StaticFeatImpl, ResetStartsTheNextRecordingFromItsFirstSample) {
    auto stage = make_stage(false);
    ASSERT_EQ(stage->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
    const auto audio = fe_test::to_bytes(fe_test::noise(3000, 800, 8));
    const std::string first = fe_test::run_in_chunks(*stage, audio, 777);
    stage->reset();
    std::string out;
    stage->extract(fe_test::to_bytes(fe_test::noise(123, 800, 9)), out);  // abandoned recording
    stage->reset();
    EXPECT_EQ(fe_test::run_in_chunks(*stage, audio, 555), first);
}

// A PLP frame without a valid predictor repeats the frame emitted before it; the first
// frame of a recording has none before it and gets zeros, also after a reset.
TEST(StaticFeatImpl, FrameWithoutPredictorNeverRepeatsTheRecordingBeforeTheReset) {
    auto stage = make_stage(false);
    // With this exponent a full-scale frame's compressed spectrum overflows floats, so
    // the frame has no valid predictor; a moderate tone still has one.
    stage->set_compress_fact(3.2f);
    ASSERT_EQ(stage->init_fbank_plp(-1, -1, 1, 625, 1.0f, 0, 0), 0);
    std::vector<int16_t> square(561);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i % 16 < 8 ? 32767 : -32768;
    const auto loud = fe_test::to_bytes(square);
    // 561 samples: floor((561 - 241) / 160) = 2 frames of 13 values, both zeros.
    const std::vector<float> zeros(2 * 13, 0.0f);
    ASSERT_EQ(fe_test::to_floats(fe_test::run_in_chunks(*stage, loud, loud.size())), zeros);

    stage->reset();
    const auto tone = fe_test::to_bytes(fe_test::voiced_tone(150, 16000, 3000, 10, 1000));
    const auto before = fe_test::to_floats(fe_test::run_in_chunks(*stage, tone, tone.size()));
    ASSERT_EQ(before.size(), 17u * 13);
    ASSERT_NE(std::vector<float>(before.end() - 13, before.end()), std::vector<float>(13, 0.0f));
    stage->reset();
    EXPECT_EQ(fe_test::to_floats(fe_test::run_in_chunks(*stage, loud, loud.size())), zeros);
}

}  // namespace
