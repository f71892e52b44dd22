// Reading a Kaldi-style folder, picking a subset and the altered references.
#include "corpus_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace corpus_eval {
namespace {

TEST(CorpusFolder, ReadsPathsAndTextsInWavScpOrder) {
    std::istringstream scp("b\tWAVE/b.WAV\n\na /abs/a.wav\nc  c.wav  \n");
    std::istringstream text("a  HELLO   there\nb\tONE TWO\nzz not listed\n");
    std::vector<utterance> u;
    std::string error;
    ASSERT_TRUE(read_folder(scp, text, "/data", u, error)) << error;
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].id, "b");
    EXPECT_EQ(u[0].wav_path, "/data/WAVE/b.WAV");
    EXPECT_EQ(u[0].text, "ONE TWO");
    EXPECT_EQ(u[1].wav_path, "/abs/a.wav");
    EXPECT_EQ(u[1].text, "HELLO there");
    EXPECT_EQ(u[2].wav_path, "/data/c.wav");
    EXPECT_FALSE(u[2].has_text);
}

TEST(CorpusFolder, ByteOrderMarksAreNoPartOfTheFirstId) {
    std::istringstream scp("\xEF\xBB\xBF" "a a.wav\nb b.wav\n");
    std::istringstream text("\xEF\xBB\xBF" "a HELLO\nb THERE\n");
    std::vector<utterance> u;
    std::string error;
    ASSERT_TRUE(read_folder(scp, text, "", u, error)) << error;
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].id, "a");
    EXPECT_EQ(u[0].text, "HELLO");
    std::istringstream in("\xEF\xBB\xBF" "a 7.5\n");
    std::map<std::string, double> scores;
    ASSERT_TRUE(read_scores(in, scores, error)) << error;
    EXPECT_EQ(scores.count("a"), 1u);
}

TEST(CorpusFolder, RefusesBadLines) {
    struct Case {
        const char *scp, *text, *message;
    };
    const Case cases[] = {
        {"a a.wav\nb\n", "", "wav.scp line 2: no path"},
        {"a a.wav\na b.wav\n", "", "wav.scp line 2: second line of a"},
        {"a a.wav\n", "a x\na y\n", "text line 2: second line of a"},
    };
    for (const Case& c : cases) {
        std::istringstream scp(c.scp), text(c.text);
        std::vector<utterance> u;
        std::string error;
        EXPECT_FALSE(read_folder(scp, text, "", u, error));
        EXPECT_EQ(error, c.message);
    }
    std::map<std::string, double> scores;
    std::string error;
    std::istringstream good("a 7.5\nb\t-2\n"), bad("a 7.5\nb seven\n");
    ASSERT_TRUE(read_scores(good, scores, error));
    EXPECT_DOUBLE_EQ(scores["a"], 7.5);
    EXPECT_DOUBLE_EQ(scores["b"], -2.0);
    EXPECT_FALSE(read_scores(bad, scores, error));
    EXPECT_EQ(error, "scores line 2: not \"<id> <number>\"");
    std::istringstream twice("a 7.5\nb 1\na 8\n");
    EXPECT_FALSE(read_scores(twice, scores, error));
    EXPECT_EQ(error, "scores line 3: second line of a");
    // strtod takes these, but they are no scores: one would turn the correlation into n/a.
    for (const char* word : {"nan", "NaN", "inf", "-infinity"}) {
        std::istringstream in(std::string("a 7.5\nb ") + word + "\n");
        error.clear();
        EXPECT_FALSE(read_scores(in, scores, error)) << word;
        EXPECT_EQ(error, "scores line 2: not \"<id> <number>\"") << word;
    }
}

// A stream that gives `head` and then fails to read, as a disk error would.
struct failing_buf : std::streambuf {
    explicit failing_buf(std::string head) : bytes(std::move(head)) {
        setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
    }
    int_type underflow() override { throw std::runtime_error("read error"); }
    std::string bytes;
};

// A file that cannot be read is no empty file: the lines after a read error are lost.
TEST(CorpusFolder, RefusesFilesThatFailToRead) {
    {
        failing_buf scp_buf("a a.wav\n");
        std::istream scp(&scp_buf);
        std::istringstream text("a x\n");
        std::vector<utterance> u;
        std::string error;
        EXPECT_FALSE(read_folder(scp, text, "", u, error));
        EXPECT_EQ(error, "wav.scp: read error");
    }
    {
        std::istringstream scp("a a.wav\nb b.wav\n");
        failing_buf text_buf("a x\n");
        std::istream text(&text_buf);
        std::vector<utterance> u;
        std::string error;
        EXPECT_FALSE(read_folder(scp, text, "", u, error));
        EXPECT_EQ(error, "text: read error");
    }
    {
        failing_buf scores_buf("a 7.5\n");
        std::istream in(&scores_buf);
        std::map<std::string, double> scores;
        std::string error;
        EXPECT_FALSE(read_scores(in, scores, error));
        EXPECT_EQ(error, "scores: read error");
    }
    // A folder where a file should be opens, but does not read.
    const auto dir = std::filesystem::path(YK_TEST_BINARY_DIR) / "tests" / "corpus_folder_unreadable";
    for (const char* name : {"wav.scp", "text"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const char* file : {"wav.scp", "text"}) {
            if (std::string(file) == name) {
                std::filesystem::create_directories(dir / file);
            } else {
                std::ofstream(dir / file) << "a a.wav\n";
            }
        }
        std::vector<utterance> u;
        std::string error;
        EXPECT_FALSE(read_folder(dir.string(), "", u, error));
        EXPECT_EQ(error, std::string(name) + ": read error");
    }
    std::filesystem::remove_all(dir);
}

std::vector<utterance> corpus(const std::vector<std::string>& texts) {
    std::vector<utterance> u;
    for (std::size_t i = 0; i < texts.size(); ++i)
        u.push_back({"u" + std::to_string(i), "u.wav", texts[i], true});
    return u;
}

TEST(CorpusFolder, SelectsEveryNthUpToALimit) {
    const std::vector<utterance> all = corpus({"a", "b", "c", "d", "e", "f", "g"});
    auto ids = [](const std::vector<utterance>& u) {
        std::string s;
        for (const utterance& x : u) s += x.id + " ";
        return s;
    };
    EXPECT_EQ(ids(select(all, 3, 0)), "u0 u3 u6 ");
    EXPECT_EQ(ids(select(all, 3, 2)), "u0 u3 ");
    EXPECT_EQ(ids(select(all, 1, 2)), "u0 u1 ");
}

TEST(CorpusFolder, PlansTheFourPasses) {
    const std::vector<utterance> u =
        corpus({"the cat sat down", "THE CAT SAT DOWN", "a dog ran", "go"});
    const auto plans = plan_passes(u, {true, true, true, true});
    ASSERT_EQ(plans.size(), 4u);

    // u0: the next recording with other words is u2 (u1 differs in case only).
    const utterance_plan& p0 = plans[0];
    EXPECT_EQ(p0.passes[kPassOwn].reference, "the cat sat down");
    EXPECT_EQ(p0.other, 2u);
    EXPECT_EQ(p0.passes[kPassOther].reference, "a dog ran");
    // Middle word of 4: index 2.
    EXPECT_TRUE(p0.passes[kPassRemoved].run);
    EXPECT_EQ(p0.passes[kPassRemoved].reference, "the cat down");
    EXPECT_EQ(p0.passes[kPassRemoved].word, "sat");
    EXPECT_EQ(p0.passes[kPassRemoved].position, 2u);
    // From u2's middle ("dog"), inserted before index (4 + 1) / 2 = 2.
    EXPECT_EQ(p0.passes[kPassAdded].reference, "the cat dog sat down");
    EXPECT_EQ(p0.passes[kPassAdded].position, 2u);

    // u3 (one word) wraps around to u0; no removal below three words; u0's middle word
    // "sat" goes after "go".
    const utterance_plan& p3 = plans[3];
    EXPECT_EQ(p3.other, 0u);
    EXPECT_FALSE(p3.passes[kPassRemoved].run);
    EXPECT_EQ(p3.passes[kPassAdded].reference, "go sat");
    EXPECT_EQ(p3.passes[kPassAdded].position, 1u);

    // u2 "a dog ran": u3 is next; its only word is added.
    EXPECT_EQ(plans[2].passes[kPassAdded].reference, "a dog go ran");
    EXPECT_EQ(plans[2].passes[kPassAdded].position, 2u);
    // Middle word of 3: index 1, the one with a word on either side.
    EXPECT_EQ(plans[2].passes[kPassRemoved].reference, "a ran");
    EXPECT_EQ(plans[2].passes[kPassRemoved].word, "dog");
    EXPECT_EQ(plans[2].passes[kPassRemoved].position, 1u);

    // Words the own text holds are passed over: u1's other is u2 ("a dog ran"), whose
    // middle "dog" is new.
    EXPECT_EQ(plans[1].passes[kPassAdded].reference, "THE CAT dog SAT DOWN");
}

TEST(CorpusFolder, PassesTurnedOffOrWithoutPartners) {
    const std::vector<utterance> same = corpus({"one two three", "one two three"});
    const auto plans = plan_passes(same, {true, true, true, true});
    // No recording with other words: neither "other" nor "added".
    EXPECT_TRUE(plans[0].passes[kPassOwn].run);
    EXPECT_FALSE(plans[0].passes[kPassOther].run);
    EXPECT_FALSE(plans[0].passes[kPassAdded].run);
    EXPECT_TRUE(plans[0].passes[kPassRemoved].run);

    const auto off = plan_passes(corpus({"a b c", "d e f"}), {true, false, false, true});
    EXPECT_TRUE(off[0].passes[kPassOwn].run);
    EXPECT_FALSE(off[0].passes[kPassOther].run);
    EXPECT_FALSE(off[0].passes[kPassRemoved].run);
    EXPECT_TRUE(off[0].passes[kPassAdded].run);

    std::vector<utterance> no_text = corpus({"a b c", "x"});
    no_text[1].has_text = false;
    no_text[1].text.clear();
    const auto p = plan_passes(no_text, {true, true, true, true});
    for (std::size_t k = 0; k < kPassCount; ++k) EXPECT_FALSE(p[1].passes[k].run);
    EXPECT_FALSE(p[0].passes[kPassOther].run);
}

}  // namespace
}  // namespace corpus_eval
