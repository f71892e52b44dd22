#include "stress_dict_gen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/logger.h"
#include "eval/modes/pron_evaluate_stress_dict.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;

class StressDictGen : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        pron_evaluate_stress_dict::word_stress_map.clear();
        pron_evaluate_stress_dict::us_consonant_set.clear();
        pron_evaluate_stress_dict::yk_consonant_set.clear();
    }
    static std::string consonants() {
        std::ostringstream out;
        yk_stress_dict_gen::write_consonants(out);
        return out.str();
    }
};

TEST_F(StressDictGen, LineTable) {
    struct line_case {
        const char* line;
        bool ok;
        const char* out;  // or the error
    };
    const line_case cases[] = {
        {"about AH0 B AW1 T", true, "about ah-b-aw-t \xC9\x99-b-'a\xCA\x8A-t"},
        {"greenhouse G R IY1 N HH AW2 S", true,
         "greenhouse g-r-iy-n-hh-aw-s \xC9\xA1-\xC9\xB9-'i-n-h-\xCB\x8C" "a\xCA\x8A-s"},
        {"abacus AE B AH K AH S", true, "abacus ae-b-ah-k-ah-s \xC3\xA6-b-\xCA\x8C-k-\xCA\x8C-s"},
        {"a(2) EY", true, "a ey e\xC9\xAA"},
        {"'bout B AW T", true, "'bout b-aw-t b-a\xCA\x8A-t"},
        {"butter B AH1 T ER0 # comment", true, "butter b-ah-t-er b-'\xCA\x8C-t-\xC9\x9A"},
        {";;; comment", true, ""},
        {"", true, ""},
        {"lonely", false, "no phone"},
        {"odd AA QQ", false, "unknown phone QQ"},
    };
    for (const auto& c : cases) {
        std::string out, error;
        EXPECT_EQ(yk_stress_dict_gen::convert_line(c.line, out, error), c.ok) << c.line;
        EXPECT_EQ(c.ok ? out : error, c.out) << c.line;
    }
}

TEST_F(StressDictGen, StressDigitsBecomeStressPositions) {
    std::string about, error;
    ASSERT_TRUE(yk_stress_dict_gen::convert_line("about AH0 B AW1 T", about, error));
    ASSERT_EQ(pron_evaluate_stress_dict::init_str(about + "\n", consonants()), 1);
    std::vector<int> pos;
    for (const auto& m : pron_evaluate_stress_dict::word_stress_map.at("about").prons[0].monos)
        pos.push_back(m.stress_pos);
    EXPECT_EQ(pos, (std::vector<int>{-1, -1, 2, -1}));
    EXPECT_EQ(pron_evaluate_stress_dict::us_consonant_set.size(), 24u);
}

TEST_F(StressDictGen, TheWholeDictionaryLoadsEveryLine) {
    const std::string path = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
    ASSERT_TRUE(yk_test::debian_data_present(path));
    std::ifstream cmudict(path);
    std::ostringstream dict, errors;
    const auto stats = yk_stress_dict_gen::convert_dictionary(cmudict, dict, errors);
    EXPECT_EQ(stats.rejected, 0u) << errors.str().substr(0, 2000);

    size_t lines = 0;
    std::istringstream source(yk_test::read_file(path));
    for (std::string line; std::getline(source, line);)
        if (!line.empty()) ++lines;
    EXPECT_EQ(stats.entries, lines);
    EXPECT_GT(stats.entries, 130000u);

    log_capture log;
    ASSERT_EQ(pron_evaluate_stress_dict::init_str(dict.str(), consonants()), 1);
    EXPECT_TRUE(log.at(3).empty()) << log.at(3).front();
    size_t prons = 0;
    for (const auto& [word, entry] : pron_evaluate_stress_dict::word_stress_map) prons += entry.prons.size();
    EXPECT_EQ(prons, stats.entries);
    const auto& read = pron_evaluate_stress_dict::word_stress_map.at("read");
    EXPECT_EQ(read.prons.size(), 2u);
    EXPECT_EQ(read.prons[0].key, "rehd");  // "read R EH D" comes first
    EXPECT_EQ(read.prons[1].key, "riyd");

    // The build wrote the same resources.
    EXPECT_EQ(yk_test::read_file(std::string(YK_TEST_BINARY_DIR) + "/stress_dict/stress_dict.txt"), dict.str());
    EXPECT_EQ(yk_test::read_file(std::string(YK_TEST_BINARY_DIR) + "/stress_dict/stress_consonants.txt"),
              consonants());
}

}  // namespace
