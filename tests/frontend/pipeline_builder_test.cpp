#include "frontend/pipeline_builder.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(p->get_nframes_removed(), 798 / 160);
    const size_t frames = whole.size() / (4 * 42);
    EXPECT_EQ(whole.size() % (4 * 42), 0u);
    EXPECT_GE(frames, (speech.size() - 800 - 400) / 160 - 1);
    for (size_t chunk : {size_t(2), size_t(320), size_t(2000)}) {
        p->reset();
        EXPECT_EQ(fe_test::run_in_chunks(*p, audio, chunk), whole) << chunk;
    }
}

TEST(PipelineBuilder, EveryNormalisationAndHldaAssemble) {
    ExtractorConfig c;
    c.which_remover = 2;
    c.need_erase_di = 1;
    c.only_fbank = 1;
    c.is_off_line = 1;
    c.use_hlda = 1;
    c.num_hlda_dim = 10;
    c.hlda_data.assign(10 * 75, 0.01);
    auto p = build_feature_pipeline(c, "fbank");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->feature_size(), 40);
    c.is_half_online = 1;
    c.cms_win = 50;
    EXPECT_TRUE(build_feature_pipeline(c, "fbank"));
    EXPECT_TRUE(build_feature_pipeline(c, "FeatFile"));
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

TEST(PipelineBuilder, RefusesSectionsWhoseSettingsFail) {
    struct Case {
        const char* what;
        void (*edit)(ExtractorConfig&);
    } cases[] = {
        {"cepstra above order", [](ExtractorConfig& c) { c.num_cep_coef = 20; }},
        {"shift above window", [](ExtractorConfig& c) { c.frame_rate = 500; }},
        {"pitch at 22 kHz", [](ExtractorConfig& c) { c.src_samp_rate = 454; }},
        {"missing normalisation data", [](ExtractorConfig& c) { c.cms_data.clear(); }},
        {"half-online window 0", [](ExtractorConfig& c) { c.is_half_online = 1; c.cms_win = 0; }},
        {"HLDA without matrix", [](ExtractorConfig& c) { c.use_hlda = 1; c.num_hlda_dim = 5; }},
        {"no sample period", [](ExtractorConfig& c) { c.src_samp_rate = 0; }},
    };
    for (const auto& k : cases) {
        ExtractorConfig c = plp_pitch_config();
        k.edit(c);
        std::string error;
        EXPECT_FALSE(build_feature_pipeline(c, "plp", &error)) << k.what;
        EXPECT_FALSE(error.empty()) << k.what;
    }
}

}  // namespace
