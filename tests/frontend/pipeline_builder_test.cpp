#include "frontend/pipeline_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frontend/fmpe_resource.h"
#include "test_audio.h"
#include "tests/support/debian_data.h"

using DX_SR::ExtractorConfig;
using DX_SR::FeatExtractors::build_feature_pipeline;

namespace {

ExtractorConfig plp_pitch_config() {
    ExtractorConfig c;
    c.which_remover = 1;
    c.pitch = 1;
    c.max_order = 2;
    c.num_plp_dim = 42;  // (12 cepstra + C0 + pitch) x 3
    c.cms_data.assign(42, 0.0f);
    c.cms_data.insert(c.cms_data.end(), 42, 1.0f);
    return c;
}

TEST(PipelineBuilder, FullPipelineIsBlockSizeInvariantOnRealSpeech) {
    const std::string file = yk_test::pocketsphinx_testdata("something.raw");
    ASSERT_TRUE(yk_test::debian_data_present(file));
    auto speech = fe_test::load_pcm(file);
    ASSERT_GT(speech.size(), 16000u);
    speech.insert(speech.begin(), 800, 0);  // a flat head for the remover
    const auto audio = fe_test::to_bytes(speech);
    std::string error;
    auto p = build_feature_pipeline(plp_pitch_config(), "plp", &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->input_feature_size(), 1);
    EXPECT_EQ(p->feature_size(), 4 * 42);
    const std::string whole = fe_test::run_in_chunks(*p, audio, audio.size());
    // The remover drops the 798 flat samples before the first 4-sample window that
    // reaches into the speech (windows start every 2 samples): 4 whole frame shifts.
    EXPECT_EQ(p->get_nframes_removed(), 798 / 160);
    // The static stage then frames the N = size - 798 samples left into
    // floor((N - 241) / 160) frames; the pitch member makes at least as many.
    EXPECT_EQ(whole.size(), (speech.size() - 798 - 241) / 160 * (4 * 42));
    for (size_t chunk : {size_t(2), size_t(320), size_t(2000)}) {
        p->reset();
        EXPECT_EQ(fe_test::run_in_chunks(*p, audio, chunk), whole) << chunk;
    }
}

// Frames of N samples of a static stage with window m and shift s: the first frame
// needs m + 1 samples, each further one s more (the end of input adds none).
size_t static_frames(size_t n, size_t m, size_t s) { return n <= m ? 0 : (n - (m - s) - 1) / s; }

TEST(PipelineBuilder, EveryKindHasItsFrameSizeAndExactFrameCount) {
    struct Case {
        const char* what;
        void (*edit)(ExtractorConfig&);
        int32_t frame_bytes;  // 4 x floats per frame
        size_t samples;
        size_t frames;        // hand-worked from static_frames and the pitch count
    } cases[] = {
        // PLP: 12 cepstra + C0 = 13, deltas x3 = 39. floor((16000 - 241) / 160) = 98.
        {"plp, online", [](ExtractorConfig& c) { c.pitch = 0; c.cms_data.assign(78, 0.5f); }, 4 * 39, 16000, 98},
        // + pitch: 14 x 3 = 42; pitch makes (16000 - 400) / 160 + 1 = 98 values.
        {"plp + pitch, online", [](ExtractorConfig&) {}, 4 * 42, 16000, 98},
        // 15920 samples: static 15679 / 160 = 97, pitch 15520 / 160 + 1 = 98; the
        // unmatched pitch value is dropped.
        {"plp + pitch, window end at the input end", [](ExtractorConfig&) {}, 4 * 42, 15920, 97},
        {"plp + pitch, zero-head remover", [](ExtractorConfig& c) { c.which_remover = 1; }, 4 * 42, 16000, 98},
        {"plp + pitch, dead-wave remover and beep remover",
         [](ExtractorConfig& c) { c.which_remover = 2; c.need_erase_di = 1; }, 4 * 42, 16000, 98},
        // Filter bank: 24 channels + energy = 25, x3 = 75.
        {"fbank, offline", [](ExtractorConfig& c) { c.only_fbank = 1; c.pitch = 0; c.is_off_line = 1; }, 4 * 75,
         16000, 98},
        {"fbank + pitch, half-online",
         [](ExtractorConfig& c) { c.only_fbank = 1; c.is_half_online = 1; c.cms_win = 50; }, 4 * 78, 16000, 98},
        {"plp + pitch, HLDA to 10", [](ExtractorConfig& c) {
             c.use_hlda = 1;
             c.num_hlda_dim = 10;
             c.hlda_data.assign(10 * 42, 0.01);
         }, 4 * 10, 16000, 98},
        // No deltas: 14 values; one order: 28.
        {"plp + pitch, max_order 0", [](ExtractorConfig& c) { c.max_order = 0; c.cms_data.assign(28, 0.5f); }, 4 * 14,
         16000, 98},
        {"fbank, max_order 1, 20 channels",
         [](ExtractorConfig& c) { c.only_fbank = 1; c.pitch = 0; c.num_chans = 20; c.max_order = 1; c.cms_data.assign(84, 0.5f); },
         4 * 42, 16000, 98},
        // 8 kHz: window 200, shift 80: (8000 - 121) / 80 = 98; pitch 7800 / 80 + 1 = 98.
        {"plp + pitch at 8 kHz", [](ExtractorConfig& c) {
             c.src_samp_rate = 1250;
             c.voice_frame_size = 200;
             c.frame_rate = 80;
             c.ham_win_size = 200;
         }, 4 * 42, 8000, 98},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ExtractorConfig c = plp_pitch_config();
        c.which_remover = 0;
        k.edit(c);
        std::string error;
        auto p = build_feature_pipeline(c, "plp", &error);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(p->input_feature_size(), 1);
        EXPECT_EQ(p->feature_size(), k.frame_bytes);
        EXPECT_EQ(static_frames(k.samples, c.voice_frame_size, c.frame_rate), k.frames);
        // A voiced tone: nothing flat for the head removers and no beep.
        const auto audio = fe_test::to_bytes(fe_test::voiced_tone(150, 10000000 / c.src_samp_rate, static_cast<int>(k.samples)));
        const std::string whole = fe_test::run_in_chunks(*p, audio, audio.size());
        EXPECT_EQ(whole.size(), k.frames * k.frame_bytes);
        EXPECT_EQ(p->get_nframes_removed(), 0);
        p->reset();
        EXPECT_EQ(fe_test::run_in_chunks(*p, audio, 3200), whole);
    }
    // The pass-through reports "num_plp_dim" unchanged and copies its input.
    ExtractorConfig c;
    c.num_plp_dim = 39;
    auto feat = build_feature_pipeline(c, "FeatFile");
    ASSERT_TRUE(feat);
    EXPECT_EQ(feat->input_feature_size(), 1);
    EXPECT_EQ(feat->feature_size(), 39);
    std::string out;
    EXPECT_EQ(feat->extract("12345", out), 0);
    EXPECT_EQ(out, "12345");
}

TEST(PipelineBuilder, UnknownRemoverSelectorBuildsNoRemover) {
    auto speech = fe_test::voiced_tone(150, 16000, 8000);
    speech.insert(speech.begin(), 1600, 0);  // a flat head a remover would cut
    const auto audio = fe_test::to_bytes(speech);
    ExtractorConfig none = plp_pitch_config();
    none.which_remover = 0;
    auto reference = build_feature_pipeline(none, "plp");
    ASSERT_TRUE(reference);
    const std::string expected = fe_test::run_in_chunks(*reference, audio, audio.size());
    for (int selector : {-1, 3, 7}) {
        ExtractorConfig c = plp_pitch_config();
        c.which_remover = selector;
        std::string error;
        auto p = build_feature_pipeline(c, "plp", &error);
        ASSERT_TRUE(p) << selector << ": " << error;
        EXPECT_EQ(fe_test::run_in_chunks(*p, audio, audio.size()), expected) << selector;
        EXPECT_EQ(p->get_nframes_removed(), 0) << selector;
    }
}

std::vector<int16_t> constant(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }

// Full-scale square wave: `period` samples, the first half at the top.
std::vector<int16_t> square(size_t n, size_t period) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = i % period < period / 2 ? 32767 : -32768;
    return s;
}

// Audio a host may send that is no speech: digital silence, a DC offset, clipping at
// full scale, fewer samples than a window. Frames must be finite, the same for any
// blocking and the same after a reset that abandons another recording.
TEST(PipelineBuilder, HostileAudioGivesFiniteFramesWhateverTheBlocking) {
    ExtractorConfig plp = plp_pitch_config();  // online normalisation
    plp.which_remover = 2;                     // dead-wave
    plp.need_erase_di = 1;
    ExtractorConfig fbank = plp_pitch_config();
    fbank.which_remover = 1;                   // zero-head
    fbank.only_fbank = 1;
    fbank.pitch = 0;
    fbank.is_off_line = 1;
    struct Case {
        const char* what;
        const ExtractorConfig* config;
        std::string audio;
        size_t frames;
        int32_t removed;
    } cases[] = {
        // The dead-wave remover drops the flat blocks of the first second (16000
        // samples: 100 frame shifts) and passes the second: floor((16000 - 241) / 160).
        {"plp, digital silence", &plp, fe_test::to_bytes(constant(32000, 0)), 98, 100},
        {"plp, DC offset", &plp, fe_test::to_bytes(constant(32000, 1000)), 98, 100},
        {"plp, stuck at the negative rail", &plp, fe_test::to_bytes(constant(32000, -32768)), 98, 100},
        // No flat block: floor((32000 - 241) / 160).
        {"plp, 1 kHz square at full scale", &plp, fe_test::to_bytes(square(32000, 16)), 198, 0},
        {"plp, square at the Nyquist frequency", &plp, fe_test::to_bytes(square(32000, 2)), 198, 0},
        // One window and one sample of look-ahead make one frame; the odd byte waits.
        {"plp, 401 samples and an odd byte", &plp, fe_test::to_bytes(fe_test::noise(401, 1000, 5)) + "\x7f", 1, 0},
        {"plp, one sample", &plp, fe_test::to_bytes(constant(1, 1234)), 0, 0},
        {"plp, nothing", &plp, std::string(), 0, 0},
        // The zero-head remover judges 15999 windows (4 samples, every 2), all flat: it
        // drops 31998 samples, floor(31998 / 160) frame shifts, and emits nothing.
        {"fbank, digital silence", &fbank, fe_test::to_bytes(constant(32000, 0)), 0, 199},
        {"fbank, DC offset", &fbank, fe_test::to_bytes(constant(32000, 1000)), 0, 199},
        // Windows 0 to 2 lie within the first half period: 6 samples go, then
        // floor((32000 - 6 - 241) / 160) frames.
        {"fbank, 1 kHz square at full scale", &fbank, fe_test::to_bytes(square(32000, 16)), 198, 0},
        {"fbank, square at the Nyquist frequency", &fbank, fe_test::to_bytes(square(32000, 2)), 198, 0},
    };
    const std::string other = fe_test::to_bytes(fe_test::voiced_tone(150, 16000, 9000));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string error;
        auto p = build_feature_pipeline(*k.config, "plp", &error);
        ASSERT_TRUE(p) << error;
        const size_t frame = static_cast<size_t>(p->feature_size());
        const std::string whole = fe_test::run_in_chunks(*p, k.audio, std::max<size_t>(k.audio.size(), 1));
        EXPECT_EQ(whole.size(), k.frames * frame);
        EXPECT_EQ(p->get_nframes_removed(), k.removed);
        for (float v : fe_test::to_floats(whole)) ASSERT_TRUE(std::isfinite(v));
        p->reset();
        EXPECT_TRUE(fe_test::run_in_chunks(*p, k.audio, 1) == whole) << "1-byte blocks";
        EXPECT_EQ(p->get_nframes_removed(), k.removed);
        p->reset();
        std::string abandoned;
        EXPECT_EQ(p->extract(other, abandoned), 0);  // a recording that never ends
        p->reset();
        EXPECT_TRUE(fe_test::run_in_chunks(*p, k.audio, 642) == whole) << "after another recording";
        EXPECT_EQ(p->get_nframes_removed(), k.removed);
    }
}

TEST(PipelineBuilder, RefusesSectionsWhoseSettingsFail) {
    struct Case {
        const char* what;
        void (*edit)(ExtractorConfig&);
        const char* error;
    } cases[] = {
        {"cepstra above order", [](ExtractorConfig& c) { c.num_cep_coef = 20; },
         "static stage settings refused: number of cepstra must be 1 to the lpc order"},
        {"shift above window", [](ExtractorConfig& c) { c.frame_rate = 500; },
         "static stage settings refused: frame shift must be 1 to the frame size"},
        {"no channels", [](ExtractorConfig& c) { c.num_chans = 0; },
         "static stage settings refused: number of channels must be 1 to 4096"},
        {"pitch at 22 kHz", [](ExtractorConfig& c) { c.src_samp_rate = 454; },
         "pitch tracking supports 8000 and 16000 Hz only"},
        {"missing normalisation data", [](ExtractorConfig& c) { c.cms_data.clear(); },
         "normalisation data does not match the feature dimension"},
        {"half-online window 0", [](ExtractorConfig& c) { c.is_half_online = 1; c.cms_win = 0; },
         "half-online normalisation needs a window of at least 1 frame"},
        {"HLDA without matrix", [](ExtractorConfig& c) { c.use_hlda = 1; c.num_hlda_dim = 5; },
         "HLDA matrix does not match its dimensions"},
        {"no sample period", [](ExtractorConfig& c) { c.src_samp_rate = 0; }, "src_samp_rate must be positive"},
        {"negative orders", [](ExtractorConfig& c) { c.max_order = -1; },
         "delta stage needs 1..65536 dimensions and 0..16 orders"},
        {"NaN cepstral scale", [](ExtractorConfig& c) { c.cep_scale = NAN; },
         "static stage settings refused: cepstral scale must be finite"},
        {"infinite cepstral scale", [](ExtractorConfig& c) { c.cep_scale = -INFINITY; },
         "static stage settings refused: cepstral scale must be finite"},
        {"infinite compression exponent", [](ExtractorConfig& c) { c.compress_fact = INFINITY; },
         "static stage settings refused: compression exponent must be finite"},
        {"NaN compression exponent", [](ExtractorConfig& c) { c.compress_fact = NAN; },
         "static stage settings refused: compression exponent must be finite"},
        {"NaN pre-emphasis", [](ExtractorConfig& c) { c.pre_emphasis = NAN; },
         "static stage settings refused: pre-emphasis must be a number up to 1000000"},
        {"huge pre-emphasis", [](ExtractorConfig& c) { c.pre_emphasis = 2e6f; },
         "static stage settings refused: pre-emphasis must be a number up to 1000000"},
        {"fbank, infinite pre-emphasis", [](ExtractorConfig& c) { c.only_fbank = 1; c.is_off_line = 1;
                                                                   c.pre_emphasis = INFINITY; },
         "static stage settings refused: pre-emphasis must be a number up to 1000000"},
        {"NaN normalisation scale", [](ExtractorConfig& c) { c.cms_scale = NAN; }, "cms_scale must be finite"},
        {"infinite normalisation scale", [](ExtractorConfig& c) { c.cms_scale = INFINITY; },
         "cms_scale must be finite"},
    };
    for (const auto& k : cases) {
        ExtractorConfig c = plp_pitch_config();
        k.edit(c);
        std::string error;
        EXPECT_FALSE(build_feature_pipeline(c, "plp", &error)) << k.what;
        EXPECT_EQ(error, k.error) << k.what;
    }
}

// An fMPE model of dimension dim with a zero matrix: the stage then passes frames on
// unchanged, 9 frames late until the end.
std::shared_ptr<DX_SR::FmpeResource> zero_fmpe(int dim) {
    auto r = std::make_shared<DX_SR::FmpeResource>();
    for (auto [g, m] : {std::pair{&r->code_book, 4}, std::pair{&r->code_word, 2}}) {
        g->mixtures = m;
        g->dimension = dim;
        g->pfWeightBuf.assign(static_cast<size_t>(m), 1.0f / static_cast<float>(m));
        g->pfMeanBuf.assign(static_cast<size_t>(m * dim), 0.0f);
        for (int k = 0; k < m; ++k) g->pfMeanBuf[static_cast<size_t>(k * dim)] = static_cast<float>(k);
        g->pfDiagCovBuf.assign(static_cast<size_t>(m * dim), 1.0f);
        g->pfMatBuf.assign(static_cast<size_t>(m), -0.5 * dim * 1.8378770666290452);
    }
    r->map = {{0, 1}, {2, 3}};
    r->rows = dim;
    r->matrix.assign(static_cast<size_t>(dim * 7 * 4), 0.0f);
    return r;
}

TEST(PipelineBuilder, FmpeStageComesLastWhenTheSettingsCarryIt) {
    const auto audio = fe_test::to_bytes(fe_test::voiced_tone(180.0, 16000, 16000));
    ExtractorConfig plain = plp_pitch_config();
    ExtractorConfig with = plain;
    with.fmpe = zero_fmpe(42);
    std::string error;
    auto a = build_feature_pipeline(plain, "plp", &error);
    auto b = build_feature_pipeline(with, "plp", &error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_EQ(b->feature_size(), 4 * 42);
    std::string part;
    ASSERT_EQ(a->extract(audio, part), 0);
    const size_t frames = part.size() / (4 * 42);
    ASSERT_GT(frames, 20u);
    ASSERT_EQ(b->extract(audio, part), 0);
    EXPECT_EQ(part.size() / (4 * 42), frames - 9);
    ASSERT_EQ(a->reset(), 0);
    ASSERT_EQ(b->reset(), 0);
    const std::string plain_out = fe_test::run_in_chunks(*a, audio, 3200);
    const std::string fmpe_out = fe_test::run_in_chunks(*b, audio, 3200);
    EXPECT_EQ(fmpe_out.size(), plain_out.size());
    EXPECT_TRUE(fmpe_out == plain_out);  // a zero matrix adds nothing

    with.fmpe = zero_fmpe(2);  // does not take the pipeline's 42 values
    EXPECT_FALSE(build_feature_pipeline(with, "plp", &error));
    EXPECT_EQ(error, "stage does not fit its predecessor");
}

}  // namespace
