#include "recognizer/frame/i_lattice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/host_locale.h"
#include "tests/support/small_stack.h"

namespace {

using DX_SR::ILattice;
using State = ILattice::State;
using Arc = ILattice::Arc;

std::filesystem::path temp_file(const std::string& name) {
  return yk_test::scratch_dir("i_lattice_test") / name;
}

// Array form with n states (word i taken from words) and room for l arcs.
void make_array(ILattice& lat, const std::vector<std::string>& words, int l) {
  lat.num_states = static_cast<int>(words.size());
  lat.num_arcs = l;
  lat.states = new State[words.size()];
  lat.arcs = new Arc[static_cast<std::size_t>(l)];
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::strcpy(lat.states[i].word, words[i].c_str());
    lat.states[i].index = static_cast<int>(i);
  }
}

// Links arc k from state s to state e at the head of both lists.
Arc& link(ILattice& lat, int k, int s, int e, float ac = 0.0f, float lm = 0.0f) {
  Arc& a = lat.arcs[k];
  a.from = &lat.states[s];
  a.to = &lat.states[e];
  a.next_out = a.from->out_arcs;
  a.from->out_arcs = &a;
  a.next_in = a.to->in_arcs;
  a.to->in_arcs = &a;
  a.ac_score = ac;
  a.lm_score = lm;
  return a;
}

std::vector<const Arc*> out_list(const State& s) {
  std::vector<const Arc*> list;
  for (const Arc* a = s.out_arcs; a != nullptr; a = a->next_out) list.push_back(a);
  return list;
}

std::vector<const Arc*> in_list(const State& s) {
  std::vector<const Arc*> list;
  for (const Arc* a = s.in_arcs; a != nullptr; a = a->next_in) list.push_back(a);
  return list;
}

ILattice::PhoneTrace* phone(const char* name, int end, float score, ILattice::PhoneTrace* next) {
  auto* p = new ILattice::PhoneTrace();
  std::strcpy(p->name, name);
  p->end_frame = end;
  p->score = score;
  p->next = next;
  return p;
}

TEST(ILattice, StartsEmptyWithItsDocumentedSettings) {
  ILattice lat;
  EXPECT_EQ(lat.version, 1.0f);
  EXPECT_EQ(lat.lm_scale, 1.0f);
  EXPECT_EQ(lat.ac_scale, 1.0f);
  EXPECT_EQ(lat.nbest_min_conf, -1000.0f);
  EXPECT_EQ(lat.chain_min_conf, -1000.0f);
  EXPECT_EQ(lat.onebest_penalty, 0.0f);
  EXPECT_FALSE(lat.is_filled());
  State s;
  EXPECT_EQ(s.label, -1);
  EXPECT_EQ(s.net_index, -1);
  EXPECT_EQ(s.visit_mark, -1);
  DX_SR::DX_SR_RESULT r;
  EXPECT_EQ(r.score, 0.0f);
  EXPECT_EQ(r.conf, 0.0f);
}

// Bytes laid out by hand from the field formats.
const char* const kWritten =
    "VERSION=1.0\n"
    "UTTERANCE=utt1\n"
    "lmscale=1.00   wdpenalty=0.00  \n"
    "acscale=1.00  \n"
    "N=3    L=3    \n"
    "I=0    t=0.00  W=!NULL               \n"
    "I=1    t=0.12  W=hello               \n"
    "I=2    t=1.50  W=world               \n"
    "J=0     S=0    E=1    a=-10.50    l=-2.250  C=0.90      d=:h,5,-4.25:ai,12,-6.25:\n"
    "J=1     S=1    E=2    a=-20.00    l=-1.500  C=0.00      \n";

void fill_three_states(ILattice& lat) {
  make_array(lat, {"", "hello", "world"}, 3);
  lat.states[1].frame = 12;
  lat.states[2].frame = 150;
  Arc& a = link(lat, 0, 0, 1, -10.5f, -2.25f);
  a.conf_sum = 0.9f;
  a.phones = phone("h", 5, -4.25f, phone("ai", 12, -6.25f, nullptr));
  lat.arcs[1].to = &lat.states[2];  // no source: not written, J stays consecutive
  link(lat, 2, 1, 2, -20.0f, -1.5f);
}

TEST(ILattice, WritesTheTextFormAndReadsItBack) {
  ILattice lat;
  fill_three_states(lat);
  const auto path = temp_file("roundtrip.lat");
  ASSERT_EQ(lat.write_2_file(path.c_str(), "utt1"), 0);
  EXPECT_EQ(yk_test::read_file(path), kWritten);

  ILattice back;
  ASSERT_EQ(back.read_from(path.c_str()), 0);
  EXPECT_EQ(back.version, 2.1f);
  ASSERT_EQ(back.num_states, 3);
  ASSERT_EQ(back.num_arcs, 3);  // the header counts the skipped arc
  EXPECT_STREQ(back.states[0].word, "");
  EXPECT_STREQ(back.states[1].word, "hello");
  EXPECT_STREQ(back.states[2].word, "world");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.states[i].frame, 0) << i;  // times are not read
    EXPECT_EQ(back.states[i].index, i);
    EXPECT_EQ(back.states[i].label, -1);
  }
  EXPECT_EQ(back.arcs[0].from, &back.states[0]);
  EXPECT_EQ(back.arcs[0].to, &back.states[1]);
  EXPECT_FLOAT_EQ(back.arcs[0].ac_score, -10.5f);
  EXPECT_FLOAT_EQ(back.arcs[0].lm_score, -2.25f);
  EXPECT_EQ(back.arcs[0].phones, nullptr);  // "C" and "d" are not read
  EXPECT_EQ(back.arcs[1].from, &back.states[1]);
  EXPECT_EQ(back.arcs[1].to, &back.states[2]);
  EXPECT_FLOAT_EQ(back.arcs[1].ac_score, -20.0f);
  EXPECT_EQ(back.arcs[2].from, nullptr);  // never given
  EXPECT_EQ(out_list(back.states[1]), std::vector<const Arc*>{&back.arcs[1]});
  EXPECT_EQ(in_list(back.states[1]), std::vector<const Arc*>{&back.arcs[0]});
  std::filesystem::remove(path);
}

// Under a host's decimal-comma locale the file is byte for byte the same and reads back.
TEST(ILattice, WrittenAndReadTheSameUnderTheHostLocale) {
  ILattice lat;
  fill_three_states(lat);
  const auto path = temp_file("locale.lat");
  ILattice back;
  int written = -1;
  int read = -1;
  {
    decimal_comma_locale host;
    ASSERT_TRUE(host.entered());
    written = lat.write_2_file(path.c_str(), "utt1");
    read = back.read_from(path.c_str());
  }
  ASSERT_EQ(written, 0);
  EXPECT_EQ(yk_test::read_file(path), kWritten);
  ASSERT_EQ(read, 0);
  EXPECT_EQ(back.version, 2.1f);
  ASSERT_EQ(back.num_arcs, 3);
  EXPECT_EQ(back.arcs[0].ac_score, -10.5f);
  EXPECT_EQ(back.arcs[0].lm_score, -2.25f);
  EXPECT_EQ(back.arcs[1].ac_score, -20.0f);
}

// A word arc with a long phone alignment writes a line far beyond the reader's line
// limit; the alignment is not read back, so the file must read back all the same.
TEST(ILattice, ArcWithALongPhoneAlignmentReadsBack) {
  ILattice lat;
  make_array(lat, {"", "internationalisation"}, 1);
  Arc& a = link(lat, 0, 0, 1, -1234.5f, -6.25f);
  for (int k = 60; k > 0; --k) a.phones = phone("ax-n+ae", 1000 + k, -123.25f, a.phones);
  const auto path = temp_file("long_arc.lat");
  ASSERT_EQ(lat.write_2_file(path.c_str(), "utt1"), 0);
  const std::string text = yk_test::read_file(path);
  const std::size_t arc_line = text.find("J=0");
  ASSERT_NE(arc_line, std::string::npos);
  ASSERT_GT(text.find('\n', arc_line) - arc_line, 1100u);

  ILattice back;
  ASSERT_EQ(back.read_from(path.c_str()), 0);
  ASSERT_EQ(back.num_arcs, 1);
  EXPECT_EQ(back.arcs[0].from, &back.states[0]);
  EXPECT_EQ(back.arcs[0].to, &back.states[1]);
  EXPECT_EQ(back.arcs[0].ac_score, -1234.5f);
  EXPECT_EQ(back.arcs[0].lm_score, -6.25f);
  EXPECT_STREQ(back.states[1].word, "internationalisation");
  std::filesystem::remove(path);
}

TEST(ILattice, FileThatCannotBeOpenedIsReported) {
  ILattice lat;
  fill_three_states(lat);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lat.write_2_file("/nonexistent-dir/x.lat", "u"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "src/ilattice:68:file /nonexistent-dir/x.lat can not be opened\n");
  ILattice in;
  testing::internal::CaptureStderr();
  EXPECT_EQ(in.read_from("/nonexistent-dir/x.lat"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "src/ilattice:200:error open lattice file:/nonexistent-dir/x.lat\n");
}

TEST(ILattice, DamagedTextsFailCleanlyAndLeaveTheLatticeEmpty) {
  const std::string long_word(128, 'w');
  // Every node and arc the header counts has a line of its own.
  const std::string kTwoNodes = "I=0 t=0 W=a\nI=1 t=0 W=b\n";
  // 400 bytes of comment lines: room for at most 50 minimal node lines (8 bytes each:
  // "I=0 x y" and the line end) or 20 minimal arc lines (20 bytes each).
  const std::string pad = std::string(99, 'u') + "\n" + std::string(99, 'u') + "\n" + std::string(99, 'u') + "\n" +
                          std::string(99, 'u') + "\n";
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"node_before_header", "I=0 t=0 W=a\n", "node before header"},
      {"arc_before_header", "J=0 S=0 E=0 a=0 l=0\n", "arc before header"},
      {"node_index_high", "N=2 L=0\nI=2 t=0 W=a\n", "node index out of range"},
      {"node_index_negative", "N=2 L=0\nI=-1 t=0 W=a\n", "node index out of range"},
      {"node_without_word", "N=2 L=0\nI=0 t=0\n", "bad node line"},
      {"node_index_not_number", "N=2 L=0\nI=x t=0 W=a\n", "bad node line"},
      {"word_too_long", "N=1 L=0\nI=0 t=0 W=" + long_word + "\n", "word too long"},
      {"arc_index_high", "N=2 L=1\n" + kTwoNodes + "J=1 S=0 E=1 a=0 l=0\n", "arc index out of range"},
      {"arc_target_high", "N=2 L=1\n" + kTwoNodes + "J=0 S=0 E=2 a=0 l=0\n", "arc state out of range"},
      {"arc_source_negative", "N=2 L=1\n" + kTwoNodes + "J=0 S=-3 E=1 a=0 l=0\n", "arc state out of range"},
      {"arc_twice", "N=2 L=1\nJ=0 S=0 E=1 a=0 l=0\nJ=0 S=1 E=0 a=0 l=0\n", "arc given twice"},
      {"arc_score_not_number", "N=2 L=1\n" + kTwoNodes + "J=0 S=0 E=1 a=zz l=0\n", "bad arc line"},
      {"arc_short", "N=2 L=1\n" + kTwoNodes + "J=0 S=0 E=1\n", "bad arc line"},
      {"header_without_arcs", "N=2\n", "bad header"},
      {"header_count_text", "N=x L=1\n", "bad header"},
      {"header_negative", "N=-1 L=0\n", "bad counts"},
      {"header_huge", "N=2000000000 L=2000000000\n", "bad counts"},
      // 409 or 410 bytes; nodes x 8 + arcs x 20 above the size.
      {"more_nodes_than_lines", "N=100 L=0\n" + pad, "bad counts: more nodes and arcs than the file has lines for"},
      {"more_arcs_than_lines", "N=0 L=21\n" + pad, "bad counts: more nodes and arcs than the file has lines for"},
      {"nodes_and_arcs_together_too_many", "N=40 L=5\n" + pad,
       "bad counts: more nodes and arcs than the file has lines for"},
      {"header_overflow", "N=99999999999 L=0\n", "bad header"},
      {"second_header", "N=1 L=0\nN=1 L=0\n", "second header"},
      {"line_too_long", "N=1 L=0\nUTTERANCE=" + std::string(1100, 'u') + "\n", "line too long"},
  };
  for (const auto& c : cases) {
    const auto path = temp_file(c.name);
    yk_test::write_file(path, c.text);
    ILattice lat;
    testing::internal::CaptureStderr();
    EXPECT_EQ(lat.read_from(path.c_str()), -1) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(err.rfind("src/ilattice:", 0), 0u) << c.name;
    EXPECT_FALSE(lat.is_filled()) << c.name;
    EXPECT_EQ(lat.num_states, 0) << c.name;
    EXPECT_EQ(lat.num_arcs, 0) << c.name;
    EXPECT_EQ(lat.version, 1.0f) << c.name;
    std::filesystem::remove(path);
  }
}

TEST(ILattice, CountsTheFileHasRoomForAreAccepted) {
  // The shortest lines a node and an arc can have, one each; then counts that just fit
  // 410 bytes (25 x 8 + 10 x 20 = 400) though most of them have no line.
  const struct {
    const char* name;
    std::string text;
    int states, arcs;
  } cases[] = {
      {"minimal_lines", "N=2 L=1\nI=0 x y\nI=1 x W=b\nJ=0 S=0 E=1 a=0 l=0", 2, 1},
      {"counts_that_fit", "N=25 L=10\n" + std::string(399, 'u') + "\n", 25, 10},
  };
  for (const auto& c : cases) {
    const auto path = temp_file(c.name);
    yk_test::write_file(path, c.text);
    ILattice lat;
    ASSERT_EQ(lat.read_from(path.c_str()), 0) << c.name;
    EXPECT_EQ(lat.num_states, c.states) << c.name;
    EXPECT_EQ(lat.num_arcs, c.arcs) << c.name;
    std::filesystem::remove(path);
  }
  const auto path = temp_file("minimal_lines_check");
  yk_test::write_file(path, cases[0].text);
  ILattice lat;
  ASSERT_EQ(lat.read_from(path.c_str()), 0);
  EXPECT_STREQ(lat.states[1].word, "b");
  EXPECT_EQ(lat.arcs[0].from, &lat.states[0]);
  EXPECT_EQ(lat.arcs[0].to, &lat.states[1]);
  std::filesystem::remove(path);
}

TEST(ILattice, LongestWordIsAcceptedAndASecondReadIsRefused) {
  const std::string word(127, 'w');
  const auto path = temp_file("longest.lat");
  yk_test::write_file(path, "VERSION=1.0\nN=1 L=0\n\nI=0 t=0.00 W=" + word + "\n");
  ILattice lat;
  ASSERT_EQ(lat.read_from(path.c_str()), 0);
  EXPECT_EQ(std::string(lat.states[0].word), word);
  const State* first = lat.states;
  testing::internal::CaptureStderr();
  EXPECT_EQ(lat.read_from(path.c_str()), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lattice already filled"), std::string::npos);
  EXPECT_EQ(lat.states, first);  // the first lattice is kept as it was
  EXPECT_EQ(lat.num_states, 1);
  std::filesystem::remove(path);
}

TEST(ILattice, SetLmScaleKeepsTheWeightedLmPart) {
  ILattice lat;
  make_array(lat, {"a", "b"}, 1);
  link(lat, 0, 0, 1, -10.0f, -4.0f);
  lat.lm_scale = 2.0f;
  lat.ac_scale = 0.5f;
  float same = 2.0f;
  EXPECT_EQ(lat.set_lm_scale(same), 0);
  EXPECT_EQ(lat.arcs[0].lm_score, -4.0f);
  EXPECT_EQ(lat.arcs[0].score, 0.0f);  // nothing recomputed
  float four = 4.0f;
  EXPECT_EQ(lat.set_lm_scale(four), 0);
  // -4 * 2 / 4 = -2; total -10 * 0.5 + -2 * 4 = -13 (the LM part stays -8).
  EXPECT_FLOAT_EQ(lat.arcs[0].lm_score, -2.0f);
  EXPECT_FLOAT_EQ(lat.arcs[0].score, -13.0f);
  EXPECT_EQ(lat.lm_scale, 4.0f);
  float zero = 0.0f;
  testing::internal::CaptureStderr();
  EXPECT_EQ(lat.set_lm_scale(zero), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lm scale 0 refused"), std::string::npos);
  EXPECT_EQ(lat.lm_scale, 4.0f);
  EXPECT_FLOAT_EQ(lat.arcs[0].lm_score, -2.0f);
}

TEST(ILattice, MergeNodeJoinsEqualWordsIntoTheFirstTarget) {
  ILattice lat;
  // 0 -> 1 "a", 0 -> 2 "a", 0 -> 3 "", 0 -> 4 "", 2 -> 5, 1 -> 5
  make_array(lat, {"root", "a", "a", "", "", "end"}, 6);
  link(lat, 5, 1, 5);
  link(lat, 4, 2, 5);
  link(lat, 3, 0, 4);
  link(lat, 2, 0, 3);
  link(lat, 1, 0, 2);
  link(lat, 0, 0, 1);  // out-list of 0: arcs 0, 1, 2, 3
  DX_SR::merge_node(lat, &lat.states[0]);
  EXPECT_EQ(lat.arcs[1].to, &lat.states[1]);
  EXPECT_EQ(lat.states[2].in_arcs, nullptr);
  EXPECT_EQ(lat.states[2].out_arcs, nullptr);
  // The dropped state's lists go in front of the kept state's.
  EXPECT_EQ(in_list(lat.states[1]), (std::vector<const Arc*>{&lat.arcs[1], &lat.arcs[0]}));
  EXPECT_EQ(out_list(lat.states[1]), (std::vector<const Arc*>{&lat.arcs[4], &lat.arcs[5]}));
  EXPECT_EQ(lat.arcs[4].from, &lat.states[1]);
  // Empty words are never merged.
  EXPECT_EQ(lat.arcs[2].to, &lat.states[3]);
  EXPECT_EQ(lat.arcs[3].to, &lat.states[4]);
}

TEST(ILattice, MergeArcsKeepsOnlyTheBestParallelArc) {
  ILattice lat;
  make_array(lat, {"a", "b", "c"}, 4);
  link(lat, 3, 0, 2, -1.0f, 0.0f);
  link(lat, 2, 0, 1, -4.0f, -1.0f);  // total -5
  link(lat, 1, 0, 1, -2.0f, -1.0f);  // total -3
  link(lat, 0, 0, 1, -3.0f, -2.0f);  // total -5; out-list: 0, 1, 2, 3
  DX_SR::merge(lat, &lat.states[0]);
  // (0,1): -5 < -3 disables 0; (0,2): 0 is already lowest, disabled again;
  // (1,2): -3 > -5 disables 2. Arc 3 has no parallel arc.
  EXPECT_EQ(lat.arcs[0].ac_score, -FLT_MAX);
  EXPECT_EQ(lat.arcs[0].lm_score, -FLT_MAX);
  EXPECT_EQ(lat.arcs[2].ac_score, -FLT_MAX);
  EXPECT_EQ(lat.arcs[1].ac_score, -2.0f);
  EXPECT_EQ(lat.arcs[1].score, -3.0f);
  EXPECT_EQ(lat.arcs[3].ac_score, -1.0f);
  EXPECT_EQ(out_list(lat.states[0]).size(), 4u);  // disabled arcs stay linked

  ILattice tie;
  make_array(tie, {"a", "b"}, 2);
  link(tie, 1, 0, 1, -1.0f, -1.0f);
  link(tie, 0, 0, 1, -2.0f, 0.0f);
  DX_SR::merge_arcs(tie, &tie.states[0]);
  EXPECT_EQ(tie.arcs[0].score, -FLT_MAX);  // equal totals disable the earlier arc
  EXPECT_EQ(tie.arcs[1].score, -2.0f);
}

TEST(ILattice, SortNodesGivesAReversedPostOrderFromStateZero) {
  ILattice lat;
  make_array(lat, {"0", "1", "2", "3", "4", "5"}, 7);
  link(lat, 6, 5, 0);  // state 5 is not reachable from 0
  link(lat, 5, 3, 4);
  link(lat, 4, 2, 3);
  link(lat, 3, 1, 3);
  link(lat, 2, 0, 2);
  link(lat, 1, 0, 1);  // out-list of 0: 1 then 2
  lat.arcs[0].from = &lat.states[0];  // a cut arc on state 0
  lat.arcs[0].next_out = lat.states[0].out_arcs;
  lat.states[0].out_arcs = &lat.arcs[0];
  // Post-order: 4, 3, 1, 2, 0; reversed: 0, 2, 1, 3, 4.
  int order[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(lat.SortNodes(order), 5);
  EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{0, 2, 1, 3, 4}));
  EXPECT_EQ(order[5], -1);
}

TEST(ILattice, ReverseArray) {
  const struct {
    std::vector<int> in, out;
  } cases[] = {{{}, {}}, {{7}, {7}}, {{1, 2, 3, 4}, {4, 3, 2, 1}}, {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}};
  for (auto c : cases) {
    DX_SR::reverseArray(c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(ILattice, FieldReaders) {
  EXPECT_EQ(DX_SR::get_int("I=12"), 12);
  EXPECT_EQ(DX_SR::get_int("nokey"), 0);
  EXPECT_FLOAT_EQ(DX_SR::get_float("a=-1.25"), -1.25f);
  EXPECT_EQ(DX_SR::get_string("W=a=b"), "a=b");
  EXPECT_EQ(DX_SR::get_string("W"), "!NULL");
}

// Linked diamond 0 -> 1 -> 3, 0 -> 2 -> 3, with a back arc 3 -> 0 and a cut arc on 3.
State* linked_diamond() {
  State* s[4];
  for (State*& x : s) x = new State();
  auto arc = [](State* from, State* to) {
    Arc* a = new Arc();
    a->from = from;
    a->to = to;
    a->next_out = from->out_arcs;
    from->out_arcs = a;
    if (to != nullptr) {
      a->next_in = to->in_arcs;
      to->in_arcs = a;
    }
    a->phones = phone("x", 1, 0.0f, phone("y", 2, 0.0f, nullptr));
  };
  arc(s[0], s[1]);
  arc(s[0], s[2]);
  arc(s[1], s[3]);
  arc(s[2], s[3]);
  arc(s[3], s[0]);
  arc(s[3], nullptr);
  return s[0];
}

TEST(ILattice, MdDeletesADiamondOnce) {
  // The sanitizers report a double delete or a leak of the shared state.
  ILattice::md(linked_diamond());
  ILattice::md(nullptr);
  ILattice lat;
  lat.start = linked_diamond();
  fill_three_states(lat);  // both forms at once
}

constexpr int kLong = 100000;

TEST(ILattice, ChainOfAHundredThousandStatesUsesNoDeepStack) {
  bool ran_sort = false, ran_md = false;
  ILattice lat;
  std::vector<std::string> words(kLong, "w");
  make_array(lat, words, kLong - 1);
  for (int i = kLong - 2; i >= 0; --i) link(lat, i, i, i + 1);
  std::vector<int> order(kLong, -1);
  ASSERT_TRUE(yk_test::run_on_small_stack(
      [&] {
        EXPECT_EQ(lat.SortNodes(order.data()), kLong);
        ran_sort = true;
      },
      256 * 1024));
  ASSERT_TRUE(ran_sort);
  for (int i = 0; i < kLong; ++i) ASSERT_EQ(order[i], i);

  State* first = new State();
  State* last = first;
  for (int i = 1; i < kLong; ++i) {
    State* next = new State();
    Arc* a = new Arc();
    a->from = last;
    a->to = next;
    last->out_arcs = a;
    next->in_arcs = a;
    last = next;
  }
  Arc* cut = new Arc();  // the decoder's newest state may hold an arc to nowhere
  cut->from = last;
  last->out_arcs = cut;
  ASSERT_TRUE(yk_test::run_on_small_stack(
      [&] {
        ILattice::md(first);
        ran_md = true;
      },
      256 * 1024));
  EXPECT_TRUE(ran_md);
}

}  // namespace

namespace {

// Both forms copied, every link re-pointed into the copy: the array form by positions,
// the linked form state by state (the diamond's shared state once, a cut arc cut, the
// arc back to the start kept).
TEST(ILattice, CopyOfBothFormsOwnsItsOwnStatesArcsAndPhones) {
  auto copy = std::make_unique<ILattice>();
  copy->word_separator[0] = '_';
  {
    ILattice lat;
    fill_three_states(lat);
    lat.start = linked_diamond();
    lat.version = 2.0f;
    lat.last_frame = 150;
    lat.lm_scale = 3.0f;
    lat.copy_forms_to(*copy);
  }  // the original is gone: the copy must hold nothing of it
  const ILattice& c = *copy;
  EXPECT_STREQ(c.word_separator, "_");  // a setting of the target stays
  EXPECT_EQ(c.version, 2.0f);
  EXPECT_EQ(c.last_frame, 150);
  EXPECT_EQ(c.lm_scale, 3.0f);
  ASSERT_EQ(c.num_states, 3);
  ASSERT_EQ(c.num_arcs, 3);
  EXPECT_STREQ(c.states[1].word, "hello");
  EXPECT_EQ(c.states[2].frame, 150);
  // Arc 0: state 0 -> 1 with two phones; arc 1: no source, into state 2; arc 2: 1 -> 2.
  EXPECT_EQ(c.arcs[0].from, &c.states[0]);
  EXPECT_EQ(c.arcs[0].to, &c.states[1]);
  EXPECT_EQ(c.arcs[0].ac_score, -10.5f);
  EXPECT_EQ(c.arcs[0].conf_sum, 0.9f);
  ASSERT_NE(c.arcs[0].phones, nullptr);
  EXPECT_STREQ(c.arcs[0].phones->name, "h");
  ASSERT_NE(c.arcs[0].phones->next, nullptr);
  EXPECT_STREQ(c.arcs[0].phones->next->name, "ai");
  EXPECT_EQ(c.arcs[0].phones->next->end_frame, 12);
  EXPECT_EQ(c.arcs[0].phones->next->next, nullptr);
  EXPECT_EQ(c.arcs[1].from, nullptr);
  EXPECT_EQ(c.arcs[1].to, &c.states[2]);
  EXPECT_EQ(c.arcs[2].from, &c.states[1]);
  EXPECT_EQ(c.arcs[2].to, &c.states[2]);
  EXPECT_EQ(c.states[0].out_arcs, &c.arcs[0]);
  EXPECT_EQ(c.states[1].out_arcs, &c.arcs[2]);
  EXPECT_EQ(c.states[2].in_arcs, &c.arcs[2]);
  EXPECT_EQ(c.arcs[2].next_in, nullptr);  // arc 1 was never linked into the list
  EXPECT_EQ(c.states[1].in_arcs, &c.arcs[0]);

  // The diamond: start -> a, start -> b, a -> d, b -> d, and a cut arc out of d.
  const State* start = c.start;
  ASSERT_NE(start, nullptr);
  std::vector<const State*> middle;
  for (const Arc* a = start->out_arcs; a != nullptr; a = a->next_out) {
    EXPECT_EQ(a->from, start);
    ASSERT_NE(a->to, nullptr);
    ASSERT_NE(a->phones, nullptr);
    EXPECT_STREQ(a->phones->name, "x");
    middle.push_back(a->to);
  }
  ASSERT_EQ(middle.size(), 2u);
  ASSERT_NE(middle[0], middle[1]);
  const State* last = middle[0]->out_arcs->to;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(middle[1]->out_arcs->to, last);
  int into_last = 0;
  for (const Arc* a = last->in_arcs; a != nullptr; a = a->next_in) {
    EXPECT_EQ(a->to, last);
    ++into_last;
  }
  EXPECT_EQ(into_last, 2);
  // Out of d: the cut arc first, then one back to the start.
  ASSERT_NE(last->out_arcs, nullptr);
  EXPECT_EQ(last->out_arcs->to, nullptr);
  const Arc* back = last->out_arcs->next_out;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->to, start);
  EXPECT_EQ(back->next_out, nullptr);
  EXPECT_EQ(start->in_arcs, back);
  EXPECT_EQ(back->next_in, nullptr);
}

}  // namespace
