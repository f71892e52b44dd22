// Dictionary reading and triphone inventory of the shared kit code, on small dictionaries
// written here and worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../../../support/files.h"
#include "kit_common.h"
#include "recognizer/decoding/gram_wfst_network.h"

namespace {

std::string temp_file(const std::string& name, const std::string& text) {
    const std::string path = (yk_test::scratch_dir("enkit_common") / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool plain_word(const std::string& w) { return w.find_first_not_of("abcdefghijklmnopqrstuvwxyz'") == std::string::npos && w[0] != '\''; }

TEST(CmuDictionary, FoldsVariantsDropsStressAndRepeatedPronunciations) {
    const std::string path = temp_file("dict",
                                       "a AH\n"
                                       "a(2) EY\n"
                                       "'bout B AW T\n"
                                       "abbott's AE B AH T S\n"
                                       "hello HH AH0 L OW1\n"
                                       "hello(2) HH EH0 L OW1 # a comment\n"
                                       "hello(3) HH AH L OW\n"
                                       "\n");
    enkit::CmuDictionary dict;
    std::string error;
    ASSERT_EQ(enkit::read_cmu_dictionary(path, plain_word, {{"ey", "eh"}}, dict, error), 0) << error;
    EXPECT_EQ(dict.words, (std::vector<std::string>{"a", "abbott's", "hello"}));
    using P = std::vector<std::vector<std::string>>;
    EXPECT_EQ(dict.prons.at("a"), (P{{"ah"}, {"eh"}}));
    EXPECT_EQ(dict.prons.at("hello"), (P{{"hh", "ah", "l", "ow"}, {"hh", "eh", "l", "ow"}}));

    std::vector<std::string> lines;
    ASSERT_EQ(enkit::lexicon_lines(dict, {"hello", "a"}, lines, error), 0) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"hello_0 hello hh ah l ow", "hello_1 hello hh eh l ow", "a_0 a ah",
                                               "a_1 a eh"}));
    EXPECT_EQ(enkit::lexicon_lines(dict, {"a", "zebra"}, lines, error), -1);
    EXPECT_EQ(error, "no pronunciation of \"zebra\"");
    std::filesystem::remove(path);
}

TEST(CmuDictionary, RejectsBrokenInput) {
    const std::string missing = "/nonexistent/cmudict.dict";
    const std::string no_phones = temp_file("nophones", "a AH\nbroken\n");
    const std::string no_words = temp_file("nowords", "'bout B AW T\n");
    const struct {
        std::string path, error;
    } cases[] = {
        {missing, "cannot open /nonexistent/cmudict.dict (install pocketsphinx-en-us)"},
        {no_phones, no_phones + ":2: no phones"},
        {no_words, no_words + " holds no usable word"},
    };
    for (const auto& c : cases) {
        enkit::CmuDictionary dict;
        std::string error;
        EXPECT_EQ(enkit::read_cmu_dictionary(c.path, plain_word, {}, dict, error), -1) << c.path;
        EXPECT_EQ(error, c.error);
    }
    std::filesystem::remove(no_phones);
    std::filesystem::remove(no_words);
}

// "a" = ah and "be" = b iy: word starts ah, b, sil; word ends ah, iy, sil. The one-phone
// word takes every end on its left and every start on its right (9); "be" starts after
// each end (3) and ends before each start (3).
TEST(TriphoneNames, CoverInnerAndCrossWordContexts) {
    EXPECT_EQ(enkit::triphone_names({"a_0 a ah", "be_0 be b iy"}),
              (std::vector<std::string>{"ah-ah+ah", "ah-ah+b", "ah-ah+sil", "ah-b+iy", "b-iy+ah", "b-iy+b",
                                        "b-iy+sil", "iy-ah+ah", "iy-ah+b", "iy-ah+sil", "iy-b+iy", "sil-ah+ah",
                                        "sil-ah+b", "sil-ah+sil", "sil-b+iy"}));
    // Inner phones keep their own neighbours only.
    const std::vector<std::string> cat = enkit::triphone_names({"cat_0 cat k ae t"});
    EXPECT_EQ(cat, (std::vector<std::string>{"ae-t+k", "ae-t+sil", "k-ae+t", "sil-k+ae", "t-k+ae"}));
}

// Two phones: each centre phone between any of the two phones or silence, 2 x 3 x 3,
// silence never in the centre.
TEST(TriphoneNames, AllNamesPutEveryPhoneBetweenEveryPhoneOrSilence) {
    EXPECT_EQ(enkit::all_triphone_names({"b", "ah"}),
              (std::vector<std::string>{"ah-ah+ah", "ah-ah+b", "ah-ah+sil", "ah-b+ah", "ah-b+b", "ah-b+sil",
                                        "b-ah+ah", "b-ah+b", "b-ah+sil", "b-b+ah", "b-b+b", "b-b+sil",
                                        "sil-ah+ah", "sil-ah+b", "sil-ah+sil", "sil-b+ah", "sil-b+b",
                                        "sil-b+sil"}));
    EXPECT_TRUE(enkit::all_triphone_names({}).empty());
}

// Alphabet and lexicon tree over the phones a and b, every triphone of them a model, for
// the word list and lexicon lines given; the alphabet file's path, or "" with the reason
// in error. `name` keeps the files of callers apart.
std::string ab_alphabet(const std::string& name, const std::string& words, const std::string& lexicon,
                        DX_SR::Alphabet& alphabet, DX_SR::LexiconTree& tree, std::string& error) {
    const std::string stem = temp_file(name, "");
    std::string hmms = "sil\nsp\n", tied = "sil\nsp\n";
    for (const auto& t : enkit::all_triphone_names({"a", "b"})) hmms += t + "\n", tied += t + "\n";
    const enkit::AlphabetFiles files{temp_file(name + ".hmm", hmms),
                                     temp_file(name + ".mono", "sil\na\nb\n"),
                                     temp_file(name + ".words", "<s> <s>\n</s> </s>\n" + words),
                                     temp_file(name + ".grammar", "LVCSR_0 LVCSR_0\n"),
                                     temp_file(name + ".lexicon", lexicon),
                                     temp_file(name + ".tiedlist", tied),
                                     stem + ".alphabet",
                                     stem + ".lextree"};
    if (enkit::write_alphabet_and_tree(files, "", alphabet, tree, error) != 0) return "";
    return stem + ".alphabet";
}

// A write that fails only when the buffered text goes out (a full disk; /dev/full refuses
// every byte) is a failure, however little was written.
TEST(KitFiles, WritesThatFailAtTheEndAreReported) {
    EXPECT_FALSE(enkit::write_text("/dev/full", "a line\n"));
    // An empty network is twelve 32-bit words, the version first.
    const Juicer::WFSTNetwork net;
    EXPECT_FALSE(enkit::write_network(net, "/dev/full"));
    const std::string net_path = temp_file("written.wfst", "");
    ASSERT_TRUE(enkit::write_network(net, net_path));
    EXPECT_EQ(std::filesystem::file_size(net_path), 48u);
    std::ifstream net_in(net_path, std::ios::binary);
    EXPECT_EQ(net_in.get(), 1);
    net_in.close();
    std::filesystem::remove(net_path);
    const std::string path = temp_file("written.txt", "");
    ASSERT_TRUE(enkit::write_text(path, "a line\n"));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a line\n");
    std::filesystem::remove(path);

    std::string hmms = "sil\nsp\n", tied = "sil\nsp\n";
    for (const auto& t : enkit::all_triphone_names({"a", "b"})) hmms += t + "\n", tied += t + "\n";
    const enkit::AlphabetFiles lists{temp_file("full.hmm", hmms),
                                     temp_file("full.mono", "sil\na\nb\n"),
                                     temp_file("full.words", "<s> <s>\n</s> </s>\nab_0 ab\n"),
                                     temp_file("full.grammar", "LVCSR_0 LVCSR_0\n"),
                                     temp_file("full.lexicon", "ab_0 ab a b\n"),
                                     temp_file("full.tiedlist", tied),
                                     temp_file("full.alphabet", ""),
                                     temp_file("full.lextree", "")};
    const struct {
        std::string enkit::AlphabetFiles::*file;
        const char* error;
    } cases[] = {{&enkit::AlphabetFiles::alphabet, "cannot write the alphabet"},
                 {&enkit::AlphabetFiles::lextree, "cannot write the lexicon tree"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        enkit::AlphabetFiles files = lists;
        files.*c.file = "/dev/full";
        DX_SR::Alphabet alphabet;
        DX_SR::LexiconTree tree;
        std::string error;
        EXPECT_EQ(enkit::write_alphabet_and_tree(files, "", alphabet, tree, error), -1);
        EXPECT_EQ(error, c.error);
    }
    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    std::string error;
    EXPECT_EQ(enkit::write_alphabet_and_tree(lists, "", alphabet, tree, error), 0) << error;
}

// The free-recognition loop over two words, "ab" (a b) and "b" (b), on an alphabet and
// lexicon tree that give every phone between every phone or silence a model. Paths are
// read off the compiled network text ("src dst in out" per arc, a lone id for the final
// state) by following labels from state 0.
class LoopNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_NE(ab_alphabet("loop", "ab_0 ab\nb_0 b\n", "ab_0 ab a b\nb_0 b b\n", alphabet, tree, error), "")
            << error;
        ASSERT_EQ(enkit::loop_network_text(alphabet, tree, {"ab_0 ab a b", "b_0 b b"}, text, error, cross_word()), 0)
            << error;
        arcs = parse_network(text, &finals);
    }
    using Arcs = std::map<int, std::vector<std::pair<int, int>>>;  // state -> (input label, destination)
    static Arcs parse_network(const std::string& network, std::set<int>* final_states = nullptr) {
        Arcs out;
        std::istringstream in(network);
        for (std::string line; std::getline(in, line);) {
            std::istringstream ls(line);
            std::vector<int> v;
            for (int x; ls >> x;) v.push_back(x);
            if (v.size() >= 3) out[v[0]].emplace_back(v[2], v[1]);
            if (v.size() == 1 && final_states != nullptr) final_states->insert(v[0]);
        }
        return out;
    }
    virtual bool cross_word() const { return true; }
    // The label of a name: a word's first pronunciation, a model, or a special word.
    int label(const std::string& name) const {
        if (name == "ab" || name == "b") return alphabet.word_start_index(name);
        const int hmm = alphabet.hmm_index(name);
        return hmm >= 0 ? hmm : alphabet.word_index(name);
    }
    // Follows the names from the start; true when they lead to the final state.
    bool accepts(const std::string& names) const { return finals.count(walk(arcs, names + " </s>")) > 0; }

    // The state `net` reaches by following names from the start (a model's label through
    // `same` when given), or -1.
    int walk(const Arcs& net, const std::string& names, const std::vector<int>* same = nullptr) const {
        int state = 0;
        std::istringstream in("LVCSR_0 <s> " + names);
        for (std::string n; in >> n;) {
            const auto it = net.find(state);
            if (it == net.end()) return -1;
            int want = label(n);
            if (same != nullptr && alphabet.is_hmm_label(want) && want < static_cast<int>(same->size()))
                want = (*same)[static_cast<size_t>(want)];
            int to = -1;
            for (const auto& [in_label, dst] : it->second)
                if (in_label == want) to = dst;
            if (to < 0) return -1;
            state = to;
        }
        return state;
    }

    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    std::string text;
    std::map<int, std::vector<std::pair<int, int>>> arcs;  // state -> (input label, destination)
    std::set<int> finals;
};

// Between words the last and first phones take each other as context, as in fluent
// speech; the word label comes before its last phone.
TEST_F(LoopNetwork, WordEdgesTakeTheNeighbouringWordsPhones) {
    EXPECT_TRUE(accepts("sil-a+b ab a-b+b b b-b+sil")) << text;             // "ab b"
    EXPECT_TRUE(accepts("sil-a+b ab a-b+a b-a+b ab a-b+sil")) << text;      // "ab ab"
    EXPECT_TRUE(accepts("b sil-b+a b-a+b ab a-b+sil")) << text;             // "b ab"
    EXPECT_TRUE(accepts("b sil-b+b b b-b+b b b-b+sil")) << text;            // "b b b"
    // A word edge that does not fit its neighbour has no path.
    EXPECT_FALSE(accepts("sil-a+b ab a-b+sil b b-b+sil")) << text;          // b's left context is b, not sil ...
    EXPECT_TRUE(accepts("sil-a+b ab a-b+sil sil b sil-b+sil")) << text;     // ... unless silence comes between
    EXPECT_FALSE(accepts("sil-a+b ab a-b+b b sil-b+sil")) << text;
    EXPECT_FALSE(accepts("sil-a+b ab a-b+a b b-b+sil")) << text;            // a-b+a announces a word starting with a
    EXPECT_FALSE(accepts("sil-a+b a-b+b ab b b-b+sil")) << text;            // the label comes before the last phone
}

// Silence may stand between words, before the first and after the last, any number of times.
TEST_F(LoopNetwork, SilenceBetweenWordsTakesSilenceContexts) {
    EXPECT_TRUE(accepts("sil sil sil-a+b ab a-b+sil sil sil")) << text;
    EXPECT_TRUE(accepts("")) << text;
    EXPECT_FALSE(accepts("sil-a+b ab a-b+b")) << text;  // a word announced but never spoken
}

// Without cross-word contexts every word edge faces silence, as at the ends.
class LoopNetworkWithoutCrossWord : public LoopNetwork {
protected:
    bool cross_word() const override { return false; }
};

TEST_F(LoopNetworkWithoutCrossWord, EveryWordEdgeFacesSilence) {
    EXPECT_TRUE(accepts("sil-a+b ab a-b+sil b sil-b+sil")) << text;
    EXPECT_TRUE(accepts("b sil-b+sil sil sil-a+b ab a-b+sil")) << text;
    EXPECT_FALSE(accepts("sil-a+b ab a-b+b b b-b+sil")) << text;
    EXPECT_FALSE(accepts("b sil-b+a b-a+b ab a-b+sil")) << text;
}

}  // namespace

namespace {

// With every b-centred triphone given one label (as if the model could not tell b's
// contexts apart), the word-end phone of "ab" is one arc, not one per next phone, and
// the loop still takes every sentence it took.
TEST_F(LoopNetwork, ContextsOfOneModelShareTheirArcs) {
    std::vector<int> same(static_cast<size_t>(alphabet.hmm_label_range().second) + 1, -1);
    for (int l = 1; l < static_cast<int>(same.size()); ++l) same[static_cast<size_t>(l)] = l;
    const int b_model = label("sil-b+sil");
    for (const char* name : {"a-b+a", "a-b+b", "a-b+sil", "b-b+a", "b-b+b", "b-b+sil", "sil-b+a", "sil-b+b"})
        same[static_cast<size_t>(label(name))] = b_model;
    std::string merged, error;
    ASSERT_EQ(enkit::loop_network_text(alphabet, tree, {"ab_0 ab a b", "b_0 b b"}, merged, error, true, &same), 0)
        << error;
    Arcs next = parse_network(merged);
    const int after_ab = walk(next, "sil-a+b ab", &same);
    ASSERT_GE(after_ab, 0) << merged;
    EXPECT_EQ(next[after_ab].size(), 1u) << merged;        // a-b+a, a-b+b and a-b+sil are one model
    EXPECT_EQ(arcs.at(walk(arcs, "sil-a+b ab")).size(), 3u) << text;
    for (const std::string sentence : {"sil-a+b ab a-b+b b b-b+sil", "sil-a+b ab a-b+a b-a+b ab a-b+sil",
                                       "b sil-b+a b-a+b ab a-b+sil", "b sil-b+b b b-b+b b b-b+sil",
                                       "sil-a+b ab a-b+sil sil b sil-b+sil", ""}) {
        const int end = walk(next, sentence + " </s>", &same);
        EXPECT_TRUE(end >= 0 && next[end].empty()) << sentence;
    }
}

// HMMs merge when their states and transitions are the same and they share their
// centre phone; a different matrix with the same values merges too.
TEST(SameModelLabels, SameStatesSameTransitionsSameCentrePhone) {
    DX_SR::GmmModelSet set;
    set.set_vec_size(1);
    const int mean = set.addMeanVec("m", std::vector<float>{0.0f});
    const int var = set.addVarVec("v", std::vector<float>{1.0f});
    const int x0 = set.addMixture("x0", {mean}, {var}), x1 = set.addMixture("x1", {mean}, {var});
    const int x2 = set.addMixture("x2", {mean}, {var});
    const int g0 = set.addGMM("g0", x0, {1.0f}), g1 = set.addGMM("g1", x1, {1.0f}), g2 = set.addGMM("g2", x2, {1.0f});
    const std::vector<float> stay6 = {0, 1, 0, 0, 0.6f, 0.4f, 0, 0, 0}, stay5 = {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0};
    const int t0 = set.addTransMatrix("t0", 3, stay6), t1 = set.addTransMatrix("t1", 3, stay6);
    const int t2 = set.addTransMatrix("t2", 3, stay5);
    ASSERT_GE(std::min({mean, var, x0, x1, x2, g0, g1, g2, t0, t1, t2}), 0) << set.last_error();
    const std::vector<std::tuple<std::string, int, int>> hmms = {
        {"sil", g0, t0},   {"a-b+c", g1, t0}, {"x-b+y", g1, t1}, {"a-b+d", g1, t2},
        {"a-c+b", g1, t0}, {"b", g1, t0},     {"z-b+q", g2, t0}};
    for (const auto& [name, gmm, trans] : hmms) ASSERT_GE(set.addHMM(name, {-1, gmm, -1}, trans), 0) << name;
    ASSERT_EQ(set.finish(), 0) << set.last_error();
    std::vector<int> labels;
    std::string error;
    ASSERT_EQ(enkit::same_model_labels(set, labels, error), 0) << error;
    // label = HMM index + 1: x-b+y and b take a-b+c's label; a-b+d (other transitions),
    // a-c+b (other centre phone) and z-b+q (other state) keep their own.
    EXPECT_EQ(labels, (std::vector<int>{-1, 1, 2, 2, 4, 5, 2, 7}));
}

// The network set's main beam is the one asked for; the other beams stay 400.
TEST(SrConfiguration, MainBeamOfTheNetworkSet) {
    const std::string plain = enkit::sr_configuration("en", "en", "frame_rate = 160\n", "en.jmbi");
    const std::string narrow = enkit::sr_configuration("en", "en", "frame_rate = 160\n", "en.jmbi", 160.0f);
    const std::string beams = "\nphoneEndBeam 400\nphoneStartBeam 400\nwordEmitBeam 400\n";
    EXPECT_NE(plain.find("<WfstNetwork>\n<en>\nmainBeam 400" + beams), std::string::npos) << plain;
    EXPECT_NE(narrow.find("<WfstNetwork>\n<en>\nmainBeam 160" + beams), std::string::npos) << narrow;
}

// Further settings belong to the category's own section, after the insertion threshold.
TEST(EvaluatorConfiguration, FurtherSettingsStayInTheCategorySection) {
    enkit::EvalSettings e;
    e.dir = "/kit";
    e.set = e.prefix = "en";
    e.adapt_words = "words.txt";
    e.max_words = 64;
    e.insert_threshold = "0.4";
    e.more = {{"score.sentence.normalize.max.w", "40"}, {"score.sentence.normalize.min.w", "20"}};
    e.aligner_set = "/kit/en_align.hmm";
    e.aligner_feature = "FBank";
    const std::string text = enkit::evaluator_configuration(e);
    const size_t threshold = text.find("\nword.insert_threshold = 0.4\n");
    const size_t max_w = text.find("\nscore.sentence.normalize.max.w = 40\nscore.sentence.normalize.min.w = 20\n");
    const size_t next_section = text.find("\n[", text.find("[en]") + 1);
    ASSERT_NE(threshold, std::string::npos) << text;
    ASSERT_NE(max_w, std::string::npos) << text;
    EXPECT_LT(threshold, max_w);
    EXPECT_LT(max_w, next_section);
}

// A monophone set of its own changes only the monophone channel's decoder; without one
// every channel names the set.
TEST(EvaluatorConfiguration, MonophoneChannelTakesItsOwnDecoderSet) {
    enkit::EvalSettings e;
    e.dir = "/kit";
    e.set = e.prefix = "en";
    e.adapt_words = "words.txt";
    e.aligner_set = "/kit/en_align.hmm";
    e.aligner_feature = "FBank";
    const std::string shared = enkit::evaluator_configuration(e);
    EXPECT_NE(shared.find("\nmono_decoder.configure.wfstdecoder = en\n"), std::string::npos) << shared;
    e.mono_set = "mono";
    const std::string own = enkit::evaluator_configuration(e);
    for (const char* line : {"\nmono_decoder.configure.feat = en\n", "\nmono_decoder.configure.amodel = en\n",
                             "\nmono_decoder.configure.wfstdecoder = mono\n", "\nrnn.configure.wfstdecoder = en\n",
                             "\ndnn.configure.wfstdecoder = en\n", "\npinyin_decoder.configure.wfstdecoder = en\n"})
        EXPECT_NE(own.find(line), std::string::npos) << line << own;
    EXPECT_EQ(own.find("mono_decoder.configure.wfstdecoder = en"), std::string::npos) << own;
}

}  // namespace

namespace {

// An ARPA text read back by the usual back-off rule: p(w | h) is the listed value, or the
// history's back-off weight times p(w | h without its first word).
struct Arpa {
    std::map<std::string, std::pair<double, double>> grams;  // "w1 w2": log10 value, back-off
    double p(std::vector<std::string> h, const std::string& w) const {
        std::string key;
        for (const auto& x : h) key += x + " ";
        const auto it = grams.find(key + w);
        if (it != grams.end()) return std::pow(10.0, it->second.first);
        if (h.empty()) return 0.0;
        const auto b = grams.find(key.substr(0, key.size() - 1));
        const double weight = b == grams.end() ? 1.0 : std::pow(10.0, b->second.second);
        h.erase(h.begin());
        return weight * p(h, w);
    }
};

Arpa read_arpa(const std::string& text) {
    Arpa a;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '\\' || line.rfind("ngram ", 0) == 0) continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; fields >> x;) f.push_back(x);
        // value, words, optional back-off: the back-off is a number, a word never is here.
        const bool with_backoff = f.size() >= 3 && (std::isdigit(static_cast<unsigned char>(f.back()[0])) || f.back()[0] == '-');
        std::string key;
        for (size_t i = 1; i + (with_backoff ? 1 : 0) < f.size(); ++i) key += (i > 1 ? " " : "") + f[i];
        a.grams[key] = {std::stod(f[0]), with_backoff ? std::stod(f.back()) : 0.0};
    }
    return a;
}

// Corpus "a b" and "a c": unigrams over 6 predicted tokens; bigram discount
// n1 / (n1 + 2 n2) = 4 / 6; p(b | a) = (1 - 2/3) / 2 + (2/3) (2/2) (1/6) = 5/18.
TEST(BackoffArpa, WorkedValuesAndEveryHistorySumsToOne) {
    const std::string text = enkit::backoff_arpa("a b\na c\n");
    const Arpa a = read_arpa(text);
    ASSERT_TRUE(a.grams.count("a")) << text;
    EXPECT_NEAR(a.grams.at("a").first, std::log10(2.0 / 6.0), 1e-5);
    EXPECT_EQ(a.grams.at("<s>").first, -99.0);
    EXPECT_NEAR(a.p({"a"}, "b"), 5.0 / 18.0, 1e-5);
    // An unseen pair keeps the shorter history's share: p(c | b) > 0.
    EXPECT_GT(a.p({"b"}, "c"), 0.01);

    // A larger corpus: every history's distribution over the predicted words sums to 1.
    const std::string corpus = "the cat sat on the mat\nthe dog sat\na cat and a dog\nthe mat\non the dog\n";
    const Arpa b = read_arpa(enkit::backoff_arpa(corpus));
    std::set<std::string> vocab = {"</s>"};
    std::istringstream words(corpus);
    for (std::string w; words >> w;) vocab.insert(w);
    const std::vector<std::vector<std::string>> histories = {
        {}, {"<s>"}, {"the"}, {"sat"}, {"dog"}, {"<s>", "the"}, {"the", "dog"}, {"cat", "sat"}, {"a", "cat"}, {"mat", "on"}};
    for (const auto& h : histories) {
        double sum = 0;
        for (const auto& w : vocab) sum += b.p(h, w);
        EXPECT_NEAR(sum, 1.0, 1e-4) << (h.empty() ? "" : h.back()) << " (" << h.size() << " words)";
    }
    EXPECT_EQ(enkit::backoff_arpa("\n \n"), "");
}

// Alphabet and lexicon tree of the words "ab", "aba" and "b"; the alphabet file's path.
std::string three_words(DX_SR::Alphabet& alphabet, DX_SR::LexiconTree& tree, std::string& error) {
    return ab_alphabet("costs", "ab_0 ab\naba_0 aba\nb_0 b\n", "ab_0 ab a b\naba_0 aba a b a\nb_0 b b\n", alphabet,
                       tree, error);
}

// The loop with word costs: "ab" (a b), "aba" (a b a) and "b" (b) at probabilities 0.2,
// 0.3 and 0.5. "ab" and "aba" start with the same model (sil-a+b), so that arc carries
// the cost of their summed probability, -ln 0.5, and each keeps the rest where they part:
// -ln (0.2 / 0.5) and -ln (0.3 / 0.5). Every word's path adds up to its own -ln p.
TEST(LoopNetworkCosts, SharedArcsCarryTheWordsSummedProbability) {
    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    std::string error, text;
    ASSERT_NE(three_words(alphabet, tree, error), "") << error;
    const std::map<int, float> costs = {{alphabet.word_start_index("ab"), static_cast<float>(-std::log(0.2))},
                                        {alphabet.word_start_index("aba"), static_cast<float>(-std::log(0.3))},
                                        {alphabet.word_start_index("b"), static_cast<float>(-std::log(0.5))}};
    ASSERT_EQ(enkit::loop_network_text(alphabet, tree, {"ab_0 ab a b", "aba_0 aba a b a", "b_0 b b"}, text, error,
                                       true, nullptr, &costs),
              0)
        << error;
    // state -> input label -> (destination, cost)
    std::map<int, std::map<int, std::pair<int, double>>> net;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::vector<double> v;
        for (double x; ls >> x;) v.push_back(x);
        ASSERT_TRUE(v.size() == 1 || v.size() == 4 || v.size() == 5) << line;
        if (v.size() >= 4) net[static_cast<int>(v[0])][static_cast<int>(v[2])] = {static_cast<int>(v[1]), v.size() == 5 ? v[4] : 0.0};
    }
    auto label = [&](const std::string& name) {
        if (name == "ab" || name == "aba" || name == "b") return alphabet.word_start_index(name);
        const int hmm = alphabet.hmm_index(name);
        return hmm >= 0 ? hmm : alphabet.word_index(name);
    };
    // Cost of each arc along the names from the start (after "LVCSR_0 <s>"); empty when a name has no arc.
    auto walk = [&](const std::string& names) {
        std::vector<double> out;
        int state = 0;
        std::istringstream words("LVCSR_0 <s> " + names);
        for (std::string n; words >> n;) {
            const auto st = net.find(state);
            if (st == net.end() || !st->second.count(label(n))) return std::vector<double>{};
            const auto [to, cost] = st->second.at(label(n));
            out.push_back(cost);
            state = to;
        }
        return std::vector<double>(out.begin() + 2, out.end());
    };
    auto total = [](const std::vector<double>& c) { return std::accumulate(c.begin(), c.end(), 0.0); };
    const std::vector<double> ab = walk("sil-a+b ab a-b+sil </s>");
    const std::vector<double> aba = walk("sil-a+b a-b+a aba b-a+sil </s>");
    const std::vector<double> b = walk("b sil-b+sil </s>");
    ASSERT_EQ(ab.size(), 4u) << text;
    ASSERT_EQ(aba.size(), 5u) << text;
    ASSERT_EQ(b.size(), 3u) << text;
    // Residuals are kept to about a thousandth.
    EXPECT_NEAR(ab[0], -std::log(0.5), 2e-3);
    EXPECT_NEAR(aba[0], -std::log(0.5), 2e-3);
    EXPECT_NEAR(ab[1], -std::log(0.4), 2e-3);
    EXPECT_NEAR(aba[1], -std::log(0.6), 2e-3);
    EXPECT_NEAR(b[0], -std::log(0.5), 2e-3);
    EXPECT_NEAR(total(ab), -std::log(0.2), 2e-3);
    EXPECT_NEAR(total(aba), -std::log(0.3), 2e-3);
    EXPECT_NEAR(total(b), -std::log(0.5), 2e-3);
    // After a word ending in b the next word's first arc carries the same shares.
    const std::vector<double> b_ab = walk("b sil-b+a b-a+b ab a-b+sil </s>");
    ASSERT_EQ(b_ab.size(), 6u) << text;
    EXPECT_NEAR(b_ab[2], -std::log(0.5), 2e-3);
    EXPECT_NEAR(total(b_ab), -std::log(0.5) - std::log(0.2), 2e-3);
}

// The reverse grammar with probabilities: each word's arc from the loop state scores
// 9 ln p - 5 (the kit's scale and penalty); a word without one scores the penalty alone.
TEST(FlatGrammar, WordsCarryTheirScaledLogProbabilities) {
    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    std::string error, body;
    const std::string path = three_words(alphabet, tree, error);
    ASSERT_NE(path, "") << error;
    const std::map<std::string, double> log_probs = {{"ab", std::log(0.2)}, {"aba", std::log(0.3)}};
    ASSERT_EQ(enkit::flat_grammar(path, {"ab", "aba", "b"}, body, error, &log_probs), 0) << error;
    DX_SR::GramWfstNetwork gram;
    ASSERT_EQ(gram.read_from_buff(body, &alphabet), 0);
    std::map<int, float> scores;  // word label -> score of its loop arc
    for (std::uint32_t st = 0; st < gram.nStates; ++st) {
        const DX_SR::GramWfstTrans* first = nullptr;
        const std::uint32_t n = gram.getTransitions(st, &first);
        for (std::uint32_t i = 0; i < n; ++i)
            if (first[i].toState == st) scores[static_cast<int>(first[i].label())] = first[i].weight;
    }
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_NEAR(scores.at(alphabet.word_start_index("ab")), 9 * std::log(0.2) - 5, 1e-4);
    EXPECT_NEAR(scores.at(alphabet.word_start_index("aba")), 9 * std::log(0.3) - 5, 1e-4);
    EXPECT_NEAR(scores.at(alphabet.word_start_index("b")), -5, 1e-4);
    // Without probabilities every word scores the penalty.
    ASSERT_EQ(enkit::flat_grammar(path, {"ab", "aba", "b"}, body, error), 0) << error;
    ASSERT_EQ(gram.read_from_buff(body, &alphabet), 0);
    const DX_SR::GramWfstTrans* first = nullptr;
    for (std::uint32_t st = 0; st < gram.nStates; ++st) {
        const std::uint32_t n = gram.getTransitions(st, &first);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (first[i].toState == st) {
                EXPECT_NEAR(first[i].weight, -5, 1e-6);
            }
        }
    }
}

// The unigram section of an ARPA text in natural logs; "<s>" and the longer n-grams are left out.
TEST(ArpaUnigrams, NaturalLogsOfTheFirstSection) {
    const std::string arpa = "\\data\\\nngram 1=4\nngram 2=1\n\n\\1-grams:\n-99 <s> -0.30103\n-0.30103 a -0.2\n"
                             "-0.69897\tb\n-1 </s>\n\n\\2-grams:\n-0.1 <s> a\n\n\\end\\\n";
    const std::map<std::string, double> u = enkit::arpa_unigrams(arpa);
    ASSERT_EQ(u.size(), 3u);
    EXPECT_NEAR(u.at("a"), std::log(0.5), 1e-5);
    EXPECT_NEAR(u.at("b"), std::log(0.2), 1e-5);
    EXPECT_NEAR(u.at("</s>"), std::log(0.1), 1e-5);
    EXPECT_TRUE(enkit::arpa_unigrams("no sections\n").empty());
}

}  // namespace
