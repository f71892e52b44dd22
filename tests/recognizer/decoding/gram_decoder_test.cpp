// The grammar decoder on the shared kit's scripted scores and toy networks.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
// g++ 12 at -O2 warns that the brute-force search's nested tables free a pointer with
// an offset they never have (a known false positive of -Wfree-nonheap-object).
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
#include "recognizer/decoding/gram_decoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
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

// Toy labels (see decoder_kit.h).
constexpr int kSil = 1, kSp = 2, kA = 3, kB = 4, kC = 5, kStart = 10, kAb = 12, kBa = 13, kCab = 14;
// HMM numbers of the scripted model.
constexpr int hSil = 0, hA = 2, hB = 3, hC = 4;
const float kLn5 = std::log(0.5f);

struct Link {
  int label;
  int frame;
  int special;
  bool operator==(const Link& o) const { return label == o.label && frame == o.frame && special == o.special; }
};

std::ostream& operator<<(std::ostream& out, const Link& l) {
  return out << "{" << l.label << "@" << l.frame << (l.special ? " s" : " w") << "}";
}

// The chain of the decoder's lattice, oldest first.
std::vector<Link> chain(GramDecoder& g) {
  ILattice lattice;
  EXPECT_EQ(g.get_lattice(&lattice), 0);
  std::vector<Link> out;
  for (const ILattice::State* s = lattice.start; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    out.push_back(Link{s->label, s->frame, s->is_special});
  return out;
}

std::string nbest_text(GramDecoder& g) {
  std::vector<SR_RESULT> results;
  EXPECT_EQ(g.get_nbest(results), 0);
  EXPECT_EQ(results.size(), 1u);
  return results.empty() ? "" : results[0].text;
}

using Rig = yk_test::GramRig;

std::string gram_image_text(const std::vector<std::vector<yk_test::gram_arc>>& arcs) {
  return yk_test::gram_image(arcs, {{1, 0.0f}});
}

std::unique_ptr<DX_SR::GramWfstNetwork> load_gram(const std::string& image) {
  auto net = std::make_unique<DX_SR::GramWfstNetwork>();
  std::istringstream in(image);
  EXPECT_EQ(net->read_stream(in), 0);
  return net;
}

TEST(GramDecoderSearch, OneWordChainAndTimes) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  GramDecoder& g = rig.make();
  rig.run("0 2 1 -1\n1 2 1 -1\n2 2 1 -10\n3 2 1 -10\n0 3 1 -10\n1 3 1 -10\n2 3 1 -1\n3 3 1 -1\n");
  // a for frames 0-1, b for frames 2-3: four emissions of -1, two self-loops and two exits of 0.5.
  EXPECT_NEAR(g.best_score(), -4.0f + 4 * kLn5, 1e-5);
  const std::vector<Link> want = {{kSil, 0, 1}, {kA, 1, 1}, {kB, 3, 1}, {kAb, 3, 0}};
  EXPECT_EQ(chain(g), want);

  ILattice lattice;
  ASSERT_EQ(g.get_lattice(&lattice), 0);
  const ILattice::State* s = lattice.start;
  while (s->out_arcs != nullptr && s->out_arcs->to != nullptr) s = s->out_arcs->to;
  ASSERT_NE(s->out_arcs, nullptr) << "the newest word state keeps a cut arc";
  EXPECT_EQ(s->out_arcs->to, nullptr);
  EXPECT_STREQ(s->word, "ab");

  std::vector<SR_RESULT> results;
  ASSERT_EQ(g.get_nbest(results), 0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, "ab");
  ASSERT_EQ(results[0].words.size(), 1u);
  EXPECT_EQ(results[0].words[0].begin_ms, 30);  // the frame of the state before the word
  EXPECT_EQ(results[0].words[0].end_ms, 30);
  EXPECT_EQ(results[0].avg_word_score, 0.0f);
}

TEST(GramDecoderSearch, AlternativesFollowTheScores) {
  const struct {
    const char* scores;
    const char* text;
    std::vector<Link> chain;
  } cases[] = {
      {"0 2 1 -1\n1 3 1 -1\n0 3 1 -5\n1 2 1 -5\n", "ab", {{kSil, 0, 1}, {kA, 0, 1}, {kB, 1, 1}, {kAb, 1, 0}}},
      {"0 2 1 -5\n1 3 1 -5\n0 3 1 -1\n1 2 1 -1\n", "ba", {{kSil, 0, 1}, {kB, 0, 1}, {kA, 1, 1}, {kBa, 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n6\n");
    GramDecoder& g = rig.make();
    rig.run(c.scores);
    EXPECT_EQ(nbest_text(g), c.text);
    EXPECT_EQ(chain(g), c.chain);
    EXPECT_NEAR(g.best_score(), -2.0f + 2 * kLn5, 1e-5);
  }
}

TEST(GramDecoderSearch, ChildNetworkThroughExpandLabel) {
  // $e1 (18) enters the child; it returns behind the entering arc; the main final
  // weight counts, the child's does not.
  Rig rig("0 1 15 0\n1 2 18 0 2.0\n2 3 3 0\n3 4 14 0\n4\n", "0 1 18 0\n1 2 5 0\n2\n");
  rig.set.pair.wfst_network->finalStates[0].weight = -0.25f;
  rig.set.pair.child_wfst_network->finalStates[0].weight = -7.0f;
  GramDecoder& g = rig.make();
  rig.run("0 4 1 -1\n1 4 2 -1\n2 4 3 -1\n3 2 1 -1\n");
  EXPECT_NEAR(g.best_score(), -4.0f + 4 * kLn5 - 2.0f - 0.25f, 1e-5);
  const std::vector<Link> want = {{kSil, 0, 1}, {kC, 2, 1}, {kA, 3, 1}, {kCab, 3, 0}};
  EXPECT_EQ(chain(g), want);
}

TEST(GramDecoderSearch, RestartReentersTheNetwork) {
  const std::string net = "0 1 15 0\n1 2 3 0\n2 3 12 0 -1.0\n3\n";
  const std::string scores = "0 2 1 -1\n1 2 1 -1\n2 2 1 -1\n";
  {
    Rig rig(net);
    GramDecoder& g = rig.make();
    std::string on = "true";
    testing::internal::CaptureStderr();
    ASSERT_EQ(g.update_param(IDecoder::CMD_RESTART, on), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DEBUG] ./inc/GramWfstDecoder:213 decoder enable wfst restart"),
              std::string::npos);
    rig.run(scores);
    // Three one-frame passes, each -1, exit 0.5 and the word's bonus of 1.
    EXPECT_NEAR(g.best_score(), 3 * kLn5, 1e-5);
    const std::vector<Link> want = {{kSil, 0, 1}, {kA, 0, 1},     {kAb, 0, 0}, {kStart, 0, 1}, {kA, 1, 1},
                                    {kAb, 1, 0},  {kStart, 1, 1}, {kA, 2, 1},  {kAb, 2, 0}};
    EXPECT_EQ(chain(g), want);
  }
  {
    Rig rig(net);
    GramDecoder& g = rig.make();
    rig.run(scores);
    EXPECT_NEAR(g.best_score(), -3.0f + 3 * kLn5 + 1.0f, 1e-5);
    const std::vector<Link> want = {{kSil, 0, 1}, {kA, 2, 1}, {kAb, 2, 0}};
    EXPECT_EQ(chain(g), want);
  }
}

TEST(GramDecoderSearch, ShortPauseTee) {
  const std::string net = "0 1 15 0\n1 2 3 0\n2 3 2 0\n3 4 4 0\n4 5 12 0\n5\n";
  const struct {
    bool four_states;
    std::size_t instances;  // a, b, and sp only when it runs as an HMM
  } cases[] = {{true, 2}, {false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.four_states);
    Rig rig(net, "", yk_test::ToyTexts(), c.four_states);
    GramDecoder& g = rig.make();
    rig.run("0 2 1 -1\n1 3 1 -1\n");
    // The short pause costs only its tee weight, within frame 0.
    EXPECT_NEAR(g.best_score(), -2.0f + 2 * kLn5 + std::log(0.3f), 1e-5);
    const std::vector<Link> want = {{kSil, 0, 1}, {kA, 0, 1}, {kSp, 0, 1}, {kB, 1, 1}, {kAb, 1, 0}};
    EXPECT_EQ(chain(g), want);
    EXPECT_EQ(g.instance_count(), c.instances);
  }
}

// Two short pauses leave the state behind "a"; only the better one leads on to "b".
// Each is passed through its tee, not just the last one walked.
TEST(GramDecoderSearch, EveryShortPauseOfAStateIsPassed) {
  const std::string net = "0 1 15 0\n1 2 3 0\n2 3 2 0 0.1\n2 4 2 0 0.5\n3 5 4 0\n5 6 12 0\n6\n";
  for (const bool four_states : {true, false}) {
    SCOPED_TRACE(four_states);
    Rig rig(net, "", yk_test::ToyTexts(), four_states);
    GramDecoder& g = rig.make();
    rig.run("0 2 1 -1\n1 3 1 -1\n");
    EXPECT_NEAR(g.best_score(), -2.0f + 2 * kLn5 + std::log(0.3f) - 0.1f, 1e-5);
    const std::vector<Link> want = {{kSil, 0, 1}, {kA, 0, 1}, {kSp, 0, 1}, {kB, 1, 1}, {kAb, 1, 0}};
    EXPECT_EQ(chain(g), want);
  }
}

TEST(GramDecoderSearch, BigLanguageModelOnAndOff) {
  const std::string net = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 6 12 12\n1 4 4 0\n4 5 3 0\n5 6 13 13\n6\n";
  // Acoustics favour "ab" by 1.0.
  const std::string scores = "0 2 1 -1\n1 3 1 -1\n0 3 1 -1.5\n1 2 1 -1.5\n";
  const std::string reverse = gram_image_text({{{1, 0.0f, kAb}, {1, 0.0f, kBa}}, {}});
  const struct {
    const char* name;
    std::string full;
    bool lm_on;
    const char* text;
    float score;
  } cases[] = {
      // The full grammar gives "ba" 3.0 more than the reverse one already in the network.
      {"bonus on", gram_image_text({{{1, 0.0f, kAb}, {1, 3.0f, kBa}}, {}}), true, "ba", 2 * kLn5},
      {"bonus off", gram_image_text({{{1, 0.0f, kAb}, {1, 3.0f, kBa}}, {}}), false, "ab", -2.0f + 2 * kLn5},
      // "ab" has no transition in the full grammar: its path ends there when the LM is on.
      {"missing on", gram_image_text({{{1, -0.5f, kBa}}, {}}), true, "ba", -3.5f + 2 * kLn5},
      {"missing off", gram_image_text({{{1, -0.5f, kBa}}, {}}), false, "ab", -2.0f + 2 * kLn5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(net);
    rig.set.pair.reverse_gram_wfst = load_gram(reverse);
    rig.set.pair.gram_wfst = load_gram(c.full);
    GramDecoder& g = rig.make();
    std::string value = c.lm_on ? "true" : "false";
    ASSERT_EQ(g.update_param(IDecoder::CMD_BIG_LM, value), 0);
    ASSERT_EQ(rig.model->set_scores(scores), 0);
    rig.model->reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(g.reset(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.lm_on ? "[DEBUG] src/GramWfstDecoder:276 Decoder using big lm"
                               : "[DEBUG] src/GramWfstDecoder:278 Decoder not using big lm"),
              std::string::npos)
        << log;
    ASSERT_EQ(g.decode(rig.model.get(), 100), 0);
    EXPECT_EQ(nbest_text(g), c.text);
    EXPECT_NEAR(g.best_score(), c.score, 1e-5);
  }
}

// Free loop over a, b, c with a word exit; one path scores -1 per frame, every other
// state -8.
TEST(GramDecoderSearch, PruningKeepsTheBestPath) {
  const std::string net = "0 1 15 0\n1 1 3 0\n1 1 4 0\n1 1 5 0\n1 2 12 0\n2\n";
  std::ostringstream scores;
  const int hmms[] = {hA, hB, hC};
  const int lengths[] = {1, 1, 3};
  for (int f = 0; f < 25; ++f)
    for (int h : hmms)
      for (int s = 1; s <= lengths[h - hA]; ++s) scores << f << ' ' << h << ' ' << s << " -8\n";
  // The true path: a b c(3 frames), five times, ending with the last frame.
  int f = 0;
  for (int round = 0; round < 5; ++round) {
    for (int h : hmms) {
      for (int s = 1; s <= lengths[h - hA]; ++s) scores << f++ << ' ' << h << ' ' << s << " -1\n";
    }
  }
  float scores_off = 0.0f, scores_on = 0.0f;
  int reads_off = 0, reads_on = 0;
  std::vector<Link> chain_off, chain_on;
  for (bool beams : {false, true}) {
    Rig rig(net);
    if (beams) rig.set.set_beams(12, 10, 10, 10, 200);
    GramDecoder& g = rig.make();
    rig.run(scores.str());
    (beams ? scores_on : scores_off) = g.best_score();
    (beams ? reads_on : reads_off) = rig.model->score_reads();
    (beams ? chain_on : chain_off) = chain(g);
  }
  EXPECT_GT(scores_off, -FLT_MAX);
  EXPECT_FLOAT_EQ(scores_on, scores_off);
  EXPECT_EQ(chain_on, chain_off);
  EXPECT_LT(reads_on, reads_off) << "the beams cut nothing";
}

TEST(GramDecoderEdges, NothingToDecode) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n3\n");
  GramDecoder& g = rig.make();
  rig.model->reset();
  ASSERT_EQ(g.reset(), 0);
  EXPECT_EQ(g.decode(rig.model.get(), 0), 0);
  EXPECT_EQ(g.decode(rig.model.get(), 5), 0) << "no frame ready";
  EXPECT_EQ(rig.model->score_reads(), 0);
  EXPECT_TRUE(rig.model->requests().empty());
  EXPECT_EQ(g.best_score(), -FLT_MAX);
  ILattice lattice;
  ASSERT_EQ(g.get_lattice(&lattice), 0);
  EXPECT_EQ(lattice.start, nullptr) << "no token reached a final state";
  EXPECT_EQ(g.get_lattice(nullptr), -1);
  EXPECT_EQ(g.decode(nullptr, 5), -1);
}

TEST(GramDecoderEdges, FrameWithoutFinalKeepsTheLastBestEnd) {
  // The final state 3 is reached only through "a"; frames 1 and 2 score "a" so low that
  // the phone-end beam stops it, while b loops on in a state that is not final.
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n1 4 4 0\n4 4 4 0\n3\n");
  rig.set.set_beams(0, 0, 50, 0, 0);
  GramDecoder& g = rig.make();
  rig.run("0 2 1 -1\n1 2 1 -1000\n2 2 1 -1000\n0 3 1 -1\n1 3 1 -1\n2 3 1 -1\n");
  EXPECT_NEAR(g.best_score(), -1.0f + kLn5, 1e-5);
  const std::vector<Link> want = {{kSil, 0, 1}, {kA, 0, 1}, {kAb, 0, 0}};
  EXPECT_EQ(chain(g), want);
}

// As above, with b looping for long enough that the records are collected: the best
// end token is the only holder of "a" and "ab", which must survive.
TEST(GramDecoderEdges, LastBestEndKeepsItsRecordsThroughCollections) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n1 4 4 0\n4 4 4 0\n3\n");
  rig.set.set_beams(0, 0, 50, 0, 0);
  GramDecoder& g = rig.make();
  std::ostringstream scores;
  scores << "0 2 1 -1\n1 2 1 -1000\n2 2 1 -1000\n";
  const int frames = static_cast<int>(DX_SR::TracePool::kMinBatch * 3 / 2);
  for (int f = 0; f < frames; ++f) scores << f << " 3 1 -1\n";
  rig.run(scores.str());
  for (int done = 1000; done < frames; done += 1000) ASSERT_EQ(g.decode(rig.model.get(), 1000), 0);
  EXPECT_NEAR(g.best_score(), -1.0f + kLn5, 1e-5);
  const std::vector<Link> want = {{kSil, 0, 1}, {kA, 0, 1}, {kAb, 0, 0}};
  EXPECT_EQ(chain(g), want);
  // Every frame made a record of b's exit: collections ran only if fewer were held.
  EXPECT_LT(g.trace_records_peak(), static_cast<std::size_t>(frames));
}

TEST(GramDecoderEdges, EpsilonAtTheFrontStopsTheHmmWalk) {
  Rig rig("0 1 15 0\n1 2 3 0\n1 2 4 0 1.0\n2 3 12 0\n3\n");
  Juicer::WFSTNetwork& net = *rig.set.pair.wfst_network;
  const Juicer::WFSTTransition* first = nullptr;
  const Juicer::WFSTTransition* start = net.transitions + net.states[net.initState].trans;
  ASSERT_EQ(net.getTransitions(start, &first), 2);
  ASSERT_EQ(first->inLabel, kA) << "the best HMM arc comes first";
  const_cast<Juicer::WFSTTransition*>(first)->inLabel = 0;
  GramDecoder& g = rig.make();
  rig.run("0 2 1 -1\n0 3 1 -1\n1 2 1 -1\n1 3 1 -1\n");
  EXPECT_EQ(g.instance_count(), 0u) << "b behind the epsilon arc was entered";
  EXPECT_EQ(g.best_score(), -FLT_MAX);
}

TEST(GramDecoderEdges, MonophoneStartLabelIsNotFollowed) {
  // Label 6 is the first monophone label.
  Rig rig("0 1 15 0\n1 2 6 0\n2 3 12 0\n3\n");
  GramDecoder& g = rig.make();
  rig.run("0 2 1 -1\n");
  EXPECT_EQ(g.instance_count(), 0u);
  EXPECT_EQ(g.best_score(), -FLT_MAX);
}

TEST(GramDecoderEdges, TokensOnOneArcShareAnInstance) {
  Rig rig("0 1 15 0\n1 2 12 0 1.0\n1 2 13 0 2.0\n2 3 3 0\n3\n");
  GramDecoder& g = rig.make();
  rig.run("0 2 1 -1\n");
  EXPECT_EQ(g.instance_count(), 1u);
  EXPECT_NEAR(g.best_score(), -1.0f - 1.0f + kLn5, 1e-5);
  const std::vector<Link> want = {{kSil, 0, 1}, {kAb, 0, 0}, {kA, 0, 1}};
  EXPECT_EQ(chain(g), want);
}

TEST(GramDecoderEdges, NoStartableNetworkIsRefused) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n3\n");
  GramDecoder& g = rig.make();
  std::string none;
  ASSERT_EQ(g.update_param(IDecoder::CMD_SET_AVAILABLE, none), 0);
  ASSERT_EQ(rig.model->set_scores("0 2 1 -1\n"), 0);
  rig.model->reset();
  ASSERT_EQ(g.reset(), 0);
  EXPECT_EQ(g.main_slot(), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(g.decode(rig.model.get(), 10), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no network can be entered"), std::string::npos);
  EXPECT_EQ(rig.model->curr_frame(), -1) << "a frame was consumed";
}

TEST(GramDecoderEdges, CyclesWithoutHmmAreCut) {
  const struct {
    const char* name;
    const char* net;
    bool restart;
    float score;
  } cases[] = {
      // ab and ba lead back to state 1 without any HMM.
      {"word cycle", "0 1 15 0\n1 2 12 0\n2 1 13 0\n1 3 3 0\n3 4 14 0\n4\n", false, -1.0f + kLn5},
      // With restart on, the final state is reached again without an HMM.
      {"restart", "0 1 15 0\n1 2 12 0\n2\n", true, 0.0f},
      // The start arc itself ends in the final state: each restart would restart again.
      {"restart on the start arc", "0 1 15 0\n1\n", true, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.net);
    GramDecoder& g = rig.make();
    std::string on = c.restart ? "true" : "false";
    ASSERT_EQ(g.update_param(IDecoder::CMD_RESTART, on), 0);
    testing::internal::CaptureStderr();
    rig.run("0 2 1 -1\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is cut"), std::string::npos);
    EXPECT_GT(g.cut_paths(), 0);
    EXPECT_NEAR(g.best_score(), c.score, 1e-5);
  }
}

TEST(GramDecoderEdges, OverlongChainWithoutHmmIsCut) {
  // 600 word arcs in a row before the only HMM: deeper than any real network goes.
  std::ostringstream net;
  net << "0 1 15 0\n";
  const int words = GramDecoder::kMaxChainDepth + 88;
  for (int i = 1; i <= words; ++i) net << i << ' ' << i + 1 << " 12 0\n";
  net << words + 1 << ' ' << words + 2 << " 3 0\n" << words + 2 << "\n";
  Rig rig(net.str());
  GramDecoder& g = rig.make();
  testing::internal::CaptureStderr();
  rig.run("0 2 1 -1\n");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.cut_paths(), 1);
  EXPECT_EQ(g.instance_count(), 0u);
  EXPECT_EQ(g.best_score(), -FLT_MAX);
}

// Brute-force Viterbi over the same networks: per frame, HMM states of every HMM arc,
// then exits, then the closure over the arcs that take no frame.
struct Arc {
  int from, to, label;
  double weight;
};

// Relaxes the arcs that take no frame (word arcs, and the short pause by its tee weight
// when it has one) until nothing changes; returns the best arrival at `end`, starting
// from `arrived`.
double closure(std::vector<double>& node, const std::vector<Arc>& arcs, int end, double tee, double arrived) {
  const double kDead = -std::numeric_limits<double>::infinity();
  for (std::size_t round = 0; round <= node.size() + 1; ++round) {
    bool changed = false;
    for (const Arc& a : arcs) {
      double w = a.weight;
      if (a.label >= 1 && a.label <= 5) {
        if (a.label != kSp || tee == -FLT_MAX) continue;
        w += tee;
      }
      if (node[a.from] == kDead) continue;
      const double v = node[a.from] + w;
      if (a.to == end) arrived = std::max(arrived, v);
      if (v > node[a.to] + 1e-9) {
        node[a.to] = v;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return arrived;
}

double brute_force(const std::vector<Arc>& all_arcs, int n_states, int final_state, ScriptedDecodable& model,
                   const std::vector<std::vector<std::vector<float>>>& obs, int frames) {
  const double kDead = -std::numeric_limits<double>::infinity();
  const double tee = model.tee_weight(kSp - 1);
  auto is_hmm = [](int label) { return label >= 1 && label <= 5; };
  // The text builder leaves the final state without arcs.
  std::vector<Arc> arcs;
  for (const Arc& a : all_arcs)
    if (a.from != final_state) arcs.push_back(a);
  std::vector<double> node(n_states, kDead);
  node[1] = 0.0;
  double best = closure(node, arcs, final_state, tee, kDead);
  std::vector<std::vector<double>> st(arcs.size());
  for (std::size_t i = 0; i < arcs.size(); ++i)
    if (is_hmm(arcs[i].label)) st[i].assign(model.state_count(arcs[i].label - 1), kDead);
  for (int f = 0; f < frames; ++f) {
    std::vector<double> next(n_states, kDead);
    double arrived = kDead;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      if (!is_hmm(arcs[i].label)) continue;
      const int h = arcs[i].label - 1;
      const int n = model.state_count(h);
      const float* const* t = model.trans_mat(h);
      std::vector<double>& old = st[i];
      old[0] = node[arcs[i].from] == kDead ? kDead : node[arcs[i].from] + arcs[i].weight;
      std::vector<double> cur(n, kDead);
      for (int s = 1; s <= n - 2; ++s) {
        for (int from = 0; from <= n - 2; ++from) {
          if (old[from] == kDead || t[from][s] == -FLT_MAX) continue;
          cur[s] = std::max(cur[s], old[from] + t[from][s]);
        }
        if (cur[s] != kDead) cur[s] += obs[f][h][s];
      }
      double exit = kDead;
      for (int from = 1; from <= n - 2; ++from)
        if (cur[from] != kDead && t[from][n - 1] != -FLT_MAX) exit = std::max(exit, cur[from] + t[from][n - 1]);
      old = cur;
      if (exit == kDead) continue;
      next[arcs[i].to] = std::max(next[arcs[i].to], exit);
      if (arcs[i].to == final_state) arrived = std::max(arrived, exit);
    }
    node = next;
    arrived = closure(node, arcs, final_state, tee, arrived);
    if (arrived != kDead) best = arrived;
  }
  return best;
}

// A random small network after the start arc: HMM arcs anywhere, then word arcs (label 0:
// a "#phi" back-off arc) forward only; costs in steps of 0.1.
struct RandomNetwork {
  int n_states = 0, final_state = 0;  // 0 start, 1 .. n-1
  std::vector<Arc> arcs;
  std::string text;
};

RandomNetwork random_network(std::mt19937& rng, int min_word_arcs) {
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  RandomNetwork n;
  n.n_states = pick(3, 7);
  n.final_state = n.n_states - 1;
  std::ostringstream text;
  text << "0 1 15 0\n";
  const int hmm_arcs = pick(2, 8), word_arcs = pick(min_word_arcs, 4);
  const int hmm_labels[] = {kSil, kSp, kA, kB, kC};
  for (int i = 0; i < hmm_arcs; ++i) {
    const Arc a{pick(1, n.n_states - 1), pick(1, n.n_states - 1), hmm_labels[pick(0, 4)],
                -std::round(uniform(0.0, 2.0) * 10) / 10};
    n.arcs.push_back(a);
  }
  for (int i = 0; i < word_arcs; ++i) {
    const int from = pick(1, n.n_states - 2);
    const int labels[] = {0, kAb, kBa, kCab};
    n.arcs.push_back(Arc{from, pick(from + 1, n.n_states - 1), labels[pick(0, 3)], -std::round(uniform(0.0, 2.0) * 10) / 10});
  }
  for (const Arc& a : n.arcs) text << a.from << ' ' << a.to << ' ' << a.label << " 0 " << -a.weight << '\n';
  text << n.final_state << '\n';
  n.text = text.str();
  return n;
}

// Random frame scores for every emitting state of the five toy HMMs, rounded to 1/`steps`:
// as numbers (frame, HMM, state) and as the scripted decodable's text.
struct RandomScores {
  int frames = 0;
  std::vector<std::vector<std::vector<float>>> obs;
  std::string text;
};

RandomScores random_frame_scores(std::mt19937& rng, ScriptedDecodable& model, double steps) {
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  RandomScores r;
  r.frames = std::uniform_int_distribution<int>(3, 9)(rng);
  r.obs.resize(r.frames);
  std::ostringstream scores;
  for (int f = 0; f < r.frames; ++f) {
    r.obs[f].resize(5);
    for (int h = 0; h < 5; ++h) {
      r.obs[f][h].assign(model.state_count(h), 0.0f);
      for (int s = 1; s + 1 < model.state_count(h); ++s) {
        const float v = static_cast<float>(-std::round(uniform(0.5, 5.0) * steps) / steps);
        r.obs[f][h][s] = v;
        scores << f << ' ' << h << ' ' << s << ' ' << v << '\n';
      }
    }
  }
  r.text = scores.str();
  return r;
}

// Searches `trials` random networks over random frame scores of the rig's model (its HMMs
// set by `models` when given) and checks each best score against the brute-force Viterbi;
// returns how many networks had a complete path to compare.
int compare_with_brute_force(std::mt19937& rng, int trials, const std::function<void(Rig&)>& models = {}) {
  int compared = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(trial);
    const RandomNetwork net = random_network(rng, 0);
    const auto& [n_states, final_state, arcs, text] = net;
    Rig rig(text);
    if (models) models(rig);
    const RandomScores sc = random_frame_scores(rng, *rig.model, 100);
    GramDecoder& g = rig.make();
    rig.run(sc.text);
    // Input 0 arcs are the "#phi" back-off arcs of the network: they take no frame.
    const double want = brute_force(arcs, n_states, final_state, *rig.model, sc.obs, sc.frames);
    if (want == -std::numeric_limits<double>::infinity()) {
      EXPECT_EQ(g.best_score(), -FLT_MAX) << text;
    } else {
      ++compared;
      EXPECT_NEAR(g.best_score(), want, 1e-3 * (1.0 + std::fabs(want))) << text;
    }
  }
  return compared;
}

TEST(GramDecoderSearch, MatchesBruteForceViterbi) {
  std::mt19937 rng(20240611);
  EXPECT_GT(compare_with_brute_force(rng, 150), 60) << "too few networks had a complete path";
}

// HMMs of the state counts the toy model lacks: "a" with 4 states, "b" with 6, "c" with
// 7 and "sil" with 15 (the most an instance holds); each takes its own instance size and
// the general internal moves. Left to right, so every update reaches what the brute
// force does.
std::vector<yk_test::ScriptedHmm> other_state_counts() {
  return {yk_test::left_to_right("sil", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}, 0.6f),
          yk_test::left_to_right("sp", {1}, 0.5f, 0.3f), yk_test::left_to_right("a", {3, 8}, 0.5f),
          yk_test::left_to_right("b", {4, 4, 4, 4}, 0.5f), yk_test::left_to_right("c", {5, 6, 7, 8, 9}, 0.5f)};
}

TEST(GramDecoderSearch, OtherStateCountsMatchBruteForceViterbi) {
  std::mt19937 rng(77);
  const int compared = compare_with_brute_force(rng, 120, [](Rig& rig) {
    rig.model = std::make_unique<ScriptedDecodable>();
    for (const yk_test::ScriptedHmm& h : other_state_counts()) rig.model->add_hmm(h);
    rig.model->set_output_count(10);
  });
  EXPECT_GT(compared, 15) << "too few networks had a complete path";
}

}  // namespace

namespace {

// Scores per model output and frame, read either through log_likelihood (as a
// decodable that stores them reads them: a 0 marks a score never computed) or, when
// arrays is on, straight from the frame's arrays by the decoder.
class OutputScores : public ScriptedDecodable {
 public:
  // hmms: the model's HMMs (the toy model's by default), using outputs 0 .. 9.
  OutputScores(int frames, std::mt19937& rng, const std::vector<yk_test::ScriptedHmm>& hmms = toy_hmms()) {
    for (const yk_test::ScriptedHmm& h : hmms) add_hmm(h);
    set_output_count(10);
    add_frames(frames);
    std::uniform_real_distribution<float> score(-6.0f, -0.5f), post(-3.0f, 0.0f);
    std::uniform_int_distribution<int> unset(0, 7);
    for (int f = 0; f < frames; ++f) {
      scores_.emplace_back();
      posts_.emplace_back();
      for (int o = 0; o < 10; ++o) {
        scores_.back().push_back(unset(rng) == 0 ? 0.0f : std::round(score(rng) * 10) / 10);
        posts_.back().push_back(post(rng));
      }
    }
  }
  float log_likelihood(int hmm, int state, float& posterior) override {
    ++lookups;
    const int f = curr_frame();
    const int g = gmm_index(hmm, state);
    if (f < 0 || f >= frame_count() || g < 0 || g >= output_count()) return -FLT_MAX;
    if (do_calc_confidence()) posterior = posts_[static_cast<std::size_t>(f)][static_cast<std::size_t>(g)];
    const float s = scores_[static_cast<std::size_t>(f)][static_cast<std::size_t>(g)];
    return s == 0.0f ? -FLT_MAX : s;
  }
  bool current_frame_scores(const float*& scores, const float*& posteriors, int& count) override {
    const int f = curr_frame();
    if (!arrays || f < 0 || f >= frame_count()) return false;
    scores = scores_[static_cast<std::size_t>(f)].data();
    posteriors = do_calc_confidence() ? posts_[static_cast<std::size_t>(f)].data() : nullptr;
    count = output_count();
    return true;
  }

  static std::vector<yk_test::ScriptedHmm> toy_hmms() {
    return {yk_test::left_to_right("sil", {0, 1, 2}, 0.6f), yk_test::left_to_right("sp", {1}, 0.5f, 0.3f),
            yk_test::left_to_right("a", {3}, 0.5f), yk_test::left_to_right("b", {4}, 0.5f),
            yk_test::left_to_right("c", {5, 6, 7}, 0.5f)};
  }

  bool arrays = false;
  int lookups = 0;

 private:
  std::vector<std::vector<float>> scores_, posts_;
};

// What a search found: its best score and trace, the instances it made and the
// instance-frames it emitted (two searches alike agree on all four), and the exit
// tokens it spared the walk.
struct SearchFigures {
  float best = -FLT_MAX;
  std::vector<Link> chain;
  std::size_t made = 0;
  long emitted = 0;
  long spared = 0;
};

void expect_same_search(const SearchFigures& a, const SearchFigures& b) {
  EXPECT_EQ(a.best, b.best);
  EXPECT_EQ(a.chain, b.chain);
  EXPECT_EQ(a.made, b.made);
  EXPECT_EQ(a.emitted, b.emitted);
}

// Decodes `frames` random frames (drawn from `rng`) of a model with `hmms` over `net` with
// the beams `b`; `adjust` sets up the model and the decoder before the start.
SearchFigures search_figures(const std::string& net, const unsigned* b, int frames, std::mt19937& rng,
                             const std::function<void(OutputScores&, GramDecoder&)>& adjust,
                             const std::vector<yk_test::ScriptedHmm>& hmms = OutputScores::toy_hmms()) {
  SearchFigures f;
  ToySettings set(net);
  EXPECT_TRUE(set.ok);
  if (!set.ok) return f;
  set.set_beams(b[0], b[1], b[2], b[3], b[4]);
  OutputScores model(frames, rng, hmms);
  model.arrays = true;
  GramDecoder g(&set.config, &model, 0);
  adjust(model, g);
  model.reset();
  EXPECT_EQ(g.reset(), 0);
  EXPECT_EQ(g.decode(&model, 1000), 0);
  f.best = g.best_score();
  f.chain = chain(g);
  f.made = g.instance_count();
  f.emitted = g.instance_frames();
  f.spared = g.exits_spared();
  return f;
}

// With confidences on every output is scored before the frame's walk, which then does
// the internal moves, emission and ordering in one pass; with them off the marks need
// the moved tokens first, so the steps walk the list one after another. Both searches
// are the same: best score, trace, instances made and instance-frames emitted.
TEST(GramDecoderSearch, OneWalkAndSeparateWalksSearchAlike) {
  const std::string net =
      "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
      "1 7 5 0 0.5\n7 8 3 0\n8 9 4 0\n9 6 14 0\n6 10 2 0 0.1\n6 10 1 0\n10 10 1 0 0.2\n6 1 1 0 0.3\n10\n";
  // Beams off, then phone-start and phone-end beams tight enough to empty instances
  // after their internal moves and to change the exit threshold between frames.
  const unsigned beams[][5] = {{0, 0, 0, 0, 0}, {9, 2, 2, 9, 200}, {6, 1, 1, 6, 40}};
  std::mt19937 rng(5);
  int compared = 0;
  for (int trial = 0; trial < 15; ++trial) {
    SCOPED_TRACE(trial);
    const std::mt19937 start = rng;
    std::vector<SearchFigures> found;
    for (const bool confidence : {false, true}) {
      rng = start;
      found.push_back(search_figures(net, beams[trial % 3], 8 + trial, rng,
                                     [&](OutputScores& m, GramDecoder&) { m.set_calc_confidence(confidence); }));
    }
    expect_same_search(found[0], found[1]);
    compared += found[0].best > -FLT_MAX && found[0].chain.size() > 4;
  }
  EXPECT_GT(compared, 8) << "too few utterances had a complete path";
}

// An exit token that would enter none of the HMM arcs of a state that has nothing else
// is not walked there, but the walk's updates of the slot's figures (best and best start
// score) are made all the same: with tight phone-start beams those figures decide which
// arcs later tokens enter. With and without the shortcut the searches are the same.
TEST(GramDecoderSearch, ExitShortcutSearchesAsTheFullWalk) {
  const std::string net =
      "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
      "1 7 5 0 0.5\n7 8 3 0\n8 9 4 0\n9 6 14 0\n6 10 2 0 0.1\n6 10 1 0\n10 10 1 0 0.2\n6 1 1 0 0.3\n"
      "2 11 5 0 1.5\n2 11 1 0 -4\n11 3 2 0\n10\n";
  const unsigned beams[][5] = {{0, 0, 0, 0, 0}, {9, 2, 2, 9, 200}, {6, 1, 1, 6, 40}, {20, 3, 20, 20, 8}};
  std::mt19937 rng(17);
  int compared = 0;
  long spared = 0;
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    const std::mt19937 start = rng;
    std::vector<SearchFigures> found;
    for (const bool shortcut : {false, true}) {
      rng = start;
      found.push_back(search_figures(net, beams[trial % 4], 8 + trial, rng, [&](OutputScores& m, GramDecoder& g) {
        m.set_calc_confidence(trial % 2 == 0);
        g.set_exit_shortcut(shortcut);
      }));
    }
    EXPECT_EQ(found[0].spared, 0);
    spared += found[1].spared;
    expect_same_search(found[0], found[1]);
    compared += found[0].best > -FLT_MAX && found[0].chain.size() > 4;
  }
  EXPECT_GT(compared, 10) << "too few utterances had a complete path";
  EXPECT_GT(spared, 100) << "the shortcut was hardly taken";
}

// The search's shortcuts agree for instances of other sizes too (4, 6, 7 and 15 states,
// some with skip and back transitions, which the general moves take), from beams off to
// beams of 1 and beams too wide for the histogram: the full exit walk and the shortcut,
// the frame's arrays and the look-ups, one walk (confidences on) and separate walks.
TEST(GramDecoderSearch, OtherStateCountsSearchAlikeInEveryWay) {
  const std::string net =
      "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
      "1 7 5 0 0.5\n7 8 3 0\n8 9 4 0\n9 6 14 0\n6 10 2 0 0.1\n6 10 1 0\n10 10 1 0 0.2\n6 1 1 0 0.3\n"
      "2 11 5 0 1.5\n2 11 1 0 -4\n11 3 2 0\n10\n";
  const unsigned kWide = 4000000000u;
  const unsigned beams[][5] = {{0, 0, 0, 0, 0},    {9, 2, 2, 9, 200}, {6, 1, 1, 6, 40},
                               {20, 3, 20, 20, 8}, {1, 1, 1, 1, 1},   {kWide, kWide, kWide, kWide, kWide}};
  std::vector<yk_test::ScriptedHmm> skipping = other_state_counts();
  skipping[2].trans[1][3] = std::log(0.2f);  // "a": state 1 straight to the exit
  skipping[3].trans[1][3] = std::log(0.2f);  // "b": skips within and to the exit
  skipping[3].trans[3][5] = std::log(0.1f);
  skipping[4].trans[3][1] = std::log(0.1f);  // "c": back from 3 to 1, and 4 to the exit
  skipping[4].trans[4][6] = std::log(0.1f);
  std::mt19937 rng(23);
  int compared = 0;
  for (int trial = 0; trial < 36; ++trial) {
    SCOPED_TRACE(trial);
    const std::mt19937 start = rng;
    const std::vector<yk_test::ScriptedHmm>& hmms = trial % 2 == 0 ? other_state_counts() : skipping;
    // Modes: shortcut, arrays, confidences.
    const bool modes[][3] = {{true, true, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    std::vector<SearchFigures> found;
    for (const auto& [shortcut, arrays, confidence] : modes) {
      rng = start;
      const auto adjust = [&](OutputScores& m, GramDecoder& g) {
        m.arrays = arrays;
        m.set_calc_confidence(confidence);
        g.set_exit_shortcut(shortcut);
      };
      found.push_back(search_figures(net, beams[trial % 6], 8 + trial % 7, rng, adjust, hmms));
    }
    for (std::size_t m = 1; m < found.size(); ++m) {
      SCOPED_TRACE(m);
      expect_same_search(found[0], found[m]);
    }
    compared += found[0].best > -FLT_MAX && found[0].chain.size() > 4;
  }
  EXPECT_GT(compared, 8) << "too few utterances had a complete path";
}

TEST(GramDecoderSearch, FrameScoreArraysGiveTheLookUpsResults) {
  // Words "ab", "ba" and "cab" with silence and short pause around them.
  const std::string net =
      "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
      "1 7 5 0 0.5\n7 8 3 0\n8 9 4 0\n9 6 14 0\n6 10 2 0 0.1\n6 10 1 0\n10 10 1 0 0.2\n10\n";
  std::mt19937 rng(99);
  int compared = 0;
  for (int trial = 0; trial < 16; ++trial) {
    SCOPED_TRACE(trial);
    const bool confidence = trial % 2 == 1;
    const int frames = 6 + trial % 9;
    const std::mt19937 start = rng;
    std::vector<float> best;
    std::vector<std::vector<Link>> chains;
    std::vector<std::vector<float>> conf;
    for (const bool arrays : {false, true}) {
      rng = start;
      ToySettings set(net);
      ASSERT_TRUE(set.ok);
      OutputScores model(frames, rng);
      model.arrays = arrays;
      model.set_calc_confidence(confidence);
      GramDecoder g(&set.config, &model, 0);
      model.reset();
      ASSERT_EQ(g.reset(), 0);
      ASSERT_EQ(g.decode(&model, 1000), 0);
      if (arrays) EXPECT_EQ(model.lookups, 0) << "the arrays were offered: no look-up";
      else EXPECT_GT(model.lookups, 0);
      best.push_back(g.best_score());
      chains.push_back(chain(g));
      ILattice lattice;
      ASSERT_EQ(g.get_lattice(&lattice), 0);
      conf.emplace_back();
      for (const ILattice::State* s = lattice.start; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
        conf.back().push_back(s->score);
    }
    EXPECT_EQ(best[0], best[1]);
    EXPECT_EQ(chains[0], chains[1]);
    EXPECT_EQ(conf[0], conf[1]);
    compared += best[0] > -FLT_MAX && chains[0].size() > 2;
  }
  EXPECT_GT(compared, 8) << "too few utterances had a complete path";
}

}  // namespace

namespace {

struct Traced {
  std::vector<Link> links;
  std::vector<float> conf;  // confidence sums of the chain's records
  std::vector<std::pair<int, int>> word_ms;  // begin and end of each result word
  float best = 0.0f;
  bool operator==(const Traced& o) const {
    return links == o.links && conf == o.conf && word_ms == o.word_ms && best == o.best;
  }
};

Traced traced(GramDecoder& g) {
  Traced t;
  t.links = chain(g);
  ILattice lattice;
  EXPECT_EQ(g.get_lattice(&lattice), 0);
  for (const ILattice::State* s = lattice.start; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    t.conf.push_back(s->score);
  std::vector<SR_RESULT> results;
  EXPECT_EQ(g.get_nbest(results), 0);
  for (const SR_RESULT_WORD& w : results.at(0).words) t.word_ms.emplace_back(w.begin_ms, w.end_ms);
  t.best = g.best_score();
  return t;
}

// A long free search over looping words: with reclamation the records held stay near
// what the live paths need, while without it they grow with the frames; the best path,
// its confidences and word times are the same after every piece of the utterance (the
// lattice is read between pieces, as partial results are), and so is the next
// utterance on the same decoder.
TEST(GramDecoderSearch, TraceRecordsAreReclaimedWithoutChangingTheResult) {
  const std::string net =
      "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
      "1 7 5 0 0.5\n7 8 3 0\n8 9 4 0\n9 6 14 0\n6 10 2 0 0.1\n6 10 1 0\n10 10 1 0 0.2\n6 1 1 0 0.3\n10\n";
  const int frames = 40000;
  const int piece = 4999;
  std::vector<std::vector<Traced>> results(2);
  std::vector<std::size_t> peaks;
  for (const bool reclaim : {false, true}) {
    std::mt19937 rng(17);
    ToySettings set(net);
    ASSERT_TRUE(set.ok);
    set.set_beams(0, 0, 0, 0, 0);
    OutputScores model(frames, rng);
    model.arrays = true;
    model.set_calc_confidence(true);
    GramDecoder g(&set.config, &model, 0);
    g.set_trace_reclaim(reclaim);
    for (int utterance = 0; utterance < 2; ++utterance) {
      model.reset();
      ASSERT_EQ(g.reset(), 0);
      for (int done = 0; done < frames; done += piece) {
        ASSERT_EQ(g.decode(&model, piece), 0);
        results[reclaim].push_back(traced(g));
      }
    }
    peaks.push_back(g.trace_records_peak());
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (std::size_t i = 0; i < results[0].size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[0][i], results[1][i]);
  }
  const Traced& last = results[1].back();
  EXPECT_GT(last.best, -FLT_MAX);
  EXPECT_GT(last.word_ms.size(), 500u) << "the best path should run through the whole utterance";
  EXPECT_GT(peaks[0], 4 * DX_SR::TracePool::kMinBatch) << "the search made too few records to tell";
  EXPECT_LT(peaks[1], DX_SR::TracePool::kMinBatch * 3 / 2);
}

}  // namespace
namespace {

// Viterbi with back-pointers as traces: the best path's records, with a flag for a
// best path that another path of (nearly) the same score rivals.
struct PathCell {
  double score = -std::numeric_limits<double>::infinity();
  std::vector<Link> trace;
  bool tied = false;
};

void offer(PathCell& into, const PathCell& from, double score, const Link* record) {
  if (from.score == -std::numeric_limits<double>::infinity()) return;
  std::vector<Link> trace = from.trace;
  if (record != nullptr) trace.push_back(*record);
  const double eps = 1e-3 * (1.0 + std::fabs(score));
  if (score > into.score + eps) {
    into.score = score;
    into.trace = std::move(trace);
    into.tied = from.tied;
  } else if (score >= into.score - eps) {
    if (trace != into.trace) into.tied = true;
    if (score > into.score) {
      into.score = score;
      into.trace = std::move(trace);
      into.tied = into.tied || from.tied;
    }
  }
}

PathCell brute_force_path(const std::vector<Arc>& all_arcs, int n_states, int final_state, ScriptedDecodable& model,
                          const std::vector<std::vector<std::vector<float>>>& obs, int frames) {
  const double tee = model.tee_weight(kSp - 1);
  auto is_hmm = [](int label) { return label >= 1 && label <= 5; };
  auto is_word = [](int label) { return label >= kAb && label <= kCab; };
  std::vector<Arc> arcs;
  for (const Arc& a : all_arcs)
    if (a.from != final_state) arcs.push_back(a);
  auto closure = [&](std::vector<PathCell>& node, PathCell& arrived, int frame) {
    for (int round = 0; round <= 2 * n_states + 2; ++round) {
      std::vector<PathCell> before = node;
      for (const Arc& a : arcs) {
        double w;
        Link rec{};
        const Link* r = nullptr;
        if (!is_hmm(a.label)) {
          w = a.weight;
          if (is_word(a.label)) {
            rec = Link{a.label, frame, 0};
            r = &rec;
          }
        } else if (a.label == kSp && tee > -FLT_MAX) {
          w = a.weight + tee;
          rec = Link{kSp, frame, 1};
          r = &rec;
        } else {
          continue;
        }
        const PathCell from = node[a.from];
        if (from.score == -std::numeric_limits<double>::infinity()) continue;
        if (a.to == final_state) offer(arrived, from, from.score + w, r);
        offer(node[a.to], from, from.score + w, r);
      }
      bool same = true;
      for (int s = 0; s < n_states; ++s)
        same = same && before[s].score == node[s].score && before[s].trace == node[s].trace &&
               before[s].tied == node[s].tied;
      if (same) break;
    }
  };
  std::vector<PathCell> node(n_states);
  node[1].score = 0.0;
  node[1].trace = {{kSil, 0, 1}};
  PathCell best;
  closure(node, best, 0);
  std::vector<std::vector<PathCell>> st(arcs.size());
  for (std::size_t i = 0; i < arcs.size(); ++i)
    if (is_hmm(arcs[i].label)) st[i].assign(model.state_count(arcs[i].label - 1), PathCell());
  for (int f = 0; f < frames; ++f) {
    std::vector<PathCell> next(n_states);
    PathCell arrived;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      if (!is_hmm(arcs[i].label)) continue;
      const int h = arcs[i].label - 1;
      const int n = model.state_count(h);
      // A four-state short pause is only passed through its tee.
      if (arcs[i].label == kSp && n == 4) continue;
      const float* const* t = model.trans_mat(h);
      std::vector<PathCell>& old = st[i];
      old[0] = PathCell();
      offer(old[0], node[arcs[i].from], node[arcs[i].from].score + arcs[i].weight, nullptr);
      std::vector<PathCell> cur(n);
      for (int s = 1; s <= n - 2; ++s) {
        for (int from = 0; from <= n - 2; ++from) {
          if (old[from].score == -std::numeric_limits<double>::infinity() || t[from][s] == -FLT_MAX) continue;
          offer(cur[s], old[from], old[from].score + t[from][s] + obs[f][h][s], nullptr);
        }
      }
      PathCell exit;
      const Link rec{arcs[i].label, f, 1};
      for (int from = 1; from <= n - 2; ++from)
        if (t[from][n - 1] != -FLT_MAX) offer(exit, cur[from], cur[from].score + t[from][n - 1], &rec);
      old = cur;
      if (exit.score == -std::numeric_limits<double>::infinity()) continue;
      offer(next[arcs[i].to], exit, exit.score, nullptr);
      if (arcs[i].to == final_state) offer(arrived, exit, exit.score, nullptr);
    }
    node = next;
    closure(node, arrived, f);
    if (arrived.score != -std::numeric_limits<double>::infinity()) best = arrived;
  }
  return best;
}

TEST(GramDecoderSearch, BestPathMatchesBruteForceViterbi) {
  std::mt19937 rng(777);
  int compared = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const RandomNetwork net = random_network(rng, 1);
    const auto& [n_states, final_state, arcs, text] = net;
    const bool four_sp = trial % 2 == 1;
    Rig rig(text, "", yk_test::ToyTexts(), four_sp);
    const RandomScores sc = random_frame_scores(rng, *rig.model, 1000);
    GramDecoder& g = rig.make();
    rig.run(sc.text);
    const PathCell want = brute_force_path(arcs, n_states, final_state, *rig.model, sc.obs, sc.frames);
    if (want.score == -std::numeric_limits<double>::infinity()) {
      EXPECT_EQ(g.best_score(), -FLT_MAX) << text;
      continue;
    }
    EXPECT_NEAR(g.best_score(), want.score, 1e-3 * (1.0 + std::fabs(want.score))) << text;
    if (want.tied) continue;
    ++compared;
    EXPECT_EQ(chain(g), want.trace) << text;
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
namespace {

// Child networks and restarts against a plain Viterbi over one flat graph: every
// expand arc gets its own copy of the child network (an instance's position holds the
// arc that entered the child), whose arcs into the child's final state lead back to the
// expand arc's destination without reaching the main network's end; with restart on,
// the main final state leads back to the start arc's destination. Only the main final
// weight counts, and only for the best end score.
struct Parsed {
  std::vector<Arc> arcs;  // arcs of states other than the final one
  int n_states = 0, final_state = 0;
};

Parsed parse_network(const std::string& text) {
  Parsed p;
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  p.final_state = std::stoi(lines.back());
  lines.pop_back();
  p.n_states = p.final_state + 1;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    Arc a{};
    int out = 0;
    double cost = 0.0;
    fields >> a.from >> a.to >> a.label >> out;
    if (!(fields >> cost)) cost = 0.0;
    a.weight = -cost;
    p.n_states = std::max({p.n_states, a.from + 1, a.to + 1});
    if (a.from != p.final_state) p.arcs.push_back(a);
  }
  return p;
}

double brute_force_flat(const Parsed& main, const Parsed* child, double final_weight, bool restart,
                        ScriptedDecodable& model, const std::vector<std::vector<std::vector<float>>>& obs, int frames) {
  const double kDead = -std::numeric_limits<double>::infinity();
  const double tee = model.tee_weight(kSp - 1);
  const bool sp_runs = model.state_count(kSp - 1) != 4;
  auto is_hmm = [](int label) { return label >= 1 && label <= 5; };
  const int end = main.final_state;
  int nodes = main.n_states;
  const int dead_end = nodes++;  // a child's return onto the main final state
  std::vector<Arc> arcs;
  double start_weight = 0.0;
  for (const Arc& a : main.arcs) {
    if (a.from == 0) {
      start_weight = a.weight;
    } else if (a.label != 18) {
      arcs.push_back(a);
    } else if (child != nullptr) {
      const int base = nodes;
      nodes += child->n_states;
      const int back = a.to == end ? dead_end : a.to;
      for (const Arc& c : child->arcs) {
        const int to = c.to == child->final_state ? back : base + c.to;
        if (c.from == 0)
          arcs.push_back(Arc{a.from, to, 0, a.weight + c.weight});
        else
          arcs.push_back(Arc{base + c.from, to, c.label, c.weight});
      }
    }
  }
  if (restart) arcs.push_back(Arc{end, 1, 0, start_weight});
  std::vector<double> node(nodes, kDead);
  node[1] = start_weight;
  double arrived = closure(node, arcs, end, tee, kDead);
  double best = arrived == kDead ? kDead : arrived + final_weight;
  std::vector<std::vector<double>> st(arcs.size());
  for (std::size_t i = 0; i < arcs.size(); ++i)
    if (is_hmm(arcs[i].label)) st[i].assign(model.state_count(arcs[i].label - 1), kDead);
  for (int f = 0; f < frames; ++f) {
    std::vector<double> next(nodes, kDead);
    arrived = kDead;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      if (!is_hmm(arcs[i].label) || (arcs[i].label == kSp && !sp_runs)) continue;
      const int h = arcs[i].label - 1;
      const int n = model.state_count(h);
      const float* const* t = model.trans_mat(h);
      std::vector<double>& old = st[i];
      old[0] = node[arcs[i].from] == kDead ? kDead : node[arcs[i].from] + arcs[i].weight;
      std::vector<double> cur(n, kDead);
      for (int s = 1; s <= n - 2; ++s) {
        for (int from = 0; from <= n - 2; ++from)
          if (old[from] != kDead && t[from][s] != -FLT_MAX) cur[s] = std::max(cur[s], old[from] + t[from][s]);
        if (cur[s] != kDead) cur[s] += obs[f][h][s];
      }
      double exit = kDead;
      for (int from = 1; from <= n - 2; ++from)
        if (cur[from] != kDead && t[from][n - 1] != -FLT_MAX) exit = std::max(exit, cur[from] + t[from][n - 1]);
      old = cur;
      if (exit == kDead) continue;
      next[arcs[i].to] = std::max(next[arcs[i].to], exit);
      if (arcs[i].to == end) arrived = std::max(arrived, exit);
    }
    node = next;
    arrived = closure(node, arcs, end, tee, arrived);
    if (arrived != kDead) best = arrived + final_weight;
  }
  return best;
}

// A random child network entered through $e1: HMM arcs among states 1 .. k - 1 and into
// the final state k, maybe a word arc.
std::string random_child(std::mt19937& rng) {
  const int k = yk_test::pick(rng, 2, 4);
  std::ostringstream text;
  text << "0 1 18 0 " << yk_test::pick(rng, 0, 10) / 10.0 << '\n';
  const int hmm_labels[] = {kSp, kA, kB, kC};
  for (int i = yk_test::pick(rng, 1, 5); i > 0; --i) {
    const int from = yk_test::pick(rng, 1, k - 1), to = yk_test::pick(rng, 1, k);
    const int label = hmm_labels[yk_test::pick(rng, 0, 3)];
    text << from << ' ' << to << ' ' << label << " 0 " << yk_test::pick(rng, 0, 20) / 10.0 << '\n';
  }
  if (yk_test::pick(rng, 0, 1) == 1) {
    const int from = yk_test::pick(rng, 1, k - 1);
    text << from << ' ' << yk_test::pick(rng, from + 1, k) << " 12 0 " << yk_test::pick(rng, 0, 10) / 10.0 << '\n';
  }
  text << k << '\n';
  return text.str();
}

TEST(GramDecoderSearch, ChildNetworksAndRestartsMatchBruteForceViterbi) {
  std::mt19937 rng(31337);
  int compared = 0, with_child = 0, with_restart = 0;
  for (int trial = 0; trial < 600; ++trial) {
    SCOPED_TRACE(trial);
    // The main network of the plain test, with up to two expand arcs and maybe a loop back.
    RandomNetwork main_net = random_network(rng, 1);
    std::string text = main_net.text.substr(0, main_net.text.rfind('\n', main_net.text.size() - 2) + 1);
    const int last = main_net.final_state;
    for (int i = yk_test::pick(rng, 0, 2); i > 0; --i) {
      const int from = yk_test::pick(rng, 1, last - 1);
      text += std::to_string(from) + ' ' + std::to_string(yk_test::pick(rng, from, last)) + " 18 0 " +
              std::to_string(yk_test::pick(rng, 0, 20) / 10.0) + '\n';
    }
    if (yk_test::pick(rng, 0, 1) == 1) {
      const int from = yk_test::pick(rng, 2, last);
      text += std::to_string(from) + " 1 13 0 " + std::to_string(yk_test::pick(rng, 0, 20) / 10.0) + '\n';
    }
    text += std::to_string(last) + '\n';
    const std::string child = random_child(rng);
    const bool four_sp = yk_test::pick(rng, 0, 1) == 1;
    const bool restart = yk_test::pick(rng, 0, 1) == 1;
    Rig rig(text, child, yk_test::ToyTexts(), four_sp);
    const float final_weight = -yk_test::pick(rng, 0, 10) / 10.0f;
    rig.set.pair.wfst_network->finalStates[0].weight = final_weight;
    rig.set.pair.child_wfst_network->finalStates[0].weight = -5.0f;
    const RandomScores sc = random_frame_scores(rng, *rig.model, 1000);
    testing::internal::CaptureStderr();
    GramDecoder& g = rig.make();
    std::string on = restart ? "true" : "false";
    ASSERT_EQ(g.update_param(IDecoder::CMD_RESTART, on), 0);
    rig.run(sc.text);
    testing::internal::GetCapturedStderr();
    const Parsed main = parse_network(text), sub = parse_network(child);
    const double want = brute_force_flat(main, &sub, final_weight, restart, *rig.model, sc.obs, sc.frames);
    if (want == -std::numeric_limits<double>::infinity()) {
      EXPECT_EQ(g.best_score(), -FLT_MAX) << text << child;
      continue;
    }
    ++compared;
    with_child += text.find(" 18 0 ") != std::string::npos;
    with_restart += restart;
    EXPECT_NEAR(g.best_score(), want, 1e-3 * (1.0 + std::fabs(want))) << text << child << "restart " << restart;
  }
  EXPECT_GT(compared, 200);
  EXPECT_GT(with_child, 100);
  EXPECT_GT(with_restart, 100);
}

}  // namespace
namespace {

// recog_finish ends the utterance and empties the instance pools: frames decoded after it
// (without a new start) must find no instance in the emptied pools, and the result stays
// the one of the finished utterance. Beams make instances empty and come back, so that
// the pools hand out again the elements of instances still listed if the lists are kept.
TEST(GramDecoderEdges, FinishedUtteranceKeepsItsResult) {
  const std::string net =
      "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
      "6 1 2 0 0.4\n6 7 1 0\n7\n";
  ToySettings set(net);
  ASSERT_TRUE(set.ok);
  set.set_beams(6, 2, 2, 6, 30);
  auto model = ScriptedDecodable::toy();
  yk_test::fill_random_frames(*model, 200, 7);
  GramDecoder g(&set.config, model.get(), 0);
  model->reset();
  ASSERT_EQ(g.reset(), 0);
  ASSERT_EQ(g.decode(model.get(), 50), 0);
  const Traced finished = traced(g);
  ASSERT_GT(finished.best, -FLT_MAX);
  g.recog_finish();
  EXPECT_EQ(traced(g), finished);
  EXPECT_EQ(g.decode(model.get(), 150), 0);
  EXPECT_EQ(traced(g), finished);
}

}  // namespace
