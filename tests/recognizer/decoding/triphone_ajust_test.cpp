/*
 * Checks the way from two text files to a rewritten lattice. The tied list gives each key its
 * logical triphone names, the dictionary gives each word its phone sequences, and adjust() uses
 * both to rename the phones on the arcs and to detach arcs that fit no pronunciation. Lattice20
 * builds the input by hand and reads names and links back, so the expected names depend on the
 * contents of the fixture files.
 */
#include "recognizer/decoding/triphone_ajust.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using DX_SR::ILattice;
using DX_SR::TriphoneAjust;

// Ends in a slash because file names are appended to it directly.
const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/triphone/";

TriphoneAjust load() { return TriphoneAjust(kDir + "tiedlist.txt", kDir + "dict.txt"); }

// Reports absent test data by itself, where the other tests would only show an exception from
// load().
TEST(TriphoneAjust, FixturesExist) {
  ASSERT_TRUE(std::filesystem::exists(kDir + "tiedlist.txt"));
  ASSERT_TRUE(std::filesystem::exists(kDir + "dict.txt"));
}

TEST(TriphoneAjust, LoadsTiesAndPronunciationsInFileOrder) {
  const TriphoneAjust t = load();
  const TriphoneAjust::Names* names = nullptr;
  ASSERT_EQ(t.find_triphone("ph_ka", names), 0);
  EXPECT_EQ(*names, (TriphoneAjust::Names{"k-a+b", "x-a+y", "k-ae+b"}));
  ASSERT_EQ(t.find_triphone("sil", names), 0);  // a single name maps to itself
  EXPECT_EQ(*names, TriphoneAjust::Names{"sil"});
  ASSERT_EQ(t.find_triphone("silp", names), 0);
  EXPECT_EQ(*names, TriphoneAjust::Names{"sil"});
  ASSERT_EQ(t.find_triphone("aa", names), 0);
  EXPECT_EQ(*names, (TriphoneAjust::Names{"aa", "y-aa+z"}));
  EXPECT_EQ(t.find_triphone("k-a+b", names), -1);  // logical names are no keys

  const TriphoneAjust::Prons* prons = nullptr;
  ASSERT_EQ(t.find_phones("cab", prons), 0);
  EXPECT_EQ(*prons, (TriphoneAjust::Prons{{"k", "a", "b"}, {"k", "ae", "b"}}));
  // A failed lookup must leave the caller's pointer as it was, so it still points at the entry for
  // "cab".
  const TriphoneAjust::Prons* before = prons;
  EXPECT_EQ(t.find_phones("nopron", prons), -1);  // a word without phones is skipped
  EXPECT_EQ(prons, before);
}

// One file is absent in each case, so the message must tell which of the two could not be opened.
TEST(TriphoneAjust, MissingFilesThrowNamedErrors) {
  try {
    TriphoneAjust t(kDir + "tiedlist.txt", kDir + "absent.txt");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error to open dict");
  }
  try {
    TriphoneAjust t(kDir + "absent.txt", kDir + "dict.txt");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error to open tielist");
  }
}

TEST(TriphoneAjust, SplitAndCompareTriphones) {
  const struct {
    const char* name;
    // A name is split only when a minus comes before a plus: "a+b-c" stays whole, while "-b+"
    // gives three parts with empty outer ones.
    std::vector<std::string> parts;
  } splits[] = {{"a-b+c", {"a", "b", "c"}}, {"sil", {"sil"}}, {"a-b", {"a-b"}},
                {"a+b-c", {"a+b-c"}},       {"-b+", {"", "b", ""}}};
  for (const auto& s : splits) {
    // The old entry shows that split_tri replaces the contents instead of appending to them.
    std::vector<std::string> parts{"old"};
    DX_SR::split_tri(s.name, parts);
    EXPECT_EQ(parts, s.parts) << s.name;
  }
  using V = std::vector<std::string>;
  // A star in the first list matches whatever stands at its position in the second. The lengths
  // must agree too, so {"b"} does not equal {"*", "b", "*"}.
  const struct {
    V a, b;
    int equal;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}, 1}, {{"*", "b", "c"}, {"x", "b", "c"}, 1},
      {{"a", "b", "*"}, {"a", "b", "y"}, 1}, {{"a", "b", "c"}, {"a", "x", "c"}, 0},
      {{"a", "b", "c"}, {"a", "b", "d"}, 0}, {{"*", "b", "*"}, {"*", "c", "*"}, 0},
      {{"sil"}, {"sil"}, 1},                 {{"sil"}, {"sp"}, 0},
      {{"*"}, {"sp"}, 1},                    {{"b"}, {"*", "b", "*"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DX_SR::equal_tri(c.a, c.b), c.equal);
}

// Version-2.0 lattice: state 0 (no word) with one arc per case to a word state.
struct Lattice20 {
  ILattice lat;
  // The two lists run in parallel: entry i becomes arc i, which leads to state i + 1.
  Lattice20(const std::vector<std::string>& words, const std::vector<std::vector<std::string>>& phones) {
    lat.version = 2.0f;
    lat.num_states = static_cast<int>(words.size()) + 1;
    lat.num_arcs = static_cast<int>(words.size());
    lat.states = new ILattice::State[words.size() + 1];
    lat.arcs = new ILattice::Arc[words.size()];
    for (std::size_t i = 0; i < words.size(); ++i) {
      ILattice::State& to = lat.states[i + 1];
      std::strcpy(to.word, words[i].c_str());
      ILattice::Arc& a = lat.arcs[i];
      a.from = &lat.states[0];
      a.to = &to;
      // Arcs are pushed at the front, so the out list runs backwards: with nine words, arc 8 is
      // the head and arc 5 lies in the middle.
      a.next_out = lat.states[0].out_arcs;
      lat.states[0].out_arcs = &a;
      to.in_arcs = &a;
      // Points at the link to fill next: first the arc's own phones, then the next field of the
      // newest node. The phones thus keep their given order without a special case for the first.
      ILattice::PhoneTrace** tail = &a.phones;
      for (const std::string& name : phones[i]) {
        *tail = new ILattice::PhoneTrace();
        std::strcpy((*tail)->name, name.c_str());
        tail = &(*tail)->next;
      }
    }
  }
  std::vector<std::string> names(int arc) const {
    std::vector<std::string> v;
    for (const ILattice::PhoneTrace* p = lat.arcs[arc].phones; p != nullptr; p = p->next) v.push_back(p->name);
    return v;
  }
  // Searches by address through the out list, so it detects unlinking independently of the arc's
  // from and to fields.
  bool linked(int arc) const {
    for (const ILattice::Arc* a = lat.states[0].out_arcs; a != nullptr; a = a->next_out)
      if (a == &lat.arcs[arc]) return true;
    return false;
  }
};

TEST(TriphoneAjust, AdjustRenamesPhonesAndCutsUnmatchedArcs) {
  const TriphoneAjust t = load();
  Lattice20 l({"cab", "cab", "ah", "hush", "unknownword", "cab", "cab", "", "ah"},
              {{"ph_k", "ph_ka", "ph_b"},
               {"ph_k", "sil", "ph_ka", "ph_b2"},
               {"aa"},
               {"silp"},
               {"ph_k"},
               {"ph_k", "ph_b"},
               {"ph_unknown"},
               {"ph_k"},
               {"aa", "aa"}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.adjust(l.lat), 0);
  // The whole captured text is compared, so the one unknown phone of arc 6 must give the only
  // message; cutting arcs 5 and 8 has to stay silent.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/CorrectTriphone:146:triphone not need update:ph_unknown\n");
  using V = std::vector<std::string>;
  // Word-initial and word-final contexts are wildcards; the first pronunciation wins.
  EXPECT_EQ(l.names(0), (V{"z-k+a", "k-a+b", "a-b+d"}));
  // "sil" keeps its place; only the second pronunciation fits "ph_b2".
  EXPECT_EQ(l.names(1), (V{"z-k+a", "sil", "k-a+b", "ae-b+d"}));
  // A one-phone pronunciation matches any logical triphone with that centre.
  EXPECT_EQ(l.names(2), V{"y-aa+z"});
  // The tied list maps "silp" to the single name "sil", so this phone is renamed.
  EXPECT_EQ(l.names(3), V{"sil"});
  EXPECT_EQ(l.names(4), V{"ph_k"});  // word without pronunciation
  // A phone without an entry in the tied list keeps its name, and its arc stays linked.
  EXPECT_EQ(l.names(6), V{"ph_unknown"});
  EXPECT_EQ(l.names(7), V{"ph_k"});  // no word
  for (int kept : {0, 1, 2, 3, 4, 6, 7}) {
    EXPECT_TRUE(l.linked(kept)) << kept;
    EXPECT_NE(l.lat.arcs[kept].to, nullptr) << kept;
  }
  // "ph_b" after "k" fits no pronunciation; a second "aa" runs past the pronunciation.
  for (int cut : {5, 8}) {
    // The two cuts cover both places in the out list: arc 8 is its head, arc 5 has neighbours on
    // both sides.
    EXPECT_FALSE(l.linked(cut)) << cut;
    // The arc itself remains in the array and can still be read; it is detached at both ends,
    // including the in list of its word state.
    EXPECT_EQ(l.lat.arcs[cut].from, nullptr) << cut;
    EXPECT_EQ(l.lat.arcs[cut].to, nullptr) << cut;
    EXPECT_EQ(l.lat.states[cut + 1].in_arcs, nullptr) << cut;
  }
}

TEST(TriphoneAjust, RefusesALatticeReadFromText) {
  const TriphoneAjust t = load();
  Lattice20 l({"cab"}, {{"ph_k"}});
  // Only the version is changed on an otherwise usable lattice, so the refusal must come from that
  // check, and before any phone is renamed.
  l.lat.version = 2.1f;
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.adjust(l.lat), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/CorrectTriphone:198:error: lattice version uncorrect\n");
  EXPECT_EQ(l.names(0), std::vector<std::string>{"ph_k"});
}

}  // namespace
