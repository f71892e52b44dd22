// The aligner through its plain functions: opening, and the search on synthetic frames
// of one dimension whose HMMs are single Gaussians far apart (sil at 0, a at 10, b at 20),
// so the best path is clear by hand.
#include "recognizer/acoustic/aligner/hseg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/hmm_set_bytes.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using Units = std::vector<align_mono_t>;

// A text HMM of one-dimensional single Gaussians (variance 1), one per emitting state,
// with self-loop and next-state move 0.5 each; `rows` replaces the matrix when given.
std::string text_hmm(const std::string& name, const std::vector<float>& means, const std::string& rows = "") {
    const int n = static_cast<int>(means.size()) + 2;
    std::string out = "~h \"" + name + "\"\n<BEGINHMM>\n<NUMSTATES> " + std::to_string(n) + "\n";
    for (size_t k = 0; k < means.size(); ++k)
        out += "<STATE> " + std::to_string(k + 2) + "\n<MEAN> 1\n" + std::to_string(means[k]) + "\n<VARIANCE> 1\n1.0\n";
    out += "<TRANSP> " + std::to_string(n) + "\n";
    if (!rows.empty()) {
        out += rows;
    } else {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const bool half = i > 0 && i < n - 1 && (j == i || j == i + 1);
                out += i == 0 && j == 1 ? "1 " : half ? "0.5 " : "0 ";
            }
            out += "\n";
        }
    }
    return out + "<ENDHMM>\n";
}

// Silence stays cheaply and leaves dearly, so one silence unit beats several.
const char kSilenceRows[] = "0 1 0\n0 0.9 0.1\n0 0 0\n";

std::string standard_set() {
    return text_hmm("sil", {0}, kSilenceRows) + text_hmm("a", {10}) + text_hmm("b", {20}) + text_hmm("sp", {10.5f}) +
           // 2 states: nothing passes.
           text_hmm("z", {}, "0 1\n0 0\n") +
           // All mass of the first state on the skip, which the search does not take.
           text_hmm("d", {10, 10}, "0 1 0 0\n0 0 0 1\n0 0 0 1\n0 0 0 0\n");
}

class Aligner : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("yk_hseg_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (m_handle != nullptr) HSEG_ReleaseHandle(&m_handle);
        fs::remove_all(m_dir);
    }
    // Writes the model and a configuration naming it under [cat.hmmalign].
    std::string configure(const std::string& model_name, const std::string& model_bytes,
                          const std::string& feature = "FBank_16k_E_40") {
        const std::string model = (m_dir / model_name).string();
        yk_test::write_file(model, model_bytes);
        const std::string config = (m_dir / "eval.cfg").string();
        yk_test::write_file(config, "[cat.hmmalign]\nhmm_model = " + model +
                                        "\nwave.sample.rate = 16000\nfeature.name = " + feature + "\n");
        return config;
    }
    void open_standard() {
        ASSERT_EQ(HSEG_GetHandle(&m_handle, configure("set.txt", standard_set()).c_str(), "cat.hmmalign"), 0);
    }
    // Frames of one value each, 10 ms apart.
    int decode(const std::vector<float>& values, const HSEG_PhoneLists& phones, Units& out) {
        m_frames = values;
        FeatData feat{4, 16000, 25, 10, static_cast<int32_t>(values.size()), 4, m_frames.data()};
        return HSEG_DecodeFeat(m_handle, &feat, phones, out);
    }
    static std::vector<float> run(std::initializer_list<std::pair<float, int>> pieces) {
        std::vector<float> v;
        for (const auto& [value, count] : pieces) v.insert(v.end(), static_cast<size_t>(count), value);
        return v;
    }
    fs::path m_dir;
    HSEG_HANDLE m_handle = nullptr;
    std::vector<float> m_frames;
};

struct unit {
    int64_t begin, end;
    const char* mono;
};

void expect_units(const Units& got, const std::vector<unit>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].mono, want[i].mono) << i;
        EXPECT_EQ(got[i].begin_ms, want[i].begin) << i;
        EXPECT_EQ(got[i].end_ms, want[i].end) << i;
    }
}

TEST_F(Aligner, SearchCasesOnSyntheticFrames) {
    open_standard();
    struct search_case {
        const char* name;
        std::vector<float> frames;
        HSEG_PhoneLists phones;
        std::vector<unit> want;
    };
    // Frame t is consumed by the HMM that leaves at frame k >= t; an exit in frame k
    // reaches the next HMM through a link node in frame k + 1, and the end node's last
    // token is the one that left the tail silence in frame N - 2.
    const search_case cases[] = {
        {"one phone", run({{0, 3}, {10, 4}, {0, 3}}), {{"a"}}, {{0, 20, "sil"}, {20, 60, "a"}, {60, 80, "sil"}}},
        {"no silence needed", run({{10, 10}}), {{"a"}}, {{0, 80, "a"}}},
        {"two alternatives, the second fits", run({{0, 3}, {20, 4}, {0, 3}}), {{"a"}, {"b"}},
         {{0, 20, "sil"}, {20, 60, "b"}, {60, 80, "sil"}}},
        {"two alternatives, the first fits", run({{0, 3}, {10, 4}, {0, 3}}), {{"a"}, {"b"}},
         {{0, 20, "sil"}, {20, 60, "a"}, {60, 80, "sil"}}},
        // "sp" (10.5) would fit 10.4 best, but the free loop leaves it out.
        {"empty list picks one model", run({{0, 3}, {10.4f, 4}, {0, 3}}), {},
         {{0, 20, "sil"}, {20, 60, "a"}, {60, 80, "sil"}}},
        {"empty list can pick silence", run({{0, 12}}), {}, {{0, 100, "sil"}}},
        // A chain: b follows a in the same frame (and scores that frame again).
        {"two phones in a list", run({{0, 2}, {10, 3}, {20, 3}, {0, 4}}), {{"a", "b"}},
         {{0, 10, "sil"}, {10, 40, "a"}, {40, 70, "b"}, {70, 100, "sil"}}},
        // The tail silence fits only the 0 frames; the end node's last token still wins
        // over the better path that ended two frames earlier.
        {"last delivered token wins", run({{0, 3}, {10, 4}, {0, 3}, {-100, 3}}), {{"a"}},
         {{0, 20, "sil"}, {20, 60, "a"}, {60, 110, "sil"}}},
        {"ten frames decode", run({{0, 10}}), {{"sil"}}, {{0, 80, "sil"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Units out;
        ASSERT_EQ(decode(c.frames, c.phones, out), 0);
        expect_units(out, c.want);
    }
}

TEST_F(Aligner, AnEmptyPhoneListLeavesOnlySilence) {
    // Word entry links straight to word exit; one silence unit covers the frames.
    open_standard();
    Units out;
    ASSERT_EQ(decode(run({{0, 10}}), {{}}, out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].mono, "sil");
    EXPECT_EQ(out[0].begin_ms, 0);
    EXPECT_LE(out[0].end_ms, 80);
}

TEST_F(Aligner, LastRecordEndsAtMostTwoFramesBeforeTheEnd) {
    open_standard();
    for (int n : {10, 11, 25}) {
        Units out;
        ASSERT_EQ(decode(run({{10, n}}), {{"a"}}, out), 0);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front().begin_ms, 0);
        EXPECT_EQ(out.back().end_ms, (n - 2) * 10);
        for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].begin_ms, out[i - 1].end_ms);
    }
}

TEST_F(Aligner, TiesKeepTheStayingPath) {
    // a and b are the same Gaussian; every split of the frames between them scores the
    // same, and each tie between b staying and b entering keeps the stay, so b keeps the
    // entry it got in frame 0 and a ends there.
    const std::string set = text_hmm("sil", {-50}) + text_hmm("a", {1}) + text_hmm("b", {1});
    ASSERT_EQ(HSEG_GetHandle(&m_handle, configure("tie.txt", set).c_str(), "cat.hmmalign"), 0);
    Units out;
    ASSERT_EQ(decode(run({{1, 12}}), {{"a", "b"}}, out), 0);
    expect_units(out, {{0, 0, "a"}, {0, 100, "b"}});
}

TEST_F(Aligner, DecodeFailures) {
    open_standard();
    struct fail_case {
        const char* name;
        std::vector<float> frames;
        HSEG_PhoneLists phones;
        const char* message;
    };
    const fail_case cases[] = {
        {"nine frames", run({{0, 9}}), {{"a"}}, "HDecode error input feature data null or too short"},
        {"missing phone", run({{0, 10}}), {{"a", "q"}}, "BuildNet failed,not find mono : q"},
        {"2-state HMM passes nothing", run({{0, 10}}), {{"z"}}, "HDecoe exception ,No decode result"},
        {"skip-only HMM passes nothing", run({{10, 10}}), {{"d"}}, "HDecoe exception ,No decode result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture log;
        Units out{{1, 2, "stale"}};
        EXPECT_EQ(decode(c.frames, c.phones, out), 1);
        EXPECT_TRUE(out.empty());
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // The handle stays usable.
    Units out;
    EXPECT_EQ(decode(run({{0, 3}, {10, 4}, {0, 3}}), {{"a"}}, out), 0);
}

// The read-ahead of the model set: quiet, null where the settings name no model file.
TEST_F(Aligner, PreloadReadsTheSetTheSettingsName) {
    const std::string config = configure("set.txt", text_hmm("sil", {0}, kSilenceRows) + text_hmm("a", {10}));
    log_capture log;
    EXPECT_NE(HSEG_Preload(config.c_str(), "cat.hmmalign"), nullptr);
    EXPECT_EQ(HSEG_Preload(config.c_str(), "no_such_category"), nullptr);
    EXPECT_EQ(HSEG_Preload((m_dir / "missing.cfg").string().c_str(), "cat.hmmalign"), nullptr);
    EXPECT_EQ(HSEG_Preload(nullptr, "cat.hmmalign"), nullptr);
    yk_test::write_file(config, "[cat.hmmalign]\nhmm_model = " + (m_dir / "gone.txt").string() + "\n");
    EXPECT_EQ(HSEG_Preload(config.c_str(), "cat.hmmalign"), nullptr);
    EXPECT_EQ(log.all(), "");
}

TEST_F(Aligner, FeatureShapeMustMatch) {
    open_standard();
    std::vector<float> frames(40, 0.0f);
    Units out;
    log_capture log;
    FeatData wide{8, 16000, 25, 10, 20, 8, frames.data()};
    EXPECT_EQ(HSEG_DecodeFeat(m_handle, &wide, {{"a"}}, out), 1);
    EXPECT_TRUE(log.contains("HSegment: input feature dim != model dim : 4 : 8 ")) << log.all();
    FeatData slow{4, 16000, 25, 20, 20, 4, frames.data()};
    EXPECT_EQ(HSEG_DecodeFeat(m_handle, &slow, {{"a"}}, out), 1);
    EXPECT_TRUE(log.contains("HSegment: input feature frame step != feature confiugre frame step : 10 : 20 "))
        << log.all();
    EXPECT_EQ(HSEG_DecodeFeat(m_handle, nullptr, {{"a"}}, out), 1);
    EXPECT_TRUE(log.contains("HDecode error input feature data null or too short"));
    EXPECT_EQ(HSEG_DecodeFeat(nullptr, &slow, {{"a"}}, out), 1);
    EXPECT_TRUE(log.contains("HSEG_Segment failed ,Invalid HSEG_HANDLE")) << log.all();
}

TEST_F(Aligner, DecodeWaveWithoutAudioFailsSilently) {
    open_standard();
    Units out{{1, 2, "stale"}};
    log_capture log;
    const char pcm[4] = {};
    EXPECT_EQ(HSEG_DecodeWave(m_handle, pcm, 0, {{"a"}}, out), 1);
    EXPECT_EQ(HSEG_DecodeWave(m_handle, nullptr, 4, {{"a"}}, out), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.entries().empty()) << log.all();
    EXPECT_EQ(HSEG_DecodeWave(nullptr, pcm, 4, {{"a"}}, out), 1);
    EXPECT_TRUE(log.contains("HSEG_Segment failed ,Invalid HSEG_HANDLE"));
}

TEST_F(Aligner, OpenFailures) {
    const std::string good = standard_set();
    const std::string two_dims = text_hmm("sil", {0}) +
                                 "~h \"w\" <NUMSTATES> 3 <STATE> 2 <MEAN> 2 0 0 <VARIANCE> 2 1 1 "
                                 "<TRANSP> 3 0 1 0 0 0.5 0.5 0 0 0 <ENDHMM>\n";
    struct open_case {
        const char* name;
        std::string config;  // empty: written by configure() with `model`
        std::string model;
        const char* category;
        std::vector<const char*> messages;
    };
    const std::string model_path = (m_dir / "m.txt").string();
    const open_case cases[] = {
        {"missing category", "", good, "cat.other",
         {"HmmSegment load configure failed, category : cat.other not exist !"}},
        {"no hmm_model", "[cat.hmmalign]\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n", "",
         "cat.hmmalign", {"HSegment: hmm_model read failed"}},
        {"unreadable model", "[cat.hmmalign]\nhmm_model = /nonexistent/m.txt\n", "", "cat.hmmalign",
         {"HmmSegment load HmmDefine file failed", "HSegment: load hmm model failed"}},
        {"no sample rate", "[cat.hmmalign]\nhmm_model = " + model_path + "\nfeature.name = FBank_16k_E_40\n", good,
         "cat.hmmalign", {"HSegment: HSegment: wave.sample.rate read failed"}},
        {"no feature category", "[cat.hmmalign]\nhmm_model = " + model_path + "\nwave.sample.rate = 16000\n", good,
         "cat.hmmalign", {"HSegment:feature category not exist "}},
        {"unknown feature", "[cat.hmmalign]\nhmm_model = " + model_path +
                                "\nwave.sample.rate = 16000\nfeature.name = NoSuchFeature\n",
         good, "cat.hmmalign", {"HDecode get feature extractor handle failed"}},
        {"no silence model", "", text_hmm("a", {1}), "cat.hmmalign",
         {"HSegment build net failed ,not find silence phone",
          "HSegment SSE init malloc failed ,not find silence phone"}},
        {"empty set", "", "", "cat.hmmalign", {"HSegment: hmm model feature dim error :-1 "}},
        {"states of two dimensions", "", two_dims, "cat.hmmalign", {"state 2 has dim 2 , not 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string config;
        if (c.config.empty()) {
            config = configure("m.txt", c.model);
        } else {
            yk_test::write_file(model_path, c.model);
            config = (m_dir / "eval.cfg").string();
            yk_test::write_file(config, c.config);
        }
        log_capture log;
        HSEG_HANDLE h = reinterpret_cast<HSEG_HANDLE>(0x1);
        EXPECT_EQ(HSEG_GetHandle(&h, config.c_str(), c.category), 1);
        EXPECT_EQ(h, nullptr);
        for (const char* m : c.messages) EXPECT_TRUE(log.contains(m)) << m << "\n" << log.all();
    }
    log_capture log;
    HSEG_HANDLE h = nullptr;
    EXPECT_EQ(HSEG_GetHandle(&h, (m_dir / "none.cfg").string().c_str(), "cat"), 1);
    EXPECT_TRUE(log.contains("HmmSegment read configure failed"));
}

TEST_F(Aligner, AModelWithoutEmittingStatesMayComeFirstByName) {
    // "a" has no emitting state and sorts first; the dimension comes from the first
    // model that has one, and the set opens and aligns as without "a".
    const std::string set = text_hmm("a", {}, "0 1\n0 0\n") + text_hmm("b", {10}) + text_hmm("sil", {0}, kSilenceRows);
    ASSERT_EQ(HSEG_GetHandle(&m_handle, configure("tee.txt", set).c_str(), "cat.hmmalign"), 0);
    Units out;
    ASSERT_EQ(decode(run({{0, 3}, {10, 4}, {0, 3}}), {{"b"}}, out), 0);
    expect_units(out, {{0, 20, "sil"}, {20, 60, "b"}, {60, 80, "sil"}});
    log_capture log;
    EXPECT_EQ(decode(run({{0, 10}}), {{"a"}}, out), 1);
    EXPECT_TRUE(log.contains("HDecoe exception ,No decode result")) << log.all();
}

TEST_F(Aligner, BinaryFormChosenByBinAnywhereInThePath) {
    // Binary bytes in a file that ends in ".txt".
    fs::create_directories(m_dir / "x.bin.d");
    const std::string model = (m_dir / "x.bin.d" / "set.txt").string();
    yk_test::write_file(model, yk_test::hmm_set_bytes(2, {yk_test::hmm_bytes("a", 3, 1, 10),
                                                          yk_test::hmm_bytes("sil", 3, 1, 0)}));
    const std::string config = (m_dir / "eval.cfg").string();
    yk_test::write_file(config, "[cat.hmmalign]\nhmm_model = " + model +
                                    "\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n");
    ASSERT_EQ(HSEG_GetHandle(&m_handle, config.c_str(), "cat.hmmalign"), 0);
    Units out;
    ASSERT_EQ(decode(run({{0, 3}, {10, 4}, {0, 3}}), {{"a"}}, out), 0);
    expect_units(out, {{0, 20, "sil"}, {20, 60, "a"}, {60, 80, "sil"}});
}

TEST_F(Aligner, NullCategoryReadsTheTopLevel) {
    const std::string model = (m_dir / "set.txt").string();
    yk_test::write_file(model, standard_set());
    const std::string config = (m_dir / "top.cfg").string();
    yk_test::write_file(config, "hmm_model = " + model +
                                    "\nwave.sample.rate = 16000\n[feature]\nname = FBank_16k_E_40\n");
    ASSERT_EQ(HSEG_GetHandle(&m_handle, config.c_str(), nullptr), 0);
    Units out;
    EXPECT_EQ(decode(run({{0, 3}, {10, 4}, {0, 3}}), {{"a"}}, out), 0);
}

TEST_F(Aligner, ReleaseTwice) {
    open_standard();
    EXPECT_EQ(HSEG_ReleaseHandle(&m_handle), 0);
    EXPECT_EQ(m_handle, nullptr);
    log_capture log;
    EXPECT_EQ(HSEG_ReleaseHandle(&m_handle), 1);
    EXPECT_EQ(HSEG_ReleaseHandle(nullptr), 1);
    EXPECT_TRUE(log.contains("HSEG_ReleaseHandle failed ,Invalid HSEG_HANDLE used")) << log.all();
    EXPECT_EQ(HSEG_Init(), 0);
    EXPECT_EQ(HSEG_UnInit(), 0);
}

}  // namespace

namespace {

// 16 kHz PCM: `silence_ms` of faint noise, `tone_ms` of a 1 kHz tone, `silence_ms` of noise.
std::string tone_recording(int silence_ms, int tone_ms) {
    std::string pcm;
    uint32_t seed = 12345;
    auto put = [&](double v) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 16) / 65536.0 * 20.0 - 10.0;
        const int16_t s = static_cast<int16_t>(std::lround(v + noise));
        pcm.append(reinterpret_cast<const char*>(&s), 2);
    };
    for (int i = 0; i < silence_ms * 16; ++i) put(0);
    for (int i = 0; i < tone_ms * 16; ++i) put(8000.0 * std::sin(2 * M_PI * 1000.0 * i / 16000.0));
    for (int i = 0; i < silence_ms * 16; ++i) put(0);
    return pcm;
}

// One single-Gaussian state fitted to frames [from, to) of `frames` (rows of `dim`).
std::string fitted_state(const float* frames, int dim, int from, int to) {
    std::string mean = "<MEAN> " + std::to_string(dim) + "\n", var = "<VARIANCE> " + std::to_string(dim) + "\n";
    for (int d = 0; d < dim; ++d) {
        double s = 0, s2 = 0;
        for (int t = from; t < to; ++t) {
            s += frames[static_cast<size_t>(t) * dim + d];
            s2 += frames[static_cast<size_t>(t) * dim + d] * frames[static_cast<size_t>(t) * dim + d];
        }
        const double m = s / (to - from);
        const double v = std::max(s2 / (to - from) - m * m, 1e-2);
        mean += std::to_string(m) + " ";
        var += std::to_string(v) + " ";
    }
    return mean + "\n" + var + "\n";
}

}  // namespace

TEST_F(Aligner, DecodeWaveFindsAToneBetweenSilences) {
    const int silence_ms = 500, tone_ms = 600;
    const std::string pcm = tone_recording(silence_ms, tone_ms);
    // The library's own frames of the built-in category, to fit the two models on.
    ASSERT_EQ(FE_Init(), 0);
    FE_HANDLE fe = nullptr;
    ASSERT_EQ(FE_GetHandle(&fe, "FBank_16k_E_40", nullptr, nullptr), 0);
    FeatData* feat = nullptr;
    ASSERT_EQ(FE_ExtractFeat(fe, pcm.data(), pcm.size(), &feat, 1), 0);
    ASSERT_NE(feat, nullptr);
    ASSERT_EQ(feat->frame_mtm, 10);
    const int dim = feat->feat_size / 4;
    const int frames = feat->frame_num;
    ASSERT_GT(frames, 150);
    // Well inside each part: silence in frames 5..40, tone in 60..100.
    const std::string sil = fitted_state(feat->feat_data, dim, 5, 40);
    const std::string tone = fitted_state(feat->feat_data, dim, 60, 100);
    FE_ReleaseHandle(&fe);
    auto hmm = [](const std::string& name, const std::string& state) {
        return "~h \"" + name + "\"\n<NUMSTATES> 3\n<STATE> 2\n" + state +
               "<TRANSP> 3\n0 1 0\n0 0.9 0.1\n0 0 0\n<ENDHMM>\n";
    };
    ASSERT_EQ(HSEG_GetHandle(&m_handle, configure("tone.txt", hmm("sil", sil) + hmm("tone", tone)).c_str(),
                             "cat.hmmalign"),
              0);
    Units out;
    ASSERT_EQ(HSEG_DecodeWave(m_handle, pcm.data(), pcm.size(), {{"tone"}}, out), 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].mono, "sil");
    EXPECT_EQ(out[1].mono, "tone");
    EXPECT_EQ(out[2].mono, "sil");
    EXPECT_EQ(out[0].begin_ms, 0);
    EXPECT_NEAR(out[0].end_ms, silence_ms, 20);
    EXPECT_EQ(out[1].begin_ms, out[0].end_ms);
    EXPECT_NEAR(out[1].end_ms, silence_ms + tone_ms, 20);
    EXPECT_EQ(out[2].begin_ms, out[1].end_ms);
    // A second decode on the same handle gives the same result.
    Units again;
    ASSERT_EQ(HSEG_DecodeWave(m_handle, pcm.data(), pcm.size(), {{"tone"}}, again), 0);
    ASSERT_EQ(again.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(again[i].end_ms, out[i].end_ms);
    // Audio too short for any path: a single sample gives no frame.
    log_capture log;
    EXPECT_EQ(HSEG_DecodeWave(m_handle, pcm.data(), 2, {{"tone"}}, again), 1);
    EXPECT_TRUE(log.contains("HDecoe exception ,No decode result")) << log.all();
}
