// The example host as a program: what it says about a WAV it cannot use, that it
// needs no library of ours but the core, and a whole evaluation of a real recording on
// the an4 evaluator resources (<build>/an4_eval).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "tests/tools/pron_eval_wav/wav_fixture.h"

namespace {

struct run_result {
    int status;
    std::string output;
};

// Runs a command line (our own paths only) and collects standard output and error.
run_result run(const std::string& command) {
    run_result r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::filesystem::path temp_wav(const std::string& name, const std::string& bytes) {
    const auto path =
        std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / ("pron_eval_wav_" + name + ".wav");
    yk_test::write_file(path, bytes);
    return path;
}

TEST(PronEvalWav, RefusesAWrongFormatSayingWhatItIsAndHowToConvert) {
    yk_test::wav_spec spec;
    spec.channels = 2;
    spec.rate = 8000;
    const auto wav = temp_wav("stereo", yk_test::make_wav(spec));
    const run_result r =
        run(std::string(YK_PRON_EVAL_WAV) + " -c none.cfg -m 3 -r hello " + wav.string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(wav.string() + ": 8000 Hz, 2 channels, 16-bit PCM"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("needed: 16000 Hz, 1 channel, 16-bit PCM"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("sox '" + wav.string() +
                            "' -r 16000 -c 1 -b 16 -e signed-integer converted.wav"),
              std::string::npos)
        << r.output;
    std::filesystem::remove(wav);
}

TEST(PronEvalWav, AFailingCallNamesTheFunctionAndTheCode) {
    const auto wav = temp_wav("good", yk_test::make_wav(yk_test::wav_spec()));
    const run_result r = run(std::string(YK_PRON_EVAL_WAV) +
                             " -c /nonexistent/eval.cfg -m 3 -r hello " + wav.string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("MINGW_YK_VOICE_ASR_PronEval_Init failed, ErrorCode 100000"),
              std::string::npos)
        << r.output;
    std::filesystem::remove(wav);
}

TEST(PronEvalWav, ArgumentsAndReferenceText) {
    const auto wav = temp_wav("args", yk_test::make_wav(yk_test::wav_spec()));
    struct row {
        std::string args;
        int status;
        const char* says;
    };
    const row rows[] = {
        {"-m 3 -r hello " + wav.string(), 2, "usage: pron_eval_wav"},           // no configuration
        {"-c x.cfg -m 9 -r hello " + wav.string(), 2, "usage: pron_eval_wav"},  // no such mode
        {"-c x.cfg -m 3 " + wav.string(), 2, "usage: pron_eval_wav"},           // no reference
        {"-c x.cfg -m 3 -r hello /nonexistent.wav", 2, "/nonexistent.wav: cannot open"},
        {"-c x.cfg -m 3 -r $'\\xff' " + wav.string(), 2,
         "the reference is not UTF-8 text that GBK can hold"},
    };
    for (const row& r : rows) {
        const run_result out =
            run("bash -c \"" + std::string(YK_PRON_EVAL_WAV) + " " + r.args + "\"");
        EXPECT_EQ(out.status, r.status) << r.args << "\n" << out.output;
        EXPECT_NE(out.output.find(r.says), std::string::npos) << r.args << "\n" << out.output;
    }
    std::filesystem::remove(wav);
}

// Card 001 says "ten of clubs": the host prints a result whose words are the
// transcript's, in order.
TEST(PronEvalWav, EvaluatesACardRecordingOnTheAn4Resources) {
    const std::string audio = yk_test::pocketsphinx_testdata("cards/001.wav");
    ASSERT_TRUE(yk_test::debian_data_present(audio));
    const std::string cfg = std::string(YK_TEST_BINARY_DIR) + "/an4_eval/eval.cfg";
    ASSERT_TRUE(std::filesystem::exists(cfg)) << cfg << " is missing (target an4_eval_resources)";
    // The engine logs on standard error.
    const run_result r = run("bash -c \"" + std::string(YK_PRON_EVAL_WAV) + " -c " + cfg +
                             " -g en -m 3 -r 'ten of clubs' " + audio + " 2>/dev/null\"");
    ASSERT_EQ(r.status, 0) << r.output;
    // The detector prints its settings on standard output first; the document is the
    // last thing printed.
    const std::size_t open = r.output.rfind("\n{");
    const nlohmann::json doc =
        nlohmann::json::parse(open == std::string::npos ? r.output : r.output.substr(open + 1), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << r.output;
    std::vector<std::string> words;
    for (const auto& w : doc["words"]) words.push_back(w["word"].get<std::string>());
    EXPECT_EQ(words, (std::vector<std::string>{"ten", "of", "clubs"})) << r.output;
    EXPECT_GT(doc["score"].get<double>(), 0.0) << r.output;
}

TEST(PronEvalWav, NeedsNoLibraryOfOursButTheCore) {
    const run_result r = run("readelf -d " + std::string(YK_PRON_EVAL_WAV));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> ours;
    std::size_t at = 0;
    while ((at = r.output.find("Shared library: [", at)) != std::string::npos) {
        at += 17;
        const std::string name = r.output.substr(at, r.output.find(']', at) - at);
        if (name.find("yoskal") != std::string::npos ||
            name.find("OralScoreHost") != std::string::npos)
            ours.push_back(name);
    }
    EXPECT_EQ(ours, std::vector<std::string>{"libyoskal_asr_pron_eval_core.so"}) << r.output;
}

}  // namespace
