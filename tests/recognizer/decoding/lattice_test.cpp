/*
 * Builds small decoding lattices by hand and at random, runs the lattice operations on them and
 * checks the pointers, scores and phone lists that come out. The fixture owns the alphabet and a
 * freshly initialised lattice, and its helpers create traces and edges directly, so no decoder is
 * needed. A test calls next_frame before creating the traces of a frame, and end_recog before it
 * inspects or extracts the last list. Hand-made cases pin down exact values and list orders. The
 * random cases rebuild the expected result by plain enumeration of paths or edges and compare it
 * with what the lattice produces. One long chain runs on a small stack to catch recursion.
 */
#include "recognizer/decoding/lattice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/files.h"
#include "tests/support/small_stack.h"

namespace {

using DX_SR::Edge;
using DX_SR::ILattice;
using DX_SR::Lattice;
using DX_SR::Phoneme;
using DX_SR::Trace;

// Labels: 1 sil, 2 sp, 3 aa, 4 bb, 5 cc (HMMs); words 6 <s>, 7 </s>, 8 hello, 9 world,
// 10 sil; the word range is [6, 11).
const char* const kAlphabet =
    "eps 0\nstart 6\nend 7\nshort_pause_symbol 2\nhmm_label_range 6\nmono_label_range 6\n"
    "word_label_range 11\nclass_label_range 11\ngrammar_label_range 11\nexpand_label_range 11\n"
    "entry_cnt 11\n<eps> <eps>\nsil sil\nsp sp\naa aa\nbb bb\ncc cc\n<s> <s>\n</s> </s>\n"
    "hello_0 hello\nworld_0 world\nsil_0 sil\n";

// Shared setup for the lattice tests. Because edges and traces are linked by hand, a test must set
// best_in itself wherever an operation follows back pointers; linking an edge does not do that.
class LatticeTest : public testing::Test {
 protected:
  LatticeTest() {
    std::istringstream in(kAlphabet);
    in >> alphabet;
    // The list holds a pointer to the fixture's own alphabet, so both live exactly as long as the
    // test object and nothing has to be freed.
    alphabets = {&alphabet};
    // The head trace exists from here on, before any next_frame, which lets tests take lat.head()
    // as the source of their first edge.
    lat.init();
  }

  // One phone as written in a test: end frame, label, acoustic score and confidence. Brace lists
  // such as {4, 4, -2.0f, 0.5f} follow this member order.
  struct Ph {
    int frame, label;
    float score, conf;
  };

  // Edge from -> to with the phonemes given newest first.
  Edge* edge(Trace* from, Trace* to, float am, float lm, std::initializer_list<Ph> phones = {}) {
    // The edge's score is set independently of its phones: nothing here adds the phone scores up,
    // so a test that wants them to agree must pass matching numbers.
    Edge* e = lat.create_edge();
    e->am_score = am;
    e->lm_score = lm;
    // tail points at the link to fill next, first the edge's own head pointer and then the next
    // field of the last phone. Appending this way keeps the order of the brace list. The last next
    // field is not written here, so the end of the list depends on create_phoneme handing out
    // nodes whose next is null.
    Phoneme** tail = &e->phonemes;
    for (const Ph& p : phones) {
      Phoneme* q = lat.create_phoneme();
      q->frame = p.frame;
      q->label = p.label;
      q->score = p.score;
      q->conf = p.conf;
      *tail = q;
      tail = &q->next;
    }
    // Linking puts the edge at the front of both the source's out-list and the target's in-list.
    // The order checks in the tests rely on this: edges created e3, e2, e1 read back as e1, e2,
    // e3.
    DX_SR::link_trace(from, to, e);
    return e;
  }

  // Creates a trace in the frame being decoded, so next_frame must have been called first.
  // net_index is given a fixed value because is_merge_ok compares it, and two traces made here
  // should differ just where a test makes them differ.
  Trace* trace(int label, float score = 0.0f) {
    Trace* t = lat.create_trace();
    t->result.label = label;
    t->result.net_index = 0;
    t->score = score;
    return t;
  }

  // head -e1-> hello -e2-> eps -e3-> world (final, -10); a second final trace (-20).
  void build_hello_eps_world() {
    // The traces get frames 0, 1 and 2 from the clock, while the phones end at frames 2 to 9. The
    // two scales are unrelated on purpose: a result of 6 must come from a phone and a result of 2
    // from a trace.
    lat.next_frame();
    w1 = trace(8);
    e1 = edge(lat.head(), w1, -3.0f, -0.5f, {{4, 4, -2.0f, 0.5f}, {2, 3, -1.0f, 0.25f}});
    w1->best_in = e1;
    lat.next_frame();
    // Label 0 is epsilon: the trace carries no word, so the extractions have to fold its edge,
    // including the "sp" phone and its -0.5, into the neighbouring word arcs.
    Trace* z = trace(0);
    Edge* e2 = edge(w1, z, -0.5f, 0.0f, {{6, 2, -0.5f, 0.0f}});
    z->best_in = e2;
    lat.next_frame();
    w2 = trace(9, -10.0f);
    Edge* e3 = edge(z, w2, -4.5f, -1.0f, {{9, 5, -3.0f, 0.75f}, {7, 3, -1.5f, 0.5f}});
    w2->best_in = e3;
    w2->set_final_node();
    // Final and in the same list as world, but worse scored and without in-edges. An extraction
    // that took the newest final trace instead of the best one would end up here with no path.
    Trace* other = trace(9, -20.0f);
    other->set_final_node();
    // Moves the traces of the current frame into the last list; without it world would still be
    // outside lat.frames.
    lat.end_recog();
  }

  // Copies an intrusive list into a vector of pointers, so a test can compare contents and order
  // in one EXPECT_EQ. An empty list gives an empty vector. The two helpers below do the same for
  // out-edges and for the traces of one frame list.
  static std::vector<const Edge*> ins(const Trace* t) {
    std::vector<const Edge*> v;
    for (const Edge* e = t->in_edges; e != nullptr; e = e->next_in) v.push_back(e);
    return v;
  }
  static std::vector<const Edge*> outs(const Trace* t) {
    std::vector<const Edge*> v;
    for (const Edge* e = t->out_edges; e != nullptr; e = e->next_out) v.push_back(e);
    return v;
  }
  static std::vector<const Trace*> list_of(const Trace* first) {
    std::vector<const Trace*> v;
    for (const Trace* t = first; t != nullptr; t = t->next) v.push_back(t);
    return v;
  }

  DX_SR::Alphabet alphabet;
  DX_SR::LatticeAlphabets alphabets;
  // 6 and 7 are the alphabet's start and end labels; the trace that debug_lattice adds as a new
  // end carries the 7.
  Lattice lat{1, 6, 7};
  Trace* w1 = nullptr;
  Trace* w2 = nullptr;
  Edge* e1 = nullptr;
};

// A phone of an extracted arc reduced to what the tests compare. The name is held as std::string
// so that the comparison is by text and not by pointer.
struct PhoneView {
  std::string name;
  int end;
  float score;
};

// Arc phones are linked oldest first, the reverse of the phones on a decoding edge, so the result
// reads in time order without being turned round.
std::vector<PhoneView> phones_of(const ILattice::Arc* a) {
  std::vector<PhoneView> v;
  for (const ILattice::PhoneTrace* p = a->phones; p != nullptr; p = p->next)
    v.push_back({p->name, p->end_frame, p->score});
  return v;
}

void expect_phones(const ILattice::Arc* a, const std::vector<PhoneView>& want) {
  const std::vector<PhoneView> got = phones_of(a);
  // Stops before the loop can index past the shorter list. A failed ASSERT returns from this
  // helper alone, so the calling test still carries on with its next check.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(got[i].end, want[i].end) << i;
    EXPECT_FLOAT_EQ(got[i].score, want[i].score) << i;
  }
}

// Shows the offset the other tests depend on: frames[0] holds the head and frames[k + 1] holds the
// traces created while the clock stood at k. A trace is filed when the clock moves on or when
// end_recog is called.
TEST_F(LatticeTest, FrameClockKeepsOneListPerFrame) {
  EXPECT_EQ(lat.frame, -1);
  EXPECT_EQ(lat.head()->frame, 0);
  EXPECT_EQ(lat.next_frame(), 0);
  ASSERT_EQ(lat.frames.size(), 1u);
  EXPECT_EQ(lat.frames[0], lat.head());
  Trace* t = lat.create_trace();
  EXPECT_EQ(t->frame, 0);
  EXPECT_EQ(lat.next_frame(), 1);
  lat.end_recog();
  ASSERT_EQ(lat.frames.size(), 3u);
  EXPECT_EQ(lat.frames[1], t);
  // Nothing was created in frame 1, yet end_recog still files a list for it, as a null pointer.
  // The index arithmetic therefore holds for silent frames too.
  EXPECT_EQ(lat.frames[2], nullptr);
  // init on a lattice in use puts the clock and the lists back to the state before the first
  // frame, which is what the random tests rely on when they reuse one lattice for many rounds.
  lat.init();
  EXPECT_TRUE(lat.frames.empty());
  EXPECT_EQ(lat.frame, -1);
}

// Starts from a pair of traces that may merge and spoils one property at a time, so a failing case
// names the condition that is_merge_ok no longer checks.
TEST_F(LatticeTest, MergeableTraces) {
  lat.next_frame();
  Trace* sil_src = trace(1);
  Trace* word_src = trace(8);
  lat.next_frame();
  struct Case {
    const char* name;
    void (*change)(Trace* a, Trace* b, Edge* ea, Edge* eb);
    bool ok;
  };
  // The lambdas capture nothing and so convert to the plain function pointer in Case; what they
  // change reaches them through the four arguments.
  const Case cases[] = {
      {"equal", [](Trace*, Trace*, Edge*, Edge*) {}, true},
      {"merged_already", [](Trace*, Trace* b, Edge*, Edge*) { b->merge_mark = 0; }, false},
      {"other_label", [](Trace*, Trace* b, Edge*, Edge*) { b->result.label = 9; }, false},
      {"other_net", [](Trace*, Trace* b, Edge*, Edge*) { b->result.net_index = 1; }, false},
      {"other_frame", [](Trace*, Trace* b, Edge*, Edge*) { b->frame = 7; }, false},
      {"no_in_edge", [](Trace*, Trace* b, Edge*, Edge*) { b->in_edges = nullptr; }, false},
      {"no_phoneme", [](Trace*, Trace*, Edge*, Edge* eb) { eb->phonemes = nullptr; }, false},
      {"other_first_phone", [](Trace*, Trace*, Edge*, Edge* eb) { eb->phonemes->label = 4; }, false},
  };
  for (const Case& c : cases) {
    // A fresh pair for each case, since the previous change would otherwise leak into the next
    // one.
    Trace* a = trace(8);
    Trace* b = trace(8);
    Edge* ea = edge(word_src, a, 0, 0, {{3, 3, 0, 0}});
    Edge* eb = edge(word_src, b, 0, 0, {{3, 3, 0, 0}});
    c.change(a, b, ea, eb);
    EXPECT_EQ(lat.is_merge_ok(a, b), c.ok) << c.name;
  }
  // Two silence traces that both follow silence stay apart; after a word they merge.
  Trace* a = trace(1);
  Trace* b = trace(1);
  // Apart from the source, this pair is built like the c and d pair below. The differing result
  // therefore comes from the label of the preceding trace, silence here and a word there.
  edge(sil_src, a, 0, 0, {{3, 1, 0, 0}});
  edge(sil_src, b, 0, 0, {{3, 1, 0, 0}});
  EXPECT_FALSE(lat.is_merge_ok(a, b));
  Trace* c = trace(1);
  Trace* d = trace(1);
  edge(word_src, c, 0, 0, {{3, 1, 0, 0}});
  edge(word_src, d, 0, 0, {{3, 1, 0, 0}});
  EXPECT_TRUE(lat.is_merge_ok(c, d));
}

// Follows one merge through the steps it triggers: choosing the survivor, moving the loser's edges
// and clearing the duplicate in-edges this creates.
TEST_F(LatticeTest, MergeIntoLatticeKeepsTheBetterTraceWithBothTracesEdges) {
  lat.next_frame();
  Trace* a = trace(8, -1.0f);
  Trace* b = trace(8, 2.0f);  // list of frame 0: b, a
  Edge* ea = edge(lat.head(), a, -1.0f, 0.0f, {{0, 3, -1.0f, 0.0f}});
  Edge* eb = edge(lat.head(), b, -3.0f, 0.0f, {{0, 3, -3.0f, 0.0f}});
  lat.next_frame();
  Trace* c = trace(9);
  Edge* ac = edge(a, c, 0, 0, {{1, 4, 0, 0}});
  Edge* bc = edge(b, c, 0, 0, {{1, 4, 0, 0}});
  lat.end_recog();
  // b wins with 2.0 against -1.0. The edges of a are moved to the front of b's lists, which leaves
  // b with two in-edges from head, and these are then reduced to one.
  lat.merge_into_lattice();
  EXPECT_EQ(list_of(lat.frames[1]), std::vector<const Trace*>{b});
  // A merge mark of 0 labels a trace as already merged; is_merge_ok refuses such a trace, so a
  // cannot take part in a second merge.
  EXPECT_EQ(a->merge_mark, 0);
  EXPECT_EQ(a->in_edges, nullptr);
  EXPECT_EQ(a->out_edges, nullptr);
  // In-list after the move: ea, eb, both from head; ea is kept and, being the better
  // (-1 > -3), keeps its own values; eb is cut.
  EXPECT_EQ(ins(b), std::vector<const Edge*>{ea});
  EXPECT_EQ(ea->to, b);
  EXPECT_EQ(ea->am_score, -1.0f);
  EXPECT_EQ(eb->from, nullptr);
  EXPECT_EQ(eb->to, nullptr);
  // Unlike the in-edges, both out-edges stay. They lead to the same target, but duplicates are
  // cleared on the target's in-list and c belongs to the last list.
  EXPECT_EQ(outs(b), (std::vector<const Edge*>{ac, bc}));
  EXPECT_EQ(ac->from, b);
  EXPECT_EQ(ins(c).size(), 2u);  // the last list is left alone
}

// Separates which edge object survives from whose values survive. The totals are -6 for e1, -3 for
// e2 and -4 for e3, so e1 stays because it comes first in the list and takes over the scores and
// phones of e2.
TEST_F(LatticeTest, ClearDuplicateEdgeKeepsTheBestValuesOnTheFirstEdge) {
  lat.next_frame();
  Trace* s = trace(8);
  lat.next_frame();
  Trace* t = trace(9);
  Edge* e3 = edge(s, t, -4.0f, 0.0f, {{5, 5, -4.0f, 0}});
  Edge* e2 = edge(s, t, -2.0f, -1.0f, {{5, 4, -2.0f, 0}});
  Edge* e1 = edge(s, t, -5.0f, -1.0f, {{5, 3, -5.0f, 0}});  // in-list: e1, e2, e3
  Phoneme* second = e2->phonemes;
  lat.clear_duplicate_edge(t);
  EXPECT_EQ(ins(t), std::vector<const Edge*>{e1});
  EXPECT_EQ(e1->am_score, -2.0f);
  EXPECT_EQ(e1->lm_score, -1.0f);
  // The phone list is handed over and not copied: e1 gets the very pointer e2 had, and e2 is left
  // with null below, so no two edges claim the same list.
  EXPECT_EQ(e1->phonemes, second);
  for (Edge* e : {e2, e3}) {
    EXPECT_EQ(e->from, nullptr);
    EXPECT_EQ(e->to, nullptr);
    EXPECT_EQ(e->phonemes, nullptr);
  }
}

// Two final traces with different sources become one tail. The better score wins, -2 against -5,
// and the loser stops being final and gives its in-edge to the front of the winner's list.
TEST_F(LatticeTest, ConvertTailMergesTheFinalTracesOfTheLastList) {
  lat.next_frame();
  Trace* x = trace(8);
  Trace* y = trace(8);
  lat.next_frame();
  Trace* f1 = trace(9, -5.0f);
  Trace* f2 = trace(9, -2.0f);
  f1->set_final_node();
  f2->set_final_node();
  Edge* a = edge(x, f1, 0, 0);
  Edge* b = edge(y, f2, 0, 0);
  lat.end_recog();
  EXPECT_EQ(lat.convert_tail(), f2);
  EXPECT_FALSE(f1->is_final);
  EXPECT_EQ(ins(f2), (std::vector<const Edge*>{a, b}));
  EXPECT_EQ(a->to, f2);

  // A lattice that saw a frame but created no trace has a null last list, and the missing tail is
  // reported as a null pointer.
  Lattice empty(1, 6, 7);
  empty.init();
  empty.next_frame();
  empty.end_recog();
  EXPECT_EQ(empty.convert_tail(), nullptr);
}

// Erasing a trace with two in-edges and three out-edges must keep the six ways through it.
// Example: s1 to the second target gets -1 - 20 = -21 acoustic and -0.5 - 0.25 = -0.75 language
// score.
TEST_F(LatticeTest, EraseTraceMakesOneBypassPerPair) {
  lat.next_frame();
  Trace* s1 = trace(8);
  Trace* s2 = trace(8);
  lat.next_frame();
  Trace* t = trace(9);
  Edge* in1 = edge(s1, t, -1.0f, -0.5f, {{3, 3, -1.0f, 0}});
  Edge* in2 = edge(s2, t, -2.0f, -1.0f, {{3, 4, -2.0f, 0}});
  lat.next_frame();
  std::vector<Trace*> targets = {trace(8), trace(8), trace(8)};
  // Score and phone frame both depend on i, so each bypass shows by its values which out-edge it
  // was built from.
  for (int i = 0; i < 3; ++i)
    edge(t, targets[i], -10.0f * (i + 1), -0.25f, {{6 + i, 5, -10.0f * (i + 1), 0}});
  // The returned pointer is the trace itself, now without edges. It is still readable, as the
  // checks on its lists at the end of the test show.
  EXPECT_EQ(lat.erase_trace(t), t);
  int made = 0;
  for (Trace* s : {s1, s2}) {
    for (const Edge* e : outs(s)) {
      // Erasing clears the edge's target but leaves the edge in the source's out-list, so code
      // that walks out-lists after an erase has to expect a null target.
      if (e->to == nullptr) continue;  // the cut edge into t
      ++made;
      const Edge* first_in = s == s1 ? in1 : in2;
      const int target = static_cast<int>(std::find(targets.begin(), targets.end(), e->to) - targets.begin());
      ASSERT_LT(target, 3);
      EXPECT_FLOAT_EQ(e->am_score, first_in->am_score - 10.0f * (target + 1));
      EXPECT_FLOAT_EQ(e->lm_score, first_in->lm_score - 0.25f);
      // A copy of the later edge's phone, then the earlier edge's own list.
      ASSERT_NE(e->phonemes, nullptr);
      EXPECT_EQ(e->phonemes->frame, 6 + target);
      // The bypasses of one source share the earlier edge's phones by pointer. The later phones
      // need a copy, because the last of them must point at a different continuation for each
      // source.
      EXPECT_EQ(e->phonemes->next, first_in->phonemes);
    }
  }
  EXPECT_EQ(made, 6);
  for (Trace* target : targets) EXPECT_EQ(ins(target).size(), 3u);  // two bypasses and the cut edge
  EXPECT_EQ(t->in_edges, nullptr);
  EXPECT_EQ(t->out_edges, nullptr);
  EXPECT_EQ(in1->to, nullptr);
}

// Marking walks back over the in-edges and counts a trace once, when its mark rises to the given
// frame. head is reached both directly from b and through a, yet adds one to the total of three.
TEST_F(LatticeTest, MarkTraceCountsNewlyMarkedTracesAndPhonemes) {
  lat.next_frame();
  Trace* a = trace(8);
  Edge* ha = edge(lat.head(), a, 0, 0, {{1, 3, 0, 0}, {0, 4, 0, 0}});
  lat.next_frame();
  Trace* b = trace(9);
  Edge* ab = edge(a, b, 0, 0, {{2, 5, 0, 0}});
  edge(lat.head(), b, 0, 0);
  EXPECT_EQ(DX_SR::mark_trace(b, 0, 4), 3);  // b, a, head
  EXPECT_EQ(a->mark, 4);
  EXPECT_EQ(ha->phonemes->mark, 4);
  EXPECT_EQ(ha->phonemes->next->mark, 4);
  EXPECT_EQ(ab->phonemes->mark, 4);
  // Nothing is below mark 4 any more, so the walk stops at b and the count is zero.
  EXPECT_EQ(DX_SR::mark_trace(b, 0, 4), 0);
  EXPECT_EQ(DX_SR::mark_trace(b, 0, 2), 0);
  EXPECT_EQ(b->mark, 2);  // set to the frame even when not below it
  EXPECT_EQ(DX_SR::mark_trace(nullptr, 0, 4), 0);
}

// Fixes the contracts of the small list helpers on a list with a repeated source. a's out-list is
// x1, x3 and b's is x2.
TEST_F(LatticeTest, EdgeListHelpers) {
  lat.next_frame();
  Trace* a = trace(8);
  Trace* b = trace(8);
  Trace* t = trace(9);
  Edge* x3 = edge(a, t, 0, 0);
  Edge* x2 = edge(b, t, 0, 0);
  Edge* x1 = edge(a, t, 0, 0);  // in-list of t: x1 (a), x2 (b), x3 (a)
  // Returns the edge just before the given one, which is what unlinking from a singly linked list
  // needs. The first edge has no predecessor, so it gives null, as does a null edge.
  EXPECT_EQ(lat.last_in_edge(t, x2), x1);
  EXPECT_EQ(lat.last_in_edge(t, x1), nullptr);
  EXPECT_EQ(lat.last_in_edge(t, nullptr), nullptr);
  EXPECT_EQ(lat.last_out_edge(a, x3), x1);
  // Finds the first edge of the list with the same source as x3. That is x1, not x3 itself, so a
  // result different from the argument reveals an earlier duplicate.
  EXPECT_EQ(DX_SR::same_in_edge(x3, t->in_edges), x1);
  EXPECT_EQ(DX_SR::same_out_edge(x1, a->out_edges), x1);
  Edge* first = nullptr;
  // Takes out the edges coming from a and chains them through next_in, each one pushed in front of
  // those removed before. The result is x3, x1: the return value is the start of the chain and
  // first is its end, so a caller can splice the whole chain without walking it.
  Edge* removed = lat.erase_in_edges(t, a, first);
  EXPECT_EQ(first, x1);
  EXPECT_EQ(removed, x3);  // last removed first
  EXPECT_EQ(x3->next_in, x1);
  EXPECT_EQ(ins(t), std::vector<const Edge*>{x2});
  // Preset to a real edge so that the null below proves the call resets it when nothing matches.
  first = x2;
  EXPECT_EQ(lat.erase_out_edges(b, a, first), nullptr);
  EXPECT_EQ(first, nullptr);
}

// The check finds an edge between its two arguments in either direction. It reports on stderr and
// returns -1 so that the process goes on; the captured text must match to the character, prefix
// included.
TEST_F(LatticeTest, AssertNoSameReportsInsteadOfEnding) {
  lat.next_frame();
  Trace* a = trace(8);
  Trace* b = trace(8);
  Trace* c = trace(8);
  EXPECT_EQ(DX_SR::assert_no_same(a, b), 0);
  // Runs from the second argument to the first and is reported as a link to a; the edge from a to
  // c further down is the opposite direction and is reported as a link to b.
  edge(b, a, 0, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DX_SR::assert_no_same(a, b), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/Lattice:194:edge->to != a\n");
  edge(a, c, 0, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DX_SR::assert_no_same(a, c), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/Lattice:191:edge->to != b\n");
}

// Frees what the current hypotheses no longer reach and checks the three fates of an edge: kept
// whole, kept with one end cut, and returned to the pool.
TEST_F(LatticeTest, RecycleMemFreesUnmarkedTracesAndEdgesWithoutEnds) {
  lat.next_frame();
  Trace* a = trace(8);
  Trace* b = trace(8);
  edge(lat.head(), a, 0, 0);
  Edge* hb = edge(lat.head(), b, 0, 0);
  lat.next_frame();
  Trace* c = trace(9);
  Trace* y = trace(9);
  Edge* ac = edge(a, c, 0, 0);
  edge(b, c, 0, 0);
  Edge* by = edge(b, y, 0, 0);
  lat.next_frame();
  EXPECT_EQ(DX_SR::mark_trace(c, 0, lat.frame), 4);  // c, b, head, a
  // A mark below the current frame makes a trace count as unreached. b is lowered by hand although
  // c still comes from it, which forces a live trace to lose one of its two in-edges.
  b->mark = 0;
  y->mark = 0;
  lat.recycle_mem();
  EXPECT_EQ(list_of(lat.frames[1]), std::vector<const Trace*>{a});
  EXPECT_EQ(list_of(lat.frames[2]), std::vector<const Trace*>{c});
  EXPECT_EQ(ins(c), std::vector<const Edge*>{ac});
  EXPECT_EQ(hb->to, nullptr);  // head lies outside the window and keeps the cut edge
  EXPECT_EQ(outs(lat.head()).size(), 2u);
  // b -> y lost both ends and went back to the pool first.
  EXPECT_EQ(lat.create_edge(), by);
}

// a has an in-edge but leads nowhere and does not lie in the last list. The repair appends a final
// trace behind b and links a to it with a zero acoustic score.
TEST_F(LatticeTest, DebugLatticeLinksDanglingTracesToANewEnd) {
  lat.next_frame();
  Trace* a = trace(8);
  edge(lat.head(), a, 0, 0);
  lat.next_frame();
  Trace* b = trace(9);
  lat.end_recog();
  lat.debug_lattice();
  const std::vector<const Trace*> last = list_of(lat.frames[2]);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0], b);
  const Trace* end = last[1];
  EXPECT_TRUE(end->is_final);
  EXPECT_EQ(end->result.label, 7);
  EXPECT_EQ(end->frame, b->frame);
  ASSERT_EQ(outs(a).size(), 1u);
  EXPECT_EQ(a->out_edges->to, end);
  EXPECT_EQ(a->out_edges->am_score, 0.0f);
  EXPECT_EQ(lat.head()->out_edges->to, a);  // head has no in-edges: not linked
}

// Expects the chain root, head, hello, world. The epsilon trace has vanished and the first phone
// after hello has moved back onto hello's arc; the two arc scores, -4.0 and -5.5, still add up to
// the -9.5 of the three original edges.
TEST_F(LatticeTest, ExtractOneBestFollowsBackPointersIntoAChain) {
  build_hello_eps_world();
  ILattice out;
  ASSERT_EQ(lat.extract_one_best(&out, alphabets), 0);
  EXPECT_EQ(out.version, 1.0f);
  const ILattice::State* root = out.start;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->label, -1);
  ASSERT_NE(root->out_arcs, nullptr);
  EXPECT_EQ(root->out_arcs->score, 0.0f);

  const ILattice::State* head = root->out_arcs->to;
  EXPECT_EQ(head->label, 0);  // the head trace (label -1) is kept as a special state
  EXPECT_EQ(head->is_special, 1);
  EXPECT_STREQ(head->word, "");

  const ILattice::Arc* b = head->out_arcs;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->next_out, nullptr);
  // e1 (-3, -0.5) plus "sp" moved over from the next word's arc.
  EXPECT_FLOAT_EQ(b->ac_score, -3.5f);
  EXPECT_FLOAT_EQ(b->lm_score, -0.5f);
  EXPECT_FLOAT_EQ(b->score, -4.0f);
  EXPECT_FLOAT_EQ(b->conf_sum, 0.75f);
  // The arc now carries three phones but the count stays at two. extract_lattice gives three for
  // the same phones, so the two extractions must not be assumed to agree here.
  EXPECT_EQ(b->conf_count, 2);
  expect_phones(b, {{"aa", 2, -1.0f}, {"bb", 4, -2.0f}, {"sp", 6, -0.5f}});

  const ILattice::State* hello = b->to;
  EXPECT_STREQ(hello->word, "hello");
  EXPECT_EQ(hello->label, 8);
  EXPECT_EQ(hello->is_special, 0);
  // A word ends where its last phone ends. With "sp" moved over, that is frame 6 instead of the 4
  // of "bb".
  EXPECT_EQ(hello->frame, 6);  // the shifted boundary
  EXPECT_EQ(hello->aux2, 6);
  EXPECT_EQ(hello->aux1, -1);
  EXPECT_EQ(hello->in_arcs, b);

  const ILattice::Arc* a = hello->out_arcs;
  ASSERT_NE(a, nullptr);
  // e3 and the label-0 edge e2: (-4.5 - 0.5, -1), less the moved "sp" (-0.5).
  EXPECT_FLOAT_EQ(a->ac_score, -4.5f);
  EXPECT_FLOAT_EQ(a->lm_score, -1.0f);
  EXPECT_FLOAT_EQ(a->score, -5.5f);
  // The confidences of the two phones that remain, 0.5 for "aa" and 0.75 for "cc". The "sp" that
  // left had confidence 0, so its move is visible in the count and the phone list but not in this
  // sum.
  EXPECT_FLOAT_EQ(a->conf_sum, 1.25f);
  EXPECT_EQ(a->conf_count, 2);
  expect_phones(a, {{"aa", 7, -1.5f}, {"cc", 9, -3.0f}});

  const ILattice::State* world = a->to;
  EXPECT_STREQ(world->word, "world");
  EXPECT_EQ(world->frame, 2);  // the lattice's last frame
  EXPECT_EQ(world->aux1, 7);   // first phone after the moved one (no leading silence)
  EXPECT_EQ(world->out_arcs, nullptr);
}

// Three ways to have nothing to extract: no output object, no frame, and a last list without a
// final trace. Each returns -1, and out must still be empty afterwards.
TEST_F(LatticeTest, ExtractOneBestFailures) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(lat.extract_one_best(nullptr, alphabets), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/Lattice:939:error, ilatt null\n");
  ILattice out;
  EXPECT_EQ(lat.extract_one_best(&out, alphabets), -1);  // no frame
  lat.next_frame();
  trace(8);
  lat.end_recog();
  EXPECT_EQ(lat.extract_one_best(&out, alphabets), -1);  // no final trace
  EXPECT_EQ(out.start, nullptr);
}

// The smallest complete result. The trace-back counts two states and one edge; the closing end
// state and the arc into it are added on top, giving three states and two arcs with extra_arcs at
// 1.
TEST_F(LatticeTest, ExtractLatticeOfOneWordHasHeadTailAndEnd) {
  lat.next_frame();
  Trace* w = trace(8);
  w->set_final_node();
  edge(lat.head(), w, -1.0f, -0.25f, {{3, 3, -1.0f, 0.5f}});
  lat.end_recog();
  ILattice out;
  ASSERT_EQ(lat.extract_lattice(&out, alphabets), 0);
  EXPECT_EQ(out.version, 2.0f);
  EXPECT_FLOAT_EQ(out.log_base, 2.71828f);
  ASSERT_EQ(out.num_states, 3);
  ASSERT_EQ(out.num_arcs, 2);
  EXPECT_EQ(out.extra_arcs, 1);
  EXPECT_EQ(out.traced_states, 2);
  EXPECT_EQ(out.traced_edges, 1);
  const ILattice::State* s = out.states;
  EXPECT_EQ(s[0].is_special, 1);
  EXPECT_STREQ(s[0].word, "");
  EXPECT_EQ(s[1].label, 8);
  EXPECT_EQ(s[1].is_special, 0);
  EXPECT_STREQ(s[1].word, "hello");
  EXPECT_EQ(s[2].label, -1);
  EXPECT_EQ(s[2].is_special, 1);
  EXPECT_EQ(out.arcs[0].from, &s[0]);
  EXPECT_EQ(out.arcs[0].to, &s[1]);
  EXPECT_FLOAT_EQ(out.arcs[0].ac_score, -1.0f);
  EXPECT_FLOAT_EQ(out.arcs[0].conf_sum, 0.5f);
  expect_phones(&out.arcs[0], {{"aa", 3, -1.0f}});
  EXPECT_EQ(out.arcs[1].from, &s[1]);
  EXPECT_EQ(out.arcs[1].to, &s[2]);
}

// Same input as the one-best test, now as an array of states and arcs. The tail is state 1 and
// hello comes after it, so state numbers follow the trace-back and not time.
TEST_F(LatticeTest, ExtractLatticeRemovesEpsilonsAndShiftsTheFirstPhone) {
  build_hello_eps_world();
  ILattice out;
  ASSERT_EQ(lat.extract_lattice(&out, alphabets), 0);
  // States: head, world (tail), a copy of hello ending at the shifted phone, end.
  ASSERT_EQ(out.num_states, 4);
  ASSERT_EQ(out.num_arcs, 3);
  const ILattice::State* s = out.states;
  EXPECT_STREQ(s[1].word, "world");
  EXPECT_EQ(s[1].frame, 2);
  EXPECT_STREQ(s[2].word, "hello");
  EXPECT_EQ(s[2].frame, 6);
  EXPECT_EQ(s[3].frame, 6);  // the last frame seen by the trace-back
  EXPECT_EQ(s[3].label, -1);

  const ILattice::Arc& into_world = out.arcs[0];
  EXPECT_EQ(into_world.from, &s[2]);
  EXPECT_EQ(into_world.to, &s[1]);
  // The edges after hello sum to -4.5 - 0.5 = -5.0, and the moved "sp" takes its -0.5 to the arc
  // into hello: -4.5 remains here, and the other arc goes from -3.0 to -3.5.
  EXPECT_FLOAT_EQ(into_world.ac_score, -4.5f);
  EXPECT_FLOAT_EQ(into_world.lm_score, -1.0f);
  EXPECT_EQ(into_world.conf_count, 2);
  EXPECT_FLOAT_EQ(into_world.conf_sum, 1.25f);
  expect_phones(&into_world, {{"aa", 7, -1.5f}, {"cc", 9, -3.0f}});

  const ILattice::Arc& into_hello = out.arcs[1];
  EXPECT_EQ(into_hello.from, &s[0]);
  EXPECT_EQ(into_hello.to, &s[2]);
  EXPECT_FLOAT_EQ(into_hello.ac_score, -3.5f);
  EXPECT_FLOAT_EQ(into_hello.lm_score, -0.5f);
  EXPECT_EQ(into_hello.conf_count, 3);
  expect_phones(&into_hello, {{"aa", 2, -1.0f}, {"bb", 4, -2.0f}, {"sp", 6, -0.5f}});

  EXPECT_EQ(out.arcs[2].from, &s[1]);
  EXPECT_EQ(out.arcs[2].to, &s[3]);
  // The extracted lattice is ready for the text writer.
  const auto path = std::filesystem::temp_directory_path() / ("lattice_test_" + std::to_string(::getpid()));
  ASSERT_EQ(out.write_2_file(path.c_str(), "u"), 0);
  // This is arcs[2], the closing arc from world (state 1) to the end (state 3), so the text uses
  // the same indices as the arrays.
  EXPECT_NE(yk_test::read_file(path).find("J=2     S=1    E=3"), std::string::npos);
  std::filesystem::remove(path);
}

// The word range is half open, so 11 is the first label outside it. The alphabet has entries 0 to
// 10, and the state must therefore come out as special with an empty word instead of being looked
// up.
TEST_F(LatticeTest, LabelAtTheWordRangeEndIsSpecialInBothExtractions) {
  lat.next_frame();
  Trace* w = trace(11);
  w->set_final_node();
  w->best_in = edge(lat.head(), w, -1.0f, 0.0f, {{3, 3, -1.0f, 0.0f}});
  lat.end_recog();
  ILattice chain;
  ASSERT_EQ(lat.extract_one_best(&chain, alphabets), 0);
  const ILattice::State* last = chain.start->out_arcs->to->out_arcs->to;
  EXPECT_EQ(last->label, 11);
  EXPECT_EQ(last->is_special, 1);
  ILattice array;
  ASSERT_EQ(lat.extract_lattice(&array, alphabets), 0);
  EXPECT_EQ(array.states[1].label, 11);
  EXPECT_EQ(array.states[1].is_special, 1);
  EXPECT_STREQ(array.states[1].word, "");
}

// The shift moves the oldest phone of each out-edge to the in-edge side through a new trace. u's
// edge has no phone to move, so t has to stay for it while v's edge is rerouted.
TEST_F(LatticeTest, ShiftOnePhoneLeavesATraceWithAnEdgeWithoutPhones) {
  lat.next_frame();
  Trace* t = trace(8);
  Edge* in = edge(lat.head(), t, 0, 0, {{1, 3, 0, 0}});
  lat.next_frame();
  Trace* u = trace(9);
  Trace* v = trace(9);
  edge(t, u, 0, 0);
  Edge* tv = edge(t, v, -2.0f, 0.0f, {{4, 5, -1.0f, 0}, {2, 4, -1.0f, 0}});
  lat.shift_one_phone(t);
  EXPECT_EQ(in->to, t);  // kept: one out-edge had no phones
  EXPECT_EQ(tv->from, nullptr);
  // The new edge sits in front, and the old tv remains in v's list with a null source. A walk over
  // in-edges after a shift has to expect that.
  ASSERT_EQ(ins(v).size(), 2u);
  const Edge* moved = v->in_edges;
  ASSERT_NE(moved->from, nullptr);
  // The new trace takes the end frame of the moved phone, label 4 ending at 2. The edge behind it
  // loses that phone's score: -2 - (-1) = -1.
  EXPECT_EQ(moved->from->frame, 2);
  EXPECT_FLOAT_EQ(moved->am_score, -1.0f);
  ASSERT_NE(moved->phonemes, nullptr);
  EXPECT_EQ(moved->phonemes->label, 5);
  EXPECT_EQ(moved->phonemes->next, nullptr);
  const Edge* before = moved->from->in_edges;
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->from, lat.head());
  // The moved phone goes in front of the old one because edge phones run newest first: label 4
  // ends at frame 2, label 3 at frame 1.
  EXPECT_EQ(before->phonemes->label, 4);
  EXPECT_EQ(before->phonemes->next->label, 3);
}

// Compares the whole dump as text, padding included. Both traces carry frame 0, yet head is
// written with time 0.000 and hello, in the following list, with 0.010.
TEST_F(LatticeTest, WritesTheDecodingLatticeDump) {
  lat.next_frame();
  Trace* w = trace(8);
  edge(lat.head(), w, -1.0f, -0.25f);
  lat.end_recog();
  const auto path = std::filesystem::temp_directory_path() / ("lattice_dump_" + std::to_string(::getpid()));
  ASSERT_EQ(lat.write_2_file(path.c_str(), alphabets), 0);
  EXPECT_EQ(yk_test::read_file(path),
            "VERSION=1.0\nUTTERANCE=test\nlmscale=1.00   wdpenalty=1.00  \nacscale=1.00  \n"
            "I=0    t=0.000    invalidate index W=!NULL \n"
            "I=1    t=0.010    invalidate index W=hello               \n"
            "J=0    S=0    E=1    a=-1.00     l=-0.250  \n");
  std::filesystem::remove(path);
  // A file that cannot be opened because its directory does not exist is reported through the
  // return value.
  EXPECT_EQ(lat.write_2_file("/nonexistent-dir/dump", alphabets), -1);
}

TEST_F(LatticeTest, PrintAPathReportsTheBackPointerPath) {
  lat.next_frame();
  Trace* w = trace(8, -1.5f);
  // best_in stays unset, so the printed path ends at w and head does not appear, although an edge
  // leads there. The printed entry is frame, word and score.
  edge(lat.head(), w, 0, 0);
  testing::internal::CaptureStderr();
  DX_SR::print_a_path(w, &alphabet);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/Lattice:27:Line: 0:hello:-1.500000\n");
}

constexpr int kLong = 100000;

// 256 KB for 100000 traces leaves under three bytes per trace, so any step that recursed once per
// trace would overflow. Marking, both extractions and the node sort all have to run as loops.
TEST_F(LatticeTest, ChainOfAHundredThousandTracesUsesNoDeepStack) {
  Trace* prev = lat.head();
  for (int i = 0; i < kLong; ++i) {
    lat.next_frame();
    Trace* t = trace(8 + i % 2, static_cast<float>(-i));
    // The edge is recorded both as an in-edge and as the back pointer, because the array
    // extraction walks the edges and the one-best extraction follows best_in.
    t->best_in = edge(prev, t, -1.0f, 0.0f, {{i, 3, -1.0f, 0.5f}});
    prev = t;
  }
  prev->set_final_node();
  lat.end_recog();
  bool done = false;
  ASSERT_TRUE(yk_test::run_on_small_stack(
      [&] {
        EXPECT_EQ(DX_SR::mark_trace(prev, 0, kLong + 5), kLong + 1);
        {
          // The inner scope destroys the chain before the next extraction, and still on the small
          // stack, so its release is put to the same test as its construction.
          ILattice chain;
          ASSERT_EQ(lat.extract_one_best(&chain, alphabets), 0);
          int states = 0;
          for (const ILattice::State* s = chain.start; s != nullptr;
               s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
            ++states;
          EXPECT_EQ(states, kLong + 2);  // root, head and one per word
        }
        ILattice array;
        ASSERT_EQ(lat.extract_lattice(&array, alphabets), 0);
        EXPECT_EQ(array.num_states, kLong + 2);
        EXPECT_EQ(array.num_arcs, kLong + 1);
        // SortNodes writes into the caller's buffer, so it is sized to one entry per state.
        std::vector<int> order(static_cast<std::size_t>(array.num_states));
        EXPECT_EQ(array.SortNodes(order.data()), kLong + 2);
        done = true;
      },
      256 * 1024));
  // A failed ASSERT inside the lambda merely leaves the lambda. This flag shows that the body ran
  // through to its last statement.
  EXPECT_TRUE(done);
}

}  // namespace

namespace {

// One head-to-end path: its word labels, score and phones (label, end frame) in time order.
struct PathView {
  std::vector<int> labels;
  // double, so that adding up many float scores brings in no rounding that would blur comparisons
  // at 1e-3.
  double score = 0.0;
  std::vector<std::pair<int, int>> phones;
};

// A total order that lines up two path lists built in different orders. Labels and phones are
// compared exactly; the score comes last, as it is merely close between the two lists and just has
// to separate paths that are otherwise the same.
bool by_labels_then_score(const PathView& a, const PathView& b) {
  if (a.labels != b.labels) return a.labels < b.labels;
  if (a.phones != b.phones) return a.phones < b.phones;
  return a.score < b.score;
}

// Every path of the decoding lattice from its head to a final trace of the last list.
std::vector<PathView> decoding_paths(const Lattice& lat) {
  std::vector<PathView> paths;
  struct Step {
    const Trace* t;
    PathView so_far;
  };
  // Depth-first walk with its own stack, each entry carrying the path so far. The number of paths
  // can grow exponentially, so it suits small lattices. It follows e->to without testing for null
  // and therefore needs a lattice without cut edges.
  std::vector<Step> stack{{lat.head(), {}}};
  const Trace* last_list = lat.frames.back();
  while (!stack.empty()) {
    Step s = std::move(stack.back());
    stack.pop_back();
    bool in_last = false;
    // Being final is not enough: the trace must also lie in the last list, since a final trace of
    // an earlier frame does not end a path here.
    for (const Trace* t = last_list; t != nullptr; t = t->next) in_last = in_last || t == s.t;
    if (in_last && s.t->is_final) paths.push_back(s.so_far);
    for (const Edge* e = s.t->out_edges; e != nullptr; e = e->next_out) {
      PathView next = s.so_far;
      next.score += static_cast<double>(e->am_score) + e->lm_score;
      std::vector<std::pair<int, int>> phones;
      for (const Phoneme* p = e->phonemes; p != nullptr; p = p->next) phones.emplace_back(p->label, p->frame);
      // Edge phones run newest first, so they are collected and appended in reverse to keep the
      // path in time order.
      next.phones.insert(next.phones.end(), phones.rbegin(), phones.rend());
      // An epsilon trace adds its edge's score and phones but no word label, which is exactly what
      // the extractions must preserve when they remove it.
      if (e->to->result.label != 0) next.labels.push_back(e->to->result.label);
      stack.push_back({e->to, std::move(next)});
    }
  }
  return paths;
}

// Every path of an extracted array lattice from state 0 to the end state.
std::vector<PathView> array_paths(const ILattice& out) {
  std::vector<PathView> paths;
  struct Step {
    const ILattice::State* s;
    PathView so_far;
  };
  std::vector<Step> stack{{&out.states[0], {}}};
  while (!stack.empty()) {
    Step s = std::move(stack.back());
    stack.pop_back();
    // A state without out-arcs counts as the end. A dead end left in the extracted lattice would
    // therefore show up as an additional path and break the count comparison.
    if (s.s->out_arcs == nullptr) {
      paths.push_back(s.so_far);
      continue;
    }
    for (const ILattice::Arc* a = s.s->out_arcs; a != nullptr; a = a->next_out) {
      PathView next = s.so_far;
      next.score += static_cast<double>(a->ac_score) + a->lm_score;
      for (const ILattice::PhoneTrace* p = a->phones; p != nullptr; p = p->next) next.phones.emplace_back(p->label, p->end_frame);
      // Leaves out labels 0 and -1, which belong to the head and end states and not to words.
      if (a->to->label > 0) next.labels.push_back(a->to->label);
      stack.push_back({a->to, std::move(next)});
    }
  }
  return paths;
}

}  // namespace

// Random decoding lattices with epsilon traces, phoneless edges, shared first phones and
// dead ends: the one-best chain is the best path by brute force, with its score and phones;
// the extracted lattice holds exactly the decoding lattice's paths; its N-best list is the
// best path of every distinct word sequence, best first.
TEST_F(LatticeTest, ExtractionsKeepEveryPathAndTheBestOne) {
  // The fixed seed and the plain modulo give the same lattices on every platform; the standard
  // distributions may differ between library implementations.
  std::mt19937 rng(771);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int rounds = 0;
  // Attempts that are thrown out do not count as rounds. The limit of 5000 keeps the loop finite,
  // and the check after it fails if too few usable lattices were found.
  for (int attempt = 0; rounds < 150 && attempt < 5000; ++attempt) {
    lat.init();
    const int lists = 3 + pick(4);
    // made[k] mirrors frame list k with the head at index 0, so sources can be picked by list
    // number without walking the lattice.
    std::vector<std::vector<Trace*>> made{{lat.head()}};
    lat.head()->score = 0.0f;
    for (int k = 1; k <= lists; ++k) {
      lat.next_frame();
      const bool last = k == lists;
      // The last list holds one trace, a word and final, which gives brute force and extraction a
      // single end to agree on.
      const int count = last ? 1 : 1 + pick(3);
      std::vector<Trace*> here;
      for (int i = 0; i < count; ++i) {
        static const int kLabels[] = {8, 9, 10, 0};
        Trace* t = trace(last ? 8 + pick(2) : kLabels[pick(4)]);
        t->score = -FLT_MAX;
        const int ins = 1 + pick(2);
        for (int j = 0; j < ins; ++j) {
          // Any earlier list may supply the source, so edges can skip frames, and both in-edges of
          // a trace may come from the same source and form duplicates.
          const int from_list = pick(k);
          Trace* from = made[static_cast<std::size_t>(from_list)][static_cast<std::size_t>(pick(static_cast<int>(made[static_cast<std::size_t>(from_list)].size())))];
          // Scores without ties, so the best path and the list order are unique.
          const float am = -static_cast<float>(1 + pick(4000)) / 512.0f;
          const float lm = -static_cast<float>(pick(1000)) / 1024.0f;
          Edge* e;
          if (pick(6) == 0) {
            e = edge(from, t, am, lm);
          } else {
            // Newest phone first; end frames within the gap; few distinct values so
            // out-edges of one trace share their first phone now and then.
            const int end = k + pick(2);
            const Ph newest{end + 2, 3 + pick(2), -1.0f, 0.5f};
            // The oldest phone is the one the extraction shifts. With two frames, two labels and
            // two scores it has eight variants, so equal first phones turn up along with ones that
            // differ in a single property.
            const Ph oldest{end, 3 + pick(2), -static_cast<float>(1 + pick(2)), 0.25f};
            e = edge(from, t, am, lm, {newest, oldest});
          }
          if (from->score == -FLT_MAX) continue;
          const float via = from->score + e->score();
          // One step of the usual best-path recursion: sources lie in earlier lists, so their
          // scores are already final. The strict comparison keeps the first of two equal
          // candidates.
          if (t->best_in == nullptr || via > t->score) {
            t->score = via;
            t->best_in = e;
          }
        }
        if (last) t->set_final_node();
        here.push_back(t);
      }
      made.push_back(here);
    }
    lat.end_recog();
    // Taken before either extraction runs, so want describes the lattice exactly as it was built.
    std::vector<PathView> want = decoding_paths(lat);
    if (want.empty() || want.size() >= 20) continue;  // small enough for an exact N-best list
    bool tie = false;  // equal sums of different edges leave the order open
    for (std::size_t i = 0; i < want.size(); ++i)
      for (std::size_t j = i + 1; j < want.size(); ++j) tie = tie || std::fabs(want[i].score - want[j].score) < 1e-3;
    // Edge scores are multiples of 1/1024, about 0.00098, so paths a single step apart also count
    // as tied and are dropped. The closest pair left differs by 2/1024, about 0.00195, which a
    // tolerance of 1e-3 can tell apart.
    if (tie) continue;
    ++rounds;
    // Adds the attempt number to any failure message below, which is enough to find the lattice
    // again with the fixed seed.
    SCOPED_TRACE(attempt);

    const auto best = std::max_element(want.begin(), want.end(),
                                       [](const PathView& a, const PathView& b) { return a.score < b.score; });
    ILattice chain;
    ASSERT_EQ(lat.extract_one_best(&chain, alphabets), 0);
    PathView one;
    // Starts at the root's arc to the head, which adds a score of 0 and, because head is special,
    // no label.
    for (const ILattice::Arc* a = chain.start->out_arcs; a != nullptr; a = a->to->out_arcs) {
      one.score += static_cast<double>(a->ac_score) + a->lm_score;
      EXPECT_FLOAT_EQ(a->score, a->ac_score + a->lm_score);
      for (const ILattice::PhoneTrace* p = a->phones; p != nullptr; p = p->next) one.phones.emplace_back(p->label, p->end_frame);
      if (a->to->is_special == 0) one.labels.push_back(a->to->label);
    }
    EXPECT_EQ(one.labels, best->labels);
    EXPECT_EQ(one.phones, best->phones);
    EXPECT_NEAR(one.score, best->score, 1e-3);

    ILattice out;
    ASSERT_EQ(lat.extract_lattice(&out, alphabets), 0);
    std::vector<PathView> got = array_paths(out);
    // Must hold before the loop below indexes both lists with the same i. A missing path and a
    // path produced twice both fail here.
    ASSERT_EQ(got.size(), want.size());
    std::sort(want.begin(), want.end(), by_labels_then_score);
    std::sort(got.begin(), got.end(), by_labels_then_score);
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].labels, want[i].labels) << i;
      EXPECT_EQ(got[i].phones, want[i].phones) << i;
      EXPECT_NEAR(got[i].score, want[i].score, 1e-3) << i;
    }

    // Best score per word sequence, best first.
    std::vector<PathView> distinct;
    // want is sorted by labels at this point, but the search does not depend on it: a word
    // sequence keeps one entry, replaced whenever a better scored path with the same words
    // appears.
    for (const PathView& p : want) {
      auto same = std::find_if(distinct.begin(), distinct.end(), [&](const PathView& d) { return d.labels == p.labels; });
      if (same == distinct.end())
        distinct.push_back(p);
      else if (p.score > same->score)
        *same = p;
    }
    std::sort(distinct.begin(), distinct.end(), [](const PathView& a, const PathView& b) { return a.score > b.score; });
    ILattice nbest;
    ASSERT_EQ(out.decode_n_best(nbest, 1, true, nullptr), 0);
    std::vector<PathView> listed;
    // Each out-arc of the start state leads to the head of one separate chain, and the chains
    // stand in rank order. Scores are summed from the arcs behind that head, leaving out the arc
    // from the start.
    for (const ILattice::Arc* root = nbest.start->out_arcs; root != nullptr; root = root->next_out) {
      PathView v;
      for (const ILattice::Arc* a = root->to->out_arcs; a != nullptr; a = a->to->out_arcs) {
        v.score += a->score;
        if (a->to->label > 0) v.labels.push_back(a->to->label);
      }
      listed.push_back(v);
    }
    ASSERT_EQ(listed.size(), distinct.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].labels, distinct[i].labels) << i;
      EXPECT_NEAR(listed[i].score, distinct[i].score, 1e-3) << i;
    }
  }
  EXPECT_EQ(rounds, 150);
}

// Random trace graphs long enough for the recycling window to start inside them: after
// some hypotheses mark their traces, recycle_mem keeps exactly the traces of the window
// that are final or lead to a marked trace (found here by a plain walk over the edges as
// they were built), leaves older lists alone, unlinks exactly the edges that lost an end
// and hands back to the pools exactly the traces and the edges that lost both ends.
TEST_F(LatticeTest, RecycleMemKeepsEveryTraceAMarkedTraceComesFrom) {
  std::mt19937 rng(4242);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    lat.init();
    // An edge together with its ends as they were when built. recycle_mem overwrites from and to
    // in the edge itself, so the expected result needs its own record.
    struct Built {
      Edge* e;
      Trace* from;
      Trace* to;
    };
    std::vector<Built> built;
    std::vector<std::vector<const Trace*>> lists;  // lists[k]: traces of frame list k, newest first
    std::vector<Trace*> all{lat.head()};
    // A third of the rounds stay at 4 to 9 frames, where the window reaches back to list 1. The
    // others use 295 to 309, which puts the window start on both sides of the point where older
    // lists begin to fall outside it.
    const int frames = round % 3 == 0 ? 4 + pick(6) : 295 + pick(15);
    for (int k = 0; k <= frames; ++k) {
      lat.next_frame();
      const int count = pick(3);
      for (int i = 0; i < count; ++i) {
        Trace* t = trace(8 + pick(2));
        const int ins = pick(4);  // 0: a trace nothing leads to
        for (int j = 0; j < ins; ++j) {
          // Mostly recent sources, now and then one far back (possibly the head).
          const std::size_t back = pick(8) == 0 ? all.size() : std::min<std::size_t>(all.size(), 6);
          Trace* from = all[all.size() - 1 - static_cast<std::size_t>(pick(static_cast<int>(back)))];
          if (from == t) continue;
          built.push_back({edge(from, t, 0, 0, {{k, 3, 0, 0}}), from, t});
        }
        // Final traces are kept by the recycling whether or not a hypothesis reaches them, so a
        // few are scattered among the unreached ones.
        if (pick(12) == 0) t->set_final_node();
        all.push_back(t);
      }
    }
    for (std::size_t k = 0; k < lat.frames.size(); ++k)
      lists.push_back(list_of(lat.frames[k]));
    // Traces of the frame being decoded stay in `current`, outside every list.
    std::vector<Trace*> in_current;
    for (const Trace* t : list_of(lat.current)) in_current.push_back(const_cast<Trace*>(t));
    // Picks one of the newest traces, at most as many as asked for. The head is in the list from
    // the start, so there is always something to pick.
    auto recent = [&](int within) {
      const int n = std::min(within, static_cast<int>(all.size()));
      return all[all.size() - 1 - static_cast<std::size_t>(pick(n))];
    };

    // Hypotheses of an earlier frame marked some traces; those of this frame mark others.
    for (int i = 0; i < 4; ++i) DX_SR::mark_trace(recent(static_cast<int>(all.size())), 0, lat.frame - 1);
    std::vector<Trace*> active;
    // There may be no active hypothesis at all. In that case each trace of the window that is not
    // final is expected to be freed.
    for (int i = 0, n = pick(5); i < n; ++i) active.push_back(recent(12));
    for (Trace* t : active) DX_SR::mark_trace(t, 0, lat.frame);

    // What the marked traces come from, by a walk over the edges as built.
    std::set<const Trace*> reached(active.begin(), active.end());
    // Repeats passes over the edges until one adds nothing, so the result does not depend on the
    // order in which they were built. It is deliberately independent of mark_trace, whose result
    // it checks.
    for (bool grew = true; grew;) {
      grew = false;
      for (const Built& b : built)
        if (reached.count(b.to) != 0 && reached.insert(b.from).second) grew = true;
    }
    // Index of the first list recycling may touch. At frame 309 it is 309 - 301 + 1 = 9; up to
    // frame 301 it is 1, so list 0 with the head is never searched.
    const std::size_t window = static_cast<std::size_t>(std::max(0, lat.frame - 301)) + 1;
    std::set<const Trace*> freed;
    for (std::size_t k = window; k < lists.size(); ++k)
      for (const Trace* t : lists[k])
        if (!t->is_final && reached.count(t) == 0) freed.insert(t);
    auto gone = [&](const Trace* t) { return freed.count(t) != 0; };
    // Losing both ends is the condition for an edge to return to the pool; with one end left, the
    // edge is still held in a surviving trace's list or by its remaining pointer.
    std::set<const Edge*> freed_edges;
    for (const Built& b : built)
      if (gone(b.from) && gone(b.to)) freed_edges.insert(b.e);
    // Lists in the window lose the edges with a freed end; older lists keep theirs.
    auto in_window = [&](const Trace* t) {
      for (std::size_t k = window; k < lists.size(); ++k)
        if (std::find(lists[k].begin(), lists[k].end(), t) != lists[k].end()) return true;
      return false;
    };

    lat.recycle_mem();

    for (std::size_t k = 0; k < lists.size(); ++k) {
      std::vector<const Trace*> want;
      for (const Trace* t : lists[k])
        if (!gone(t)) want.push_back(t);
      // Comparing the vectors checks order as well as membership: removal has to keep the
      // remaining traces in their sequence.
      ASSERT_EQ(list_of(lat.frames[k]), want) << "list " << k;
    }
    std::set<const Trace*> kept;
    for (const auto& list : lists)
      for (const Trace* t : list)
        if (!gone(t)) kept.insert(t);
    for (Trace* t : in_current) kept.insert(t);
    for (const Trace* t : kept) {
      // Also false for the traces of the current frame, which are in no list yet. Like traces
      // before the window, they keep edges whose other end was freed.
      const bool windowed = in_window(t);
      std::vector<const Edge*> want_in, want_out;
      // Walks the edges from last to first because linking pushes to the front, which makes this
      // the order of the in-list and out-list.
      for (auto it = built.rbegin(); it != built.rend(); ++it) {
        if (it->to == t && (!windowed || !gone(it->from))) want_in.push_back(it->e);
        if (it->from == t && (!windowed || !gone(it->to))) want_out.push_back(it->e);
      }
      ASSERT_EQ(ins(t), want_in);
      ASSERT_EQ(outs(t), want_out);
    }
    for (const Built& b : built) {
      // These objects belong to the pool now, so their fields say nothing about the lattice and
      // are not read.
      if (freed_edges.count(b.e) != 0) continue;
      EXPECT_EQ(b.e->from, gone(b.from) ? nullptr : b.from);
      EXPECT_EQ(b.e->to, gone(b.to) ? nullptr : b.to);
    }
    // The pools hand out exactly what was freed before any fresh memory.
    std::set<const Edge*> reused_edges;
    // Draws exactly as many edges as should have been freed. Comparing sets ignores the order in
    // which the pool hands them out; an edge returned twice or one too few would make the sets
    // differ.
    for (std::size_t i = 0; i < freed_edges.size(); ++i) reused_edges.insert(lat.create_edge());
    EXPECT_EQ(reused_edges, freed_edges);
    std::set<const Trace*> reused;
    // Goes to the pool itself, because create_trace would also file the object in the current
    // frame's list.
    for (std::size_t i = 0; i < freed.size(); ++i) reused.insert(lat.trace_pool.malloc(true));
    EXPECT_EQ(reused, freed);
  }
}

// A hypothesis that went on after the sentence end leaves the final trace with an edge to
// a trace that never finished; that edge leads out of the lattice and must not take the
// final trace off its own paths.
TEST_F(LatticeTest, ExtractLatticeKeepsAFinalTraceThatHasEdgesOnward) {
  lat.next_frame();
  Trace* w = trace(8);
  edge(lat.head(), w, -1.0f, -0.25f, {{3, 3, -1.0f, 0.5f}});
  lat.next_frame();
  // The tail lands in frames[2], one list before the last, which holds just the unfinished trace.
  // The extraction therefore has to find a final trace further back.
  Trace* tail = trace(9, -4.0f);
  tail->set_final_node();
  edge(w, tail, -2.0f, -0.5f, {{6, 4, -1.5f, 0.5f}, {4, 5, -0.5f, 0.5f}});
  lat.next_frame();
  Trace* onward = trace(10);
  edge(tail, onward, -3.0f, 0.0f, {{9, 1, -3.0f, 0.5f}});
  lat.end_recog();
  ILattice out;
  ASSERT_EQ(lat.extract_lattice(&out, alphabets), 0);
  // head -> hello -> world -> end, the first phone of world's edge moved onto hello's.
  ASSERT_EQ(out.num_states, 4);
  ASSERT_EQ(out.num_arcs, 3);
  const ILattice::State* s = out.states;
  EXPECT_EQ(s[1].label, 9);
  const ILattice::Arc* into_tail = s[1].in_arcs;
  ASSERT_NE(into_tail, nullptr);
  // Exactly one arc leads into the tail: splitting traces at the shifted phone must not leave a
  // second or a cut one behind.
  EXPECT_EQ(into_tail->next_in, nullptr);
  ASSERT_NE(into_tail->from, nullptr);
  EXPECT_EQ(into_tail->from->label, 8);
  expect_phones(into_tail, {{"bb", 6, -1.5f}});
  const ILattice::Arc* into_word = into_tail->from->in_arcs;
  ASSERT_NE(into_word, nullptr);
  EXPECT_EQ(into_word->from, &s[0]);
  // Label 5, ending at frame 4, was the oldest phone of the edge into world; it now closes hello's
  // arc, and "bb" alone stays with world.
  expect_phones(into_word, {{"aa", 3, -1.0f}, {"cc", 4, -0.5f}});
  ASSERT_NE(s[1].out_arcs, nullptr);
  EXPECT_EQ(s[1].out_arcs->to, &s[3]);
  std::vector<PathView> paths = array_paths(out);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].labels, (std::vector<int>{8, 9}));
  // -1 - 0.25 - 2 - 0.5 = -3.75. The -3 of the edge leading onward must not be in it.
  EXPECT_NEAR(paths[0].score, -3.75, 1e-5);
}
