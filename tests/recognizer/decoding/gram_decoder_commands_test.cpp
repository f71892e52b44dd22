// Commands, networks and results of the grammar decoder.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/recognizer/decoding/gram_decoder_rig.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/gram_image.h"

namespace {

using DX_SR::IDecoder;
using DX_SR::ILattice;
using DX_SR::GramDecoder::GramDecoder;
using yk_test::ScriptedDecodable;
using yk_test::ToySettings;

constexpr int kAb = 12, kBa = 13;
const float kLn5 = std::log(0.5f);

using Rig = yk_test::GramRig;

// Configured: b then "ba"; the reference texts use a then "ab".
const char kConfigured[] = "0 1 15 0\n1 2 4 0\n2 3 13 0\n3\n";
const char kReference[] = "0 1 15 0\n1 2 3 0\n2 3 12 0\n3\n";
const char kOneFrame[] = "0 2 1 -1\n0 3 1 -1\n";

TEST(GramDecoderCommands, QueryAlphabetAddress) {
  Rig rig(kConfigured);
  GramDecoder& g = rig.make();
  std::string value = "old";
  ASSERT_EQ(g.query_param(IDecoder::CMD_GET_ALPHABET, value), 0);
  ASSERT_EQ(value.size(), 8u);
  const DX_SR::Alphabet* address = nullptr;
  std::memcpy(&address, value.data(), sizeof address);
  EXPECT_EQ(address, g.alphabet());
  EXPECT_NE(address, rig.set.pair.alphabet.get()) << "the decoder keeps its own copy";
  std::string untouched = "x";
  EXPECT_EQ(g.query_param(IDecoder::CMD_BIG_LM, untouched), -1);
  EXPECT_EQ(untouched, "x");
}

// The configured network's word ("ba", label 13), one a line; a reference network
// installed as main network ("ab") is not the free recognition's and changes nothing.
TEST(GramDecoderCommands, QueryNetworkWords) {
  Rig rig(kConfigured);
  GramDecoder& g = rig.make();
  std::string value = "old";
  ASSERT_EQ(g.query_param(IDecoder::CMD_NETWORK_WORDS, value), 0);
  EXPECT_EQ(value, "ba\n");
  ASSERT_EQ(g.add_child_network(kReference, "", ""), 0);
  ASSERT_EQ(g.query_param(IDecoder::CMD_NETWORK_WORDS, value), 0);
  EXPECT_EQ(value, "ba\n");
}

TEST(GramDecoderCommands, FlagsAndBaseCommands) {
  Rig rig(kConfigured);
  GramDecoder& g = rig.make();
  EXPECT_TRUE(g.big_lm_on());
  EXPECT_FALSE(g.restart_on());
  const struct {
    IDecoder::DecoderCmd cmd;
    const char* value;
    bool big_lm, restart;
    const char* message;
  } cases[] = {
      {IDecoder::CMD_BIG_LM, "false", false, false, "[DEBUG] ./inc/GramWfstDecoder:225 decoder disable biglm\n"},
      {IDecoder::CMD_BIG_LM, "true", true, false, "[DEBUG] ./inc/GramWfstDecoder:222 decoder enable biglm\n"},
      {IDecoder::CMD_BIG_LM, "TRUE", false, false, "[DEBUG] ./inc/GramWfstDecoder:225 decoder disable biglm\n"},
      {IDecoder::CMD_RESTART, "true", false, true, "[DEBUG] ./inc/GramWfstDecoder:213 decoder enable wfst restart \n"},
      {IDecoder::CMD_RESTART, "yes", false, false, "[DEBUG] ./inc/GramWfstDecoder:216 decoder disable wfst restart\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string value = c.value;
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.update_param(c.cmd, value), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(g.big_lm_on(), c.big_lm);
    EXPECT_EQ(g.restart_on(), c.restart);
  }
  std::string short_count = "ab";
  EXPECT_EQ(g.update_param(IDecoder::CMD_NBEST, short_count), -1) << "the base refuses a short count";
  std::string empty;
  EXPECT_EQ(g.update_param(IDecoder::CMD_PUNCTUATION_OFF, empty), 0);
  EXPECT_EQ(g.punctuation_flag(), 0);
  EXPECT_EQ(g.update_param(IDecoder::CMD_TRELLIS_TEXT, empty), -1);
}

TEST(GramDecoderCommands, AvailabilityByGrammarLabel) {
  // One network entered through $g1 (slot 0) and $g2 (slot 1).
  Rig rig("0 1 15 0\n0 1 16 0\n1 2 3 0\n2 3 12 0\n3\n");
  GramDecoder& g = rig.make();
  rig.run(kOneFrame);
  EXPECT_EQ(g.main_slot(), 0);
  // Six bytes: one label, the two trailing bytes ignored.
  std::string value(6, '\0');
  const int32_t label = 16;
  std::memcpy(value.data(), &label, 4);
  value[4] = 15;
  ASSERT_EQ(g.update_param(IDecoder::CMD_SET_AVAILABLE, value), 0);
  rig.run(kOneFrame);
  EXPECT_EQ(g.main_slot(), 1);
  EXPECT_EQ(rig.text(), "ab");
  std::string none;
  ASSERT_EQ(g.update_param(IDecoder::CMD_ALL_AVAILABLE, none), 0);
  rig.run(kOneFrame);
  EXPECT_EQ(g.main_slot(), 0);
}

TEST(GramDecoderCommands, ReferenceNetworkInstallAndDrop) {
  Rig rig(kConfigured);
  GramDecoder& g = rig.make();
  const int entries = g.alphabet()->entry_count();
  rig.run(kOneFrame);
  EXPECT_EQ(rig.text(), "ba");

  ASSERT_EQ(g.add_child_network(kReference, "", "hello world"), 0);
  EXPECT_EQ(g.alphabet()->entry_count(), entries + 2);
  EXPECT_EQ(g.alphabet()->word_index("hello"), -1) << "run-time expand words are no file words";
  rig.run(kOneFrame);
  EXPECT_EQ(rig.text(), "ab");
  EXPECT_NEAR(g.best_score(), -1.0f + kLn5, 1e-5);

  // Scale 9 and penalty -5: the word arc with an output label costs 9 * 0.5 - 5.
  ASSERT_EQ(g.add_child_network("0 1 15 0\n1 2 3 0\n2 3 12 12 0.5\n3\n", "", ""), 0);
  rig.run(kOneFrame);
  EXPECT_NEAR(g.best_score(), -1.0f + kLn5 - 4.5f - 5.0f, 1e-4);

  ASSERT_EQ(g.add_child_network("", "", ""), 0);
  EXPECT_EQ(g.alphabet()->entry_count(), entries);
  rig.run(kOneFrame);
  EXPECT_EQ(rig.text(), "ba");
}

// A search holds states of the networks taken at its start. When the reference network
// it walks goes (dropped or replaced) before the utterance ends, the search stops instead
// of reading the freed network, and the next start runs on the networks as they are then.
// The availability commands (codes 1 and 2) sent in between take the start arcs at once
// and check them against the networks of the stopped search: they must not read the
// network that went (a use after free under the address sanitizer); code 2 also takes a
// replacement reference network out of the collection.
TEST(GramDecoderCommands, SearchStopsWhenItsReferenceNetworkGoes) {
  const char kThreeFrames[] = "0 2 1 -1\n0 3 1 -1\n1 2 1 -1\n1 3 1 -1\n2 2 1 -1\n2 3 1 -1\n";
  const std::int32_t main_label = 15;
  constexpr int kNoCommand = -1;
  const struct {
    const char* replacement;
    int command;       // sent after the network went, or kNoCommand
    const char* text;  // of the next start
  } cases[] = {
      {"", kNoCommand, "ba"},
      {kReference, kNoCommand, "ab"},
      {"", IDecoder::CMD_ALL_AVAILABLE, "ba"},
      {"", IDecoder::CMD_SET_AVAILABLE, "ba"},
      {kReference, IDecoder::CMD_ALL_AVAILABLE, "ba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "replacement \"" << c.replacement << "\", command " << c.command);
    Rig rig(kConfigured);
    GramDecoder& g = rig.make();
    ASSERT_EQ(g.add_child_network(kReference, "", ""), 0);
    ASSERT_EQ(rig.model->set_scores(kThreeFrames), 0);
    rig.model->reset();
    ASSERT_EQ(g.reset(), 0);
    ASSERT_EQ(g.decode(rig.model.get(), 1), 0);
    ASSERT_EQ(g.add_child_network(c.replacement, "", ""), 0);
    if (c.command != kNoCommand) {
      const auto command = static_cast<IDecoder::DecoderCmd>(c.command);
      std::string value;
      if (command == IDecoder::CMD_SET_AVAILABLE) value.assign(reinterpret_cast<const char*>(&main_label), 4);
      ASSERT_EQ(g.update_param(command, value), 0);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.decode(rig.model.get(), 1000), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the networks changed since the start"), std::string::npos);
    rig.run(kOneFrame);
    EXPECT_EQ(rig.text(), c.text);
  }
}

TEST(GramDecoderCommands, MalformedReferenceTextIsRefused) {
  const char* bad[] = {
      "0 1 15\n",                       // three numbers
      "0 1 15 0\n1 2 3 0\n",            // no final line
      "0 1 15 0\n1 2 99 0\n2\n",        // label outside the alphabet
      "0 1 15 0\n1 2 x 0\n2\n1\n",      // not a number, two finals
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Rig rig(kConfigured);
    GramDecoder& g = rig.make();
    const int entries = g.alphabet()->entry_count();
    ASSERT_EQ(g.add_child_network(kReference, "", "w1"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.add_child_network(text, "", "w2 w3"), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.alphabet()->entry_count(), entries);
    // The old reference network is gone and nothing refers to it: the configured one runs.
    rig.run(kOneFrame);
    EXPECT_EQ(rig.text(), "ba");
  }
}

class ChildFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.set.ok);
    auto child = yk_test::toy_network("0 1 18 0\n1 2 5 0\n2\n", *rig.set.pair.alphabet);
    ASSERT_NE(child, nullptr);
    std::ostringstream bytes;
    ASSERT_EQ(child->writeBinary(bytes), 0);
    network_file = dir.write("child.bin", bytes.str());
    truncated_file = dir.write("cut.bin", bytes.str().substr(0, bytes.str().size() - 9));
    std::ostringstream alphabet_text;
    alphabet_text << *rig.set.pair.alphabet;
    alphabet_file = dir.write("alphabet.txt", alphabet_text.str());
    damaged_alphabet = dir.write("bad.txt", "eps 0\nstart 99\n");
  }
  bool decodes_child() {
    rig.run("0 4 1 -1\n1 4 2 -1\n2 4 3 -1\n");
    return rig.decoder->best_score() > -FLT_MAX;
  }

  // Main network: $g1, then the child through $e1, then "cab" to the final state.
  Rig rig{"0 1 15 0\n1 2 18 0\n2 3 14 0\n3\n"};
  yk_test::TempDir dir;
  std::string network_file, truncated_file, alphabet_file, damaged_alphabet;
};

TEST_F(ChildFiles, InstallAndRemove) {
  GramDecoder& g = rig.make();
  EXPECT_FALSE(decodes_child());
  ASSERT_EQ(g.add_child_net_file(network_file, "$e1", ""), 0);
  EXPECT_TRUE(decodes_child());
  EXPECT_EQ(rig.text(), "cab");
  EXPECT_EQ(g.remove_child_network("$e1"), 0);
  EXPECT_FALSE(decodes_child());
  EXPECT_EQ(g.remove_child_network("$nosuch"), -1);
  EXPECT_EQ(g.remove_child_network("$g1"), -1) << "slot 0 is never cleared";
}

TEST_F(ChildFiles, AlphabetReplacedOnlyOnSuccess) {
  GramDecoder& g = rig.make();
  ASSERT_EQ(g.add_child_network("", "", ""), 0);
  const DX_SR::Alphabet* address = g.alphabet();
  const int entries = g.alphabet()->entry_count();
  // Each failure leaves the alphabet (and its run-time words) and the slots as they were.
  ASSERT_EQ(g.add_child_network("0 1 15 0\n1 2 18 0\n2 3 14 0\n3\n", "", "extra"), 0);
  const struct {
    const char* name;
    std::string network, alphabet;
  } failures[] = {
      {"missing network", dir.path().string() + "/none.bin", alphabet_file},
      {"truncated network", truncated_file, alphabet_file},
      {"missing alphabet", network_file, dir.path().string() + "/none.txt"},
      {"damaged alphabet", network_file, damaged_alphabet},
      {"unknown pattern", network_file, ""},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.add_child_net_file(f.network, std::string(f.name) == "unknown pattern" ? "$nosuch" : "$e1", f.alphabet), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.alphabet(), address);
    EXPECT_EQ(g.alphabet()->entry_count(), entries + 1);
    EXPECT_FALSE(decodes_child());
  }
  ASSERT_EQ(g.add_child_net_file(network_file, "$e1", alphabet_file), 0);
  EXPECT_EQ(g.alphabet(), address) << "the copy keeps its address";
  EXPECT_EQ(g.alphabet()->entry_count(), entries) << "the file's alphabet has no run-time words";
  EXPECT_TRUE(decodes_child());
}

TEST_F(ChildFiles, EmptyNamesAndPath) {
  GramDecoder& g = rig.make();
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.add_child_net_file("", "$e1", ""), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[INFO ] ./inc/GramWfstDecoder:259 empty wfst file path\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.add_child_net_file(network_file, "", ""), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[INFO ] ./inc/GramWfstDecoder:263 empty pattern_name_list\n"),
            std::string::npos);
  EXPECT_TRUE(decodes_child()) << "empty names install the child in every slot of its start arcs";
}

// A child network that the commands drop while an utterance is decoded stays until the
// next start: the utterance goes on in it; the next one no longer searches it.
TEST_F(ChildFiles, ChildDroppedDuringAnUtteranceStaysUntilTheNextStart) {
  const char* scores = "0 4 1 -1\n1 4 2 -1\n2 4 3 -1\n";
  const std::function<int(GramDecoder&)> drops[] = {
      [](GramDecoder& d) { return d.remove_child_network("$e1"); },
      [](GramDecoder& d) {
        std::string none;
        return d.update_param(IDecoder::CMD_ALL_AVAILABLE, none);
      },
  };
  for (std::size_t k = 0; k < std::size(drops); ++k) {
    SCOPED_TRACE(k);
    GramDecoder& g = rig.make();
    ASSERT_EQ(g.add_child_net_file(network_file, "$e1", ""), 0);
    ASSERT_EQ(rig.model->set_scores(scores), 0);
    rig.model->reset();
    ASSERT_EQ(g.reset(), 0);
    ASSERT_EQ(g.decode(rig.model.get(), 1), 0);
    ASSERT_EQ(drops[k](g), 0);
    ASSERT_EQ(g.decode(rig.model.get(), 1000), 0);
    EXPECT_EQ(rig.text(), "cab");
    EXPECT_FALSE(decodes_child());
  }
}

yk_test::ToyTexts name_texts() {
  yk_test::ToyTexts t;
  t.expand = "<NAME>_0 <NAME>_0\n";
  t.lexicon += "<s> <s> sil\n</s> </s> sil\n";
  return t;
}

TEST(GramDecoderCommands, NameChildNetwork) {
  // <NAME>_0 is label 18: the name network comes back to state 2, then "</s>" ends it.
  Rig rig("0 1 15 0\n1 2 18 0\n2 3 11 0\n3\n", "", name_texts());
  rig.set.config.word_separate = true;
  GramDecoder& g = rig.make();
  // "abba" is "ab" + "ba": a b b a.
  const std::string scores = "0 2 1 -1\n1 3 1 -1\n2 3 1 -1\n3 2 1 -1\n";
  ASSERT_EQ(g.update_child_network({"abba"}, ""), 0);
  rig.run(scores);
  EXPECT_EQ(rig.text(), "ab ba");
  EXPECT_NEAR(g.best_score(), -4.0f + 4 * kLn5, 1e-4);
  EXPECT_EQ(g.update_child_network({"zzz"}, ""), 0) << "no usable name: nothing built";
  ASSERT_EQ(g.update_child_network({}, ""), 0);
  rig.run(scores);
  EXPECT_EQ(g.best_score(), -FLT_MAX) << "no names: the child is gone";
  EXPECT_EQ(g.update_child_network({"abba"}, "$nosuch"), -1);
}

TEST(GramDecoderCommands, NameChildNetworkNeedsBuilder) {
  Rig rig(kConfigured);
  rig.set.pair.lexicon_tree.reset();
  GramDecoder& g = rig.make();
  EXPECT_EQ(g.update_child_network({"abba"}, ""), -1);
  yk_test::ToyTexts texts = name_texts();
  texts.expand = "$e1 $e1\n";  // no "<NAME>_0": the compiler refuses the label -1
  Rig named(kConfigured, "", texts);
  GramDecoder& h = named.make();
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update_child_network({"abba"}, ""), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error, invalid label: <NAME>_0"), std::string::npos);
}

TEST(GramDecoderCommands, MixedGrammars) {
  Rig plain(kConfigured);
  GramDecoder& g = plain.make();
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.add_mixed_net_buffer("blob", 0.5f, "alphabet"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "./inc/GramWfstDecoder:380:big gram wfst is not set\n");
  EXPECT_EQ(g.add_mixed_net_path("none", 0.5f), 0) << "no composition: nothing to install";

  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 12\n3\n");
  const std::string image = yk_test::gram_image({{{1, 0.0f, kAb}, {1, 0.0f, kBa}}, {}}, {{1, 0.0f}});
  for (auto* slot : {&rig.set.pair.gram_wfst, &rig.set.pair.reverse_gram_wfst}) {
    *slot = std::make_unique<DX_SR::GramWfstNetwork>();
    std::istringstream in(image);
    ASSERT_EQ((*slot)->read_stream(in), 0);
  }
  GramDecoder& h = rig.make();
  yk_test::TempDir dir;
  std::ostringstream alphabet_text;
  alphabet_text << *rig.set.pair.alphabet;
  const std::string alphabet_file = dir.write("alphabet.txt", alphabet_text.str());
  const std::string mixed = yk_test::gram_image({{{1, -0.3f, kAb}}, {}}, {{1, 0.0f}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.add_mixed_net_buffer(yk_test::blob(mixed, yk_test::byte_sum(alphabet_text.str())), 0.5f, alphabet_file), 0);
  EXPECT_EQ(h.add_mixed_net_buffer(yk_test::blob(mixed, yk_test::byte_sum(alphabet_text.str()), 7u), 0.5f, alphabet_file),
            -1);
  EXPECT_EQ(h.add_mixed_net_path(dir.write("mixed.bin", mixed), 0.5f), 0);
  EXPECT_EQ(h.add_mixed_net_path(dir.path().string() + "/none.bin", 0.5f), -1);
  testing::internal::GetCapturedStderr();
}

TEST(GramDecoderResults, SilenceAndSeparator) {
  // a, b, "ab", then the silence HMM (5 states, three frames) to the final state.
  const std::string net = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4 5 1 0\n5\n";
  const std::string scores = "0 2 1 -1\n1 3 1 -1\n2 0 1 -1\n3 0 2 -1\n4 0 3 -1\n";
  const struct {
    bool separate, silence;
    const char* text;
  } cases[] = {
      {true, true, "[SILENCE] ab [SILENCE]"},
      {true, false, "ab"},
      {false, true, "[SILENCE]ab[SILENCE]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig(net);
    rig.set.config.word_separate = c.separate;
    rig.set.config.output_silence = c.silence;
    GramDecoder& g = rig.make();
    rig.run(scores);
    std::vector<SR_RESULT> results;
    ASSERT_EQ(g.get_nbest(results), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, c.text);
    ASSERT_EQ(results[0].words.size(), 1u);
    EXPECT_EQ(results[0].words[0].word, "ab");
    EXPECT_EQ(results[0].words[0].begin_ms, 10);
    EXPECT_EQ(results[0].words[0].end_ms, 10);
    EXPECT_EQ(results[0].word_frames, 0);

    // The newest state is the silence: it has no out-arc.
    ILattice lattice;
    ASSERT_EQ(g.get_lattice(&lattice), 0);
    const ILattice::State* s = lattice.start;
    int states = 1;
    while (s->out_arcs != nullptr) {
      ASSERT_NE(s->out_arcs->to, nullptr);
      s = s->out_arcs->to;
      ++states;
    }
    EXPECT_EQ(states, 5);
    EXPECT_EQ(s->frame, 4);
    EXPECT_EQ(s->is_special, 1);
    // A second call replaces the chain the lattice holds.
    ASSERT_EQ(g.get_lattice(&lattice), 0);
    EXPECT_NE(lattice.start, nullptr);
  }
}

}  // namespace

namespace {

// Adds a child network from a file to $e1 ("0 1 18 0 / 1 2 5 0 / 2": one HMM), replacing
// the configured one.
void add_file_child(Rig& rig, GramDecoder& g, yk_test::TempDir& dir) {
  auto child = yk_test::toy_network("0 1 18 0\n1 2 5 0\n2\n", *rig.set.pair.alphabet);
  ASSERT_NE(child, nullptr);
  std::ostringstream bytes;
  ASSERT_EQ(child->writeBinary(bytes), 0);
  ASSERT_EQ(g.add_child_net_file(dir.write("child.bin", bytes.str()), "$e1", ""), 0);
}

// The configured child (its start arc leads to its state 2, then a and b) and a smaller
// one from a file (c alone, state 2 final) both fill $e1. The availability commands hand
// back the configured start arc while the slot holds the file's child (in the collection
// after the set command, and in the search after either command during an utterance
// that started on the file's child). Walked in the file's child, that arc lands on its
// final state and returns at once, without c: the search enters no such arc.
TEST(GramDecoderCommands, StartArcsOfOtherNetworksAreNotEntered) {
  const char* main_net = "0 1 15 0\n1 2 3 0\n2 3 18 0\n3 4 14 0\n4\n";
  const char* configured = "0 2 18 0\n2 1 3 0\n1 3 4 0\n3\n";
  const std::function<int(GramDecoder&)> commands[] = {
      [](GramDecoder& d) {
        std::string none;
        return d.update_param(IDecoder::CMD_ALL_AVAILABLE, none);
      },
      [](GramDecoder& d) {
        std::string labels(8, '\0');
        const int32_t both[] = {15, 18};
        std::memcpy(labels.data(), both, sizeof both);
        return d.update_param(IDecoder::CMD_SET_AVAILABLE, labels);
      },
  };
  const struct {
    const char* scores;
    bool complete;
  } cases[] = {
      // a in frame 0 enters the file's child before the command; c follows in 1 to 3.
      {"0 2 1 -1\n1 4 1 -1\n2 4 2 -1\n3 4 3 -1\n", true},
      // a ends in frame 1, after the command: no frame is left for c.
      {"0 2 1 -1\n1 2 1 -1\n", false},
  };
  for (std::size_t k = 0; k < std::size(commands); ++k) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << k << " " << c.scores);
      Rig rig(main_net, configured);
      GramDecoder& g = rig.make();
      yk_test::TempDir dir;
      add_file_child(rig, g, dir);
      if (HasFatalFailure()) return;
      ASSERT_EQ(rig.model->set_scores(c.scores), 0);
      rig.model->reset();
      ASSERT_EQ(g.reset(), 0);
      ASSERT_EQ(g.decode(rig.model.get(), 1), 0);
      ASSERT_EQ(commands[k](g), 0);
      ASSERT_EQ(g.decode(rig.model.get(), 1000), 0);
      if (c.complete) {
        EXPECT_NEAR(g.best_score(), -4.0f + 4 * kLn5, 1e-4);
        EXPECT_EQ(rig.text(), "cab");
      } else {
        EXPECT_EQ(g.best_score(), -FLT_MAX) << rig.text();
      }
    }
  }
  // Given between utterances, the set command pairs the file's child with the configured
  // start arc in the collection itself: the next search does not enter $e1 through it.
  Rig rig(main_net, configured);
  GramDecoder& g = rig.make();
  yk_test::TempDir dir;
  add_file_child(rig, g, dir);
  if (HasFatalFailure()) return;
  ASSERT_EQ(commands[1](g), 0);
  rig.run("0 2 1 -1\n1 4 1 -1\n2 4 2 -1\n3 4 3 -1\n");
  EXPECT_EQ(g.best_score(), -FLT_MAX) << rig.text();
}

}  // namespace
