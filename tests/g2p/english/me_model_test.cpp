/*
 * Checks the tag search, the feature strings and the class probabilities of the two models, then
 * tagging and phrasing on a whole utterance. brute_force() scores every tag sequence with the
 * formula and tie rule that me_viterbi() has to follow, and so serves as the reference for short
 * sentences. The fixture tests go in pipeline order: EnTextToUtterance(), MePosTagger(),
 * LetterToSyPh() and then MePhrase(), which marks its breaks on phones and so needs them there
 * first.
 */
#include "g2p/english/me_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "g2p/english/en_pipeline.h"
#include "g2p/english/en_text_lib.h"
#include "g2p/english/letter_to_sound.h"
#include "tests/support/en_text_kit.h"

namespace {

// Plain product over every tag sequence; the first best in lexicographic order.
std::vector<int> brute_force(const std::vector<std::vector<double>>& e, const std::vector<uint32_t>& trans) {
    const size_t n = e.size();
    // The smallest tag count stands in the denominator for the first word, which has no previous
    // tag whose count could be used.
    uint32_t m = trans[0];
    for (int i = 1; i < 39; ++i) m = std::min(m, trans[i]);
    std::vector<int> seq(n, 0), best;
    double top = -1;
    while (true) {
        // The table holds 39 tag counts and then rows of 40 by current tag, with the previous tag
        // as column and column 39 for the sentence start. Adding 1 above and 39 below keeps an
        // unseen pair above zero: count 0 after a tag seen 9 times gives 1 / 48.
        double p = (trans[39 + 40 * seq[0] + 39] + 1.0) / (m + 39.0) * e[0][seq[0]];
        for (size_t t = 1; t < n; ++t)
            p *= (trans[39 + 40 * seq[t] + seq[t - 1]] + 1.0) / (trans[seq[t - 1]] + 39.0) * e[t][seq[t]];
        // Strictly greater, so the first of equal sequences stays; starting from -1 lets even a
        // product of 0 be taken.
        if (p > top) {
            top = p;
            best = seq;
        }
        // Counts up with the last word fastest: {5, 38} becomes {6, 0}. When k reaches 0 the
        // sequences are used up.
        size_t k = n;
        while (k > 0 && seq[k - 1] == 38) seq[--k] = 0;
        if (k == 0) break;
        ++seq[k - 1];
    }
    return best;
}

TEST(me_model, viterbi_equals_brute_force_on_random_models) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> count(0, 9);
    std::uniform_real_distribution<double> weight(0.01, 1.0);
    for (int trial = 0; trial < 12; ++trial) {
        std::vector<uint32_t> trans(1639);
        for (uint32_t& v : trans) v = count(rng);
        // Three words already make 39 x 39 x 39 = 59319 sequences for brute_force().
        for (size_t n = 1; n <= 3; ++n) {
            std::vector<std::vector<double>> e(n, std::vector<double>(39));
            for (auto& row : e) {
                double sum = 0;
                // Assigns the draw to v and adds it to the sum, so that the next loop can scale
                // the row to a total of 1.
                for (double& v : row) sum += v = weight(rng);
                for (double& v : row) v /= sum;
            }
            EXPECT_EQ(me_viterbi(e, trans), brute_force(e, trans)) << trial << " " << n;
        }
    }
}

TEST(me_model, viterbi_of_a_long_sentence_does_not_underflow) {
    // 400 words at 1e-3 each underflow a plain product; the log domain keeps the best path.
    std::vector<uint32_t> trans(1639, 0);
    std::vector<std::vector<double>> e(400, std::vector<double>(39, 1e-3));
    // With zero counts every transition is 1 / 39, so the doubled entry alone decides the tag:
    // word 6 takes 42 % 39 = 3.
    for (size_t t = 0; t < e.size(); ++t) e[t][(t * 7) % 39] = 2e-3;
    const std::vector<int> tags = me_viterbi(e, trans);
    for (size_t t = 0; t < e.size(); ++t) EXPECT_EQ(tags[t], static_cast<int>((t * 7) % 39)) << t;
}

TEST(me_model, equal_scores_keep_tag_zero) {
    std::vector<uint32_t> trans(1639, 0);
    std::vector<std::vector<double>> e(3, std::vector<double>(39, 1.0 / 39));
    EXPECT_EQ(me_viterbi(e, trans), (std::vector<int>{0, 0, 0}));
    // Probabilities of zero tie as well, and the result is still one valid tag per word.
    std::vector<std::vector<double>> zero(2, std::vector<double>(39, 0.0));
    EXPECT_EQ(me_viterbi(zero, trans), (std::vector<int>{0, 0}));
}

TEST(me_model, one_word_sentence_uses_beg_and_end) {
    // A feature string ends in its class number, and BEG or END stands in for a neighbour outside
    // the sentence. The checks below go by index, so the order of the strings matters too.
    EXPECT_EQ(me_tagger_features({"cat"}, {}, 0, 6),
              (std::vector<std::string>{"w_2_BEG_6", "w_1_BEG_6", "w0_cat_6", "w1_END_6", "w2_END_6", "p_2_BEG_6",
                                        "p_1_BEG_6", "p_2_BEG_p_1_BEG_6"}));
    const std::vector<std::string> f = me_phraser_features({"cat"}, {"nn"}, {2}, 0, 1);
    ASSERT_EQ(f.size(), 36u);
    EXPECT_EQ(f[0], "w_2_BEG_1");
    EXPECT_EQ(f[2], "w0_cat_1");
    EXPECT_EQ(f[6], "w_1_BEG_w0_cat_1");
    EXPECT_EQ(f[11], "p0_nn_1");
    EXPECT_EQ(f[16], "p0_nn_p1_END_1");
    EXPECT_EQ(f[18], "l_2_0_1");
    EXPECT_EQ(f[20], "l0_2_1");
    EXPECT_EQ(f[25], "l0_2_l1_0_1");
    EXPECT_EQ(f[29], "p0_nn_l0_2_1");
    EXPECT_EQ(f[35], "p1_END_l1_0_p2_END_l2_0_1");
    // Two words back from the second of three: the first word and its tag.
    const std::vector<std::string> g = me_tagger_features({"a", "b", "c"}, {"dt", "nn"}, 2, 0);
    EXPECT_EQ(g[0], "w_2_a_0");
    EXPECT_EQ(g[7], "p_2_dt_p_1_nn_0");
}

struct tiny_models : ::testing::Test {
    void SetUp() override {
        lib = TextLibInitialENGFromBytes(bytes);
        ASSERT_NE(lib, nullptr);
        handle = TextInitialENG(lib);
        utt = AllocUtterance(nullptr);
    }
    void TearDown() override {
        FreeUtterance(utt);
        TextFreeENG(handle);
        TextLibFreeENG(lib);
    }
    std::vector<uint8_t> bytes = yk_test::tiny_en_text();
    EnTextLib* lib = nullptr;
    EnTextHandle* handle = nullptr;
    TUTTERANCE* utt = nullptr;
};

// The probabilities are a softmax over 39 classes. For "the", class 13 gets e^3 = 20.09 of a total
// of 58.09, about 0.346, and the others about 0.017. "dog" has no known feature, so its classes
// tie and the lowest index is best.
TEST_F(tiny_models, found_features_add_twice_their_weight_and_missing_ones_nothing) {
    std::vector<MeItem> items(2);
    items[0].features.resize(39);
    items[1].features.resize(39);
    for (int c = 0; c < 39; ++c) {
        items[0].features[c] = me_tagger_features({"the"}, {}, 0, c);
        items[1].features[c] = me_tagger_features({"dog"}, {}, 0, c);
    }
    ASSERT_EQ(ME_computeProb(lib->tagger.model, items), 1);
    // "the": class 13 scores 2 x 1.5 = 3, the rest 0.
    const double top = std::exp(3.0) / (38.0 + std::exp(3.0));
    EXPECT_NEAR(items[0].prob[13], top, 1e-12);
    EXPECT_NEAR(items[0].prob[0], 1.0 / (38.0 + std::exp(3.0)), 1e-12);
    EXPECT_EQ(items[0].best, 13);
    for (int c = 0; c < 39; ++c) EXPECT_NEAR(items[1].prob[c], 1.0 / 39, 1e-12);
    EXPECT_EQ(items[1].best, 0);
}

TEST_F(tiny_models, tagger_writes_the_tags) {
    EnTextToUtterance("the cat dog", utt, handle);
    ASSERT_EQ(MePosTagger(handle, utt), 1);
    std::vector<std::string> tags;
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next) tags.push_back(static_cast<TWORDATTR*>(w->attributes)->pos);
    // cat: w0 (2 x 1.0) and p_1 after dt (2 x 0.5) make nn; dog after nn has no feature: tag 0.
    EXPECT_EQ(tags, (std::vector<std::string>{"dt", "nn", "vbd"}));
    ASSERT_EQ(handle->word_tags.size(), 3u);
    // Class 6 is nn, with the score 2 + 1 = 3 from the two features named above; the second one
    // depends on the tag chosen for the word before.
    EXPECT_NEAR(handle->word_tags[1].prob[6], std::exp(3.0) / (38.0 + std::exp(3.0)), 1e-12);
    EXPECT_EQ(handle->word_tags[1].count, 39);
    EXPECT_EQ(MePosTagger(nullptr, utt), 0);
}

TEST_F(tiny_models, phrasing_breaks_where_the_model_says_and_at_the_end) {
    // The digit in abcd1 leaves that word without phones, so it cannot carry a break and falls
    // into the phrase of world.
    EnTextToUtterance("hello abcd1 world", utt, handle);
    MePosTagger(handle, utt);
    LetterToSyPh(lib, utt);
    ASSERT_EQ(MePhrase(lib, utt), 1);
    std::vector<std::string> breaks;
    for (TELEMENT* p = utt->phones; p != nullptr; p = p->next)
        if (static_cast<TPHONEATTR*>(p->attributes)->brk->level == 2) breaks.push_back(p->text);
    EXPECT_EQ(breaks, (std::vector<std::string>{"ow", "d"}));  // hello's and world's last phones
    ASSERT_EQ(utt->phrase_count, 2);
    ASSERT_EQ(utt->phrase_group_count, 2);
    TELEMENT* first = utt->phrases;
    TELEMENT* second = first->next;
    EXPECT_STREQ(first->text, "hello ");
    // The phrase text leaves out the word without phones, although the phrase has it as its first
    // child.
    EXPECT_STREQ(second->text, "world ");
    EXPECT_EQ(first->child_count, 1);
    EXPECT_EQ(second->child_count, 1);  // the word without phones is not counted
    TELEMENT* middle = utt->words->next;
    EXPECT_EQ(middle->first_child, nullptr);
    EXPECT_EQ(middle->parent, second);  // but is a child of the phrase
    EXPECT_EQ(second->first_child, middle);
    EXPECT_EQ(utt->words->parent, first);
    EXPECT_EQ(utt->sentences->first_child, first);
    EXPECT_EQ(utt->sentences->child_count, 2);
    EXPECT_EQ(first->parent, utt->phrase_groups);
    EXPECT_EQ(utt->phrase_groups->parent, utt->sentences);
    // Boundary codes: after hello's last syllable 2, after the sentence's last syllable 4.
    TELEMENT* last_syllable = utt->syllables;
    while (last_syllable->next != nullptr) last_syllable = last_syllable->next;
    EXPECT_EQ(static_cast<TSYLLABLEATTR*>(last_syllable->attributes)->boundary, 4);
    // hello has two syllables, so the second in the list is its last.
    EXPECT_EQ(static_cast<TSYLLABLEATTR*>(utt->syllables->next->attributes)->boundary, 2);
}

TEST_F(tiny_models, a_one_word_sentence_ends_in_a_break) {
    EnTextToUtterance("cat", utt, handle);
    MePosTagger(handle, utt);
    LetterToSyPh(lib, utt);
    MePhrase(lib, utt);
    TELEMENT* last = utt->phones;
    while (last->next != nullptr) last = last->next;
    EXPECT_EQ(static_cast<TPHONEATTR*>(last->attributes)->brk->level, 2);
    EXPECT_EQ(utt->phrase_count, 1);
    EXPECT_EQ(MePhrase(nullptr, utt), 0);
}

// Positions run from 0 to 38 and are the class numbers of the tagger, so prob[6] above is the
// probability of nn. An unknown name and a null pointer both give -1.
TEST(me_model, tag_names) {
    EXPECT_EQ(lookup_pos2("vbd"), 0);
    EXPECT_EQ(lookup_pos2("nn"), 6);
    EXPECT_EQ(lookup_pos2("pdt"), 38);
    EXPECT_EQ(lookup_pos2("xx"), -1);
    EXPECT_EQ(lookup_pos2(nullptr), -1);
}

}  // namespace
