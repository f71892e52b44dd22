// The example host as a program: what it says about a WAV it cannot use, that it
// needs no library of ours but the core, whole evaluations of a real recording on the
// an4 evaluator resources (<build>/an4_eval) with standard output holding the result
// alone, and runs whose resources lack a file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/command_output.h"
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
    const yk_test::command_result c = yk_test::command_output(command + " 2>&1");
    return {c.status, c.out};
}

// Runs a command line (our own paths only) with standard output and error apart.
struct split_result {
    int status;
    std::string out, err;
};
split_result run_split(const std::string& command) {
    // ctest runs each test as a process of its own, side by side: the process id keeps
    // their files apart.
    static int serial = 0;
    const auto err_path = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" /
                          ("pron_eval_wav_stderr_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".txt");
    const run_result r = run("bash -c \"" + command + " 2>" + err_path.string() + "\"");
    split_result s{r.status, r.output, yk_test::read_file(err_path)};
    std::filesystem::remove(err_path);
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines of `text` that begin with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(text))
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

const std::string kAn4Dir = std::string(YK_TEST_BINARY_DIR) + "/an4_eval";

std::string card_001() {
    return yk_test::pocketsphinx_testdata("cards/001.wav");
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

// A data size left at 0 by a writer that streamed, audio after it: refused before the
// engine starts, not evaluated as silence.
TEST(PronEvalWav, RefusesAudioBehindADataSizeOfZero) {
    yk_test::wav_spec spec;
    spec.declared_size = 0;
    const auto wav = temp_wav("zero_size", yk_test::make_wav(spec));
    const run_result r =
        run(std::string(YK_PRON_EVAL_WAV) + " -c none.cfg -m 3 -r hello " + wav.string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(wav.string() +
                            ": damaged WAV file: the data chunk declares 0 bytes but 6400 follow"),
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

// Card 001 says "ten of clubs": standard output is the result document and nothing
// else (the engine's log and print-outs stay off it), its words the
// transcript's in order; a successful run leaves standard error without entries below
// warning level, and without errors.
TEST(PronEvalWav, EvaluatesACardRecordingOnTheAn4Resources) {
    const std::string audio = card_001();
    ASSERT_TRUE(yk_test::debian_data_present(audio));
    const std::string cfg = kAn4Dir + "/eval.cfg";
    ASSERT_TRUE(std::filesystem::exists(cfg)) << cfg << " is missing (target an4_eval_resources)";
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "quiet");
        const split_result r = run_split(std::string(YK_PRON_EVAL_WAV) + (verbose ? " -v" : "") + " -c " +
                                         cfg + " -g en -m 3 -r 'ten of clubs' " + audio);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // One document: parsing fails on anything before or after it.
        const nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << r.out;
        std::vector<std::string> words;
        for (const auto& w : doc["words"]) words.push_back(w["word"].get<std::string>());
        EXPECT_EQ(words, (std::vector<std::string>{"ten", "of", "clubs"})) << r.out;
        EXPECT_GT(doc["score"].get<double>(), 0.0) << r.out;
        EXPECT_EQ(lines_starting(r.err, "[ERROR]"), std::vector<std::string>{}) << r.err;
        if (verbose) {
            // The engine's whole log on standard error.
            EXPECT_FALSE(lines_starting(r.err, "[INFO ]").empty()) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// The same recording with the data size a streaming writer leaves (0xFFFFFFFF, the
// RIFF size too) gives the same document as the file itself.
TEST(PronEvalWav, AStreamedWavIsEvaluatedToItsEnd) {
    const std::string audio = card_001();
    ASSERT_TRUE(yk_test::debian_data_present(audio));
    const std::string cfg = kAn4Dir + "/eval.cfg";
    ASSERT_TRUE(std::filesystem::exists(cfg)) << cfg << " is missing (target an4_eval_resources)";
    std::string bytes = yk_test::read_file(audio);
    // The canonical header: "data" and its size at byte 36, the audio from byte 44.
    ASSERT_GE(bytes.size(), 44u);
    ASSERT_EQ(bytes.substr(12, 4), "fmt ");
    ASSERT_EQ(bytes.substr(36, 4), "data");
    bytes.replace(4, 4, std::string(4, '\xFF'));
    bytes.replace(40, 4, std::string(4, '\xFF'));
    const auto streamed = temp_wav("streamed", bytes);
    const std::string command =
        std::string(YK_PRON_EVAL_WAV) + " -c " + cfg + " -g en -m 3 -r 'ten of clubs' ";
    const split_result expected = run_split(command + audio);
    const split_result got = run_split(command + streamed.string());
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out);
    std::filesystem::remove(streamed);
}

// A result that cannot be written (standard output on a full device) fails the run and
// says so: a short document is lost when it is flushed, a long one (past the stream's
// buffer) already while it is printed.
TEST(PronEvalWav, AResultThatCannotBeWrittenFailsTheRun) {
    const std::string cfg = kAn4Dir + "/eval.cfg";
    ASSERT_TRUE(std::filesystem::exists(cfg)) << cfg << " is missing (target an4_eval_resources)";
    struct row {
        const char* card;
        const char* reference;
        std::size_t min_bytes, max_bytes;  // of the document when it can be written
    };
    const row rows[] = {
        {"cards/001.wav", "ten of clubs", 100, 4000},
        {"cards/005.wav", "eight of spades four of clubs seven of hearts", 5000, 1000000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.card);
        const std::string audio = yk_test::pocketsphinx_testdata(r.card);
        ASSERT_TRUE(yk_test::debian_data_present(audio));
        const std::string command = std::string(YK_PRON_EVAL_WAV) + " -c " + cfg + " -g en -m 3 -r '" +
                                    r.reference + "' " + audio;
        const split_result written = run_split(command);
        ASSERT_EQ(written.status, 0) << written.err;
        ASSERT_GE(written.out.size(), r.min_bytes);
        ASSERT_LE(written.out.size(), r.max_bytes);
        const split_result full = run_split(command + " >/dev/full");
        EXPECT_EQ(full.status, 1) << full.err;
        EXPECT_NE(full.err.find("cannot write the result on standard output"), std::string::npos) << full.err;
    }
}

// A copy of the an4 resources (configuration paths moved to the copy, the text front
// end's data added as "g2p/") without one file: the run fails and standard error names
// the file, at Init (recogniser files) or at GetHandle (the phone aligner's model, the
// text front end's data).
TEST(PronEvalWav, AMissingResourceFileIsNamed) {
    const std::string audio = card_001();
    ASSERT_TRUE(yk_test::debian_data_present(audio));
    const std::string cfg_text = yk_test::read_file(kAn4Dir + "/eval.cfg");
    ASSERT_FALSE(cfg_text.empty()) << kAn4Dir << "/eval.cfg is missing (target an4_eval_resources)";
    const std::string aligner_key = "hmm_model = ";
    const std::size_t at = cfg_text.find(aligner_key);
    ASSERT_NE(at, std::string::npos) << cfg_text;
    const std::string aligner = cfg_text.substr(at + aligner_key.size(),
                                                cfg_text.find('\n', at) - at - aligner_key.size());
    struct row {
        const char* file;
        const char* failing_call;
    };
    const row rows[] = {
        {"ev.jmbi", "MINGW_YK_VOICE_ASR_PronEval_Init"},      // acoustic model
        {"ev.alphabet", "MINGW_YK_VOICE_ASR_PronEval_Init"},  // network set's dictionary
        {"ev.lextree", "MINGW_YK_VOICE_ASR_PronEval_Init"},
        {"aligner.bin", "MINGW_YK_VOICE_ASR_PronEval_GetHandle"},
        {"g2p/word_data.dat", "MINGW_YK_VOICE_ASR_PronEval_GetHandle"},
        {"g2p/polyphoneRules.txt", "MINGW_YK_VOICE_ASR_PronEval_GetHandle"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "pron_eval_wav_missing";
        std::filesystem::remove_all(dir);
        std::filesystem::copy(kAn4Dir, dir, std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(aligner, dir / "aligner.bin");
        std::filesystem::copy(YK_G2P_DATA_DIR, dir / "g2p", std::filesystem::copy_options::recursive);
        std::string cfg = cfg_text;
        for (std::size_t p; (p = cfg.find(kAn4Dir)) != std::string::npos;) cfg.replace(p, kAn4Dir.size(), dir.string());
        cfg.replace(cfg.find(aligner), aligner.size(), (dir / "aligner.bin").string());
        cfg.insert(cfg.find('\n') + 1, "dyn_net.g2p_model_path = " + (dir / "g2p").string() + "\n");
        yk_test::write_file(dir / "eval.cfg", cfg);
        const std::string missing = (dir / r.file).string();
        ASSERT_TRUE(std::filesystem::remove(missing));
        const split_result out = run_split(std::string(YK_PRON_EVAL_WAV) + " -c " + (dir / "eval.cfg").string() +
                                           " -g en -m 3 -r 'ten of clubs' " + audio);
        EXPECT_EQ(out.status, 1) << out.err;
        EXPECT_EQ(out.out, "");
        EXPECT_NE(out.err.find(missing), std::string::npos) << out.err;
        EXPECT_NE(out.err.find(std::string(r.failing_call) + " failed, ErrorCode "), std::string::npos) << out.err;
        // Quiet: no entry below warning level.
        EXPECT_EQ(lines_starting(out.err, "[INFO ]"), std::vector<std::string>{}) << out.err;
        std::filesystem::remove_all(dir);
    }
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
