#include "text/mono_comparer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/log_capture.h"
#include "text/edit_distance.h"

using yk_asr_txt_pron_eval::Mono_Comparer;

namespace {
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(YK_TEST_FIXTURES) + "/text/comparers/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST(MonoComparer, FixtureTableIsDirectional) {
    log_capture log;
    Mono_Comparer mono;
    std::istringstream in(read_fixture("mono_sim.txt"));
    EXPECT_EQ(mono.read_model(in), 1);

    struct sim_case {
        const char* a;
        const char* b;
        float expected;
    };
    const sim_case cases[] = {
        {"aa", "ah", 0.6f},  // the table line
        {"ah", "aa", 0.0f},  // the opposite direction has no line
        {"ae", "ah", 0.5f},
        {"ah", "ae", 0.5f},
        {"iy", "ih", 0.7f},
        {"ih", "iy", 0.0f},  // its line had a non-number and was skipped
        {"aa", "ae", 0.0f},  // both listed, never paired
        {"ah", "iy", 0.0f},  // beyond the end of ah's row
        {"ih", "aa", 0.0f},  // ih never had a row
        {"zz", "zz", 1.0f},  // equal, not in the table
        {"aa", "aa", 1.0f},
        {"aa", "zz", 0.0f},  // one side missing
        {"ao", "aa", 0.0f},  // ao appeared only on skipped lines
    };
    for (const sim_case& c : cases)
        EXPECT_FLOAT_EQ(mono.MonoSim(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(mono.Comp()("aa", "ah"), 0.6f);

    EXPECT_TRUE(log.contains(3, "load mono_sim find bad case aa ao, part length is not 3"));
    EXPECT_TRUE(log.contains(3, "load mono_sim find bad case aa ao 0.5 x, part length is not 3"));
    EXPECT_TRUE(log.contains(3, "load mono_sim find bad case ih iy abc, similarity is not a number"));
    EXPECT_TRUE(log.contains(1, "Mono_Comparer::read_model size: 4"));
}

TEST(MonoComparer, LoadingAgainOverwritesCells) {
    Mono_Comparer mono;
    std::istringstream first("aa ah 0.6\n");
    std::istringstream second("aa ah 0.25\r\n\tah aa 0.125\n");
    EXPECT_EQ(mono.read_model(first), 1);
    EXPECT_EQ(mono.read_model(second), 1);
    EXPECT_FLOAT_EQ(mono.MonoSim("aa", "ah"), 0.25f);
    EXPECT_FLOAT_EQ(mono.MonoSim("ah", "aa"), 0.125f);
}

TEST(MonoComparer, FailedStreamLoadsNothingAndSetsNoCode) {
    log_capture log;
    yk_asr_txt_pron_eval::yk_asr_audio_libvad_error_code_20171120 = 0;
    Mono_Comparer mono;
    std::istringstream in("aa ah 0.6\n");
    in.setstate(std::ios::failbit);
    EXPECT_EQ(mono.read_model(in), 0);
    EXPECT_EQ(yk_asr_txt_pron_eval::yk_asr_audio_libvad_error_code_20171120, 0);
    EXPECT_FLOAT_EQ(mono.MonoSim("aa", "ah"), 0.0f);
    EXPECT_TRUE(log.contains(3, "Mono_Comparer::read_model failed, input mono_sim data stream  is bad "));
}

TEST(MonoComparer, KindAndFunctions) {
    Mono_Comparer* mono = Mono_Comparer::Instance();
    EXPECT_EQ(mono, Mono_Comparer::Instance());
    EXPECT_EQ(mono->Type(), 2);
    EXPECT_EQ(mono->Init(), 0);
    EXPECT_FALSE(mono->Comp2());
    EXPECT_FALSE(mono->CompPinyin());
    EXPECT_FALSE(mono->CompPinyinStrict());
}

// Each line names a new phone with an id one above the last, the shape that makes a
// table of rows by id grow with the square of the line count (here some 7 GB).
TEST(MonoComparer, MemoryFollowsTheLinesNotTheLargestId) {
    constexpr int kLines = 60000;
    std::string text;
    for (int k = 0; k < kLines; ++k)
        text += "p" + std::to_string(k) + " p" + std::to_string(k + 1) + " 0.25\n";
    text += "p59999 p0 0.5\n";
    log_capture log;
    Mono_Comparer mono;
    std::istringstream in(text);
    EXPECT_EQ(mono.read_model(in), 1);
    EXPECT_TRUE(log.contains(1, "Mono_Comparer::read_model size: 60001"));
    EXPECT_FLOAT_EQ(mono.MonoSim("p0", "p1"), 0.25f);
    EXPECT_FLOAT_EQ(mono.MonoSim("p59999", "p60000"), 0.25f);
    EXPECT_FLOAT_EQ(mono.MonoSim("p60000", "p59999"), 0.0f);
    EXPECT_FLOAT_EQ(mono.MonoSim("p59999", "p0"), 0.5f);
    EXPECT_FLOAT_EQ(mono.MonoSim("p1", "p0"), 0.0f);
}
