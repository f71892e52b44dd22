/*
 * Pins the text exchanged with the Sphinx decoder in both directions. On the way in, word and
 * phone lists become finite-state grammars, and a dictionary makes the phones usable as words. On
 * the way back, a segmentation line is parsed into an utterance id, segments with start frames and
 * a frame count. The expected grammars are compared as whole strings, so a change in arc order or
 * number format fails too.
 */
#include "sphinx_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A missing fixture gives an empty string, since reading from an unopened stream leaves the line
// untouched; callers must assert that it is not empty before parsing.
std::string fixture_line(const std::string& name) {
    std::ifstream in(std::string(YK_TEST_FIXTURES) + "/enkit/" + name);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(SphinxFiles, WordGrammarIsLinear) {
    EXPECT_EQ(enkit::word_fsg({"go", "forward"}),
              "FSG_BEGIN utt\nNUM_STATES 3\nSTART_STATE 0\nFINAL_STATE 2\n"
              "TRANSITION 0 1 1.0 go\nTRANSITION 1 2 1.0 forward\nFSG_END\n");
}

TEST(SphinxFiles, PhoneGrammarHasOptionalSilenceAroundWords) {
    // Five phones and three silence places make eight steps, hence nine states. A silence place is
    // two parallel arcs of 0.5, one saying "sil" and one without a word, so the pause can be
    // skipped.
    EXPECT_EQ(enkit::phone_fsg({{"g", "ow"}, {"t", "eh", "n"}}),
              "FSG_BEGIN utt\nNUM_STATES 9\nSTART_STATE 0\nFINAL_STATE 8\n"
              "TRANSITION 0 1 0.5 sil\nTRANSITION 0 1 0.5\n"
              "TRANSITION 1 2 1.0 g\nTRANSITION 2 3 1.0 ow\n"
              "TRANSITION 3 4 0.5 sil\nTRANSITION 3 4 0.5\n"
              "TRANSITION 4 5 1.0 t\nTRANSITION 5 6 1.0 eh\nTRANSITION 6 7 1.0 n\n"
              "TRANSITION 7 8 0.5 sil\nTRANSITION 7 8 0.5\nFSG_END\n");
}

TEST(SphinxFiles, PhoneDictionaryHasEveryTeacherPhoneAndSilence) {
    const std::string dict = enkit::phone_dictionary();
    std::istringstream lines(dict);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // 39 phones from "aa" to "zh" fill indexes 0 to 38, and silence follows them as the fortieth
    // line.
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(all.front(), "aa AA");
    EXPECT_EQ(all[9], "dh DH");
    EXPECT_EQ(all[38], "zh ZH");
    EXPECT_EQ(all.back(), "sil SIL");
}

// goforward.words.hypseg: tests/fixtures/enkit/make_hypseg.sh (the teacher's word pass).
TEST(SphinxFiles, ParsesRealWordPass) {
    const std::string line = fixture_line("goforward.words.hypseg");
    ASSERT_FALSE(line.empty()) << "fixture missing";
    enkit::HypUtterance u;
    std::string error;
    ASSERT_TRUE(enkit::parse_hypseg_line(line, u, error)) << error;
    EXPECT_EQ(u.id, "goforward");
    EXPECT_EQ(u.frame_count, 278);  // 44580 samples / 160
    const std::vector<std::pair<std::string, int>> expected = {{"<sil>", 0},   {"go", 46},     {"forward", 64},
                                                               {"ten", 117},   {"meters", 153}, {"<sil>", 212}};
    ASSERT_EQ(u.segments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(u.segments[i].word, expected[i].first);
        EXPECT_EQ(u.segments[i].start_frame, expected[i].second);
    }
}

// goforward.phones.hypseg: the phone pass; the empty transitions show as "(NULL)" and are dropped.
TEST(SphinxFiles, ParsesRealPhonePassWithoutEmptyTransitions) {
    const std::string line = fixture_line("goforward.phones.hypseg");
    ASSERT_FALSE(line.empty()) << "fixture missing";
    enkit::HypUtterance u;
    std::string error;
    ASSERT_TRUE(enkit::parse_hypseg_line(line, u, error)) << error;
    std::string phones;
    for (const auto& s : u.segments) phones += s.word + "@" + std::to_string(s.start_frame) + " ";
    EXPECT_EQ(phones,
              "sil@0 g@46 ow@53 f@63 ao@78 r@84 w@94 er@100 d@112 t@118 eh@131 n@140 m@153 iy@158 t@170 er@173 "
              "z@189 sil@212 ");
    EXPECT_EQ(u.frame_count, 278);
}

TEST(SphinxFiles, RejectsMalformedLines) {
    // A segment takes four fields, from its start frame to its word, and one last frame closes the
    // line. Start frames may not go back (5, then 3), the last frame may not precede the last
    // start (2 after 4), and a line left with nothing once "(NULL)" is dropped is refused.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"", "not a segmentation line"},
        {"u S 0 T 0 A 0 L 0 0 -1 -1 go", "partial segment"},
        {"u X 0 T 0 A 0 L 0 0 -1 -1 go 9", "not a segmentation line"},
        {"u S 0 T 0 A 0 L 0 0 -1 -1 go 5 -1 -1", "partial segment"},
        {"u S 0 T 0 A 0 L 0 x -1 -1 go 9", "bad segment 'x'"},
        {"u S 0 T 0 A 0 L 0 5 -1 -1 go 3 -1 -1 to 9", "bad segment '3'"},
        {"u S 0 T 0 A 0 L 0 0 -1 -1 go 9z", "bad last frame '9z'"},
        {"u S 0 T 0 A 0 L 0 4 -1 -1 go 2", "bad last frame '2'"},
        {"u S 0 T 0 A 0 L 0 0 0 0 (NULL) 9", "has no segment"},
    };
    for (const auto& c : cases) {
        enkit::HypUtterance u;
        std::string error;
        EXPECT_FALSE(enkit::parse_hypseg_line(c.line, u, error)) << c.line;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.line << ": " << error;
    }
}

}  // namespace
