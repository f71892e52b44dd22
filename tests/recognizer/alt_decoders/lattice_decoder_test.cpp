// The lattice decoder on the shared kit's scripted scores and toy networks.
#include "recognizer/alt_decoders/lattice_decoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/alt_decoders/punc_tagger.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/lattice_chain.h"

namespace {

using DX_SR::IDecoder;
using DX_SR::ILattice;
using DX_SR::LatticeDecoder::LatticeDecoder;
using yk_test::ScriptedDecodable;
using yk_test::ToySettings;

// Toy labels (see decoder_kit.h) and HMM numbers of the scripted model.
constexpr int kSil = 1, kAb = 12;
constexpr int hSil = 0, hSp = 1, hA = 2, hB = 3;
const float kLn5 = std::log(0.5f);

struct Rig {
  explicit Rig(const std::string& main_text, const std::string& child_text = "",
               const yk_test::ToyTexts& texts = yk_test::ToyTexts())
      : set(main_text, child_text, texts), model(ScriptedDecodable::toy()) {
    EXPECT_TRUE(set.ok);
  }
  LatticeDecoder& make() {
    decoder = std::make_unique<LatticeDecoder>(&set.config, model.get(), 0);
    return *decoder;
  }
  void start(const std::string& scores) {
    ASSERT_EQ(model->set_scores(scores), 0);
    model->reset();
    ASSERT_EQ(decoder->reset(), 0);
  }
  void run(const std::string& scores) {
    start(scores);
    ASSERT_EQ(decoder->decode(model.get(), 1000), 0);
  }
  std::vector<std::string> nbest(int n) {
    std::string count(4, '\0');
    std::memcpy(count.data(), &n, 4);
    IDecoder::DecoderCmd cmd = IDecoder::CMD_NBEST;
    EXPECT_EQ(decoder->update_param(cmd, count), 0);
    std::vector<SR_RESULT> results;
    std::vector<std::string> texts;
    if (decoder->get_nbest(results) != 0) return {"<failed>"};
    for (const auto& r : results) texts.push_back(r.text);
    return texts;
  }
  ToySettings set;
  std::unique_ptr<ScriptedDecodable> model;
  std::unique_ptr<LatticeDecoder> decoder;
};

// ab = a then b; ba = b then a; both end in </s>, where the lattice's final node
// joins the paths.
const char* kTwoWords = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n6 7 11 0\n7\n";

TEST(LatticeDecoderSearch, OneWordBestPathAndScore) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  LatticeDecoder& d = rig.make();
  rig.run("0 2 1 -1\n1 2 1 -1\n2 2 1 -10\n3 2 1 -10\n0 3 1 -10\n1 3 1 -10\n2 3 1 -1\n3 3 1 -1\n");
  // a for frames 0-1, b for frames 2-3: four emissions of -1, two self-loops and two exits of 0.5.
  EXPECT_NEAR(d.best_score(), -4.0f + 4 * kLn5, 1e-5);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
}

TEST(LatticeDecoderSearch, AlternativesAndNBest) {
  const struct {
    const char* scores;
    std::vector<std::string> best_first;
  } cases[] = {
      {"0 2 1 -1\n1 3 1 -1\n0 3 1 -2\n1 2 1 -2\n", {"ab", "ba"}},
      {"0 2 1 -2\n1 3 1 -2\n0 3 1 -1\n1 2 1 -1\n", {"ba", "ab"}},
  };
  // INT_MAX: the largest count a caller can set gives every path, without overflowing
  // the search's own count.
  for (const auto& c : cases) {
    for (const int count : {3, INT_MAX}) {
      SCOPED_TRACE(c.best_first[0] + " " + std::to_string(count));
      Rig rig(kTwoWords);
      LatticeDecoder& d = rig.make();
      rig.run(c.scores);
      EXPECT_NEAR(d.best_score(), -2.0f + 2 * kLn5, 1e-5);
      EXPECT_EQ(rig.nbest(count), c.best_first);
    }
  }
}

}  // namespace

namespace {

// With number and time conversion on, every candidate is rewritten before the texts are
// compared: ab is replaced by the change map's "ba", so both paths read "ba" and give one
// result. A count of 0 or below asks for no result.
TEST(LatticeDecoderSearch, EveryCandidateIsRewrittenBeforeRepeatsGo) {
  const char* scores = "0 2 1 -1\n1 3 1 -1\n0 3 1 -2\n1 2 1 -2\n";
  Rig rig(kTwoWords);
  rig.set.config.need_converse_time = true;
  rig.set.config.word_change_map["cab"] = "z";
  rig.make();
  rig.run(scores);
  EXPECT_EQ(rig.nbest(3), (std::vector<std::string>{"ab", "ba"}));
  rig.set.config.word_change_map["ab"] = "ba";
  rig.run(scores);
  EXPECT_EQ(rig.nbest(3), std::vector<std::string>{"ba"});
  rig.set.config.word_change_map["ba"] = "q";
  rig.run(scores);
  EXPECT_EQ(rig.nbest(3), (std::vector<std::string>{"ba", "q"}));
  for (int count : {0, -1}) {
    SCOPED_TRACE(count);
    rig.run(scores);
    EXPECT_TRUE(rig.nbest(count).empty());
  }
}

TEST(LatticeDecoderSearch, FinalWeightCountsForTheBestOnly) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  rig.set.pair.wfst_network->finalStates[0].weight = -0.25f;
  LatticeDecoder& d = rig.make();
  rig.run("0 2 1 -1\n1 3 1 -1\n");
  EXPECT_NEAR(d.best_score(), -2.0f + 2 * kLn5 - 0.25f, 1e-5);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
}

TEST(LatticeDecoderSearch, ShortPauseIsEnteredAndSkipped) {
  // a, sp, b: the skip passes sp through its tee (0.3) in the same frame.
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 2 0\n3 4 4 0\n4 5 12 0\n5\n");
  LatticeDecoder& d = rig.make();
  rig.run("0 2 1 -1\n1 3 1 -1\n1 1 1 -9\n");
  EXPECT_NEAR(d.best_score(), -2.0f + 2 * kLn5 + std::log(0.3f), 1e-5);
  EXPECT_EQ(d.instance_count(), 3u);  // a, sp and b
}

TEST(LatticeDecoderSearch, TokensMeetingShareAnInstanceAndALabelZeroNode) {
  // a and b both lead to state 2, where c starts: one c instance for both.
  Rig rig("0 1 15 0\n1 2 3 0\n1 2 4 0\n2 3 5 0\n3 4 14 0\n4 5 11 0\n5\n");
  LatticeDecoder& d = rig.make();
  rig.run("0 2 1 -1\n0 3 1 -2\n1 4 1 -1\n2 4 2 -1\n3 4 3 -1\n");
  EXPECT_EQ(d.instance_count(), 3u);
  int meeting = 0;
  for (DX_SR::Trace* list : d.lattice().frames) {
    for (DX_SR::Trace* t = list; t != nullptr; t = t->next) {
      if (t->result.label != 0) continue;
      int in = 0;
      for (DX_SR::Edge* e = t->in_edges; e != nullptr; e = e->next_in) ++in;
      if (in == 2) {
        ++meeting;
        // The node keeps the better arrival (through a) as its best edge.
        EXPECT_FLOAT_EQ(t->score, t->best_in->from->score + t->best_in->am_score + t->best_in->lm_score);
      }
    }
  }
  EXPECT_GE(meeting, 1);  // every frame in which both exits reach c
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"cab"});
}

TEST(LatticeDecoderSearch, NBestDropsRepeatedTexts) {
  // Two routes spell ab.
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n1 6 3 0\n6 3 4 0\n3 4 12 0\n4 5 11 0\n5\n");
  LatticeDecoder& d = rig.make();
  rig.run("0 2 1 -1\n1 3 1 -1\n");
  (void)d;
  EXPECT_EQ(rig.nbest(3), std::vector<std::string>{"ab"});
}

TEST(LatticeDecoderEdges, ZeroFrameBudget) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  LatticeDecoder& d = rig.make();
  rig.start("0 2 1 -1\n1 3 1 -1\n");
  EXPECT_EQ(d.decode(rig.model.get(), 0), 0);
  std::string empty;
  IDecoder::DecoderCmd on = IDecoder::CMD_PARTIAL_ON;
  ASSERT_EQ(d.update_param(on, empty), 0);
  EXPECT_EQ(d.decode(rig.model.get(), 0), 1);
  EXPECT_EQ(d.decode(rig.model.get(), 1), 1);     // the budget ran out
  EXPECT_EQ(d.decode(rig.model.get(), 100), 0);   // the frames ran out
  SR_RESULT partial;
  d.get_tmp_result(partial);
  EXPECT_EQ(partial.text, "");  // the best path text needs a closed final frame
}

TEST(LatticeDecoderCommands, AlphabetHandleRoundTrip) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n3\n");
  LatticeDecoder& d = rig.make();
  const DX_SR::Alphabet* before = d.alphabet();
  std::string bytes;
  IDecoder::DecoderCmd query = IDecoder::CMD_GET_ALPHABET;
  ASSERT_EQ(d.query_param(query, bytes), 0);
  IDecoder::DecoderCmd set = IDecoder::CMD_LATTICE_BYTES;
  EXPECT_EQ(d.update_param(set, bytes), 0);
  EXPECT_EQ(d.alphabet(), before);
  // Bytes that were never handed out are refused, whatever they hold.
  const struct {
    const char* name;
    std::string bytes;
  } bad[] = {{"short", bytes.substr(0, 3)}, {"unknown", std::string(sizeof(void*), '\x41')},
             {"null", std::string(sizeof(void*), '\0')}};
  for (const auto& b : bad) {
    std::string value = b.bytes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.update_param(set, value), -1) << b.name;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("command 4 takes only an alphabet handle"), std::string::npos);
    EXPECT_EQ(d.alphabet(), before);
  }
}

TEST(LatticeDecoderCommands, DamagedNetworkSetsChangeNothing) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  LatticeDecoder& d = rig.make();
  for (IDecoder::DecoderCmd cmd : {IDecoder::CMD_REPLACE_MAIN_NET, IDecoder::CMD_ADD_CHILD_SET}) {
    for (std::string value : {std::string(), std::string(7, '\x01'), std::string(64, '\xff')}) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(d.update_param(cmd, value), -1);
      testing::internal::GetCapturedStderr();
    }
  }
  rig.run("0 2 1 -1\n1 3 1 -1\n");
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
  EXPECT_EQ(d.update_child_network({}, ""), 0);
  IDecoder::DecoderCmd phones_on = IDecoder::CMD_PHONE_OUTPUT_ON;
  std::string empty;
  EXPECT_EQ(d.update_param(phones_on, empty), 0);
  EXPECT_TRUE(d.phone_trace());
}

// The stream form that command 3 reads: two skipped words, then version 2 with the
// states, the final weights and the arcs of `net` (built with scale 1, penalty 0), with
// `init` as the initial state when it is not negative.
std::string network_set_bytes(const Juicer::WFSTNetwork& net, int init = -1) {
  std::string out(8, '\0');
  auto put = [&out](auto v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(std::int32_t{2});
  put(static_cast<std::int32_t>(init >= 0 ? init : net.initState));
  put(static_cast<std::int32_t>(net.maxState));
  put(static_cast<std::int32_t>(net.maxState + 1));
  for (int s = 0; s <= net.maxState; ++s) {
    put(static_cast<std::int32_t>(net.states[s].finalInd()));
    put(static_cast<std::int32_t>(net.states[s].nTrans()));
    if (net.states[s].nTrans() > 0) put(net.states[s].trans);
  }
  put(static_cast<std::uint32_t>(net.nFinalStates));
  for (std::uint32_t f = 0; f < net.nFinalStates; ++f) put(net.finalStates[f].weight);
  put(static_cast<std::uint32_t>(net.nTransitions));
  for (std::uint32_t a = 0; a < net.nTransitions; ++a) {
    const Juicer::WFSTTransition& t = net.transitions[a];
    put(t.toState);
    put(t.weight);
    put(t.inLabel);
    put(t.outLabel);
  }
  return out;
}

// A replacement main network is searched from the next start on. One whose initial
// state has no arc cannot be searched: it is refused and the network in use stays (the
// collection could not take it, and the set it would replace must not go).
TEST(LatticeDecoderCommands, ReplacedMainNetworkIsSearchedOneWithoutStartIsRefused) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  LatticeDecoder& d = rig.make();
  const char* scores = "0 2 1 -1\n1 3 1 -1\n";
  IDecoder::DecoderCmd replace = IDecoder::CMD_REPLACE_MAIN_NET;
  for (const char* text : {"0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 13 0\n4\n", "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 14 0\n4\n"}) {
    auto net = yk_test::toy_network(text, *rig.set.pair.alphabet);
    ASSERT_NE(net, nullptr);
    std::string bytes = network_set_bytes(*net);
    ASSERT_EQ(d.update_param(replace, bytes), 0);
  }
  rig.run(scores);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"cab"});  // the second replacement's word

  // The final state as the initial one: nothing leaves it.
  auto net = yk_test::toy_network("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n", *rig.set.pair.alphabet);
  ASSERT_NE(net, nullptr);
  std::string bytes = network_set_bytes(*net, 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.update_param(replace, bytes), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("has no arc from its initial state"), std::string::npos);
  rig.run(scores);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"cab"});
}

// A replacement that arrives while an utterance is decoded takes effect at the next
// start: the utterance goes on in the network it began in, which the replacement must
// not free under it.
TEST(LatticeDecoderCommands, ReplacementDuringAnUtteranceWaitsForTheNextStart) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  LatticeDecoder& d = rig.make();
  IDecoder::DecoderCmd replace = IDecoder::CMD_REPLACE_MAIN_NET;
  auto replace_with = [&](const char* text) {
    auto net = yk_test::toy_network(text, *rig.set.pair.alphabet);
    ASSERT_NE(net, nullptr);
    std::string bytes = network_set_bytes(*net);
    ASSERT_EQ(d.update_param(replace, bytes), 0);
  };
  const char* scores = "0 2 1 -1\n1 3 1 -1\n";
  replace_with("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 13 0\n4\n");
  rig.start(scores);
  ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
  replace_with("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 14 0\n4\n");
  ASSERT_EQ(d.decode(rig.model.get(), 1000), 0);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ba"});
  rig.run(scores);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"cab"});
}

// A child network that the commands drop while an utterance is decoded stays until the
// next start: the utterance goes on in it; the next one no longer searches it.
TEST(LatticeDecoderCommands, ChildNetworkDroppedDuringAnUtteranceStaysUntilTheNextStart) {
  const std::function<int(LatticeDecoder&)> drops[] = {
      [](LatticeDecoder& d) {
        std::string empty;
        IDecoder::DecoderCmd all = IDecoder::CMD_ALL_AVAILABLE;
        return d.update_param(all, empty);
      },
      [](LatticeDecoder& d) { return d.update_child_network({}, ""); },
  };
  for (std::size_t k = 0; k < std::size(drops); ++k) {
    SCOPED_TRACE(k);
    Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
    LatticeDecoder& d = rig.make();
    // Grammar $g2: b then a.
    auto net = yk_test::toy_network("0 1 16 0\n1 2 4 0\n2 3 3 0\n3 4 13 0\n4\n", *rig.set.pair.alphabet);
    ASSERT_NE(net, nullptr);
    std::string bytes = network_set_bytes(*net);
    IDecoder::DecoderCmd add = IDecoder::CMD_ADD_CHILD_SET;
    testing::internal::CaptureStderr();
    ASSERT_EQ(d.update_param(add, bytes), 0);
    testing::internal::GetCapturedStderr();
    const char* scores = "0 3 1 -1\n1 2 1 -1\n";
    rig.start(scores);
    ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
    ASSERT_EQ(drops[k](d), 0);
    ASSERT_EQ(d.decode(rig.model.get(), 1000), 0);
    EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ba"});
    rig.run(scores);
    EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
  }
}

TEST(LatticeDecoderConstruction, TaggerModelWithoutTaggerFails) {
  struct NoTagger : DX_SR::PuncTaggerModel {
    DX_SR::PuncTagger* create_tagger() override { return nullptr; }
  } model;
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n3\n");
  rig.set.config.punc_model = &model;
  try {
    rig.make();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error create tagger ");
  }
}

// The same random networks as the grammar decoder's brute-force test: with every beam
// off both decoders find the same best score.
TEST(LatticeDecoderSearch, BestScoreMatchesGrammarDecoder) {
  std::mt19937 rng(4511);
  int compared = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    const std::string text = yk_test::random_network(rng, {1, 2, 3, 4, 5}, 10, 0);
    Rig rig(text);
    const int frames = yk_test::pick(rng, 3, 9);
    const std::string scores = yk_test::random_scores(rng, *rig.model, frames);
    LatticeDecoder& d = rig.make();
    rig.start(scores);
    yk_test::ToySettings gram_set(text);
    auto gram_model = ScriptedDecodable::toy();
    ASSERT_EQ(gram_model->set_scores(scores), 0);
    DX_SR::GramDecoder::GramDecoder g(&gram_set.config, gram_model.get(), 0);
    gram_model->reset();
    ASSERT_EQ(g.reset(), 0);
    // Frame by frame: the grammar decoder keeps its best end through a frame without
    // one, the lattice decoder starts every frame afresh.
    float gram_before = g.best_score();
    for (int f = 0; f < frames; ++f) {
      ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
      ASSERT_EQ(g.decode(gram_model.get(), 1), 0);
      if (d.best_score() > -FLT_MAX) {
        ++compared;
        EXPECT_NEAR(d.best_score(), g.best_score(), 1e-3f * (1.0f + std::fabs(g.best_score()))) << text;
      } else {
        EXPECT_EQ(g.best_score(), gram_before) << text;
      }
      gram_before = g.best_score();
    }
  }
  EXPECT_GT(compared, 60);
}

}  // namespace

namespace {

// Labels of the lattice's nodes, over every frame.
std::multiset<int> node_labels(LatticeDecoder& d) {
  std::multiset<int> out;
  for (DX_SR::Trace* list : d.lattice().frames)
    for (DX_SR::Trace* t = list; t != nullptr; t = t->next) out.insert(t->result.label);
  return out;
}

TEST(LatticeDecoderEdges, PartialResultStoredAtFrames10And60And110Only) {
  // a repeats for 120 frames and no word is ever crossed, so the best text stays
  // empty: the end of a decode call stores nothing, and the marker is replaced only by
  // a frame that stores the (empty) best text.
  Rig rig("0 1 15 0\n1 1 3 0\n1\n");
  LatticeDecoder& d = rig.make();
  std::ostringstream scores;
  for (int f = 0; f < 120; ++f) scores << f << " 2 1 -1\n";
  rig.start(scores.str());
  std::string empty;
  IDecoder::DecoderCmd on = IDecoder::CMD_PARTIAL_ON;
  ASSERT_EQ(d.update_param(on, empty), 0);
  std::vector<int> stored;
  for (int f = 0; f < 120; ++f) {
    SR_RESULT marker;
    marker.text = "marker";
    d.set_tmp_result(marker);
    ASSERT_EQ(d.decode(rig.model.get(), 1), 1) << f;
    SR_RESULT partial;
    d.get_tmp_result(partial);
    if (partial.text != "marker") stored.push_back(f);
  }
  EXPECT_EQ(stored, (std::vector<int>{10, 60, 110}));
}

TEST(LatticeDecoderEdges, LvcsrAndNameWordsMakeNoNodeSilenceDoes) {
  yk_test::ToyTexts texts;
  texts.words += "LVCSR_0 LVCSR\n@name@_0 @name@\n";
  DX_SR::Alphabet probe;
  ASSERT_EQ(yk_test::toy_alphabet(probe, texts), 0);
  const int lvcsr = probe.word_index("LVCSR_0"), name = probe.word_index("@name@_0");
  const int ab = probe.word_index("ab_0"), g1 = probe.word_index("$g1");
  ASSERT_GT(lvcsr, 0);
  ASSERT_GT(name, 0);
  ASSERT_GT(g1, 0);
  // $g1, LVCSR_0, sil, a, @name@_0, b, ab_0.
  std::ostringstream net;
  net << "0 1 " << g1 << " 0\n1 2 " << lvcsr << " 0\n2 3 " << kSil << " 0\n3 4 3 0\n4 5 " << name
      << " 0\n5 6 4 0\n6 7 " << ab << " 0\n7\n";
  Rig rig(net.str(), "", texts);
  LatticeDecoder& d = rig.make();
  rig.run("0 0 1 -1\n1 0 2 -1\n2 0 3 -1\n3 2 1 -1\n4 3 1 -1\n");
  ASSERT_GT(d.best_score(), -FLT_MAX);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});  // closes the last frame
  const std::multiset<int> labels = node_labels(d);
  EXPECT_EQ(labels.count(lvcsr), 0u);
  EXPECT_EQ(labels.count(name), 0u);
  EXPECT_GE(labels.count(kSil), 1u);  // one per frame in which sil ends
  EXPECT_EQ(labels.count(ab), 1u);
}

TEST(LatticeDecoderEdges, PhoneRecordsFollowTheTraceSwitch) {
  const char* net = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n";
  // a in frames 0-1, b in frames 2-3: each phone two emissions of -1, a self-loop and
  // an exit of 0.5.
  const char* scores = "0 2 1 -1\n1 2 1 -1\n2 2 1 -10\n3 2 1 -10\n0 3 1 -10\n1 3 1 -10\n2 3 1 -1\n3 3 1 -1\n";
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    Rig rig(net);
    LatticeDecoder& d = rig.make();
    std::string empty;
    IDecoder::DecoderCmd cmd = on ? IDecoder::CMD_PHONE_OUTPUT_ON : IDecoder::CMD_PHONE_OUTPUT_OFF;
    ASSERT_EQ(d.update_param(cmd, empty), 0);
    EXPECT_EQ(d.phone_trace(), on);
    rig.run(scores);
    ASSERT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});  // closes the last frame
    // The last of the ab nodes (one per frame in which b ends): b in frames 2-3.
    const DX_SR::Trace* word = nullptr;
    for (DX_SR::Trace* list : d.lattice().frames)
      for (DX_SR::Trace* t = list; t != nullptr; t = t->next)
        if (t->result.label == kAb && (word == nullptr || t->frame > word->frame)) word = t;
    ASSERT_NE(word, nullptr);
    ASSERT_NE(word->best_in, nullptr);
    const DX_SR::Phoneme* p = word->best_in->phonemes;
    if (!on) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    std::vector<int> labels, frames;
    std::vector<float> phone_scores;
    for (; p != nullptr; p = p->next) {
      labels.push_back(p->label);
      frames.push_back(p->frame);
      phone_scores.push_back(p->score);
    }
    ASSERT_EQ(labels, (std::vector<int>{4, 3}));  // newest first: b, a
    EXPECT_EQ(frames, (std::vector<int>{3, 1}));  // the last frame of each phone
    for (float s : phone_scores) EXPECT_NEAR(s, -2.0f + 2 * kLn5, 1e-5);
  }
}

// A phone record's confidence is the mean of the per-frame confidences since the phone
// before it or, first after a word, since that word's node. The model's confidence is
// the frame score here; b scores -2 then -4 in frames 2-3, so its mean is -3 (the sum
// over one frame would read -6, a sum kept from a would fall below -3).
TEST(LatticeDecoderEdges, PhoneConfidenceIsTheMeanOverThePhonesFrames) {
  const char* scores = "0 2 1 -1\n1 2 1 -1\n2 2 1 -10\n3 2 1 -10\n0 3 1 -10\n1 3 1 -10\n2 3 1 -2\n3 3 1 -4\n";
  const struct {
    const char* net;
    int last_word;
    std::vector<int> labels;  // newest first on the last word's best edge
  } cases[] = {
      {"0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n", 12, {4, 3}},         // a b ab
      {"0 1 15 0\n1 2 3 0\n2 3 12 0\n3 4 4 0\n4 5 13 0\n5\n", 13, {4}},  // a ab b ba
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.net);
    Rig rig(c.net);
    LatticeDecoder& d = rig.make();
    rig.model->set_calc_confidence(true);
    std::string empty;
    IDecoder::DecoderCmd cmd = IDecoder::CMD_PHONE_OUTPUT_ON;
    ASSERT_EQ(d.update_param(cmd, empty), 0);
    rig.run(scores);
    ASSERT_EQ(rig.nbest(1).size(), 1u);  // closes the last frame
    const DX_SR::Trace* word = nullptr;
    for (DX_SR::Trace* list : d.lattice().frames)
      for (DX_SR::Trace* t = list; t != nullptr; t = t->next)
        if (t->result.label == c.last_word && (word == nullptr || t->frame > word->frame)) word = t;
    ASSERT_NE(word, nullptr);
    ASSERT_EQ(word->frame, 3);
    ASSERT_NE(word->best_in, nullptr);
    std::vector<int> labels;
    for (const DX_SR::Phoneme* p = word->best_in->phonemes; p != nullptr; p = p->next) labels.push_back(p->label);
    ASSERT_EQ(labels, c.labels);
    const DX_SR::Phoneme* b = word->best_in->phonemes;
    EXPECT_EQ(b->frame, 3);
    EXPECT_FLOAT_EQ(b->conf, -3.0f);
  }
}

// The configured child (its start arc leads to its state 2, then a and b) and a smaller
// one added as a network set (c alone, state 2 final) both fill $e1. The availability
// commands hand back the configured start arc while the slot holds the added child, and
// an addition during an utterance hands over the added child's arc while the search
// walks the configured one. Walked in the other network, such an arc lands on a state
// of the wrong network: the search enters no such arc.
TEST(LatticeDecoderCommands, StartArcsOfOtherNetworksAreNotEntered) {
  const char* main_net = "0 1 15 0\n1 2 3 0\n2 3 18 0\n3 4 14 0\n4\n";
  const char* configured = "0 2 18 0\n2 1 3 0\n1 3 4 0\n3\n";
  const char* scores_c = "0 2 1 -1\n1 4 1 -1\n2 4 2 -1\n3 4 3 -1\n";
  auto add_small_child = [](Rig& rig) {
    auto child = yk_test::toy_network("0 1 18 0\n1 2 5 0\n2\n", *rig.set.pair.alphabet);
    ASSERT_NE(child, nullptr);
    std::string bytes = network_set_bytes(*child);
    IDecoder::DecoderCmd add = IDecoder::CMD_ADD_CHILD_SET;
    testing::internal::CaptureStderr();
    ASSERT_EQ(rig.decoder->update_param(add, bytes), 0);
    testing::internal::GetCapturedStderr();
  };
  auto set_both_available = [](LatticeDecoder& d) {
    std::string labels(8, '\0');
    const int32_t both[] = {15, 18};
    std::memcpy(labels.data(), both, sizeof both);
    IDecoder::DecoderCmd cmd = IDecoder::CMD_SET_AVAILABLE;
    return d.update_param(cmd, labels);
  };
  {
    SCOPED_TRACE("set command between utterances");
    Rig rig(main_net, configured);
    LatticeDecoder& d = rig.make();
    add_small_child(rig);
    rig.run(scores_c);
    EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"cab"}) << "the added child is searched";
    ASSERT_EQ(set_both_available(d), 0);
    // The configured arc leads to the added child's final state: a alone would do.
    rig.run("0 2 1 -1\n1 2 1 -1\n");
    EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"<failed>"});
  }
  {
    SCOPED_TRACE("child added once the utterance started");
    Rig rig(main_net, configured);
    LatticeDecoder& d = rig.make();
    // The added child's arc leads to the configured child's state 1, where b alone
    // would end it; the configured child itself wants a before b.
    rig.start("0 2 1 -1\n1 3 1 -1\n");
    add_small_child(rig);
    ASSERT_EQ(d.decode(rig.model.get(), 1000), 0);
    EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"<failed>"});
  }
  {
    SCOPED_TRACE("set command during the utterance");
    Rig rig(main_net, configured);
    LatticeDecoder& d = rig.make();
    add_small_child(rig);
    // a ends in frame 1, after the command: no frame is left for c.
    rig.start("0 2 1 -1\n1 2 1 -1\n");
    ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
    ASSERT_EQ(set_both_available(d), 0);
    ASSERT_EQ(d.decode(rig.model.get(), 1000), 0);
    EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"<failed>"});
  }
}

}  // namespace

namespace {

// Results may be read more than once, and while the utterance goes on: every read gives
// what one read after the last frame gives. a is scored in frame 0 and b in frame 1, so
// the word ab ends in frame 1.
TEST(LatticeDecoderEdges, ReadingAgainOrBeforeTheEndChangesNoResult) {
  const char* scores = "0 2 1 -1\n1 3 1 -1\n0 3 1 -2\n1 2 1 -2\n";
  const std::vector<std::pair<std::string, int>> ab_in_frame_1{{"ab", 1}};
  Rig rig(kTwoWords);
  LatticeDecoder& d = rig.make();
  rig.run(scores);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
  EXPECT_EQ(rig.nbest(3), (std::vector<std::string>{"ab", "ba"}));
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    ILattice l;
    ASSERT_EQ(d.get_lattice(&l), 0);
    EXPECT_EQ(yk_test::chain_ends(l), ab_in_frame_1);
    EXPECT_EQ(l.num_states, 5);
  }
  EXPECT_EQ(rig.nbest(3), (std::vector<std::string>{"ab", "ba"}));
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});

  // With phone output on, every read has both paths' phones: ab has a in frame 0 and b
  // in frame 1, ba the other way round.
  Rig phones(kTwoWords);
  LatticeDecoder& p = phones.make();
  std::string none;
  ASSERT_EQ(p.update_param(IDecoder::CMD_PHONE_OUTPUT_ON, none), 0);
  phones.run(scores);
  const std::multiset<std::string> both_paths{"a/0", "a/1", "b/0", "b/1"};
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    ILattice l;
    ASSERT_EQ(p.get_lattice(&l), 0);
    std::multiset<std::string> seen;
    for (int k = 0; k < l.num_arcs; ++k)
      for (const ILattice::PhoneTrace* t = l.arcs[k].phones; t != nullptr; t = t->next)
        seen.insert(std::string(t->name) + "/" + std::to_string(t->end_frame));
    EXPECT_EQ(seen, both_paths);
  }

  // Reads after frame 0, where no path has reached the end yet.
  Rig mid(kTwoWords);
  LatticeDecoder& m = mid.make();
  mid.start(scores);
  ASSERT_EQ(m.decode(mid.model.get(), 1), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mid.nbest(1), std::vector<std::string>{"<failed>"});
  ILattice early;
  EXPECT_EQ(m.get_lattice(&early), -1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(m.decode(mid.model.get(), 100), 0);
  ILattice l;
  ASSERT_EQ(m.get_lattice(&l), 0);
  EXPECT_EQ(yk_test::chain_ends(l), ab_in_frame_1);
  EXPECT_EQ(mid.nbest(3), (std::vector<std::string>{"ab", "ba"}));
}

}  // namespace
