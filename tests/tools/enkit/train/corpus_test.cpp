/*
 * Checks how a phone alignment becomes triphone-labelled training segments. Alignment text goes
 * through parse_phones() into segments, and label_segments() then gives each one its neighbours
 * and three tied states from a small hand-made teacher. The directory test starts a step earlier,
 * with read_corpus() pairing the lines of utts.txt with the files under align/. Failures are
 * expected as -1 plus a message, of which the tests match a part.
 */
#include "corpus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using enkit_train::LabelledSegment;
using enkit_train::Segment;

// The order matters: small_teacher() derives the base states from the index, so aa has 0 to 2, b 3
// to 5, k 6 to 8, t 9 to 11 and sil 12 to 14. Reordering the list changes the states the tests
// expect.
const std::vector<std::string> kPhones = {"aa", "b", "k", "t", "sil"};

// A hand-made teacher: base phones with states 3i..3i+2, a few triphones with their own.
enkit_train::Teacher small_teacher() {
  enkit_train::Teacher t;
  // Must stay above the highest state used below, which is 37.
  t.n_senones = 40;
  t.phones = kPhones;
  for (size_t i = 0; i < kPhones.size(); ++i)
    t.base[kPhones[i]] = {{static_cast<int32_t>(3 * i), static_cast<int32_t>(3 * i + 1), static_cast<int32_t>(3 * i + 2)}, 0};
  // Triphone states start at 20, clear of the base range 0 to 14, so a first state alone tells
  // whether the triphone or the base phone was chosen.
  t.triphones["sil-k+aa"] = {{20, 21, 22}, 0};
  t.triphones["k-aa+t"] = {{23, 24, 25}, 0};
  t.triphones["aa-t+b"] = {{26, 27, 28}, 0};  // across the word boundary
  t.triphones["t-b+aa"] = {{29, 30, 31}, 0};
  t.triphones["b-aa+sil"] = {{32, 33, 34}, 0};
  t.triphones["sil-b+aa"] = {{35, 36, 37}, 0};
  return t;
}

// "cat bah", a pause, "bah": sil k aa t | b aa | sil | b aa (no final silence).
const char* const kCatBah =
    "0 10 sil -1\n10 14 k 0\n14 25 aa 0\n25 30 t 0\n30 33 b 1\n33 45 aa 1\n45 60 sil -1\n60 63 b 2\n63 70 aa 2\n";

TEST(CorpusLabels, ContextsCrossWordsAndSilenceBreaksThem) {
  std::vector<Segment> segs;
  std::string error;
  ASSERT_EQ(enkit_train::parse_phones(kCatBah, kPhones, segs, error), 0) << error;
  ASSERT_EQ(segs.size(), 9u);
  // Segment 4 is the b at frames 30 to 33, the first phone of the second word.
  EXPECT_EQ(segs[4].word, 1);
  std::vector<LabelledSegment> l;
  ASSERT_EQ(enkit_train::label_segments(segs, small_teacher(), l, error), 0) << error;
  struct Want {
    const char* left;
    const char* right;
    int32_t first_state;
  };
  // One row per line of kCatBah, in order. The t of "cat" sees the b of the next word and gets 26
  // from aa-t+b, while the b after the pause sees sil on its left and gets 35, not 29.
  const Want want[] = {
      {"sil", "k", 12},  // silence keeps its own states, whatever its neighbours
      {"sil", "aa", 20}, {"k", "t", 23},  {"aa", "b", 26}, {"t", "aa", 29},
      {"b", "sil", 32},  {"aa", "b", 12}, {"sil", "aa", 35},
      {"b", "sil", 32},  // the utterance end is silence
  };
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l[i].left, want[i].left) << i;
    EXPECT_EQ(l[i].right, want[i].right) << i;
    EXPECT_EQ(l[i].states.senones[0], want[i].first_state) << i;
    EXPECT_EQ(l[i].start, segs[i].start);
    EXPECT_EQ(l[i].end, segs[i].end);
    EXPECT_EQ(l[i].word, segs[i].word);
  }
}

TEST(CorpusLabels, UnknownTriphoneTakesTheBasePhone) {
  std::vector<Segment> segs;
  std::string error;
  ASSERT_EQ(enkit_train::parse_phones("0 5 t 0\n5 9 k 0\n", kPhones, segs, error), 0);
  std::vector<LabelledSegment> l;
  ASSERT_EQ(enkit_train::label_segments(segs, small_teacher(), l, error), 0);
  // The teacher has no sil-t+k, so t falls back to its base states: index 3 gives 9, 10, 11.
  // Likewise k, index 2, gives 6, 7, 8.
  EXPECT_EQ(l[0].states.senones, (std::array<int32_t, 3>{9, 10, 11}));
  EXPECT_EQ(l[1].states.senones, (std::array<int32_t, 3>{6, 7, 8}));
}

TEST(CorpusLabels, RejectsBrokenPhoneFiles) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "no phone segments"},
      {"1 5 sil -1\n", "contiguous from frame 0"},
      {"0 5 sil -1\n6 9 aa 0\n", "contiguous"},
      {"0 5 sil -1\n5 5 aa 0\n", "not empty"},
      {"0 5 sil -1\n5 9 zz 0\n", "unknown phone zz"},
      {"0 5 sil\n", "expected <start> <end> <phone> <word>"},
      {"0 x sil -1\n", "expected"},
      {"0 99999999999 sil -1\n", "expected"},
  };
  for (const auto& c : cases) {
    std::vector<Segment> segs;
    std::string error;
    EXPECT_EQ(enkit_train::parse_phones(c.text, kPhones, segs, error), -1) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(CorpusLabels, ReadsACorpusDirectory) {
  const fs::path dir = fs::temp_directory_path() / ("enkit_corpus_read_" + std::to_string(getpid()));
  fs::create_directories(dir / "align");
  yk_test::write_file(dir / "utts.txt", "b2|/x/b2.wav|bah|flite:slt\na1|/x/a1.wav|cat bah bah|real:cards\n");
  yk_test::write_file(dir / "align" / "a1.phones", kCatBah);
  yk_test::write_file(dir / "align" / "b2.phones", "0 3 sil -1\n3 8 b 0\n8 12 aa 0\n");
  std::vector<enkit_train::Utterance> utts;
  std::string error;
  ASSERT_EQ(enkit_train::read_corpus(dir.string(), kPhones, utts, error), 0) << error;
  ASSERT_EQ(utts.size(), 2u);
  EXPECT_EQ(utts[0].id, "a1");  // sorted by id
  EXPECT_EQ(utts[0].source, "real:cards");
  EXPECT_EQ(utts[0].segments.size(), 9u);
  EXPECT_EQ(utts[1].wav, "/x/b2.wav");

  // Has the same form as the c3 line below, which gets past this check; the capital in the id is
  // what makes it a bad line.
  yk_test::write_file(dir / "utts.txt", "A1|/x/a1.wav|cat|flite:slt\n");
  EXPECT_EQ(enkit_train::read_corpus(dir.string(), kPhones, utts, error), -1);
  EXPECT_NE(error.find("bad line"), std::string::npos) << error;
  // The line itself is well formed, but align/ holds no c3.phones, and the error has to name that
  // file.
  yk_test::write_file(dir / "utts.txt", "c3|/x/c3.wav|cat|flite:slt\n");
  EXPECT_EQ(enkit_train::read_corpus(dir.string(), kPhones, utts, error), -1);
  EXPECT_NE(error.find("c3.phones"), std::string::npos) << error;
  fs::remove_all(dir);
}

}  // namespace
