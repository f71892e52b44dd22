// The corpus tool as a program over held-out recordings (pocketsphinx-testdata) with the
// default English kit: every pass runs, none fails in the engine, a recording whose file
// is missing is counted by what went wrong, and the report and the JSON rows agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/command_output.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "tests/support/token_distance.h"

namespace {

using run_result = yk_test::command_result;

// Runs a command line (our own paths only); standard output only.
run_result run(const std::string& command) { return yk_test::command_output(command); }

// The report line that starts with `label` (after its indent), or "".
std::string line_of(const std::string& report, const std::string& label) {
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        const std::size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos && line.compare(b, label.size(), label) == 0) return line;
    }
    return "";
}

TEST(CorpusEvalProgram, EvaluatesAHeldOutFolderWithEveryPass) {
    const std::string cards = yk_test::pocketsphinx_testdata("cards");
    const std::string librivox = yk_test::pocketsphinx_testdata("librivox");
    ASSERT_TRUE(yk_test::debian_data_present(cards + "/001.wav"));
    ASSERT_TRUE(yk_test::debian_data_present(librivox + "/sense_and_sensibility_01_austen_64kb-0880.wav"));
    ASSERT_TRUE(std::filesystem::exists(std::string(YK_EN_KIT_DIR) + "/eval.cfg"))
        << "the English kit is missing: " << YK_EN_KIT_DIR;

    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_eval_folder";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Card paths relative to --root; the LibriVox one absolute; "gone" has no file.
    yk_test::write_file(dir / "wav.scp",
                        "cards001 001.wav\n"
                        "librivox0880 " + librivox + "/sense_and_sensibility_01_austen_64kb-0880.wav\n"
                        "gone missing.wav\n"
                        "cards005 005.wav\n");
    yk_test::write_file(dir / "text",
                        "cards001 ten of clubs\n"
                        "librivox0880 he was not an ill disposed young man\n"
                        "gone four of hearts\n"
                        "cards005 eight of spades four of clubs seven of hearts\n");
    const auto json_path = dir / "rows.json";
    const run_result r = run(std::string(YK_CORPUS_EVAL) + " -c " + YK_EN_KIT_DIR +
                             "/eval.cfg -g en -m 3 --jobs 2 --root " + cards + " --json " +
                             json_path.string() + " " + dir.string() + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;

    // "gone" has 4 passes (its text has 3 words), all failing on the file.
    EXPECT_NE(line_of(r.out, "recordings                 4 of 4").size(), 0u) << r.out;
    EXPECT_NE(line_of(r.out, "wav: cannot open").find(" 4"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "failures                   4").size(), 0u) << r.out;
    EXPECT_EQ(line_of(r.out, "1000"), "") << "an engine call failed:\n" << r.out;
    EXPECT_EQ(line_of(r.out, "2000"), "") << "an engine call failed:\n" << r.out;
    // Per pass: run, failed ("removed" skips none here: every text has 3 words or more).
    for (const char* pass : {"own ", "other ", "removed ", "added "}) {
        const std::string row = line_of(r.out, pass);
        ASSERT_NE(row, "") << pass << "\n" << r.out;
        std::istringstream fields(row);
        std::string name;
        int run_count = -1, failed = -1;
        fields >> name >> run_count >> failed;
        EXPECT_EQ(run_count, 4) << row;
        EXPECT_EQ(failed, 1) << row;
    }
    for (const char* label : {"AUC of the score", "AUC of the accuracy", "score 0",
                              "any insertion tag", "any deletion tag", "insertion anywhere",
                              "insertion at/next to it", "deletion anywhere",
                              "added word tagged deletion", "own word accuracy",
                              "own phone accuracy", "evaluation calls CPU",
                              "peak resident memory", "memory after Init"})
        EXPECT_NE(line_of(r.out, label), "") << label << "\n" << r.out;

    const nlohmann::json doc = nlohmann::json::parse(yk_test::read_file(json_path), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["recordings"].size(), 4u);
    // Own transcripts of real speech against another recording's: separated.
    EXPECT_GT(doc["summary"]["auc_score"].get<double>(), 0.8) << r.out;
    for (const nlohmann::json& u : doc["recordings"]) {
        const bool gone = u["id"] == "gone";
        ASSERT_EQ(u["passes"].size(), 4u) << u.dump();
        for (const auto& [name, pass] : u["passes"].items()) {
            EXPECT_EQ(pass["ok"].get<bool>(), !gone) << u["id"] << " " << name;
            if (!gone) {
                EXPECT_GE(pass["score"].get<double>(), 0.0) << u["id"] << " " << name;
            }
        }
    }
    // The own-text score leads each recording's rows in the report's JSON.
    EXPECT_GT(doc["recordings"][0]["passes"]["own"]["score"].get<double>(),
              doc["recordings"][0]["passes"]["other"]["score"].get<double>());
    std::filesystem::remove_all(dir);
}

// --no-merge reaches every session: with merging on, the removed-word pass finds the word
// the reader still says as an insertion; the reference's own network has no place for it.
TEST(CorpusEvalProgram, NoMergeEvaluatesAgainstTheReferenceNetwork) {
    const std::string cards = yk_test::pocketsphinx_testdata("cards");
    const std::string librivox = yk_test::pocketsphinx_testdata("librivox");
    ASSERT_TRUE(yk_test::debian_data_present(cards + "/005.wav"));
    ASSERT_TRUE(yk_test::debian_data_present(librivox + "/sense_and_sensibility_01_austen_64kb-0880.wav"));
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_eval_merge";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    yk_test::write_file(dir / "wav.scp",
                        "cards005 " + cards + "/005.wav\n"
                        "librivox0880 " + librivox + "/sense_and_sensibility_01_austen_64kb-0880.wav\n");
    yk_test::write_file(dir / "text",
                        "cards005 eight of spades four of clubs seven of hearts\n"
                        "librivox0880 he was not an ill disposed young man\n");
    const struct {
        const char* option;
        const char* inserted;
    } cases[] = {{"", "insertion anywhere         100.0 % (2 of 2)"},
                 {"--no-merge ", "insertion anywhere           0.0 % (0 of 2)"}};
    for (const auto& c : cases) {
        const run_result r = run(std::string(YK_CORPUS_EVAL) + " " + c.option + "-c " + YK_EN_KIT_DIR +
                                 "/eval.cfg -g en --no-other --no-added " + dir.string() + " 2>/dev/null");
        ASSERT_EQ(r.status, 0) << c.option << r.out;
        EXPECT_NE(line_of(r.out, "failures                   0"), "") << c.option << r.out;
        EXPECT_NE(line_of(r.out, c.inserted), "") << c.option << r.out;
    }
    std::filesystem::remove_all(dir);
}

// A fluency or completion of -1 is the engine's "none": a reading with no matched word
// has no fluency, free talk no completion. The own-text distributions leave them out
// instead of averaging -1 in.
TEST(CorpusEvalProgram, DistributionsLeaveOutAbsentFluencyAndCompletion) {
    const std::string cards = yk_test::pocketsphinx_testdata("cards");
    ASSERT_TRUE(yk_test::debian_data_present(cards + "/001.wav"));
    ASSERT_TRUE(yk_test::debian_data_present(cards + "/003.wav"));
    ASSERT_TRUE(std::filesystem::exists(std::string(YK_EN_KIT_DIR) + "/eval.cfg"))
        << "the English kit is missing: " << YK_EN_KIT_DIR;
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_eval_absent";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // "wrong" says "ten of clubs": the reference's own network finds none of its words.
    yk_test::write_file(dir / "wav.scp",
                        "wrong " + cards + "/001.wav\nright " + cards + "/003.wav\n");
    yk_test::write_file(dir / "text",
                        "wrong he was not an ill disposed young man\nright seven of clubs\n");
    const auto json_path = dir / "rows.json";
    const std::string base = std::string(YK_CORPUS_EVAL) + " -c " + YK_EN_KIT_DIR +
                             "/eval.cfg -g en --no-other --no-removed --no-added --json " +
                             json_path.string() + " ";

    // Sentence mode: "wrong" has no words and fluency -1; only "right" enters the fluency
    // line, so n is 1 and every figure is its fluency.
    run_result r = run(base + "--no-merge " + dir.string() + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    nlohmann::json doc = nlohmann::json::parse(yk_test::read_file(json_path), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["recordings"].size(), 2u);
    const nlohmann::json& wrong = doc["recordings"][0]["passes"]["own"];
    const nlohmann::json& right = doc["recordings"][1]["passes"]["own"];
    ASSERT_TRUE(wrong["ok"].get<bool>() && right["ok"].get<bool>()) << doc.dump();
    ASSERT_TRUE(wrong["tags"].empty()) << wrong.dump();
    ASSERT_DOUBLE_EQ(wrong["fluency"].get<double>(), -1.0);
    EXPECT_FALSE(right.contains("document")) << "documents only on request";
    const double fluency = right["fluency"].get<double>();
    ASSERT_GE(fluency, 0.0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%-26s %8d %8.2f %8.2f %8.2f %8.2f", "own fluency", 1,
                  fluency, fluency, fluency, fluency);
    EXPECT_NE(line_of(r.out, expected), "") << expected << "\n" << r.out;
    // Completion 0 (nothing of the reference spoken) is a value and stays in.
    std::snprintf(expected, sizeof expected, "%-26s %8d ", "own completion", 2);
    EXPECT_NE(line_of(r.out, expected), "") << expected << "\n" << r.out;

    // Free talk gives no completion at all.
    r = run(base + "-m 5 " + dir.string() + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    doc = nlohmann::json::parse(yk_test::read_file(json_path), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    for (const nlohmann::json& u : doc["recordings"])
        ASSERT_DOUBLE_EQ(u["passes"]["own"]["completion"].get<double>(), -1.0) << u.dump();
    std::snprintf(expected, sizeof expected, "%-26s %8d %8s %8s %8s %8s", "own completion", 0,
                  "n/a", "n/a", "n/a", "n/a");
    EXPECT_NE(line_of(r.out, expected), "") << expected << "\n" << r.out;
    // Its words against the transcripts (8 + 3 words), counted here over the rows' words.
    const std::vector<std::vector<std::string>> transcripts = {
        {"he", "was", "not", "an", "ill", "disposed", "young", "man"}, {"seven", "of", "clubs"}};
    std::size_t errors = 0;
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        const nlohmann::json& words = doc["recordings"][i]["passes"]["own"]["words"];
        ASSERT_TRUE(words.is_array()) << doc.dump();
        errors += yk_test::edit_distance(transcripts[i], words.get<std::vector<std::string>>());
    }
    EXPECT_GT(errors, 0u);  // "wrong" says another text
    const std::string counted = "word errors (free talk)    " + std::to_string(errors) + " of 11 transcript words";
    EXPECT_NE(line_of(r.out, counted), "") << counted << "\n" << r.out;
    EXPECT_EQ(doc["summary"]["word_errors"].get<std::size_t>(), errors);

    // --documents: each row carries the engine's own result, phones and all.
    r = run(base + "--documents " + dir.string() + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    doc = nlohmann::json::parse(yk_test::read_file(json_path), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    const nlohmann::json& own = doc["recordings"][1]["passes"]["own"];
    ASSERT_TRUE(own["document"].is_object()) << own.dump();
    const nlohmann::json& words = own["document"]["words"];
    ASSERT_EQ(words.size(), 3u) << own.dump();
    const char* expected_words[] = {"seven", "of", "clubs"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(words[i]["word"], expected_words[i]);
        EXPECT_EQ(words[i]["tag"], own["tags"][i]);
        EXPECT_FALSE(words[i]["phones"].empty()) << words[i].dump();
    }
    std::filesystem::remove_all(dir);
}

// Rows or a report that cannot be written (a full device) fail the run, naming the file;
// rows shorter than a stream buffer only meet the error when the file is closed.
TEST(CorpusEvalProgram, OutputsThatCannotBeWrittenFailTheRun) {
    const std::string cards = yk_test::pocketsphinx_testdata("cards");
    ASSERT_TRUE(yk_test::debian_data_present(cards + "/001.wav"));
    ASSERT_TRUE(std::filesystem::exists(std::string(YK_EN_KIT_DIR) + "/eval.cfg"))
        << "the English kit is missing: " << YK_EN_KIT_DIR;
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_eval_full";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    yk_test::write_file(dir / "wav.scp", "cards001 " + cards + "/001.wav\n");
    yk_test::write_file(dir / "text", "cards001 ten of clubs\n");
    const std::string base = std::string(YK_CORPUS_EVAL) + " -c " + YK_EN_KIT_DIR +
                             "/eval.cfg -g en --no-other --no-removed --no-added ";
    const struct {
        std::string args;
        const char* report;  // where standard output goes
        int status;
        const char* says;    // on standard error
    } cases[] = {
        {"--json " + (dir / "rows.json").string(), "/dev/null", 0, ""},
        {"--json /dev/full", "/dev/null", 2, "corpus_eval: cannot write /dev/full"},
        {"--tsv /dev/full", "/dev/null", 2, "corpus_eval: cannot write /dev/full"},
        {"--tsv " + (dir / "none" / "rows.tsv").string(), "/dev/null", 2, "corpus_eval: cannot write "},
        {"", "/dev/full", 2, ""},
    };
    for (const auto& c : cases) {
        const run_result r = run("bash -c '" + base + c.args + " " + dir.string() + " 2>&1 >" + c.report + "'");
        EXPECT_EQ(r.status, c.status) << c.args << " >" << c.report << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    // The rows that were written are whole and short: the failures above are not about size.
    const std::string rows = yk_test::read_file(dir / "rows.json");
    EXPECT_TRUE(nlohmann::json::parse(rows, nullptr, false).is_object()) << rows;
    EXPECT_LT(rows.size(), 4096u);
    std::filesystem::remove_all(dir);
}

TEST(CorpusEvalProgram, RefusesBadArgumentsAndFolders) {
    const std::string exe = YK_CORPUS_EVAL;
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_eval_bad";
    std::filesystem::create_directories(dir);
    yk_test::write_file(dir / "wav.scp", "a a.wav\nb\n");
    yk_test::write_file(dir / "text", "a x\n");
    const std::string cfg = std::string(" -c ") + YK_EN_KIT_DIR + "/eval.cfg ";
    for (const std::string& args :
         {std::string(" -c x.cfg"), cfg + "--jobs 0 " + dir.string(), cfg + "-m 9 " + dir.string(),
          cfg + "--no-everything " + dir.string(), cfg + dir.string(), cfg + "/nonexistent/folder"})
        EXPECT_EQ(run(exe + args + " 2>/dev/null").status, 2) << args;
    std::filesystem::remove_all(dir);
}

}  // namespace

// A wav.scp path that names a folder is no recording: it fails as such, not as a size.
TEST(CorpusEvalProgram, AFolderGivenAsRecordingIsReportedAsNotAFile) {
    ASSERT_TRUE(std::filesystem::exists(std::string(YK_EN_KIT_DIR) + "/eval.cfg"))
        << "the English kit is missing: " << YK_EN_KIT_DIR;
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_eval_folder_wav";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub.wav");
    yk_test::write_file(dir / "wav.scp", "folder sub.wav\n");
    yk_test::write_file(dir / "text", "folder seven of clubs\n");
    const run_result r = run(std::string(YK_CORPUS_EVAL) + " -c " + YK_EN_KIT_DIR +
                             "/eval.cfg -g en --no-other --no-removed --no-added --root " + dir.string() + " " +
                             dir.string() + " 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(line_of(r.out, "wav: not a regular file").find(" 1"), std::string::npos) << r.out;
    EXPECT_EQ(line_of(r.out, "wav: too large"), "") << r.out;
    EXPECT_NE(line_of(r.out, "failures                   1"), "") << r.out;
    std::filesystem::remove_all(dir);
}
