// The trellis decoder on scripted scores and toy networks (5-state models, 3-state "sp").
#include "recognizer/alt_decoders/forward_decoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/lattice_chain.h"

namespace {

using DX_SR::ForwardDecoder;
using yk_test::ScriptedDecodable;
using yk_test::ToySettings;

// The toy alphabet's labels: HMMs sil 1, sp 2, a 3, b 4, c 5; monophones sil 6, a 7,
// b 8, c 9; words ab 12, ba 13, cab 14; $g1 15; expand $e1 18; #phi 19.

// Scores of one model's three emitting states over frames [from, from + 3): one state per frame.
std::string walk(int hmm, int from, float score) {
  // walk(3, 3, -1) gives "3 3 1 -1", "4 3 2 -1" and "5 3 3 -1": frame, HMM, state, score. HMM
  // numbers count from 0, so they are one below the labels: HMM 2 is the model of label 3, a.
  std::ostringstream s;
  for (int i = 0; i < 3; ++i) s << from + i << ' ' << hmm << ' ' << i + 1 << ' ' << score << '\n';
  return s.str();
}

// The decoder is built on pointers to the config and the model, so it is declared last and
// destroyed before them. A test calls make(), then start(), then decodes.
struct Rig {
  explicit Rig(const std::string& main, const std::string& child = "") : set(main), model(ScriptedDecodable::five_state()) {
    EXPECT_TRUE(set.ok);
    if (!child.empty()) {
      child_set = std::make_unique<ToySettings>(child);
      EXPECT_TRUE(child_set->ok);
      // The child takes network slot 1, the one expand label 18 leads to. The config holds a bare
      // pointer to its pair, so child_set keeps the settings alive as long as the rig.
      set.config.wfst_pairs[1] = &child_set->pair;
      set.config.wfst_pair_num = 2;
    }
  }
  // Apart from the constructor, so that a test can first change the beams or swap the model, and
  // can catch what the decoder's constructor throws.
  ForwardDecoder& make() {
    decoder = std::make_unique<ForwardDecoder>(&set.config, model.get(), 0);
    return *decoder;
  }
  // Needs make() first, as it uses the decoder. The model gets its scores and is rewound before
  // the decoder's reset, which already enters the network: some tests look at instances and traces
  // with no frame decoded. A failed ASSERT here leaves only start(), not the calling test.
  void start(const std::string& scores) {
    ASSERT_EQ(model->set_scores(scores), 0);
    model->reset();
    ASSERT_EQ(decoder->reset(), 0);
  }
  ToySettings set;
  std::unique_ptr<ToySettings> child_set;
  std::unique_ptr<ScriptedDecodable> model;
  std::unique_ptr<ForwardDecoder> decoder;
};

// Follows the first out arc of each state from the start state, whose own word is not taken.
// Special states and empty words are passed over, so only spoken words are compared.
std::vector<std::string> best_words(const DX_SR::ILattice& l) {
  std::vector<std::string> out;
  for (const DX_SR::ILattice::State* s = l.start; s != nullptr && s->out_arcs != nullptr && s->out_arcs->to != nullptr;) {
    s = s->out_arcs->to;
    if (!s->is_special && s->word[0] != '\0') out.push_back(s->word);
  }
  return out;
}

// Traces hang on the current list or on one of the per-frame lists, so both are counted.
int traces_with_label(const DX_SR::Lattice& l, int label) {
  int n = 0;
  for (const DX_SR::Trace* t = l.current; t != nullptr; t = t->next) n += t->result.label == label ? 1 : 0;
  for (const DX_SR::Trace* list : l.frames)
    for (const DX_SR::Trace* t = list; t != nullptr; t = t->next) n += t->result.label == label ? 1 : 0;
  return n;
}

// Row one by hand: before frame 0 the best score is 0, so the threshold is 0 - 50 = -50; frame 0
// scores -1, so frame 1 gets -1 - 50 = -51. In row three the histogram reaches down to -851, far
// below the beam's -50, so the values are the same. In row four there is no main beam, and the
// threshold stays half a point below the lowest bin, -1001.
TEST(ForwardDecoder, HistogramAndEmissionThreshold) {
  struct Case {
    unsigned main_beam, max_hyps;
    bool histogram;
    int lowest_bin;
    long capacity;
    float after_one, after_two;
  } cases[] = {
      {50, 0, false, 0, 0, -50.0f, -51.0f},         // no histogram: previous best - main beam
      {0, 0, false, 0, 0, -FLT_MAX, -FLT_MAX},      // nothing prunes
      {50, 10, true, -851, 500, -50.0f, -51.0f},    // histogram keeps all, the beam decides
      {0, 10, true, -1001, 250000, -1001.5f, -1001.5f},  // -1000 .. 200, 5000 hypotheses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_beam);
    SCOPED_TRACE(c.max_hyps);
    Rig rig("0 1 3 12\n1\n");
    // Set before make(), since the histogram is checked on the new decoder before any frame is
    // decoded.
    rig.set.set_beams(c.main_beam, 0, 0, 0, c.max_hyps);
    ForwardDecoder& d = rig.make();
    EXPECT_EQ(d.has_histogram(), c.histogram);
    if (c.histogram) {
      EXPECT_EQ(d.histogram()->minScore_, c.lowest_bin);
      EXPECT_EQ(d.histogram()->capacity, c.capacity);
    }
    rig.start(walk(2, 0, -1.0f));
    // One frame per call, so the threshold can be read between frames; the second call goes on
    // where the first stopped.
    ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
    EXPECT_FLOAT_EQ(d.emit_threshold(), c.after_one);
    ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
    EXPECT_FLOAT_EQ(d.emit_threshold(), c.after_two);
  }
}

TEST(ForwardDecoder, ShortPauseIsEnteredAndSkipped) {
  Rig rig("0 1 2 0\n1 2 3 12\n2\n");
  ForwardDecoder& d = rig.make();
  rig.start(walk(2, 0, -1.0f));
  // No frame has been decoded: the reset alone enters sp and, past it, a, which makes two
  // instances.
  EXPECT_EQ(d.active_instances(), 2);
}

TEST(ForwardDecoder, SecondWordWritesTheFirst) {
  Rig rig("0 1 12 0\n1 2 13 0\n2 3 3 0\n3\n");
  ForwardDecoder& d = rig.make();
  rig.start(walk(2, 0, -1.0f));
  // The reset crosses both word arcs, as they take no frame. Crossing ba writes the trace of ab,
  // while ba itself is still pending and has no trace yet.
  EXPECT_EQ(traces_with_label(d.trellis(), 12), 1);
  EXPECT_EQ(traces_with_label(d.trellis(), 13), 0);
  ASSERT_EQ(d.decode(rig.model.get(), 3), 0);
  DX_SR::ILattice l;
  ASSERT_EQ(d.get_lattice(&l), 0);
  EXPECT_EQ(best_words(l), (std::vector<std::string>{"ab", "ba"}));
  EXPECT_GT(l.num_states, 0);  // the word lattice comes along in array form
}

TEST(ForwardDecoder, MonophoneInTheMainNetworkIsReported) {
  // Label 7, the monophone a, stands in the output column here. Decoding still succeeds; the
  // report goes to stderr only.
  Rig rig("0 1 3 7\n1\n");
  ForwardDecoder& d = rig.make();
  rig.start(walk(2, 0, -1.0f));
  testing::internal::CaptureStderr();
  ASSERT_EQ(d.decode(rig.model.get(), 3), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error, mono label:7 found in main wfst"), std::string::npos);
}

TEST(ForwardDecoder, NullLatticeAndCommands) {
  Rig rig("0 1 3 12\n1\n");
  ForwardDecoder& d = rig.make();
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.get_lattice(nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lattice pointer should not be NULL!"), std::string::npos);
  std::string text = "x", empty;
  EXPECT_EQ(d.update_param(DX_SR::IDecoder::CMD_TRELLIS_TEXT, text), 0);
  EXPECT_EQ(d.update_param(DX_SR::IDecoder::CMD_TRELLIS_TEXT, empty), -1);
  std::string four(4, '\0');
  EXPECT_EQ(d.update_param(DX_SR::IDecoder::CMD_NBEST, four), -1);
  // No path reached a final state: no result.
  rig.start(walk(2, 0, -1.0f));
  // One of the three frames of a: the path is still inside the model and cannot have reached state
  // 1, the final one.
  ASSERT_EQ(d.decode(rig.model.get(), 1), 0);
  DX_SR::ILattice l;
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.get_lattice(&l), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error, no result in the last"), std::string::npos);
}

TEST(ForwardDecoder, RefusedSettings) {
  struct Case {
    const char* main;
    const char* child;
    bool three_state_a;
    const char* message;
  } cases[] = {
      {"0 1 3 12\n1\n", "", true, "model 2 has 3 states, not 5"},
      {"0 1 18 0\n1\n", "", false, "jump label 18 names no network"},
      {"0 1 18 0\n1\n", "0 1 18 0\n1\n", false, "a child network jumps into another network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Rig rig(c.main, c.child);
    // Model 2 alone is swapped for the 3-state toy version, and the others stay as in the
    // five-state set, so the message can only be about a. The models are added in number order
    // because their position is their number.
    if (c.three_state_a) {
      rig.model = std::make_unique<ScriptedDecodable>();
      auto toy = ScriptedDecodable::toy();
      for (int h = 0; h < 5; ++h) rig.model->add_hmm(h == 2 ? toy->hmm(2) : ScriptedDecodable::five_state()->hmm(h));
    }
    try {
      rig.make();
      // Reached only when the constructor did not throw, so settings that are wrongly taken fail
      // the test.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ForwardDecoder, ChildNetworkReturnsAfterItsJumpArc) {
  // ab, then child network 1 entered with the context of ab's last two phones (a b),
  // ba inside it and the monophone c, back to the main network after the jump arc
  // through the context (b c), then cab.
  Rig rig("0 1 3 12\n1 2 18 0\n2 3 8 0\n3 4 9 0\n4 5 5 14\n5\n", "0 1 7 0\n1 2 8 0\n2 3 4 13\n3 4 9 0\n4\n");
  ForwardDecoder& d = rig.make();
  // Nine frames for three HMM arcs: a in the main network takes frames 0-2, b in the child 3-5, c
  // in the main network 6-8. The jump and the monophone context arcs take none.
  rig.start(walk(2, 0, -1.0f) + walk(3, 3, -1.0f) + walk(4, 6, -1.0f));
  testing::internal::CaptureStderr();
  ASSERT_EQ(d.decode(rig.model.get(), 9), 0);
  testing::internal::GetCapturedStderr();
  DX_SR::ILattice l;
  ASSERT_EQ(d.get_lattice(&l), 0);
  EXPECT_EQ(best_words(l), (std::vector<std::string>{"ab", "ba", "cab"}));
}

// Random small networks with every beam off: the best word sequence of the grammar
// decoder. Arc weights in thousandths keep two paths from tying.
TEST(ForwardDecoder, BestWordsMatchGrammarDecoder) {
  // One seeded generator draws network, frame count and scores in turn, so the trials are the same
  // on each run; an added or moved draw changes all that follow.
  std::mt19937 rng(4605);
  int compared = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    const std::string text = yk_test::random_network(rng, {1, 3, 4, 5}, 1000, 1);
    const int frames = yk_test::pick(rng, 4, 12);
    const std::string scores = yk_test::random_scores(rng, *ScriptedDecodable::five_state(), frames);
    Rig rig(text);
    ForwardDecoder& d = rig.make();
    rig.start(scores);
    // 1000 is only an upper limit: decoding ends with the scripted frames, 12 at most.
    ASSERT_EQ(d.decode(rig.model.get(), 1000), 0);
    // The grammar decoder gets its own settings and model from the same text and scores, so the
    // two decoders share no state.
    ToySettings gram_set(text);
    auto gram_model = ScriptedDecodable::five_state();
    ASSERT_EQ(gram_model->set_scores(scores), 0);
    DX_SR::GramDecoder::GramDecoder g(&gram_set.config, gram_model.get(), 0);
    gram_model->reset();
    ASSERT_EQ(g.reset(), 0);
    ASSERT_EQ(g.decode(gram_model.get(), 1000), 0);
    // Must come before the lattices are read: without a final state get_lattice returns -1, which
    // would fail the ASSERT.
    if (d.best_final().score <= -FLT_MAX) continue;  // no final in the last frame
    DX_SR::ILattice trellis, gram;
    testing::internal::CaptureStderr();
    ASSERT_EQ(d.get_lattice(&trellis), 0) << text;
    ASSERT_EQ(g.get_lattice(&gram), 0) << text;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(best_words(trellis), best_words(gram)) << d.best_final().score << " " << g.best_score() << "\n" << text << scores;
    ++compared;
  }
  // Skipped trials compare nothing; this keeps the test from passing when nearly all of them are
  // skipped.
  EXPECT_GT(compared, 30);
}

// Random small networks with every beam off: the best word sequence of plain Viterbi.
TEST(ForwardDecoder, BestWordsMatchPlainViterbi) {
  std::mt19937 rng(5419);
  int compared = 0;
  for (int trial = 0; trial < 200; ++trial) {
    // The untied text goes to both the reference and the decoder; the word lists are comparable
    // only if both search the same network.
    const std::string text = yk_test::untie_words(yk_test::random_network(rng, {1, 3, 4, 5}, 1000, 1));
    SCOPED_TRACE(text);
    const std::string scores = yk_test::random_scores(rng, *ScriptedDecodable::five_state(), yk_test::pick(rng, 3, 12));
    auto probe = ScriptedDecodable::five_state();
    const auto frames = yk_test::frame_scores(*probe, scores);
    ASSERT_FALSE(frames.empty());
    const std::optional<std::vector<std::string>> expected = yk_test::viterbi_words(text, *probe, frames);
    Rig rig(text);
    ForwardDecoder& d = rig.make();
    rig.start(scores);
    ASSERT_EQ(d.decode(rig.model.get(), 1000), 0);
    // Checked both ways: where the decoder has no final state the reference must have no path
    // either, and below, where it has one, the reference must have words.
    if (d.best_final().score <= -FLT_MAX) {
      EXPECT_FALSE(expected.has_value()) << scores;
      continue;
    }
    ASSERT_TRUE(expected.has_value()) << scores;
    DX_SR::ILattice trellis;
    testing::internal::CaptureStderr();
    ASSERT_EQ(d.get_lattice(&trellis), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(best_words(trellis), *expected) << scores;
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

}  // namespace

namespace {

// The lattice may be read more than once, and while the utterance goes on: every read
// gives what one read after the last frame gives.
TEST(ForwardDecoder, ReadingAgainOrBeforeTheEndChangesNoResult) {
  const char* network = "0 1 3 12\n1 2 4 13\n2\n";
  const std::string scores = walk(2, 0, -1.0f) + walk(3, 3, -1.0f);
  Rig once(network);
  ForwardDecoder& o = once.make();
  once.start(scores);
  ASSERT_EQ(o.decode(once.model.get(), 100), 0);
  DX_SR::ILattice reference;
  ASSERT_EQ(o.get_lattice(&reference), 0);
  EXPECT_EQ(best_words(reference), (std::vector<std::string>{"ab", "ba"}));
  const auto ends = yk_test::chain_ends(reference);

  Rig again(network);
  ForwardDecoder& a = again.make();
  again.start(scores);
  ASSERT_EQ(a.decode(again.model.get(), 100), 0);
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    // A new lattice for each read, so the counts below are those of one read and not a sum.
    DX_SR::ILattice l;
    ASSERT_EQ(a.get_lattice(&l), 0);
    EXPECT_EQ(yk_test::chain_ends(l), ends);
    EXPECT_EQ(l.num_states, reference.num_states);
    EXPECT_EQ(l.num_arcs, reference.num_arcs);
  }

  // A read after frame 3, in the middle of b.
  Rig mid(network);
  ForwardDecoder& m = mid.make();
  mid.start(scores);
  // Three frames for a and one for b: ab is complete, but state 2, the final one, needs two more
  // frames.
  ASSERT_EQ(m.decode(mid.model.get(), 4), 0);
  DX_SR::ILattice early;
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.get_lattice(&early), -1);
  testing::internal::GetCapturedStderr();
  // Goes on without a reset. The failed read must have left the search as it was, or the last two
  // frames would not lead to the reference result.
  ASSERT_EQ(m.decode(mid.model.get(), 100), 0);
  DX_SR::ILattice l;
  ASSERT_EQ(m.get_lattice(&l), 0);
  EXPECT_EQ(yk_test::chain_ends(l), ends);
}

}  // namespace
