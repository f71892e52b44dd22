// Reference networks over the tiny fixture (tests/fixtures/networks/dyn_net_tiny.h):
// triphone HMM label = 3 + 16 l + 4 c + r over monophone indices sil 0, a 1, b 2, c 3;
// SIL 1, SP 2; words ab 74, abc 76, ba 77, c 78, sa 79, LVCSR_0 71; expand from 81.
#include "networks/dyn_net/dyn_net_builder.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <string>
#include <vector>

#include "networks/dyn_net/dyn_net_error.h"
#include "tests/fixtures/networks/dyn_net_tiny.h"
#include "tests/networks/dyn_net/network_paths.h"
#include "tests/support/log_capture.h"

namespace {

namespace tiny = dyn_net_tiny;
using tiny::word;
using yk_asr_wfst_dyn_net::DynNetBuilder;
using yk_asr_wfst_dyn_net::dyn_net_error_code;
using yk_asr_wfst_dyn_net::set_dyn_net_error_code;
using Words = std::vector<yk_asr_pronunciation_evaluate::word_t>;
using Arc3 = std::vector<int>;  // from, to, ilabel (olabel and weight are always 0)

// The process id keeps two runs of the test binary out of each other's files; within one run only
// the name separates directories, so tests that need different resources pass different names.
std::string test_dir(const std::string& name) {
  return std::string(YK_TEST_BINARY_DIR) + "/dyn_net_builder_" + name + "_" + std::to_string(::getpid());
}

// A built network can hold labels from 81 on, which the fixture's alphabet text does not define.
// Adding the expand string that build_net handed back gives those labels their words again, so the
// network text can be read.
DX_SR::Alphabet tiny_alphabet(const std::string& expand) {
  DX_SR::Alphabet a;
  std::istringstream in(tiny::alphabet_text());
  in >> a;
  a.add_expand_words(expand);
  return a;
}

// Keeps the arcs in the order the builder added them, so a comparison with the result pins state
// numbers and arc order, not just the accepted language.
std::vector<Arc3> arcs_of(const DynNetBuilder& b) {
  std::vector<Arc3> out;
  for (const auto& a : b.name_wfst().arcs()) {
    // Arc3 has no room for these two values, so they are checked here while copying.
    EXPECT_EQ(a.second_label, 0);
    EXPECT_EQ(a.weight, 0.0f);
    out.push_back({a.from, a.to, a.label});
  }
  return out;
}

// The five arcs every network starts with.
const std::vector<Arc3> kFixed = {{0, 1, tiny::kName}, {1, 2, 0}, {1, 2, tiny::kSil}, {3, 4, 0}, {3, 4, tiny::kSil}};

// Every sequence of body with each choice of leading and trailing epsilon or silence.
dyn_net_paths::Paths framed(const std::vector<std::vector<int>>& bodies) {
  // Each body gives four sequences. {78, 15} becomes 71 0 78 15 0, 71 0 78 15 1, 71 1 78 15 0 and
  // 71 1 78 15 1. Epsilon stays in the sequence as a 0 instead of being dropped, matching what the
  // path helpers return.
  dyn_net_paths::Paths out;
  for (const auto& body : bodies)
    for (int head : {0, tiny::kSil})
      for (int tail : {0, tiny::kSil}) {
        std::vector<int> p = {tiny::kName, head};
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(tail);
        out.insert(p);
      }
  return out;
}

class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error code lives outside the fixture, so a code left by an earlier test would break the
    // checks that expect 0.
    set_dyn_net_error_code(0);
    ASSERT_EQ(builder.Init(files.alphabet.c_str(), files.lexicon.c_str()), 1);
  }
  // Declared before builder, so the resource files are written before it exists and are destroyed
  // after it.
  tiny::Files files{test_dir("fixture")};
  DynNetBuilder builder;
};

// Checks each successful build three ways: the raw arc list, the sequences that list accepts, and
// the sequences accepted by the network text once read back.
TEST_F(Builder, EdgeCasesArcsAndNetworks) {
  const int E = tiny::kExpand;
  const struct {
    const char* name;
    std::vector<Words> lists;  // one list: the single-list build
    int result;
    // Words run from state 2 to state 3, and new states count from 5. For "a b c" the labels are
    // sil-a+b = 3 + 0 + 4 + 2 = 9, a-b+c = 3 + 16 + 8 + 3 = 30, the word label 76, then b-c+sil =
    // 3 + 32 + 12 + 0 = 47. The word label sits just before the last phone.
    std::vector<Arc3> arcs;    // after the five fixed arcs
    // "keep" is the value passed in, so finding it again shows that a failed build left the string
    // alone. A successful build without expand words sets it to "".
    std::string expand;        // "keep" for untouched
    // In these rows the words of type 102 and 1033 are listed in order, repeats included; type 104
    // is not. The list is filled even when the build fails.
    std::vector<std::string> special;
    // For "ab ba" the boundary has three forms: a-b+b then b-b+a (29, 44), the same with the pause
    // 2 between them, or a-b+sil, silence, sil-b+a (27, 1, 12). The silence form changes the
    // context on both sides, so it needs states of its own.
    std::vector<std::vector<int>> bodies;  // accepted sequences between the silences
    // States are numbered afresh in the text: for the word "c" the arcs 2-5, 5-3 and 3-4 become
    // 2-3, 3-4 and 4-5. The last line holds the final state alone.
    std::string text;                      // exact network text, where worked out
  } cases[] = {
      {"one word of one phone",
       {{word("c", 100, {"c"})}},
       1,
       {{2, 5, tiny::kC}, {5, 3, tiny::hmm("sil", "c", "sil")}},
       "",
       {},
       {{tiny::kC, 15}},
       "0 1 71 0 \n1 2 0 0 \n1 2 1 0 \n2 3 78 0 \n3 4 15 0 \n4 5 0 0 \n4 5 1 0 \n5 \n"},
      {"one word a b c",
       {{word("abc", 100, {"a b c"})}},
       1,
       {{2, 5, 9}, {5, 6, 30}, {6, 7, tiny::kAbc}, {7, 3, 47}},
       "",
       {},
       {{9, 30, tiny::kAbc, 47}},
       "0 1 71 0 \n1 2 0 0 \n1 2 1 0 \n2 3 9 0 \n3 4 30 0 \n4 5 76 0 \n5 6 47 0 \n6 7 0 0 \n6 7 1 0 \n7 \n"},
      {"second word starts with sil: no pause loop, no silence path",
       {{word("ab", 100, {"a b"}), word("sa", 100, {"sil a"})}},
       1,
       {{2, 5, 9}, {5, 6, tiny::kAb}, {6, 7, 27}, {7, 8, tiny::kSil}, {8, 9, tiny::kSa}, {9, 3, 7}},
       "",
       {},
       {{9, tiny::kAb, 27, tiny::kSil, tiny::kSa, 7}},
       ""},
      {"cross-word triphone, pause loop and silence path",
       {{word("ab", 100, {"a b"}), word("ba", 100, {"b a"})}},
       1,
       {{2, 5, 9},
        {5, 6, tiny::kAb},
        {6, 7, 29},
        {7, 7, tiny::kSp},
        {6, 8, 27},
        {8, 9, tiny::kSil},
        {7, 10, 44},
        {9, 10, 12},
        {10, 11, tiny::kBa},
        {11, 3, 39}},
       "",
       {},
       {{9, tiny::kAb, 29, 44, tiny::kBa, 39},
        {9, tiny::kAb, 29, tiny::kSp, 44, tiny::kBa, 39},
        {9, tiny::kAb, 27, tiny::kSil, 12, tiny::kBa, 39}},
       ""},
      {"the same expand word twice gets one label",
       {{word("hi", 102, {"a"}), word("hi", 102, {"a"})}},
       1,
       {{2, 5, E}, {5, 6, 8}, {6, 6, tiny::kSp}, {5, 7, 7}, {7, 8, tiny::kSil}, {6, 9, E}, {8, 10, E}, {9, 3, 23},
        {10, 3, 7}},
       "hi",
       {"hi", "hi"},
       {{E, 8, E, 23}, {E, 8, tiny::kSp, E, 23}, {E, 7, tiny::kSil, E, 7}},
       ""},
      {"an out-of-vocabulary word fails with the special words around it",
       {{word("g1", 102, {"a"}), word("zz", 1033, {"b"}), word("ab", 100, {"a b"}), word("g2", 102, {"c"})}},
       0,
       {},
       "keep",
       {"g1", "zz", "g2"},
       {},
       ""},
      {"two candidate lists share a type-104 word",
       {{word("u", 104, {"c"})}, {word("ba", 100, {"b a"}), word("u", 104, {"c"})}},
       1,
       {{2, 5, E},
        {5, 3, 15},
        {2, 6, 12},
        {6, 7, tiny::kBa},
        {7, 8, 42},
        {8, 8, tiny::kSp},
        {7, 9, 39},
        {9, 10, tiny::kSil},
        {8, 11, E},
        {10, 12, E},
        {11, 3, 31},
        {12, 3, 15}},
       "u",
       {},
       {{E, 15}, {12, tiny::kBa, 42, E, 31}, {12, tiny::kBa, 42, tiny::kSp, E, 31}, {12, tiny::kBa, 39, tiny::kSil, E, 15}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DynNetBuilder b;
    ASSERT_EQ(b.Init(files.alphabet.c_str(), files.lexicon.c_str()), 1);
    // Stale contents show that a build replaces net and special instead of adding to them.
    std::string net = "stale", expand = "keep";
    std::vector<std::string> special = {"stale"};
    const int result = c.lists.size() == 1 ? b.build_net(c.lists[0], net, expand, special)
                                           : b.build_net(c.lists, net, expand, special);
    EXPECT_EQ(result, c.result);
    // Holds for the out-of-vocabulary row too: that failure shows in the result and not in the
    // error code.
    EXPECT_EQ(dyn_net_error_code(), 0);
    EXPECT_EQ(expand, c.expand);
    EXPECT_EQ(special, c.special);
    // A failed build must empty net; there is then no network to compare, so the remaining checks
    // are skipped.
    if (c.result == 0) {
      EXPECT_EQ(net, "");
      continue;
    }
    std::vector<Arc3> want = kFixed;
    want.insert(want.end(), c.arcs.begin(), c.arcs.end());
    EXPECT_EQ(arcs_of(b), want);
    const dyn_net_paths::Paths paths = framed(c.bodies);
    // The pause is a loop on one state and could repeat without end. The expected bodies have it
    // absent or once, so the helper is told which label it is.
    EXPECT_EQ(dyn_net_paths::arc_list_paths(b.name_wfst().arcs(), tiny::kSp), paths);
    if (!c.text.empty()) {
      EXPECT_EQ(net, c.text);
    }
    const DX_SR::Alphabet alphabet = tiny_alphabet(expand);
    const auto network = dyn_net_paths::read_network(net, alphabet);
    // Fatal, because the pointer is dereferenced next.
    ASSERT_NE(network, nullptr) << net;
    EXPECT_EQ(dyn_net_paths::network_paths(*network, {tiny::kSp, tiny::kPhi, false, -1}), paths) << net;
  }
}

// No expected sequences are spelled out here: the arc list serves as the reference for the
// determinised text, which covers references too large to list by hand.
TEST_F(Builder, ArcListAndDeterminisedNetworkAcceptTheSameSequences) {
  const std::vector<std::vector<Words>> references = {
      {{word("ab", 100, {"a b", "b a"}), word("c", 100, {"c", "a c"}), word("ba", 100, {"b a"})}},
      {{word("x", 101, {"a", "b"}), word("abc", 100, {"a b c", "a c"}), word("y", 104, {"c c"})}},
      // "c" alone ends where "c sa" takes its silence path: the shorter list keeps its
      // trailing silence.
      {{word("c", 100, {"c"}), word("sa", 100, {"sil a", "a"})}, {word("c", 100, {"c", "b"})},
       {word("ab", 100, {"a b"}), word("x", 102, {"sil"})}},
  };
  for (const auto& lists : references) {
    std::string net, expand;
    std::vector<std::string> special;
    const int result = lists.size() == 1 ? builder.build_net(lists[0], net, expand, special)
                                         : builder.build_net(lists, net, expand, special);
    ASSERT_EQ(result, 1) << lists[0][0].word;
    // The builder is reused for every reference, so its arcs are read before the next round builds
    // again.
    const dyn_net_paths::Paths nfa = dyn_net_paths::arc_list_paths(builder.name_wfst().arcs(), tiny::kSp);
    const DX_SR::Alphabet alphabet = tiny_alphabet(expand);
    const auto network = dyn_net_paths::read_network(net, alphabet);
    ASSERT_NE(network, nullptr) << net;
    EXPECT_EQ(dyn_net_paths::network_paths(*network, {tiny::kSp, tiny::kPhi, false, -1}), nfa) << net;
    // A single body framed by optional silences already gives four sequences, so more than four
    // proves that variants or boundary forms really came through.
    EXPECT_GT(nfa.size(), 4u);
  }
}

TEST_F(Builder, FailedBuildsAndTheirCodes) {
  const struct {
    const char* name;
    // No pronunciation at all ({}) and one pronunciation without phones ({""}) are different
    // failures with different messages.
    Words words;
    // Rows with 0 fail through the result and the log message only.
    int code;
    const char* message;
  } cases[] = {
      {"empty list", {}, yk_asr_wfst_dyn_net::kDynNetEmptyWords, "build_net failed empty words list input"},
      {"no pronunciation", {word("ab", 100, {})}, 0, "check_pron failed,find word: ab pron size == 0"},
      {"pronunciation without phones", {word("ab", 100, {""})}, 0, "check_pron failed,find word: ab pron mono size == 0"},
      {"phone that is no monophone", {word("ab", 100, {"a q"})}, 0, "check_pron failed,word: ab pron mono: q invalid "},
      {"word missing from the alphabet",
       {word("ab", 100, {"a b"}), word("nope", 100, {"a"})},
       0,
       "word_pron_build failed, find invalid word: nope that not in base word dict"},
  };
  // Some of these messages are debug lines.
  auto* logger = yk_corvath_logger::logger::instance();
  // The logger is shared by the whole process, so its level is put back after the loop. The loop
  // uses only non-fatal checks, so a failing row cannot return before that.
  const int level = logger->get_logger_leve();
  logger->set_logger_leve(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture log;
    // The first row sets kDynNetEmptyWords; without the reset the following rows, which expect 0,
    // would still see it.
    set_dyn_net_error_code(0);
    std::string net = "old", expand = "keep";
    std::vector<std::string> special;
    EXPECT_EQ(builder.build_net(c.words, net, expand, special), 0);
    EXPECT_EQ(dyn_net_error_code(), c.code);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
    // The two outputs behave differently on failure: net is emptied, expand keeps the caller's
    // value.
    EXPECT_EQ(net, "");
    EXPECT_EQ(expand, "keep");
  }
  logger->set_logger_leve(level);
  // Several lists: no lists at all give a network without paths.
  std::string net, expand;
  std::vector<std::string> special;
  // The explicit type selects the overload for several lists. Its code differs from that of an
  // empty word list, since here no list was there to be refused.
  EXPECT_EQ(builder.build_net(std::vector<Words>{}, net, expand, special), 0);
  EXPECT_EQ(dyn_net_error_code(), yk_asr_wfst_dyn_net::kDynNetEmptyOutput);
  // The first failing list ends the build with its code.
  set_dyn_net_error_code(0);
  // The first list would build on its own, so this shows that a good list does not rescue a bad
  // one after it.
  EXPECT_EQ(builder.build_net(std::vector<Words>{{word("c", 100, {"c"})}, {}}, net, expand, special), 0);
  EXPECT_EQ(dyn_net_error_code(), yk_asr_wfst_dyn_net::kDynNetEmptyWords);
}

TEST_F(Builder, TriphoneWithoutModelFailsNamingIt) {
  tiny::LexiconOptions lex;
  // The slot is the HMM label without its offset of 3: a-b+c gives 16 + 8 + 3 = 27, where the
  // label is 30.
  lex.zero_slot = 16 * tiny::mono("a") + 4 * tiny::mono("b") + tiny::mono("c");
  tiny::Files holes(test_dir("holes"), {}, lex);
  DynNetBuilder b;
  // Init accepts the tree with the hole; the gap only shows when a build asks for that triphone.
  ASSERT_EQ(b.Init(holes.alphabet.c_str(), holes.lexicon.c_str()), 1);
  log_capture log;
  std::string net, expand = "keep";
  std::vector<std::string> special;
  EXPECT_EQ(b.build_net(Words{word("abc", 100, {"a b c"})}, net, expand, special), 0);
  EXPECT_EQ(dyn_net_error_code(), 0);
  EXPECT_TRUE(log.contains("addMainArc failed, no HMM for triphone a-b+c")) << log.all();
  EXPECT_EQ(net, "");
  EXPECT_EQ(expand, "keep");
  // Other triphones still build.
  EXPECT_EQ(b.build_net(Words{word("ab", 100, {"a b"})}, net, expand, special), 1);
}

// A word repeated with two pronunciations: each occurrence takes either one, so the four
// combinations all come out, each with its cross-word triphone, pause and silence path.
TEST_F(Builder, RepeatedWordTakesEveryPronunciationAtEachPlace) {
  std::string net, expand;
  std::vector<std::string> special;
  ASSERT_EQ(builder.build_net(Words{word("ab", 100, {"a b", "b a"}), word("ab", 100, {"a b", "b a"})}, net, expand,
                              special),
            1);
  // Each pair is the first and second phone of one pronunciation; the loops below take one pair
  // per occurrence of the word.
  const std::vector<std::pair<const char*, const char*>> prons = {{"a", "b"}, {"b", "a"}};
  std::vector<std::vector<int>> bodies;
  for (const auto& [x1, y1] : prons) {
    for (const auto& [x2, y2] : prons) {
      // Neither of these depends on the boundary form, so all three bodies share them. With "a b"
      // twice, first is sil-a+b = 9 and last is a-b+sil = 27.
      const int first = tiny::hmm("sil", x1, y1), last = tiny::hmm(x2, y2, "sil");
      // With "a b" twice, cross is a-b+a = 3 + 16 + 8 + 1 = 28 and next is b-a+b = 3 + 32 + 4 + 2
      // = 41, so the plain body is 9 74 28 41 74 27.
      const int cross = tiny::hmm(x1, y1, x2), next = tiny::hmm(y1, x2, y2);
      bodies.push_back({first, tiny::kAb, cross, next, tiny::kAb, last});
      bodies.push_back({first, tiny::kAb, cross, tiny::kSp, next, tiny::kAb, last});
      // Silence replaces the neighbouring word as context on both sides: for "a b" twice, 28 and
      // 41 become 27 and 9 around the silence.
      bodies.push_back({first, tiny::kAb, tiny::hmm(x1, y1, "sil"), tiny::kSil, tiny::hmm("sil", x2, y2), tiny::kAb,
                        last});
    }
  }
  const dyn_net_paths::Paths paths = framed(bodies);
  // Four combinations, three boundary forms and four framings make 48. A smaller count would mean
  // that two expected sequences coincide.
  EXPECT_EQ(paths.size(), 48u);
  EXPECT_EQ(dyn_net_paths::arc_list_paths(builder.name_wfst().arcs(), tiny::kSp), paths);
  const auto network = dyn_net_paths::read_network(net, tiny_alphabet(expand));
  ASSERT_NE(network, nullptr) << net;
  EXPECT_EQ(dyn_net_paths::network_paths(*network, {tiny::kSp, tiny::kPhi, false, -1}), paths) << net;
}

// A long reference must not need stack in proportion to its words: the build runs here on
// a thread of 1 MB, far less than one frame per word would take for 20000 words.
TEST_F(Builder, LongReferenceBuildsOnASmallStack) {
  constexpr int kWords = 20000;
  Words words;
  for (int i = 0; i < kWords; ++i)
    words.push_back(i % 2 == 0 ? word("ab", 100, {"a b"}) : word("ba", 100, {"b a"}));
  // pthread_create passes a single pointer, so inputs and outputs travel together in one struct.
  struct job {
    DynNetBuilder* builder;
    const Words* words;
    std::string net, expand;
    std::vector<std::string> special;
    // Neither result of build_net, so a thread that did not store one cannot pass for a success.
    int result = -1;
  } j{&builder, &words, {}, {}, {}};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 1048576 bytes over 20000 words leave about 52 bytes per word.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* w = static_cast<job*>(arg);
                  w->result = w->builder->build_net(*w->words, w->net, w->expand, w->special);
                  return nullptr;
                },
                &j),
            0);
  // j lives on this stack and the thread writes to it, so it must be joined before j is read or
  // goes out of scope.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(j.result, 1);
  // Per word its two phones and its label; per word boundary the pause loop, the
  // silence path's two arcs and the next word's first phone after silence.
  EXPECT_EQ(builder.name_wfst().arcs().size(), 5u + 3u * kWords + 4u * (kWords - 1));
  // Only readability is checked: with three forms at each of 19999 boundaries the sequences cannot
  // be listed.
  EXPECT_NE(dyn_net_paths::read_network(j.net, tiny_alphabet(j.expand)), nullptr);
}

// Does not use the Builder fixture, whose SetUp demands a successful Init.
TEST(BuilderInit, RefusesUnusableResources) {
  const std::string dir = test_dir("init");
  tiny::LexiconOptions other_m;
  // The tiny alphabet has four monophones, sil, a, b and c, so a tree made for three does not fit
  // it.
  other_m.mono_count = 3;
  tiny::LexiconOptions other_f;
  other_f.first_word = 70;
  const struct {
    const char* name;
    // The names given here are left out of the alphabet, so {{"sp"}} yields one without the pause
    // model.
    tiny::AlphabetOptions alphabet;
    tiny::LexiconOptions lexicon;
    std::string alphabet_bytes;  // replaces the file when not empty
    std::string lexicon_bytes;   // replaces the file when not empty
    // Needs its own flag, because an empty alphabet_bytes already means that the file stays as
    // written.
    bool no_alphabet_path;
    const char* message;
  } cases[] = {
      {"no alphabet path", {}, {}, "", "", true, "DynNetBuilder::Init failed: no alphabet path"},
      {"alphabet not text form", {}, {}, "not an alphabet", "", false, "DynNetBuilder::Init failed: alphabet read failed"},
      {"no LVCSR_0", {{"LVCSR_0"}}, {}, "", "", false, "alphabet lacks word LVCSR_0"},
      {"no <s>", {{"<s>"}}, {}, "", "", false, "alphabet lacks word <s>"},
      {"no </s>", {{"</s>"}}, {}, "", "", false, "alphabet lacks word </s>"},
      {"no sp HMM", {{"sp"}}, {}, "", "", false, "alphabet lacks HMM sp"},
      {"tree of another monophone count", {}, other_m, "", "", false, "LexTree read_bin failed"},
      {"tree of another first word", {}, other_f, "", "", false, "LexTree read_bin failed"},
      {"truncated tree", {}, {}, "", tiny::lexicon_bytes().substr(0, 100), false, "LexTree read_bin failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tiny::Files f(dir, c.alphabet, c.lexicon);
    // Must follow the construction of f, which writes the regular files that these bytes replace.
    if (!c.alphabet_bytes.empty()) tiny::write_file(f.alphabet, c.alphabet_bytes);
    if (!c.lexicon_bytes.empty()) tiny::write_file(f.lexicon, c.lexicon_bytes);
    log_capture log;
    set_dyn_net_error_code(0);
    DynNetBuilder b;
    EXPECT_EQ(b.Init(c.no_alphabet_path ? nullptr : f.alphabet.c_str(), f.lexicon.c_str()), 0);
    // All rows share one error code, so the log message is what tells the causes apart.
    EXPECT_EQ(dyn_net_error_code(), yk_asr_wfst_dyn_net::kDynNetInitFailed);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
    std::string net, expand;
    std::vector<std::string> special;
    // After a failed Init the builder must refuse to build, even for a word the fixture normally
    // accepts.
    EXPECT_EQ(b.build_net(Words{word("c", 100, {"c"})}, net, expand, special), 0);
  }
  tiny::Files f(dir);
  DynNetBuilder b;
  // Missing files, unlike the damaged ones above. Each call has one good path, so either file
  // missing is enough to fail.
  EXPECT_EQ(b.Init(f.alphabet.c_str(), (dir + "/missing.lex").c_str()), 0);
  EXPECT_EQ(b.Init((dir + "/missing.alphabet").c_str(), f.lexicon.c_str()), 0);
}

TEST_F(Builder, LabelsAndExpandWords) {
  EXPECT_EQ(builder.labelID("<eps>"), 0);
  EXPECT_EQ(builder.labelID("sil"), tiny::kSil);
  // c-a+b is 3 + 48 + 4 + 2 = 57.
  EXPECT_EQ(builder.labelID("c-a+b"), tiny::hmm("c", "a", "b"));
  EXPECT_EQ(builder.labelID("LVCSR_0"), tiny::kName);
  EXPECT_EQ(builder.labelID("#phi"), tiny::kPhi);
  {
    log_capture log;
    // -1 keeps an unknown label distinct from epsilon, which is 0.
    EXPECT_EQ(builder.labelID("nope"), -1);
    EXPECT_TRUE(log.contains("labelID error, invalid label: nope ")) << log.all();
  }
  EXPECT_EQ(builder.expand_start(), tiny::kExpand);
  EXPECT_EQ(builder.add_expend_word("x"), tiny::kExpand);
  EXPECT_EQ(builder.add_expend_word("y"), tiny::kExpand + 1);
  // Adding a word again returns its first label, 81, and uses up no new one.
  EXPECT_EQ(builder.add_expend_word("x"), tiny::kExpand);
  // Labels added at run time count as words just like those of the base alphabet.
  EXPECT_TRUE(builder.IsWord(tiny::kExpand + 1));
  EXPECT_TRUE(builder.IsWord(tiny::kAb));
  EXPECT_FALSE(builder.IsWord(tiny::kMonoA));
  EXPECT_TRUE(builder.IsMono(tiny::kMonoA));
  // kSil is the HMM label 1, not a monophone label, whereas check_pron below works on names and
  // accepts "sil".
  EXPECT_FALSE(builder.IsMono(tiny::kSil));
  EXPECT_EQ(builder.check_pron(std::vector<std::string>{"a", "sil"}), 1);
  EXPECT_EQ(builder.check_pron(std::vector<std::string>{"a", "sp"}), 0);
  // A build starts its expand labels afresh and hands the string over.
  std::string net, expand;
  std::vector<std::string> special;
  ASSERT_EQ(builder.build_net(Words{word("y", 101, {"a"}), word("z", 104, {"b"}), word("y", 101, {"a"})}, net,
                              expand, special),
            1);
  // Order of first appearance, with the second "y" adding nothing. The "x" added by hand above is
  // gone, so the build did not continue from the earlier labels.
  EXPECT_EQ(expand, "y z");
  // Types 101 and 104 get expand labels but are not reported as special words.
  EXPECT_TRUE(special.empty());
  ASSERT_EQ(builder.build_net(Words{word("z", 104, {"b"})}, net, expand, special), 1);
  // The "y" of the previous build must not linger, or "z" would come back with the wrong label.
  EXPECT_EQ(expand, "z");
}

}  // namespace
