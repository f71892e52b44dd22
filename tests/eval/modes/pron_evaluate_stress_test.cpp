/*
 * Runs the stress evaluator against a fake aligner and a fake feature extractor, so that
 * alignment, energy and pitch are known numbers and the outcome can be worked out by hand. Init
 * opens one handle at each service; stress_calc then aligns the word, extracts the frames,
 * searches a pitch window for each phone and compares it with a level for the whole word. A phone
 * keeps the detected flag only if it lies above that level and the dictionary stresses it. Aligned
 * times run at ten units to a frame, so 150 is frame 15. Window averages, which the result does
 * not carry, are read from the log.
 */
#include "eval/modes/pron_evaluate_stress.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/logger.h"
#include "eval/error_code.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/stress_fakes.h"

namespace {

namespace fs = std::filesystem;
using yk_asr_pronunciation_evaluate::align_mono_t;
using yk_asr_pronunciation_evaluate::pron_evaluate_stress;
using yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;

// Consonants k and t; "kit" stresses its vowel, every phone of "abc" carries its own mark.
const char* const kDict = "kit k-ih-t k-'\xC9\xAA-t\nabc a-b-c 'a-'b-'c\n";
// With only k and t listed, every phone of abc counts as a vowel and its mark stays on the phone
// itself.
const char* const kConsonants = "k k\nt t\n";

// Loads the small dictionary, writes a configuration file and holds the two fakes. The fakes are
// shared pointers, so a test can change their answers after an evaluator has been built on them.
class Stress : public ::testing::Test {
protected:
    void SetUp() override {
        m_level = yk_corvath_logger::logger::instance()->get_logger_leve();
        // Window averages and word levels are logged at level 0, and the tests read them from
        // there.
        yk_corvath_logger::logger::instance()->set_logger_leve(0);
        ASSERT_EQ(pron_evaluate_stress::load_res_str(kDict, kConsonants), 1);
        // The process id in the name keeps test processes that run at the same time from deleting
        // each other's files.
        m_dir = fs::temp_directory_path() / ("yk_stress_test_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_config = (m_dir / "eval.cfg").string();
        // Names the feature but has no aligner category; the test with the default services relies
        // on that gap.
        yk_test::write_file(m_config, "[cat.stress]\nfeature.name = PLP_16k_E_P_14\n");
        yk_asr_pronunciation_evaluate::set_error_code(0, true);
    }
    void TearDown() override {
        // The dictionary tables are static, so words left here would be visible to later tests.
        pron_evaluate_stress_dict::word_stress_map.clear();
        pron_evaluate_stress_dict::us_consonant_set.clear();
        pron_evaluate_stress_dict::yk_consonant_set.clear();
        yk_corvath_logger::logger::instance()->set_logger_leve(m_level);
        yk_asr_pronunciation_evaluate::set_error_code(0, true);
        fs::remove_all(m_dir);
    }

    // Returns an evaluator already initialised on the fixture's fakes. Handles are counted in
    // those fakes, so the counts add up across several calls within one test.
    std::unique_ptr<pron_evaluate_stress> ready() {
        auto s = std::make_unique<pron_evaluate_stress>(aligner, features);
        EXPECT_EQ(s->Init(m_config, "cat.stress"), 0);
        return s;
    }

    // 80 frames of energy 10 and pitch 0; `pitch` sets frames from `first`.
    void frames(const std::vector<std::pair<int, float>>& pitch) {
        // Drops the frames of an earlier call, so each table row starts clean. Changes to the
        // energy of single frames must therefore come after this call.
        features->frames.clear();
        std::vector<float> p(80, 0.0f);
        // The index is not checked, so frame numbers must stay within 0 to 79.
        for (const auto& [t, v] : pitch) p[static_cast<size_t>(t)] = v;
        for (float v : p) features->add_frame(10.0f, v);
    }
    // Both ends are included: 15 to 19 sets five frames.
    void pitch_run(std::vector<std::pair<int, float>>& out, int first, int last, float value) {
        for (int t = first; t <= last; ++t) out.emplace_back(t, value);
    }

    int m_level = 1;
    fs::path m_dir;
    std::string m_config;
    std::shared_ptr<yk_test::fake_aligner> aligner = std::make_shared<yk_test::fake_aligner>();
    std::shared_ptr<yk_test::fake_features> features = std::make_shared<yk_test::fake_features>();
    std::vector<char> pcm = std::vector<char>(3200, 0);
};

// Builds a one-word result with both flags set on every phone, so a flag found cleared was cleared
// by the evaluator and not by this setup.
YKASR_PronEvalRes record(const std::string& word, const std::vector<std::string>& phones) {
    YKASR_PronEvalRes res;
    YK_ASR_PronEval_Word w;
    w.word = word;
    for (const auto& p : phones) {
        YK_ASR_PronEval_Phone ph;
        ph.phone = p;
        ph.pron_accuracy = 0.5f;
        ph.stress = true;
        ph.stress_detected = true;
        w.phones.push_back(ph);
    }
    res.words.push_back(w);
    return res;
}

// Looks at the first word only and needs one to be there.
std::vector<int> flags(const YKASR_PronEvalRes& res) {
    std::vector<int> out;  // stress * 2 + detected
    for (const auto& p : res.words[0].phones) out.push_back((p.stress ? 2 : 0) + (p.stress_detected ? 1 : 0));
    return out;
}

std::vector<align_mono_t> units(const std::vector<std::tuple<int, int, const char*>>& spans) {
    std::vector<align_mono_t> out;
    for (const auto& [b, e, n] : spans) out.push_back({b, e, n});
    return out;
}

TEST_F(Stress, InitOpensBothHandlesOnceAndDestructionReleasesThem) {
    {
        auto s = ready();
        EXPECT_EQ(aligner->last_config, m_config);
        EXPECT_EQ(aligner->last_category, "cat.stress.hmmalign");
        EXPECT_EQ(features->last_feature_name, "PLP_16k_E_P_14");
        EXPECT_TRUE(features->last_user_path_null);
        EXPECT_EQ(features->last_user_category, "cat.stress.feature");
        // A repeated Init succeeds without opening anything: handles_given stays at 1, where a
        // second handle would be one that nobody releases.
        EXPECT_EQ(s->Init(m_config, "cat.stress"), 0);
        EXPECT_EQ(aligner->handles_given, 1);
        EXPECT_EQ(features->open_handles, 1);
        EXPECT_EQ(s->UnInit(), 0);
        EXPECT_EQ(aligner->open_handles, 0);
        EXPECT_EQ(features->open_handles, 0);
        // UnInit must leave a state from which Init can start again; the handles opened here are
        // the ones the destructor has to release.
        EXPECT_EQ(s->Init(m_config, "cat.stress"), 0);  // usable again
        EXPECT_EQ(aligner->open_handles, 1);
    }
    EXPECT_EQ(aligner->open_handles, 0);
    EXPECT_EQ(features->open_handles, 0);
    EXPECT_EQ(features->uinit_calls, 0);  // the feature library is never stopped for the process
}

TEST_F(Stress, InitFailuresReleaseWhatWasOpened) {
    yk_test::write_file(m_dir / "nofeature.cfg", "[cat.stress]\nother = 1\n");
    // Each row breaks one step of Init, in the order the steps run. A fake result of 1 makes that
    // step fail. A code of 0 means that the failure is only logged, as for both aligner rows.
    struct init_case {
        const char* name;
        std::string path;
        int aligner_init, aligner_handle, fe_init, fe_handle;
        int code;
        std::string message;
    };
    const init_case cases[] = {
        {"config", (m_dir / "missing.cfg").string(), 0, 0, 0, 0, 100000,
         "pron_evaluate read configure file: " + (m_dir / "missing.cfg").string() + " failed"},
        {"aligner start", m_config, 1, 0, 0, 0, 0, "Hseg init failed!"},
        {"aligner handle", m_config, 0, 1, 0, 0, 0, "HSEG Get handle failed!"},
        {"feature name", (m_dir / "nofeature.cfg").string(), 0, 0, 0, 0, 100000,
         "libfeature read feature.name from " + (m_dir / "nofeature.cfg").string() + " failed"},
        {"feature start", m_config, 0, 0, 1, 0, 100102, "libfeature init failed"},
        {"feature handle", m_config, 0, 0, 0, 1, 100103, "libfeature get handle failed"},
    };
    for (const auto& c : cases) {
        // New fakes for each row, so handle counts start at zero and a failure set for one row
        // does not carry over.
        auto a = std::make_shared<yk_test::fake_aligner>();
        auto f = std::make_shared<yk_test::fake_features>();
        a->init_result = c.aligner_init;
        a->get_handle_result = c.aligner_handle;
        f->init_result = c.fe_init;
        f->get_handle_result = c.fe_handle;
        // The last row's code would otherwise still be set and hide that the aligner rows set
        // none.
        yk_asr_pronunciation_evaluate::set_error_code(0, true);
        log_capture log;
        {
            pron_evaluate_stress s(a, f);
            EXPECT_EQ(s.Init(c.path, "cat.stress"), 1) << c.name;
            // The later rows fail after the aligner handle was opened, so Init itself must give it
            // back and not leave it to the destructor.
            EXPECT_EQ(a->open_handles, 0) << c.name;
            EXPECT_EQ(f->open_handles, 0) << c.name;
            YKASR_PronEvalRes res = record("kit", {"k", "ih", "t"});
            // After a failed Init the calculation must refuse with 1; the log check below tells
            // this refusal from other failures.
            EXPECT_EQ(s.stress_calc(res, pcm.data(), pcm.size(), 0), 1) << c.name;
        }
        EXPECT_EQ(yk_asr_pronunciation_evaluate::get_error_code(), c.code) << c.name;
        EXPECT_TRUE(log.contains(3, c.message)) << c.name << "\n" << log.all();
        EXPECT_TRUE(log.contains(3, "pron_evaluate_stress has not init yet")) << c.name;
    }
}

TEST_F(Stress, DefaultServicesWithoutAlignerSettingsFailInitCleanly) {
    // The default aligner is the real one; this configuration has no ".hmmalign" category.
    log_capture log;
    // Built without arguments, so it makes its own services and the fixture's fakes play no part.
    pron_evaluate_stress s;
    EXPECT_EQ(s.Init(m_config, "cat.stress"), 1);
    EXPECT_TRUE(log.contains("HmmSegment load configure failed, category : cat.stress.hmmalign not exist !"))
        << log.all();
    EXPECT_TRUE(log.contains(3, "HSEG Get handle failed!"));
}

TEST_F(Stress, WorkedExampleMarksThePhoneAboveTheWordLevel) {
    // Best windows: 5 frames of 120, 4 of 180, 6 of 100: L = 0.99 * 1920 / 15 = 126.72.
    aligner->units = units({{0, 150, "sil"}, {150, 190, "k"}, {350, 380, "ih"}, {550, 600, "t"}});
    // The level is S / F x 0.99, with S the sum of pitch and F the number of frames in the best
    // windows: 5 x 120 + 4 x 180 + 6 x 100 = 1920 over 15 frames. A null level means that no frame
    // had pitch and no level is logged.
    struct pitch_case {
        float k, ih, t;
        std::vector<int> expected;
        const char* level;
    };
    const pitch_case cases[] = {
        {120, 180, 100, {0, 3, 0}, "126.720001"},
        {200, 100, 100, {0, 2, 0}, "132.000000"},  // 0.99 * 2000 / 15; detected on k, which the dictionary does not stress
        {0, 0, 0, {0, 2, 0}, nullptr},             // unvoiced: no frame, stress from the dictionary only
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, float>> p;
        // The runs cover exactly the frames of each aligned unit. A shifted window would take in
        // frames of pitch 0, which count in the mean, so shift 0 wins and the window sizes are
        // those of the units.
        pitch_run(p, 15, 19, c.k);
        pitch_run(p, 35, 38, c.ih);
        pitch_run(p, 55, 60, c.t);
        frames(p);
        auto s = ready();
        YKASR_PronEvalRes res = record("kit", {"k", "ih", "t"});
        log_capture log;
        ASSERT_EQ(s->stress_calc(res, pcm.data(), pcm.size(), 7), 0) << log.all();
        EXPECT_EQ(flags(res), c.expected) << c.k;
        if (c.level != nullptr) {
            // In the first row only ih, at 180, exceeds 126.72, and the dictionary stresses that
            // phone, so it gets both flags.
            EXPECT_TRUE(log.contains(0, std::string("The final avg_pitch for kit is ") + c.level)) << log.all();
        } else {
            EXPECT_TRUE(log.contains(3, "all mono in word: kit do't have frame")) << log.all();
        }
        // Times: the aligned units after the leading silence, moved by 7 frames.
        EXPECT_EQ(res.words[0].phones[0].mbtm, 220);
        // 380 + 7 x 10 = 450, and the end of t moves from 600 to 670 in the same way.
        EXPECT_EQ(res.words[0].phones[1].metm, 450);
        EXPECT_EQ(res.words[0].phones[2].metm, 670);
        // The aligner is asked for the word's phones only; the silence appears in its answer and
        // has to be dropped before units and phones are paired.
        EXPECT_EQ(aligner->last_phones, (std::vector<std::vector<std::string>>{{"k", "ih", "t"}}));
    }
}

TEST_F(Stress, APhoneExactlyAtTheWordLevelIsNotMarked) {
    // One frame each: S / F = (1 + 99 + 200) / 3 = 100, L = 99.
    aligner->units = units({{150, 150, "a"}, {350, 350, "b"}, {550, 550, "c"}});
    // L = 0.99 x 300 / 3 = 99, the very pitch of b, so the comparison must be strict. Each unit
    // begins and ends on the same frame and still counts as one frame.
    frames({{15, 1.0f}, {35, 99.0f}, {55, 200.0f}});
    auto s = ready();
    YKASR_PronEvalRes res = record("abc", {"a", "b", "c"});
    ASSERT_EQ(s->stress_calc(res, pcm.data(), pcm.size(), 0), 0);
    // Every phone of abc carries its own mark, so all have the dictionary stress, 2; only c, at
    // 200, adds the detected 1.
    EXPECT_EQ(flags(res), (std::vector<int>{2, 2, 3}));
}

TEST_F(Stress, WindowSearchTrimsQuietEndsClampsAndPrefersTheEarlierShift) {
    // c starts at frame 500, far past the last one. It clamps to frame 79 at every shift, so all
    // shifts tie at 150 and the first one tried, -10, is kept.
    aligner->units = units({{150, 190, "a"}, {400, 410, "b"}, {5000, 5100, "c"}});
    std::vector<std::pair<int, float>> p{{15, 500.0f}, {19, 500.0f}, {79, 150.0f}};
    pitch_run(p, 16, 18, 100.0f);
    pitch_run(p, 38, 43, 100.0f);
    frames(p);
    // Frames 15 and 19 are quiet (energy 0 < 0.99 * 9.75): trimmed when they end a window.
    features->frames[15 * 14 + 12] = 0.0f;
    // A frame takes 14 floats with the energy at offset 12. Two zeros bring the mean to 78 x 10 /
    // 80 = 9.75.
    features->frames[19 * 14 + 12] = 0.0f;
    auto s = ready();
    YKASR_PronEvalRes res = record("abc", {"a", "b", "c"});
    log_capture log;
    // Phone a has a tie as well: shift +1 covers frames 16 to 20 with frame 19 inside, (300 + 500
    // + 0) / 5 = 160, the same as shift -1. The log must show -1.
    ASSERT_EQ(s->stress_calc(res, pcm.data(), pcm.size(), 0), 0);
    // a: at shift 0 the window is trimmed to 16..18 (100); at -1, 14..18 keeps 15 inside: 800 / 5.
    EXPECT_TRUE(log.contains(0, "a stress info: max_avg: 160.000000, peak_offset: -1, max_pitch_num: 5")) << log.all();
    // b: shifts -2..+2 all reach 100; the most negative is kept.
    EXPECT_TRUE(log.contains(0, "b stress info: max_avg: 100.000000, peak_offset: -2, max_pitch_num: 2"));
    // c: aligned beyond the last frame, both ends clamp to frame 79.
    EXPECT_TRUE(log.contains(0, "c stress info: max_avg: 150.000000, peak_offset: -10, max_pitch_num: 1"));
}

TEST_F(Stress, QuietFramesAreThoseBelowNinetyNineHundredthsOfTheMeanEnergy) {
    // One phone over frames 20-29 with pitch 300 on frame 20 and 100 on 21-29; frames 20
    // and 29 carry `edge` energy, all others 10.
    // - 9.95: mean (78 x 10 + 2 x 9.95) / 80 = 9.99875, threshold 9.8988: nothing trimmed,
    //   shift 0 keeps 20-29, (300 + 9 x 100) / 10 = 120.
    // - 9.8: mean 9.995, threshold 9.8951: both ends are quiet; shift 0 trims to 21-28
    //   (100), shift -1 keeps 19-28, (300 + 8 x 100) / 10 = 110, the best.
    aligner->units = units({{200, 290, "a"}});
    // The two energies lie on either side of 0.99 times the mean, so a different factor, or a
    // threshold taken without it, would change one of the results.
    struct edge_case {
        float edge;
        const char* info;
    };
    const edge_case cases[] = {
        {9.95f, "a stress info: max_avg: 120.000000, peak_offset: 0, max_pitch_num: 10"},
        {9.8f, "a stress info: max_avg: 110.000000, peak_offset: -1, max_pitch_num: 10"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, float>> p{{20, 300.0f}};
        pitch_run(p, 21, 29, 100.0f);
        frames(p);
        // Set after frames(), which rebuilds every frame with energy 10.
        features->frames[20 * 14 + 12] = c.edge;
        features->frames[29 * 14 + 12] = c.edge;
        auto s = ready();
        YKASR_PronEvalRes res = record("abc", {"a"});
        log_capture log;
        ASSERT_EQ(s->stress_calc(res, pcm.data(), pcm.size(), 0), 0) << c.edge;
        EXPECT_TRUE(log.contains(0, c.info)) << c.edge << "\n" << log.all();
    }
}

TEST_F(Stress, DetectionFailuresTable) {
    // Each row spoils one input of stress_calc. 56 bytes per frame are 14 floats of 4 bytes, and
    // 52 are only 13. A frame_count of 0 makes the extraction succeed without a frame; rows that
    // do not test this pass -1.
    struct fail_case {
        const char* name;
        int decode_result;
        std::vector<align_mono_t> units;
        int extract_result;
        std::int32_t bytes_per_frame;
        int frame_count;
        bool empty_record;
        std::string message;
    };
    const auto three = units({{0, 100, "k"}, {100, 200, "ih"}, {200, 300, "t"}});
    // In the row with few units the leading sil is dropped, which leaves k and ih for three
    // phones; the message therefore says 2 and not 3.
    const fail_case cases[] = {
        {"aligner", 1, three, 0, 56, -1, false, "segment wave failed kit "},
        {"few units", 0, units({{0, 50, "sil"}, {50, 100, "k"}, {100, 200, "ih"}}), 0, 56, -1, false,
         "segment wave failed kit : 2 aligned units for 3 phones"},
        {"no units", 0, {}, 0, 56, -1, false, "segment wave failed kit : 0 aligned units for 3 phones"},
        {"features", 0, three, 1, 56, -1, false, "libfeature extract feature failed"},
        {"no frame", 0, three, 0, 56, 0, false, "feature_extractor failed: no frame in 3200 bytes"},
        {"frame width", 0, three, 0, 52, -1, false,
         "libfeature extract feature failed: 52 bytes per frame, 14 floats expected"},
        {"no word", 0, three, 0, 56, -1, true, "segment wave failed (no word) "},
    };
    for (const auto& c : cases) {
        // The fakes belong to the fixture and last through the loop, so every setting is written
        // for each row, including those that do not fail there.
        aligner->decode_result = c.decode_result;
        aligner->units = c.units;
        features->extract_result = c.extract_result;
        features->bytes_per_frame = c.bytes_per_frame;
        features->frame_count = c.frame_count;
        frames({});
        auto s = ready();
        YKASR_PronEvalRes res = record("kit", {"k", "ih", "t"});
        // The session times the recognition gave; a failed pass must not leave span times.
        for (std::size_t i = 0; i < res.words[0].phones.size(); ++i) {
            // Times from 1000 upwards cannot be mistaken for the aligned units, which end at 300,
            // and differ from phone to phone, so any write by a failed pass would show.
            res.words[0].phones[i].mbtm = 1000 + 100 * static_cast<int>(i);
            res.words[0].phones[i].metm = 1100 + 100 * static_cast<int>(i);
        }
        // Emptied only now, because the loop above indexes the first word; the checks below skip
        // this row for the same reason.
        if (c.empty_record) res.words.clear();
        log_capture log;
        EXPECT_EQ(s->stress_calc(res, pcm.data(), pcm.size(), 0), 1) << c.name;
        EXPECT_TRUE(log.contains(3, c.message)) << c.name << "\n" << log.all();
        for (std::size_t i = 0; !c.empty_record && i < res.words[0].phones.size(); ++i) {
            EXPECT_EQ(res.words[0].phones[i].mbtm, 1000 + 100 * static_cast<int>(i)) << c.name << i;
            EXPECT_EQ(res.words[0].phones[i].metm, 1100 + 100 * static_cast<int>(i)) << c.name << i;
        }
    }
}

TEST_F(Stress, PhonesToInternationalSymbols) {
    // No Init here: the conversion needs just the loaded dictionary, not the aligner or the
    // features.
    pron_evaluate_stress s(aligner, features);
    YKASR_PronEvalRes res = record("kit", {"k", "ih", "t"});
    res.words.push_back(record("zzz", {"z"}).words[0]);
    EXPECT_EQ(s.phone_to_ipa(res), 0);
    ASSERT_EQ(res.words[0].phones.size(), 3u);
    EXPECT_EQ(res.words[0].phones[1].phone, "'\xC9\xAA");
    // A word that the dictionary lacks loses its phones, while the call still gives 0 and the word
    // itself stays in the result.
    EXPECT_TRUE(res.words[1].phones.empty());
}

TEST_F(Stress, TriphoneToMonophoneTable) {
    pron_evaluate_stress s(aligner, features);
    // The middle phone is the text between - and +, and both signs are needed: with one missing
    // the input comes back unchanged. With nothing between them the result is an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"k-ae+t", "ae"}, {"a-b+c", "b"}, {"sil", "sil"}, {"a+b", "a+b"}, {"a-b", "a-b"}, {"-+", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(s.triphone_2_monophone(in), out) << in;
    // Capture starts after the table, so the message checked below comes from the single call that
    // follows.
    log_capture log;
    s.triphone_2_monophone("sil");
    EXPECT_TRUE(log.contains(3, "triphone: sil to monophone failed: no - or +"));
}

}  // namespace
