/*
 * Checks the segmenter that splits GBK text into dictionary words by finding the heaviest path
 * through a graph of candidate words. Each test fills a dictionary, loads it through the rig and
 * then calls a default-constructed eMornaSegment. The segmenter is never handed the rig, so the
 * two meet through shared dictionary state and loading has to come first. Small cases have weights
 * worked by hand, one test looks at the graph and the path weights directly, and the last compares
 * random inputs with an exhaustive search.
 */
#include "g2p/chinese/emorna_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/iconv_text.h"
#include "tests/support/word_data_rig.h"

namespace {

using DOZUvodure::eMornaSegment;
using DOZUvodure::eMornaSegResult;
using yk_test::gbk;

// Positions and lengths count characters, not bytes: in 中国人 the word 中国 is {0, 2} and 人 is {2, 1},
// although each character takes two bytes. The defaulted comparison is what lets whole vectors be
// compared in the tests.
struct range {
    int begin, length;
    bool operator==(const range&) const = default;
};

std::vector<range> ranges(const eMornaSegResult& r) {
    std::vector<range> out;
    for (const auto& [rg, info] : r) out.push_back({rg.begin, rg.length});
    return out;
}

word_data::dictionary base_dictionary() {
    word_data::dictionary d;
    d.pos_names = {"v", "n"};
    d.total_from_words = false;
    // With a fixed total of 1000, a weight is ln(frequency / 1000): a frequency of 1000 weighs 0
    // and 500 weighs about -0.69. Summing the word frequencies instead would shift the expected
    // weights whenever a test adds a word.
    d.total_frequency = 1000;
    d.default_weight = -20.0;
    return d;
}

TEST(EMornaSegment, FailsWhileTheDictionaryIsNotLoaded) {
    // The rig is created but load is not called, which is the state under test.
    yk_test::word_data_rig rig;
    eMornaSegResult result;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(eMornaSegment().segment(gbk("中国"), result));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "MornaWordDataDic not inited!\n");
    EXPECT_TRUE(result.empty());
}

TEST(EMornaSegment, EmptyTextAndOneKnownCharacter) {
    yk_test::word_data_rig rig;
    auto d = base_dictionary();
    d.words = {{gbk("中"), {3991}, {3992}, 1, 500}};
    ASSERT_TRUE(rig.load(d));
    eMornaSegResult result;
    // Empty text is a success with no words, unlike the unloaded dictionary, which returns false.
    EXPECT_TRUE(eMornaSegment().segment("", result));
    EXPECT_TRUE(result.empty());
    ASSERT_TRUE(eMornaSegment().segment(gbk("中"), result));
    ASSERT_EQ(ranges(result), (std::vector<range>{{0, 1}}));
    // The entry pointer is null for a character without an entry, so it is asserted before the
    // lines below read through it.
    ASSERT_NE(result[0].second, nullptr);
    EXPECT_EQ(result[0].second->codes[0], 3991);
    EXPECT_EQ(result[0].second->codes[8], 3992);
    EXPECT_EQ(result[0].second->pos, 1);
    // The braces make a copy, so EXPECT_EQ binds its reference to a temporary and not to the field
    // itself.
    EXPECT_EQ(uint32_t{result[0].second->frequency}, 500u);
    EXPECT_EQ(result[0].second->length, 1);
}

// Weights worked by hand: ln(freq / 1000), or the default weight.
struct seg_case {
    std::vector<std::pair<std::string, uint32_t>> words;  // UTF-8 text, frequency
    double default_weight;
    std::string text;
    std::vector<range> expected;
    const char* what;
};

// In the second case 中国 + 人 weighs -0.69 - 20 = -20.69 against -21.39 for three single characters.
// In the 8-character case the long word weighs 0 and the last 民 takes the default -1, against -9
// for nine single characters.
TEST(EMornaSegment, ChoosesTheHeaviestPath) {
    const std::vector<seg_case> cases = {
        // 中 + 国 = 0 + 0 equals 中国 = 0: the shorter first word wins the tie.
        {{{"中", 1000}, {"国", 1000}, {"中国", 1000}}, -20, "中国", {{0, 1}, {1, 1}}, "tie keeps the shorter word"},
        // 中国 ln(0.5) beats 中 + 国 = 2 ln(0.5).
        {{{"中", 500}, {"国", 500}, {"中国", 500}}, -20, "中国人", {{0, 2}, {2, 1}}, "longer word when heavier"},
        // A zero frequency takes the default weight -0.5, above 2 ln(0.5) = -1.39.
        {{{"中", 500}, {"国", 500}, {"中国", 0}}, -0.5, "中国", {{0, 2}}, "zero frequency gets the default weight"},
        // A missing shorter word does not stop the search for a longer one.
        {{{"中华人民", 1000}, {"中", 1}}, -20, "中华人民", {{0, 4}}, "missing 中华 and 中华人"},
        // An 8-character word is found; the ninth character stays on its own.
        {{{"中华人民共和国人", 1000}}, -1, "中华人民共和国人民", {{0, 8}, {8, 1}}, "at most 8 characters"},
        // Characters unknown to the word list each take the default weight.
        {{{"人", 1000}}, -3, "天人地", {{0, 1}, {1, 1}, {2, 1}}, "unknown characters stand alone"},
    };
    for (const auto& c : cases) {
        yk_test::word_data_rig rig;
        auto d = base_dictionary();
        d.default_weight = c.default_weight;
        for (const auto& [text, freq] : c.words) {
            const std::string g = gbk(text);
            // GBK text here has two bytes per character, so g.size() / 2 gives one code per
            // character. The value 10 is a filler that the expected ranges do not depend on.
            d.words.push_back({g, std::vector<uint16_t>(g.size() / 2, 10), {}, 0, freq});
        }
        ASSERT_TRUE(rig.load(d)) << c.what;
        eMornaSegResult result;
        ASSERT_TRUE(eMornaSegment().segment(gbk(c.text), result)) << c.what;
        EXPECT_EQ(ranges(result), c.expected) << c.what;
    }
}

TEST(EMornaSegment, GraphWeightsAndBestPaths) {
    yk_test::word_data_rig rig;
    auto d = base_dictionary();
    d.default_weight = -7.0;
    d.words = {{gbk("中"), {1}, {}, 0, 100}, {gbk("中国"), {1, 2}, {}, 0, 10}};
    ASSERT_TRUE(rig.load(d));
    std::vector<DOZUvodure::eMornaSegDag> dags;
    eMornaSegment seg;
    seg.findDags(gbk("中国"), dags, 8);
    ASSERT_EQ(dags.size(), 2u);
    ASSERT_EQ(dags[0].edges.size(), 2u);
    // An edge is keyed by the index of the word's last character, inclusive: 中 starting at 0 ends
    // at 0 and 中国 ends at 1.
    EXPECT_EQ(dags[0].edges[0].first, 0);
    EXPECT_DOUBLE_EQ(dags[0].edges[0].second.weight, std::log(0.1));
    EXPECT_EQ(dags[0].edges[1].first, 1);
    EXPECT_DOUBLE_EQ(dags[0].edges[1].second.weight, std::log(0.01));
    ASSERT_EQ(dags[1].edges.size(), 1u);  // 国 is no word: the default edge
    EXPECT_DOUBLE_EQ(dags[1].edges[0].second.weight, -7.0);
    EXPECT_EQ(dags[1].edges[0].second.info, nullptr);
    seg.calcDP(dags);
    // The single 中 followed by the default edge gives ln(0.1) - 7 = -9.30, while 中国 gives ln(0.01)
    // = -4.61, so the best first word ends at character 1.
    EXPECT_EQ(dags[0].bestEnd, 1);
    EXPECT_DOUBLE_EQ(dags[0].bestWeight, std::log(0.01));
    EXPECT_DOUBLE_EQ(dags[1].bestWeight, -7.0);
}

TEST(EMornaSegment, RareCharactersComeFromTheGbk34Tables) {
    yk_test::word_data_rig rig;
    auto d = base_dictionary();
    d.words = {{gbk("中"), {3991}, {}, 0, 500}};
    // A zero cell means the character has no code, so only the one set below gets an entry.
    d.gbk3.assign(kGbk3Cells, 0);
    d.gbk3[0] = 1234;  // 8140
    ASSERT_TRUE(rig.load(d));
    eMornaSegResult result;
    const std::string text = gbk("中") + "\x81\x40" + "\x81\x41";  // 8141 has no code
    ASSERT_TRUE(eMornaSegment().segment(text, result));
    ASSERT_EQ(ranges(result), (std::vector<range>{{0, 1}, {1, 1}, {2, 1}}));
    ASSERT_NE(result[1].second, nullptr);
    EXPECT_EQ(result[1].second->codes[0], 1234);
    EXPECT_EQ(result[1].second->codes[1], 0);
    // "n" is second in the base dictionary's list, so an index of 1 cannot be mistaken for a field
    // left at zero.
    EXPECT_EQ(result[1].second->pos, 1);  // index of "n"
    EXPECT_EQ(uint32_t{result[1].second->frequency}, 0u);
    EXPECT_EQ(result[1].second->length, 1);
    EXPECT_EQ(result[2].second, nullptr);
}

// Every segmentation of `n` characters, searched exhaustively. Sums run right to left as
// the dynamic programme's do, so equal paths compare equal; among the best, the one
// whose word lengths are smallest from the left wins.
struct brute_best {
    // Lower than any sum reached here, so the first complete split always replaces it.
    double weight = -1e300;
    std::vector<int> lengths;
};

// Tries each word that starts at character i, then recurses on the rest. An edge must not run past
// the end, and each position needs a one-character edge so that some split always reaches it; the
// caller's table provides both.
void search_all(const std::vector<std::map<int, double>>& edges, int i, std::vector<int>& lengths,
                brute_best& best) {
    const int n = static_cast<int>(edges.size());
    if (i == n) {
        double w = 0.0;
        int end = n;
        // Walks from the last word back, so end becomes the start of each word in turn. For
        // lengths {2, 1} over 3 characters it adds edges[2][1] first, then edges[0][2].
        // Floating-point sums depend on order, and another order could break or create ties.
        for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
            end -= *it;
            w = w + edges[static_cast<size_t>(end)].at(*it);
        }
        // Vectors compare element by element from the left, so on equal weight {1, 1} is preferred
        // to {2}.
        if (w > best.weight || (w == best.weight && lengths < best.lengths)) best = {w, lengths};
        return;
    }
    for (const auto& [length, weight] : edges[static_cast<size_t>(i)]) {
        (void)weight;
        lengths.push_back(length);
        search_all(edges, i + length, lengths, best);
        // The vector is shared by the whole recursion, so each branch must remove what it added
        // before the next length is tried.
        lengths.pop_back();
    }
}

TEST(EMornaSegment, MatchesExhaustiveSearchOnRandomDictionaries) {
    // Four characters are few enough for random texts to hit dictionary words often and give
    // competing paths.
    const std::vector<std::string> alphabet = {gbk("啊"), gbk("阿"), gbk("埃"), gbk("挨")};
    std::mt19937 rng(41);
    for (int round = 0; round < 150; ++round) {
        word_data::dictionary d;
        d.pos_names = {"n"};
        d.default_weight = -1.0 - static_cast<double>(rng() % 80) / 10.0;
        // emplace keeps the first frequency when a word is drawn twice, so the dictionary holds it
        // once and the total below counts it once.
        std::map<std::string, uint32_t> words;
        const int word_count = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < word_count; ++k) {
            std::string w;
            const int len = 1 + static_cast<int>(rng() % 4);
            for (int c = 0; c < len; ++c) w += alphabet[rng() % alphabet.size()];
            words.emplace(w, static_cast<uint32_t>(rng() % 6));  // zero frequencies too
        }
        for (const auto& [w, f] : words) d.words.push_back({w, std::vector<uint16_t>(w.size() / 2, 5), {}, 0, f});
        yk_test::word_data_rig rig;
        ASSERT_TRUE(rig.load(d));
        // This dictionary does not use the fixed total of 1000: weights are relative to the sum,
        // so a frequency of 3 in a total of 10 weighs ln(0.3). If all frequencies are zero, each
        // edge takes the default weight and the split with the fewest words wins.
        uint64_t total = 0;
        for (const auto& [w, f] : words) total += f;

        for (int t = 0; t < 10; ++t) {
            const int n = 1 + static_cast<int>(rng() % 8);
            std::string text;
            for (int c = 0; c < n; ++c) text += alphabet[rng() % alphabet.size()];
            // Edges by hand: every dictionary word at each position, a lone default
            // character where no one-character word exists.
            std::vector<std::map<int, double>> edges(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                for (int len = 1; len <= 8 && i + len <= n; ++len) {
                    auto it = words.find(text.substr(2 * static_cast<size_t>(i), 2 * static_cast<size_t>(len)));
                    if (it != words.end()) {
                        edges[static_cast<size_t>(i)][len] =
                            it->second != 0 && total > 0
                                ? std::log(static_cast<double>(it->second) / static_cast<double>(total))
                                : d.default_weight;
                    } else if (len == 1) {
                        edges[static_cast<size_t>(i)][1] = d.default_weight;
                    }
                }
            }
            brute_best best;
            std::vector<int> lengths;
            // Eight characters can be split in at most 2^7 = 128 ways, so trying them all stays
            // cheap.
            search_all(edges, 0, lengths, best);

            eMornaSegResult result;
            ASSERT_TRUE(eMornaSegment().segment(text, result));
            std::vector<int> got;
            // Lengths are enough to identify a split, because each word starts where the one
            // before it ends.
            for (const auto& [rg, info] : result) got.push_back(rg.length);
            ASSERT_EQ(got, best.lengths) << "round " << round << " text " << yk_test::iconv_text(text, "GBK", "UTF-8");
        }
    }
}

}  // namespace
