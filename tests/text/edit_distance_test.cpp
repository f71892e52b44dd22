/*
 * Checks the aligner behind EditDistance::Instance(), which pairs a reference sequence with a
 * hypothesis so that the summed similarity is largest and gaps add nothing. Fixed tables pin
 * outputs and tie choices, and further tests pin how the similarity function is called, how the
 * string form turns its total into an int, and what null outputs and an empty function do. Random
 * and long inputs are then checked against two independent calculations: enumerate, which tries
 * every path and confirms the total, and plain_alignment, which also reproduces the tie order and
 * so confirms the exact path. The error code is a variable shared by the process, so the test that
 * provokes it sets it back to 0.
 */
#include "text/edit_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using yk_asr_pronunciation_evaluate::word_t;
using yk_asr_txt_pron_eval::EditDistance;
using yk_asr_txt_pron_eval::MatchStatus;
using yk_asr_txt_pron_eval::yk_asr_audio_libvad_error_code_20171120;

namespace {

using strings = std::vector<std::string>;

// Similarity from a table of (reference, hypothesis) pairs; equal items 1.0, others 0.
struct table_sim {
    // The key is ordered, so {"a","b"} says nothing about {"b","a"}. An entry also overrides
    // equality: a table holding {"a","a"} at 0.01 makes two equal items a weak pair.
    std::map<std::pair<std::string, std::string>, float> pairs;
    float operator()(const std::string& a, const std::string& b) const {
        auto it = pairs.find({a, b});
        if (it != pairs.end()) return it->second;
        return a == b ? 1.0f : 0.0f;
    }
};

// ref, hyp and status run in parallel, one entry per alignment position, with an empty string on
// the side that has a gap. Statuses are kept as int so that they compare directly with the
// literals in the tables.
struct alignment {
    strings ref;
    strings hyp;
    std::vector<int> status;
    float total = 0;
};

// Goes through Process2 because the string form of Process returns the total as a truncated int,
// which would hide fractions such as 2.5.
alignment align(const strings& ref, const strings& hyp, const EditDistance::str_sim_fun& sim) {
    alignment out;
    std::vector<MatchStatus> status;
    out.total = EditDistance::Instance()->Process2(ref, hyp, &out.ref, &out.hyp, &status, sim);
    for (MatchStatus s : status) out.status.push_back(s);
    return out;
}

// One row: pairs feeds table_sim, while ref_out, hyp_out and status are the expected parallel
// outputs and must have equal lengths. Status 0 is a match, 1 a substitution, 2 a deletion
// (reference item alone) and 3 an insertion (hypothesis item alone).
struct table_case {
    const char* name;
    strings ref;
    strings hyp;
    std::map<std::pair<std::string, std::string>, float> pairs;
    strings ref_out;
    strings hyp_out;
    std::vector<int> status;
    float total;
};

}  // namespace

TEST(EditDistance, TableOfAlignments) {
    // Rows with equal candidates depend on the tie order. In "crossing pairs" b/b is worth 1.0
    // just like a/a; at the last cell dropping b from the reference ties with dropping a from the
    // hypothesis, the deletion wins, and the path therefore keeps a/a, giving 3, 0, 2.
    const std::vector<table_case> cases = {
        {"both empty", {}, {}, {}, {}, {}, {}, 0.0f},
        {"empty reference", {}, {"x", "y"}, {}, {"", ""}, {"x", "y"}, {3, 3}, 0.0f},
        {"empty hypothesis", {"a", "b"}, {}, {}, {"a", "b"}, {"", ""}, {2, 2}, 0.0f},
        // All three candidates score 0: the deletion wins the last cell, so the trace
        // reads insertion first, then deletion.
        {"tie at zero", {"a"}, {"b"}, {}, {"", "a"}, {"b", ""}, {3, 2}, 0.0f},
        {"low similarity pair", {"a"}, {"b"}, {{{"a", "b"}, 0.01f}}, {"a"}, {"b"}, {1}, 0.01f},
        {"exactly 1.0 matches", {"a"}, {"b"}, {{{"a", "b"}, 1.0f}}, {"a"}, {"b"}, {0}, 1.0f},
        {"0.999 substitutes", {"a"}, {"b"}, {{{"a", "b"}, 0.999f}}, {"a"}, {"b"}, {1}, 0.999f},
        {"identical", {"a", "b", "c"}, {"a", "b", "c"}, {}, {"a", "b", "c"}, {"a", "b", "c"},
         {0, 0, 0}, 3.0f},
        // c is dropped and x inserted: c/x scores 0, so the tie goes to the gaps.
        {"deletion and insertion", {"a", "c", "b"}, {"a", "x", "b"}, {},
         {"a", "", "c", "b"}, {"a", "x", "", "b"}, {0, 3, 2, 0}, 2.0f},
        // An insertion, then later a deletion, each beside matches.
        {"insertion then deletion", {"a", "b", "c"}, {"x", "a", "b"}, {},
         {"", "a", "b", "c"}, {"x", "a", "b", ""}, {3, 0, 0, 2}, 2.0f},
        {"substitution in the middle", {"a", "c", "b"}, {"a", "x", "b"}, {{{"c", "x"}, 0.5f}},
         {"a", "c", "b"}, {"a", "x", "b"}, {0, 1, 0}, 2.5f},
        // One exact pair (a/a) beats two weak crossing ones (0.3 + 0.3).
        {"crossing pairs", {"a", "b"}, {"b", "a"}, {{{"a", "b"}, 0.3f}, {{"b", "a"}, 0.3f}},
         {"", "a", "b"}, {"b", "a", ""}, {3, 0, 2}, 1.0f},
    };
    for (const table_case& c : cases) {
        // The EXPECT checks below carry on after a failure, so the row's name is needed to tell
        // which alignment went wrong.
        SCOPED_TRACE(c.name);
        const alignment got = align(c.ref, c.hyp, table_sim{c.pairs});
        EXPECT_EQ(got.ref, c.ref_out);
        EXPECT_EQ(got.hyp, c.hyp_out);
        EXPECT_EQ(got.status, c.status);
        EXPECT_FLOAT_EQ(got.total, c.total);
    }
}

// Every item has its own name, so the recorded list shows both argument order and traversal: the
// reference is the outer loop, the hypothesis the inner one, 2 x 3 = 6 calls. Comparing whole
// lists makes a repeated, missing or reordered call fail.
TEST(EditDistance, SimilarityCalledOncePerPairReferenceFirst) {
    std::vector<std::pair<std::string, std::string>> calls;
    auto sim = [&calls](const std::string& a, const std::string& b) {
        calls.emplace_back(a, b);
        return 0.0f;
    };
    align({"r1", "r2"}, {"h1", "h2", "h3"}, sim);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"r1", "h1"}, {"r1", "h2"}, {"r1", "h3"}, {"r2", "h1"}, {"r2", "h2"}, {"r2", "h3"}};
    EXPECT_EQ(calls, expected);
}

TEST(EditDistance, WordFormCarriesTexts) {
    std::vector<word_t> ref(2), hyp(2);
    ref[0].word = "hello";
    ref[0].key = "hello_0";
    ref[1].word = "world";
    hyp[0].word = "hollow";
    hyp[1].word = "world";
    // The 0.4 is given only when the key arrives, which shows that the callback receives the whole
    // word and not just its text. Without it hello/hollow would score 0 and fall apart into two
    // gaps.
    auto sim = [](const word_t& a, const word_t& b) {
        if (a.word == b.word) return 1.0f;
        return a.key == "hello_0" ? 0.4f : 0.0f;
    };
    // The outputs start with leftover entries, so the comparisons below fail if results are
    // appended instead of replacing what was there.
    strings ref_out{"stale"}, hyp_out{"stale"};
    std::vector<MatchStatus> status{yk_asr_txt_pron_eval::MS_INSERTION};
    const float total = EditDistance::Instance()->Process(ref, hyp, &ref_out, &hyp_out, &status, sim);
    // hello/hollow gives 0.4 and world/world 1.0. The form taking words returns this float sum as
    // it is, unlike the string form of Process.
    EXPECT_FLOAT_EQ(total, 1.4f);
    EXPECT_EQ(ref_out, (strings{"hello", "world"}));
    EXPECT_EQ(hyp_out, (strings{"hollow", "world"}));
    EXPECT_EQ(status, (std::vector<MatchStatus>{yk_asr_txt_pron_eval::MS_SUBSTITUTION,
                                                yk_asr_txt_pron_eval::MS_MATCH}));
}

TEST(EditDistance, IntFormTruncatesTheTotal) {
    struct int_case {
        float pair_sim;
        int copies;
        int expected;
    };
    // Totals 3.7, 2.99 (three pairs of 0.996...), 0.5 and 3e9 (clamped).
    const std::vector<int_case> cases = {
        {0.925f, 4, 3}, {0.9966667f, 3, 2}, {0.5f, 1, 0}, {1.5e9f, 2, INT_MAX}};
    // All pairs share one positive similarity, so pairing everything along the diagonal is best
    // and the total is copies x pair_sim: 4 x 0.925 = 3.7, which truncates to 3. Two pairs of
    // 1.5e9 exceed the int range and must give INT_MAX.
    for (const int_case& c : cases) {
        strings ref(static_cast<size_t>(c.copies), "a");
        strings hyp(static_cast<size_t>(c.copies), "b");
        strings ref_out, hyp_out;
        std::vector<MatchStatus> status;
        const float sim = c.pair_sim;
        EXPECT_EQ(EditDistance::Instance()->Process(
                      ref, hyp, &ref_out, &hyp_out, &status,
                      [sim](const std::string&, const std::string&) { return sim; }),
                  c.expected)
            << c.pair_sim << " x " << c.copies;
    }
}

TEST(EditDistance, NullOutputFailsWithoutWriting) {
    const auto sim = [](const std::string& a, const std::string& b) { return a == b ? 1.0f : 0.0f; };
    const strings ref{"a"}, hyp{"a"};
    // Each pass leaves out one of the three outputs while the other two are valid, so each null
    // check is exercised alone.
    for (int missing = 0; missing < 3; ++missing) {
        // Cleared on each pass; otherwise the code left by the previous pass would satisfy the
        // check for 200050.
        yk_asr_audio_libvad_error_code_20171120 = 0;
        strings ref_out{"keep"}, hyp_out{"keep"};
        std::vector<MatchStatus> status{yk_asr_txt_pron_eval::MS_DELETION};
        strings* r = missing == 0 ? nullptr : &ref_out;
        strings* h = missing == 1 ? nullptr : &hyp_out;
        std::vector<MatchStatus>* s = missing == 2 ? nullptr : &status;
        EXPECT_EQ(EditDistance::Instance()->Process2(ref, hyp, r, h, s, sim), -1.0f);
        EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 200050);
        EXPECT_EQ(EditDistance::Instance()->Process(ref, hyp, r, h, s, sim), -1);
        // The outputs that were passed must still hold their initial entry: a call that fails may
        // not clear them first.
        EXPECT_EQ(ref_out, strings{"keep"});
        EXPECT_EQ(hyp_out, strings{"keep"});
        EXPECT_EQ(status.size(), 1u);
    }
    std::vector<word_t> words(1);
    EXPECT_EQ(EditDistance::Instance()->Process(words, words, nullptr, nullptr, nullptr,
                                                [](const word_t&, const word_t&) { return 1.0f; }),
              -1.0f);
    // Later tests in the same process read this variable, so the provoked error must not remain in
    // it.
    yk_asr_audio_libvad_error_code_20171120 = 0;
}

TEST(EditDistance, EmptySimilarityThrowsWhenCalled) {
    strings ref_out, hyp_out;
    std::vector<MatchStatus> status;
    const EditDistance::str_sim_fun empty;
    // Calling an empty std::function throws std::bad_function_call, and a single a/b pair is
    // enough to force a call. The exception has to reach the caller.
    EXPECT_THROW(EditDistance::Instance()->Process2({"a"}, {"b"}, &ref_out, &hyp_out, &status, empty),
                 std::bad_function_call);
    // Nothing to compare: the function is never called.
    EXPECT_EQ(EditDistance::Instance()->Process2({}, {"b"}, &ref_out, &hyp_out, &status, empty), 0.0f);
    // With no reference the one hypothesis item is still written out, as an insertion.
    EXPECT_EQ(hyp_out, strings{"b"});
}

namespace {

// Largest summed similarity over every monotone alignment, each path enumerated and
// summed on its own.
void enumerate(const strings& ref, const strings& hyp, size_t i, size_t j, double sum,
               const table_sim& sim, double& best) {
    // A path counts only once both sequences are used up. The caller starts best at -1, so even a
    // path summing to 0 replaces it.
    if (i == ref.size() && j == hyp.size()) {
        best = std::max(best, sum);
        return;
    }
    // The branches skip a reference item, skip a hypothesis item, or pair the two. sum is passed
    // by value, so one branch cannot disturb another. The number of paths grows quickly, 1683 for
    // five items on each side, which is why callers must keep the sequences short.
    if (i < ref.size()) enumerate(ref, hyp, i + 1, j, sum, sim, best);
    if (j < hyp.size()) enumerate(ref, hyp, i, j + 1, sum, sim, best);
    if (i < ref.size() && j < hyp.size())
        enumerate(ref, hyp, i + 1, j + 1, sum + sim(ref[i], hyp[j]), sim, best);
}

TEST(EditDistanceCursors, EachStatusMovesItsSides) {
    struct Case {
        MatchStatus status;
        std::size_t ref, hyp;
    };
    using namespace yk_asr_txt_pron_eval;
    // Starting from 0, the expected cursors equal the number of items a status consumes on each
    // side. An unset status consumes nothing, so a loop driven only by such steps would not move
    // forward.
    const Case cases[] = {{MS_MATCH, 1, 1}, {MS_SUBSTITUTION, 1, 1}, {MS_DELETION, 1, 0}, {MS_INSERTION, 0, 1},
                          {MS_UNSET, 0, 0}};
    for (const Case& c : cases) {
        std::size_t ref = 0, hyp = 0;
        yk_asr_txt_pron_eval::advance_cursors(c.status, ref, hyp);
        EXPECT_EQ(ref, c.ref) << c.status;
        EXPECT_EQ(hyp, c.hyp) << c.status;
    }
}

}  // namespace

TEST(EditDistance, TotalEqualsBruteForceOnRandomSequences) {
    // The seed is fixed and mt19937 has a standardised output sequence, so the round number in a
    // failure message is enough to reproduce its input.
    std::mt19937 rng(20240611);
    const strings alphabet{"a", "b", "c", "d"};
    const std::vector<float> levels{0.0f, 0.01f, 0.23f, 0.5f, 0.999f, 1.0f};
    for (int round = 0; round < 300; ++round) {
        // All 16 letter pairs get an entry, so table_sim never falls back to equality here: equal
        // letters may score 0 and different ones 1.0.
        table_sim sim;
        for (const auto& a : alphabet)
            for (const auto& b : alphabet)
                sim.pairs[{a, b}] = levels[rng() % levels.size()];
        // Lengths run from 0 to 5, which covers empty sides and keeps the enumeration small.
        strings ref(rng() % 6), hyp(rng() % 6);
        for (auto& s : ref) s = alphabet[rng() % alphabet.size()];
        for (auto& s : hyp) s = alphabet[rng() % alphabet.size()];

        const alignment got = align(ref, hyp, sim);
        double best = -1.0;
        enumerate(ref, hyp, 0, 0, 0.0, sim, best);
        // The aligner's total is a float and the enumeration adds doubles, so they are compared
        // with a tolerance. Several paths may share the best sum; this test accepts whichever the
        // aligner returns, as long as the outputs are consistent.
        ASSERT_NEAR(got.total, best, 1e-4) << "round " << round;

        // The outputs describe an alignment of both sequences whose pairs sum to the total.
        ASSERT_EQ(got.ref.size(), got.status.size());
        ASSERT_EQ(got.hyp.size(), got.status.size());
        // i and j count the items consumed so far on each side, so every output entry is checked
        // against the next unused input item.
        size_t i = 0, j = 0;
        double sum = 0.0;
        for (size_t k = 0; k < got.status.size(); ++k) {
            const int st = got.status[k];
            if (st == 0 || st == 1) {
                ASSERT_EQ(got.ref[k], ref[i]);
                ASSERT_EQ(got.hyp[k], hyp[j]);
                const float s = sim(ref[i], hyp[j]);
                // The status follows the similarity, not equality of texts: 0.999 is a
                // substitution, and a/b at 1.0 is a match.
                ASSERT_EQ(st, s >= 1.0f ? 0 : 1);
                sum += s;
                ++i;
                ++j;
            } else if (st == 2) {
                ASSERT_EQ(got.ref[k], ref[i]);
                ASSERT_EQ(got.hyp[k], "");
                ++i;
            } else {
                ASSERT_EQ(st, 3);
                ASSERT_EQ(got.ref[k], "");
                ASSERT_EQ(got.hyp[k], hyp[j]);
                ++j;
            }
        }
        // Both counters must end at the full lengths, otherwise the alignment dropped items from
        // the tail.
        EXPECT_EQ(i, ref.size());
        EXPECT_EQ(j, hyp.size());
        EXPECT_NEAR(sum, best, 1e-4) << "round " << round;
    }
}

TEST(EditDistance, InstanceIsShared) {
    EXPECT_NE(EditDistance::Instance(), nullptr);
    EXPECT_EQ(EditDistance::Instance(), EditDistance::Instance());
}

namespace {

// Plain dynamic programme over every cell, with the aligner's tie order, for results to
// compare against: returns the total and the statuses from the start.
float plain_alignment(const std::vector<word_t>& ref, const std::vector<word_t>& hyp,
                      const std::function<float(const word_t&, const word_t&)>& sim, std::vector<int>& status) {
    const size_t n = ref.size(), m = hyp.size();
    // score[i][j] is the best sum for the first i reference and first j hypothesis words. Row 0
    // and column 0 stay 0 because gaps cost nothing.
    std::vector<std::vector<float>> score(n + 1, std::vector<float>(m + 1, 0.0f));
    // Filling with 3 makes row 0 read as insertions; column 0 is set to 2 in the loop. The trace
    // relies on these borders to reach the origin without stepping below 0.
    std::vector<std::vector<int>> st(n + 1, std::vector<int>(m + 1, 3));
    for (size_t i = 1; i <= n; ++i) {
        st[i][0] = 2;
        for (size_t j = 1; j <= m; ++j) {
            const float s = sim(ref[i - 1], hyp[j - 1]);
            const float up = score[i - 1][j], diag = score[i - 1][j - 1] + s, left = score[i][j - 1];
            // Ties go to the deletion first, then the pair, then the insertion. For a against b at
            // similarity 0 all three candidates are 0: the last cell becomes 2, the trace moves to
            // row 0 and reads 3, and the result is 3, 2. Changing a >= to > here would select
            // other paths.
            if (up >= left && up >= diag) {
                score[i][j] = up;
                st[i][j] = 2;
            } else if (diag >= left) {
                score[i][j] = diag;
                st[i][j] = s >= 1.0f ? 0 : 1;
            } else {
                score[i][j] = left;
                st[i][j] = 3;
            }
        }
    }
    status.clear();
    // Walks back from the last cell, putting each status in front so that the list reads from the
    // start. A deletion leaves j alone, an insertion leaves i alone, and a pair moves both.
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        const int s = st[i][j];
        status.insert(status.begin(), s);
        if (s != 3) --i;
        if (s != 2) --j;
    }
    return score[n][m];
}

// Builds a word with one pronunciation, one phone per character of phones. begin goes into the key
// and the phone times, so spoken("read", "rid", 10) and spoken("read", "rid", 30) differ only in
// those.
word_t spoken(const std::string& text, const std::string& phones, int begin) {
    word_t w;
    w.word = text;
    w.key = text + "_" + std::to_string(begin);
    yk_asr_pronunciation_evaluate::pron_t p;
    for (char c : phones) p.phones.push_back({std::string(1, c), -1.0f, begin, begin + 3});
    w.prons.push_back(p);
    return w;
}

}  // namespace

TEST(EditDistance, ParagraphComparesEachDistinctPairOnce) {
    // A 200-word paragraph over 37 words, recognised with substitutions, deletions and
    // insertions; recognised words carry their own times and keys.
    const strings vocabulary{"the", "a", "of", "river", "bank", "near", "park", "school", "children", "play",
                             "teachers", "walk", "slowly", "through", "garden", "flowers", "trees", "birds",
                             "sing", "songs", "people", "read", "books", "drink", "coffee", "tea", "talk",
                             "about", "weather", "news", "family", "friends", "work", "travel", "every",
                             "morning", "before"};
    std::vector<word_t> ref, hyp;
    for (int i = 0; i < 200; ++i) {
        const std::string& w = vocabulary[(i * 7 + i / 5) % vocabulary.size()];
        ref.push_back(spoken(w, w, 0));
        // Skipping here drops the recognised word, and any extra word for the same i too. That
        // makes 15 deletions and 16 extra words, so hyp has 200 - 15 + 16 = 201 entries.
        if (i % 13 == 5) continue;
        const std::string& h = i % 9 == 3 ? vocabulary[(i * 7 + 1) % vocabulary.size()] : w;
        hyp.push_back(spoken(h, h, i * 10));
        if (i % 11 == 7) hyp.push_back(spoken(vocabulary[(i * 3) % vocabulary.size()], "x", i * 10 + 5));
    }
    // Shared letters over the longer length: deterministic and reading only texts.
    auto letters = [](const word_t& a, const word_t& b) {
        // Only this line can return 1.0. The + 1 in the divisor below keeps other pairs under it:
        // tea against the shares t and e, giving 2 / (3 + 1) = 0.5. The phone count separates a
        // normal word from an extra one with the same text and the single phone "x".
        if (a.word == b.word && a.prons[0].phones.size() == b.prons[0].phones.size()) return 1.0f;
        int shared = 0;
        for (char c : a.word) shared += b.word.find(c) != std::string::npos;
        return static_cast<float>(shared) / static_cast<float>(std::max(a.word.size(), b.word.size()) + 1);
    };
    // Distinct pairs counted by text and phones, the way the words were made.
    std::set<std::tuple<std::string, std::string, std::string>> distinct;
    // The first phone is enough to tell the two kinds of recognised word apart, since no
    // vocabulary word starts with x. Reference phones follow from their text and need no place in
    // the key.
    for (const auto& r : ref)
        for (const auto& h : hyp) distinct.emplace(r.word, h.word, h.prons[0].phones[0].name);
    size_t calls = 0;
    const EditDistance::word_sim_fun counted = [&](const word_t& a, const word_t& b) {
        ++calls;
        return letters(a, b);
    };
    strings ref_out, hyp_out;
    std::vector<MatchStatus> status;
    const float total = EditDistance::Instance()->Process(ref, hyp, &ref_out, &hyp_out, &status, counted);
    EXPECT_EQ(calls, distinct.size());
    // Shows that the input repeats enough to be a real test: 200 x 201 = 40200 cells give a limit
    // of 4020, while 37 reference words against at most 74 recognised variants make no more than
    // 2738 pairs.
    EXPECT_LT(distinct.size(), ref.size() * hyp.size() / 10);

    std::vector<int> expected;
    // Uses letters directly, so the comparisons made here do not add to calls.
    const float expected_total = plain_alignment(ref, hyp, letters, expected);
    // Exact equality is intended: reusing a stored similarity must give the same float sum as
    // computing it for every cell.
    EXPECT_EQ(total, expected_total);
    ASSERT_EQ(status.size(), expected.size());
    for (size_t k = 0; k < status.size(); ++k) EXPECT_EQ(static_cast<int>(status[k]), expected[k]) << k;
}

TEST(EditDistance, WordsWithOtherPhonesOrTypesAreComparedApart) {
    // Same text, other phones or type: separate comparisons. Other times and keys: shared.
    // Short lists and long ones (the four words ten times over) alike.
    std::vector<word_t> ref{spoken("read", "rid", 0)};
    word_t typed = spoken("read", "rid", 0);
    // This word has the same text and phones as the first of the four, so type alone must keep it
    // apart.
    typed.type = 104;
    const std::vector<word_t> four{spoken("read", "rid", 10), spoken("read", "red", 20), spoken("read", "rid", 30),
                                   typed};
    for (int copies : {1, 10}) {
        std::vector<word_t> hyp;
        for (int c = 0; c < copies; ++c) hyp.insert(hyp.end(), four.begin(), four.end());
        std::vector<std::string> seen;
        const EditDistance::word_sim_fun sim = [&](const word_t& a, const word_t& b) {
            seen.push_back(b.key);
            return a.prons[0].phones[1].name == b.prons[0].phones[1].name ? 1.0f : 0.5f;
        };
        strings ref_out, hyp_out;
        std::vector<MatchStatus> status;
        EditDistance::Instance()->Process(ref, hyp, &ref_out, &hyp_out, &status, sim);
        // Each group is compared through its first word: read_30 reuses the result of read_10, and
        // read_0 is the typed word. Ten copies make 40 recognised words but still three calls.
        EXPECT_EQ(seen, (strings{"read_10", "read_20", "read_0"})) << copies;
        // The single reference word is paired with one recognised word and the others are
        // insertions, so there is one status per recognised word. A deletion would add one more.
        EXPECT_EQ(status.size(), hyp.size()) << copies;
    }
}

TEST(EditDistance, TiesFollowTheOrderOnRandomSequences) {
    // Few items and similarities that add up exactly, so that many cells tie: the path
    // and the total must be those of the plain programme, both sides 0 to 8 long.
    std::mt19937 rng(20261215);
    // Quarters and halves are exact in binary, so float sums carry no rounding and equal paths tie
    // exactly. With a level such as 0.1, rounding could settle a tie instead of the order under
    // test.
    const std::vector<float> levels{0.0f, 0.25f, 0.5f, 1.0f};
    for (int round = 0; round < 3000; ++round) {
        const int items = 1 + static_cast<int>(rng() % 3);
        // The table is filled for every pair of the items in use, because the lookup with at()
        // throws for a missing one.
        std::map<std::pair<std::string, std::string>, float> table;
        for (int a = 0; a < items; ++a)
            for (int b = 0; b < items; ++b)
                table[{std::string(1, 'a' + a), std::string(1, 'a' + b)}] = levels[rng() % levels.size()];
        auto sim = [&table](const word_t& a, const word_t& b) { return table.at({a.word, b.word}); };
        std::vector<word_t> ref(rng() % 9), hyp(rng() % 9);
        for (auto& w : ref) w.word = std::string(1, static_cast<char>('a' + rng() % items));
        for (auto& w : hyp) w.word = std::string(1, static_cast<char>('a' + rng() % items));

        std::vector<int> expected;
        const float expected_total = plain_alignment(ref, hyp, sim, expected);
        strings ref_out, hyp_out;
        std::vector<MatchStatus> status;
        const float total = EditDistance::Instance()->Process(ref, hyp, &ref_out, &hyp_out, &status, sim);
        ASSERT_EQ(total, expected_total) << "round " << round;
        // The total alone cannot show a wrong tie choice, since tied paths have the same sum;
        // comparing the statuses does.
        ASSERT_EQ(std::vector<int>(status.begin(), status.end()), expected) << "round " << round;
    }
}
