/*
 * Exercises building a lexicon tree from text resources, writing it as a binary image and reading
 * it back, with or without an alphabet to check against. A small fixture whose labels can be
 * worked out by hand gives exact expectations for look-ups, triphone names and stream behaviour.
 * Images assembled from 32-bit integers drive the failure paths, the log output and the position
 * layout. A US English dictionary then repeats the round trip at scale, with expectations taken
 * from the same text files the tree was built from. In the round trips the alphabet comes first,
 * because its label ranges decide how phones, models and words are numbered in the tree.
 */
#include "recognizer/decoding/lexicon_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "tests/fixtures/recognizer/en_us_resources.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

namespace {

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. A
// failed parse is therefore reported but the alphabet is still returned, and the calling test goes
// on with it.
DX_SR::Alphabet tiny_alphabet() {
  DX_SR::Alphabet a;
  const std::string hmm = kDir + "tiny.hmm", mono = kDir + "tiny.mono", words = kDir + "tiny.words";
  EXPECT_EQ(a.parse_resource(1, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false), 0);
  return a;
}

using Phone = std::vector<int>;  // position, HMM label, monophone index

// Copies the phone records of one word into plain integer vectors, which gtest can compare and
// print. An empty result does not tell a label without a record from a record without phones, so
// tests that care about the difference ask get_word directly.
std::vector<Phone> phones_of(const DX_SR::LexiconTree& tree, int label) {
  std::vector<Phone> out;
  // Starting at -1 keeps the loop from running if the call leaves the count untouched.
  int n = -1;
  const DX_SR::LexiconTree::Phone* p = tree.get_word_Prons(label, &n);
  for (int i = 0; i < n; ++i) out.push_back({p[i].position, p[i].hmm_label, p[i].mono});
  return out;
}

// Labels (worked out from the fixture lists): HMMs sil 1, sp 2, a 3, b 4, c 5, a-b+c 6,
// c-a+b 7, b-c+a 8, a-b+a 9; monophones sil 10 .. c 13 (indices 0..3); words from 14.
void expect_tiny_records(const DX_SR::LexiconTree& tree) {
  // Eight words from label 14 occupy labels 14 to 21, which is why 13 and 22 serve below as the
  // nearest labels outside the range. With 4 monophones the triphone map has 4 * 4 * 4 = 64
  // entries.
  EXPECT_EQ(tree.first_word_label(), 14);
  EXPECT_EQ(tree.word_count(), 8);
  EXPECT_EQ(tree.mono_count(), 4);
  EXPECT_EQ(tree.map_count(), 64);
  // Position codes are 0 for a word of one phone, 2 for the first phone, 3 for a middle phone and
  // 1 for the last. Phones at a word edge carry HMM label -1, because their triphone depends on
  // the neighbouring word; only middle phones have a model fixed inside the word.
  EXPECT_EQ(phones_of(tree, 16), (std::vector<Phone>{{2, -1, 1}, {1, -1, 2}}));              // ab: a b
  EXPECT_EQ(phones_of(tree, 17), (std::vector<Phone>{{2, -1, 1}, {3, 6, 2}, {1, -1, 3}}));   // abc: a b c
  // a b a c: a-b+a is tied to a-b+c; b-a+c is not listed and backs off to model "a".
  EXPECT_EQ(phones_of(tree, 18), (std::vector<Phone>{{2, -1, 1}, {3, 6, 2}, {3, 3, 1}, {1, -1, 3}}));
  EXPECT_EQ(phones_of(tree, 19), (std::vector<Phone>{{2, -1, 3}, {3, 7, 1}, {1, -1, 2}}));   // cab
  EXPECT_EQ(phones_of(tree, 20), (std::vector<Phone>{{0, -1, 2}}));                          // b
  EXPECT_TRUE(phones_of(tree, 14).empty());  // <s> has no lexicon line
  EXPECT_EQ(tree.get_word(13), nullptr);
  EXPECT_EQ(tree.get_word(22), nullptr);
  ASSERT_NE(tree.get_word(21), nullptr);
  EXPECT_EQ(tree.hmm_label(2, 3, 1), 8);  // b-c+a
  EXPECT_EQ(tree.hmm_label(0, 0, 0), 1);  // sil backs off to the sil model
  // The map index is l * M^2 + c * M + r, here 1 * 16 + 2 * 4 + 3 = 27.
  EXPECT_EQ(tree.tri_id(1, 2, 3), 27);
}

TEST(LexiconTree, BuildWriteReadKeepsLookUps) {
  const DX_SR::Alphabet a = tiny_alphabet();
  DX_SR::LexiconTree built;
  ASSERT_EQ(built.parse_resource(&a, (kDir + "tiny.lexicon").c_str(), (kDir + "tiny.tiedlist").c_str()), 0);
  // This is an index within the monophone range, not a label: sil has monophone label 10, the
  // first of its range, hence 0.
  EXPECT_EQ(built.silence_phone(), 0);
  expect_tiny_records(built);
  // Cross-word models: cab after ab takes b as left context: b-c+a.
  EXPECT_EQ(built.left_context(16, 19), 8);
  // A previous label of -1 means no word before, so silence stands in as the left context. Word 20
  // has just the one phone b, so silence is its right context too.
  EXPECT_EQ(built.left_context(-1, 20), 4);  // sil-b+sil backs off to b

  std::stringstream bin;
  ASSERT_EQ(built.write_bin(bin), 0);
  const std::string bytes = bin.str();
  // Header as documented: W M M^2 K F.
  std::int32_t header[5];
  // The image holds its integers in the byte order of the host, so the first 20 bytes can be
  // copied straight into five values. The expected numbers are 8 words, 4 monophones, 4 * 4 = 16,
  // 4 * 16 = 64 and first word label 14.
  std::memcpy(header, bytes.data(), sizeof header);
  EXPECT_EQ(std::vector<std::int32_t>(header, header + 5), (std::vector<std::int32_t>{8, 4, 16, 64, 14}));

  DX_SR::LexiconTree plain;
  std::istringstream in1(bytes);
  ASSERT_EQ(plain.read_bin(in1), 0);
  // The image does not record which phone is silence. Without an alphabet to look it up in, the
  // tree reports 99, while the stored look-ups work just the same.
  EXPECT_EQ(plain.silence_phone(), 99);
  expect_tiny_records(plain);
  EXPECT_EQ(plain.triphone_map(), built.triphone_map());

  DX_SR::LexiconTree with_alphabet;
  std::istringstream in2(bytes);
  ASSERT_EQ(with_alphabet.read_bin(in2, &a), 0);
  EXPECT_EQ(with_alphabet.silence_phone(), 0);
  std::stringstream again;
  with_alphabet.write_bin(again);
  // Equal bytes after a second write show that reading lost nothing that the format stores.
  EXPECT_EQ(again.str(), bytes);
}

// A stream buffer over bytes that cannot seek: the tree is read value by value.
class unseekable_buf : public std::streambuf {
 public:
  explicit unseekable_buf(std::string bytes) : bytes_(std::move(bytes)) {
    // The whole string is the get area from the start, so the inherited underflow, which reports
    // end of file, is enough. The inherited seek functions fail, which is what makes the stream
    // unseekable. The get area points into bytes_, so that string must not change while the buffer
    // is in use.
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 private:
  std::string bytes_;
};

TEST(LexiconTree, SeekableAndUnseekableStreamsReadTheSameTreeAndStopAfterIt) {
  const DX_SR::Alphabet a = tiny_alphabet();
  DX_SR::LexiconTree built;
  ASSERT_EQ(built.parse_resource(&a, (kDir + "tiny.lexicon").c_str(), (kDir + "tiny.tiedlist").c_str()), 0);
  std::stringstream bin;
  ASSERT_EQ(built.write_bin(bin), 0);
  const std::string bytes = bin.str();

  // Bytes after the image stay for the next reader of a seekable stream.
  std::istringstream seekable(bytes + "TAIL");
  DX_SR::LexiconTree from_seekable;
  ASSERT_EQ(from_seekable.read_bin(seekable, &a), 0);
  std::string tail;
  seekable >> tail;
  EXPECT_EQ(tail, "TAIL");

  unseekable_buf buf(bytes + "TAIL");
  std::istream unseekable(&buf);
  // Guards the premise of this half of the test. tellg returns -1 here without setting the fail
  // bit, so the stream can still be read afterwards.
  ASSERT_EQ(unseekable.tellg(), std::istream::pos_type(-1));
  DX_SR::LexiconTree from_unseekable;
  ASSERT_EQ(from_unseekable.read_bin(unseekable, &a), 0);
  std::string rest;
  unseekable >> rest;
  // A reader that fetched even one byte too many would leave "AIL" or less, and with no seeking it
  // could not put the bytes back.
  EXPECT_EQ(rest, "TAIL");

  std::stringstream one, other;
  from_seekable.write_bin(one);
  from_unseekable.write_bin(other);
  EXPECT_EQ(one.str(), bytes);
  EXPECT_EQ(other.str(), bytes);
  expect_tiny_records(from_unseekable);
}

TEST(LexiconTree, BuilderInputErrors) {
  const DX_SR::Alphabet a = tiny_alphabet();
  DX_SR::LexiconTree t;
  EXPECT_EQ(t.parse_resource(nullptr, "x", "y"), -1);
  EXPECT_EQ(t.parse_resource(&a, (kDir + "tiny.lexicon").c_str(), "/nonexistent/tiedlist"), -1);
  const std::string bad_lexicon = std::string(YK_TEST_BINARY_DIR) + "/lexicon_tree_bad.lexicon";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the parser opens it. The phone q is not among the fixture's monophones, and that
  // makes the line unusable.
  std::ofstream(bad_lexicon) << "ab_0 ab a q\n";
  EXPECT_EQ(t.parse_resource(&a, bad_lexicon.c_str(), (kDir + "tiny.tiedlist").c_str()), -1);
  // The word ab would have label 16, so a null here shows that a failed build leaves no word
  // records to look up.
  EXPECT_EQ(t.get_word(16), nullptr);

  // An alphabet file cut short keeps the range ends it announced: its monophone range
  // runs past the entries read, and no word range is left.
  DX_SR::Alphabet short_file;
  std::istringstream text(
      "eps 0\nstart -1\nend -1\nshort_pause_symbol -1\nhmm_label_range 2\nmono_label_range 5\n"
      "word_label_range 6\nclass_label_range 6\ngrammar_label_range 6\nexpand_label_range 6\nentry_cnt 6\n"
      "<eps> <eps>\nsil sil\nsil sil\na a\n");
  text >> short_file;
  // The text announces 6 entries and supplies 4, with labels 0 to 3. The monophone range covers
  // labels 2 to 4, so label 4 has no entry behind it.
  ASSERT_EQ(short_file.entry_count(), 4);
  EXPECT_EQ(t.parse_resource(&short_file, (kDir + "tiny.lexicon").c_str(), (kDir + "tiny.tiedlist").c_str()), -1);
  EXPECT_EQ(t.word_count(), 0);
}

TEST(LexiconTree, TriphoneNames) {
  // A result of 3 means left, centre and right were all filled; 1 means a silence or pause name
  // that stands alone and is returned in the left part. On -1 all three strings are expected
  // empty. The order of the separators matters: "a-b+c" parses and "a+b-c" does not.
  const struct {
    const char* name;
    int result;
    const char *l, *c, *r;
  } cases[] = {{"a-b+c", 3, "a", "b", "c"}, {"sil2", 1, "sil2", "", ""}, {"sp", 1, "sp", "", ""},
               {"a-b", -1, "", "", ""},     {"a+b-c", -1, "", "", ""}, {"ab", -1, "", "", ""}};
  for (const auto& c : cases) {
    std::string l, m, r;
    EXPECT_EQ(DX_SR::parse_triphone(c.name, l, m, r), c.result) << c.name;
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(m, c.c);
    EXPECT_EQ(r, c.r);
  }
  const DX_SR::Alphabet a = tiny_alphabet();
  // The arguments 4 and 16 are M and M^2, so c-a+b gives 3 * 16 + 1 * 4 + 2 = 54. The two failures
  // differ: -1 is a name that is no triphone, -2 a well-formed triphone with an unknown phone.
  EXPECT_EQ(DX_SR::tri_pos("c-a+b", 4, 16, a), 54);
  EXPECT_EQ(DX_SR::tri_pos("sil", 4, 16, a), -1);
  EXPECT_EQ(DX_SR::tri_pos("a-q+b", 4, 16, a), -2);
  int l = -1, c = -1, r = -1;
  // This overload starts from an HMM label. Label 7 is c-a+b, which yields the monophone indices
  // 3, 1, 2; label 1 is sil, which has no context parts to return.
  EXPECT_EQ(DX_SR::parse_triphone(7, l, c, r, 4, a), 0);
  EXPECT_EQ(std::vector<int>({l, c, r}), std::vector<int>({3, 1, 2}));
  EXPECT_EQ(DX_SR::parse_triphone(1, l, c, r, 4, a), -1);
}

// Builds image bytes from 32-bit values in host byte order, the same layout that write_bin
// produces, so a case can be spelled as a list of header, map and record values.
std::string put(std::initializer_list<std::int32_t> values) {
  std::string s;
  for (std::int32_t v : values) s.append(reinterpret_cast<const char*>(&v), 4);
  return s;
}

TEST(LexiconTree, DamagedBinariesFailCleanly) {
  const DX_SR::Alphabet a = tiny_alphabet();
  DX_SR::LexiconTree built;
  ASSERT_EQ(built.parse_resource(&a, (kDir + "tiny.lexicon").c_str(), (kDir + "tiny.tiedlist").c_str()), 0);
  std::stringstream bin;
  built.write_bin(bin);
  const std::string good = bin.str();
  // A map of 64 zero entries has the right size for M = 4, so in the cases built on it with an
  // intact header and map, the reader gets as far as the word records.
  const std::string map(64 * 4, '\0');

  // Every truncation fails.
  for (std::size_t len = 0; len < good.size(); ++len) {
    DX_SR::LexiconTree t;
    std::istringstream in(good.substr(0, len));
    ASSERT_EQ(t.read_bin(in), -1) << len;
    // Label 16 lies in the third record, which many of the longer prefixes contain whole. It must
    // still be absent, so a failed read may not expose the records it had already taken in.
    EXPECT_EQ(t.get_word(16), nullptr);
  }
  // Each case departs from a consistent header W, M, M^2, K, F. For the huge M, 1410065408 is
  // 100000 * 100000 reduced modulo 2^32, so a product computed in 32 bits would appear to match.
  // The record cases use label 14 for record 0 because labels must run on from F, and monophone 4
  // is the first index outside 0 to 3.
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"K is not M^3", put({0, 4, 16, 63, 14}) + map},
      {"M*M wrong", put({0, 4, 15, 64, 14}) + map},
      {"M huge", put({0, 100000, 1410065408, 0, 14})},
      {"negative W", put({-1, 4, 16, 64, 14}) + map},
      {"huge W", put({0x7fffffff, 4, 16, 64, 14}) + map},
      {"negative map entry", put({0, 4, 16, 64, 14}) + put({-3}) + map.substr(4)},
      {"huge n", put({1, 4, 16, 64, 14}) + map + put({14, 0x7fffffff})},
      {"negative n", put({1, 4, 16, 64, 14}) + map + put({14, -2})},
      {"label not in order", put({1, 4, 16, 64, 14}) + map + put({15, 1, 0, -1, 1})},
      {"monophone out of range", put({1, 4, 16, 64, 14}) + map + put({14, 1, 0, -1, 4})},
      {"bad position", put({1, 4, 16, 64, 14}) + map + put({14, 1, 7, -1, 1})},
      // Record 1 would belong to label 2^31, which no int holds.
      {"labels past the int range", put({2, 4, 16, 64, 0x7fffffff}) + map + put({0, 0}) + put({0, 1, 0, -1, 1})},
  };
  for (const auto& c : cases) {
    DX_SR::LexiconTree t;
    std::istringstream in(c.bytes);
    EXPECT_EQ(t.read_bin(in), -1) << c.label;
  }
  // Consistent by itself but not with the alphabet.
  const struct {
    const char* label;
    std::string bytes;
  } against_alphabet[] = {
      {"other first word", put({0, 4, 16, 64, 13}) + map},
      {"other monophone count", put({0, 3, 9, 27, 14}) + std::string(27 * 4, '\0')},
      {"more words than labels", put({9, 4, 16, 64, 14}) + map + good.substr(20 + 256)},
      {"map entry beyond the HMMs", put({0, 4, 16, 64, 14}) + put({10}) + map.substr(4)},
  };
  for (const auto& c : against_alphabet) {
    DX_SR::LexiconTree t;
    std::istringstream checked(c.bytes);
    EXPECT_EQ(t.read_bin(checked, &a), -1) << c.label;
  }
}

TEST(LexiconTree, RealScaleFromUsEnglishDictionary) {
  const std::string dir = std::string(YK_TEST_BINARY_DIR) + "/lexicon_tree_en_us";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(yk_test::debian_data_present(en_us_resources::kDictionary));
  ASSERT_TRUE(yk_test::debian_data_present(en_us_resources::kModelDefinition));
  ASSERT_EQ(en_us_resources::make(dir), "");
  DX_SR::Alphabet a;
  ASSERT_EQ(a.parse_resource(1, (dir + "/en_us.hmm").c_str(), (dir + "/en_us.mono").c_str(),
                             (dir + "/en_us.words").c_str(), nullptr, nullptr, nullptr, false),
            0);
  DX_SR::LexiconTree tree;
  ASSERT_EQ(tree.parse_resource(&a, (dir + "/en_us.lexicon").c_str(), (dir + "/en_us.tiedlist").c_str()), 0);
  EXPECT_GT(tree.word_count(), 130000);
  std::stringstream bin;
  ASSERT_EQ(tree.write_bin(bin), 0);
  DX_SR::LexiconTree loaded;
  ASSERT_EQ(loaded.read_bin(bin, &a), 0);

  // Phone records store indices within the monophone range. Adding this first label turns them
  // back into alphabet labels whose names can be looked up.
  const int mono_first = a.mono_label_range().first;
  const struct {
    const char* pron;
    const char* phones;
  } known[] = {{"hello_0", "HH AH L OW"}, {"hello_1", "HH EH L OW"}, {"speech_0", "S P IY CH"}, {"a_0", "AH"}};
  for (const auto& k : known) {
    SCOPED_TRACE(k.pron);
    const int label = a.word_index(k.pron);
    ASSERT_NE(label, -1);
    const DX_SR::LexiconTree::Word* w = loaded.get_word(label);
    ASSERT_NE(w, nullptr);
    std::string spelled;
    for (const auto& p : w->prons) spelled += (spelled.empty() ? "" : " ") + a.pron_of_index(mono_first + p.mono);
    EXPECT_EQ(spelled, k.phones);
    // Visits inner phones only, since those at the word edges have no model of their own. Writing
    // the bound as i + 1 < size avoids the unsigned wrap that size - 1 would give for an empty
    // list; a one-phone word such as a_0 skips the loop.
    for (std::size_t i = 1; i + 1 < w->prons.size(); ++i) {
      const auto& p = w->prons[i];
      EXPECT_EQ(p.position, 3);
      // The middle phone's model is the tied model of its triphone from the tied list.
      const std::string tri = a.pron_of_index(mono_first + w->prons[i - 1].mono) + "-" +
                              a.pron_of_index(mono_first + p.mono) + "+" +
                              a.pron_of_index(mono_first + w->prons[i + 1].mono);
      std::ifstream tied(dir + "/en_us.tiedlist");
      std::string name, model, expected;
      while (tied >> name >> model) {
        if (name == tri) expected = model;
      }
      ASSERT_FALSE(expected.empty()) << tri;
      EXPECT_EQ(p.hmm_label, a.hmm_index(expected)) << tri;
    }
  }
  EXPECT_EQ(loaded.silence_phone(), a.mono_index("sil") - mono_first);

  // Every pronunciation of the dictionary, checked against the text files directly: its
  // record carries its label and spells its phones in order, with the positions and, for
  // middle phones, the model the tied list names (the centre phone's own model when the
  // triphone is not listed); labels without a lexicon line keep empty records.
  std::map<std::string, std::string> tied_model;
  {
    std::ifstream tied(dir + "/en_us.tiedlist");
    std::string line;
    // Reading by line lets a name with no second field stand for its own model. If a name occurs
    // twice, the later line wins.
    while (std::getline(tied, line)) {
      std::istringstream fields(line);
      std::string name, model;
      if (fields >> name) tied_model[name] = (fields >> model) ? model : name;
    }
  }
  std::ifstream lexicon(dir + "/en_us.lexicon");
  std::string line;
  // One flag per word record, indexed by label minus the first word label. It is set for labels
  // met in the lexicon, so that the last loop can require the remaining records to be empty.
  std::vector<char> named(static_cast<std::size_t>(loaded.word_count()), 0);
  int lines = 0;
  while (std::getline(lexicon, line)) {
    std::istringstream fields(line);
    std::string pron, word, phone;
    if (!(fields >> pron >> word)) continue;
    std::vector<std::string> phones;
    while (fields >> phone) phones.push_back(phone);
    ++lines;
    const int label = a.word_index(pron);
    ASSERT_GE(label, loaded.first_word_label()) << pron;
    named[static_cast<std::size_t>(label - loaded.first_word_label())] = 1;
    const DX_SR::LexiconTree::Word* w = loaded.get_word(label);
    ASSERT_NE(w, nullptr) << pron;
    // A line with a pronunciation and a word but no phones must give an empty record. The label
    // and count are not compared for it, as those checks apply to records that hold phones.
    if (phones.empty()) {
      EXPECT_TRUE(w->prons.empty()) << pron;
      continue;
    }
    EXPECT_EQ(w->label, label) << pron;
    ASSERT_EQ(w->n, static_cast<int>(phones.size())) << pron;
    ASSERT_EQ(w->prons.size(), phones.size()) << pron;
    for (std::size_t i = 0; i < phones.size(); ++i) {
      const auto& p = w->prons[i];
      ASSERT_EQ(a.pron_of_index(mono_first + p.mono), phones[i]) << pron << " phone " << i;
      // One phone gives 0; three phones give 2, 3, 1. The test for a single phone must come first,
      // since such a phone is both the first and the last.
      const int position = phones.size() == 1 ? 0 : i == 0 ? 2 : i + 1 == phones.size() ? 1 : 3;
      ASSERT_EQ(p.position, position) << pron << " phone " << i;
      if (position != 3) {
        ASSERT_EQ(p.hmm_label, -1) << pron << " phone " << i;
        continue;
      }
      // Only middle phones reach this point, so both i - 1 and i + 1 are valid indices.
      const auto it = tied_model.find(phones[i - 1] + "-" + phones[i] + "+" + phones[i + 1]);
      const std::string model = it != tied_model.end() ? it->second : phones[i];
      ASSERT_EQ(p.hmm_label, a.hmm_index(model)) << pron << " phone " << i << " model " << model;
    }
  }
  EXPECT_GT(lines, 130000);
  for (int i = 0; i < loaded.word_count(); ++i) {
    if (named[static_cast<std::size_t>(i)] != 0) continue;
    const DX_SR::LexiconTree::Word* w = loaded.get_word(loaded.first_word_label() + i);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->prons.empty()) << a.pron_of_index(loaded.first_word_label() + i);
  }
}

TEST(LexiconTree, FreshTreeWritesAndReadsBack) {
  const DX_SR::LexiconTree fresh;
  std::stringstream bin;
  ASSERT_EQ(fresh.write_bin(bin), 0);
  EXPECT_EQ(bin.str(), std::string(20, '\0')) << "five zero header values, no map, no words";
  DX_SR::LexiconTree back;
  ASSERT_EQ(back.read_bin(bin), 0);
  EXPECT_EQ(back.word_count(), 0);
  EXPECT_EQ(back.mono_count(), 0);
  EXPECT_EQ(back.map_count(), 0);
  EXPECT_EQ(back.silence_phone(), 99);
  EXPECT_EQ(back.get_word(0), nullptr);
  // With no map at all, a triphone look-up returns 0, the same value that marks a triphone without
  // a model.
  EXPECT_EQ(back.hmm_label(0, 0, 0), 0);
  // M = 0 still holds no phone: a word record with one is refused.
  DX_SR::LexiconTree t;
  std::istringstream phone(put({1, 0, 0, 0, 14}) + put({14, 1, 0, -1, 0}));
  // Captures the message so that the test can tell this refusal from others that also return -1:
  // it must name the phone record, not the header.
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.read_bin(phone), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lexicon tree: bad phone record 0 of word record 0"),
            std::string::npos);
}

TEST(LexiconTree, WordRecordStreamOperators) {
  // Laid out by hand: label 17, n 3, then (position, HMM label, monophone) x 3.
  const std::string bytes = put({17, 3, 2, -1, 1, 3, 6, 2, 1, -1, 3});
  DX_SR::LexiconTree::Word word;
  // The extra value 99 follows the record directly. The position check further down expects 11
  // values of 4 bytes, 44 in all, so the operator must not read ahead into it.
  std::istringstream in(bytes + put({99}));
  ASSERT_TRUE(in >> word);
  EXPECT_EQ(word.label, 17);
  EXPECT_EQ(word.n, 3);
  ASSERT_EQ(word.prons.size(), 3u);
  const int expected[3][3] = {{2, -1, 1}, {3, 6, 2}, {1, -1, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(word.prons[i].position, expected[i][0]) << i;
    EXPECT_EQ(word.prons[i].hmm_label, expected[i][1]) << i;
    EXPECT_EQ(word.prons[i].mono, expected[i][2]) << i;
  }
  EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(bytes.size())) << "one record read, no more";
  std::ostringstream out;
  ASSERT_TRUE(out << word);
  EXPECT_EQ(out.str(), bytes);

  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"no count", put({17})},
      {"negative count", put({17, -1})},
      {"count past the bound", put({17, 65537})},
      {"cut inside a phone", bytes.substr(0, bytes.size() - 2)},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    // Starts from a filled record rather than an empty one, so that a partial overwrite by a
    // failed read would show. In the last case 42 of the 44 bytes are there, and nearly the whole
    // record is read before the failure.
    DX_SR::LexiconTree::Word kept = word;
    std::istringstream damaged(c.bytes);
    EXPECT_FALSE(damaged >> kept);
    EXPECT_EQ(kept.label, 17) << "left as it was";
    EXPECT_EQ(kept.prons.size(), 3u);
  }
}

TEST(LexiconTree, EmptyTriphoneSlotsAreADebugLine) {
  // M = 2: eight slots, two of them tied to HMM 1.
  const std::string bytes = put({0, 2, 4, 8, 14}) + put({1, 0, 0, 0, 0, 0, 0, 1});
  auto* logger = yk_corvath_logger::logger::instance();
  // The logger is shared by the whole process, so the level found here is kept and set again once
  // the debug load is done.
  const auto level = logger->get_logger_leve();
  logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_INFO);
  {
    // At the usual level a load is silent.
    log_capture logs;
    DX_SR::LexiconTree t;
    std::istringstream in(bytes);
    testing::internal::CaptureStderr();
    ASSERT_EQ(t.read_bin(in), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(logs.entries().empty()) << logs.all();
  }
  logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
  log_capture logs;
  DX_SR::LexiconTree t;
  std::istringstream in(bytes);
  const int rc = t.read_bin(in);
  // Restored before the assertions, because a failing ASSERT returns from the test at once and
  // would leave the debug level on for later tests.
  logger->set_logger_leve(level);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(logs.at(0), std::vector<std::string>{"lexicon tree: 6 of 8 triphones have no model"}) << logs.all();
}

TEST(LexiconTree, RangeWidthsOfHostileAlphabetsDoNotOverflow) {
  // Range ends far apart: the monophone width is 4,294,966,000, past any int. The
  // reader refuses the table, but what it read stays for callers that go on.
  DX_SR::Alphabet wide;
  // Ranges are given by their ends, so the monophone width is 2147483000 - (-2147483000). Reduced
  // to 32 bits that would be -1296, which is why the width has to be computed in a wider type.
  std::istringstream text(
      "eps 0\nstart -1\nend -1\nshort_pause_symbol -1\nhmm_label_range -2147483000\n"
      "mono_label_range 2147483000\nword_label_range 2147483000\nclass_label_range 2147483000\n"
      "grammar_label_range 2147483000\nexpand_label_range 2147483000\nentry_cnt 1\n<eps> <eps>\n");
  testing::internal::CaptureStderr();
  text >> wide;
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(text.fail());
  DX_SR::LexiconTree t;
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.parse_resource(&wide, (kDir + "tiny.lexicon").c_str(), (kDir + "tiny.tiedlist").c_str()), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("map_count != 0"), std::string::npos);
  // Twenty zero bytes are the image of a fresh tree, which reads well on its own; it is the
  // comparison with the alphabet that must refuse it.
  std::istringstream fresh(std::string(20, '\0'));
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.read_bin(fresh, &wide), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lexicon tree: does not fit the alphabet (M=0 F=0 W=0)"),
            std::string::npos);
}

TEST(LexiconTree, FillWordHmmLaysOutPositions) {
  // M = 2 and map entry i holds 10 + i, so a middle phone's model is 10 + 4 l + 2 c + r.
  std::istringstream in(put({0, 2, 4, 8, 5}) + put({10, 11, 12, 13, 14, 15, 16, 17}));
  DX_SR::LexiconTree tree;
  ASSERT_EQ(tree.read_bin(in), 0);
  // In the last case the second phone has l = 0, c = 1, r = 1 and model 10 + 0 + 2 + 1 = 13; the
  // third has l = 1, c = 1, r = 0 and model 10 + 4 + 2 + 0 = 16. The empty list returns false, yet
  // the record must still come out with no phones.
  const struct {
    std::vector<int> monos;
    bool result;
    std::vector<Phone> phones;
  } cases[] = {
      {{}, false, {}},
      {{1}, true, {{0, -1, 1}}},
      {{1, 0}, true, {{2, -1, 1}, {1, -1, 0}}},
      {{0, 1, 1, 0}, true, {{2, -1, 0}, {3, 13, 1}, {3, 16, 1}, {1, -1, 0}}},
  };
  for (const auto& c : cases) {
    DX_SR::LexiconTree::Word word;
    word.label = 7;
    // Leaves three old phones in the record, so each case also shows that the call replaces the
    // list instead of appending to it, whether the new one is shorter or longer. The label is not
    // the call's to change and must stay 7.
    word.prons.resize(3);
    EXPECT_EQ(tree.fill_word_hmm(word, c.monos), c.result);
    EXPECT_EQ(word.n, static_cast<int>(c.monos.size()));
    EXPECT_EQ(word.label, 7);
    std::vector<Phone> got;
    for (const auto& p : word.prons) got.push_back({p.position, p.hmm_label, p.mono});
    EXPECT_EQ(got, c.phones);
  }
}

}  // namespace
