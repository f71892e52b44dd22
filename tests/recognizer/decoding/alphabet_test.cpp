/*
 * Checks how a label table is read, searched, extended, copied and written back, largely by
 * comparing text: a table is written to a string before and after an operation, and the two must
 * match or differ in a known way. Tables come from a small fixture, from the literal kDuplicates,
 * whose labels can be worked out by hand, or from lists parsed inside a test. Label ranges are
 * half-open, and label 0 is left to "<eps>". Copies share the entries that were read until a
 * change reaches inside that block, so the tests on copies edit one table and then look at the
 * other.
 */
#include "recognizer/decoding/alphabet.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/log_capture.h"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The trailing slash matters, because file names are appended to this string directly.
const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";

using yk_test::read_file;

// Returns the table without testing the stream, so the entry count of 17 checked by the callers is
// what shows that the fixture was read.
DX_SR::Alphabet load_tiny() {
  DX_SR::Alphabet a;
  std::ifstream in(kDir + "tiny.alphabet");
  in >> a;
  return a;
}

TEST(Alphabet, TextRoundTripDropsSingleTokenLines) {
  const DX_SR::Alphabet a = load_tiny();
  EXPECT_EQ(a.entry_count(), 17);
  EXPECT_EQ(a.pron_of_index(9), "go_0");  // "orphan" took no label
  std::ostringstream out;
  out << a;
  std::string expected = read_file(kDir + "tiny.alphabet");
  // Seven characters are the six letters of "orphan" and its newline. If the fixture lost that
  // line, find would give npos and erase would throw.
  expected.erase(expected.find("orphan\n"), 7);
  EXPECT_EQ(out.str(), expected);
  // The second pass checks that the written form is stable: reading the output and writing it
  // again gives the same text.
  DX_SR::Alphabet b;
  std::istringstream in(out.str());
  in >> b;
  std::ostringstream again;
  again << b;
  EXPECT_EQ(again.str(), out.str());
  EXPECT_EQ(a.verify(), 0);
}

TEST(Alphabet, RangesAndLookUps) {
  const DX_SR::Alphabet a = load_tiny();
  using R = DX_SR::Alphabet::Range;
  // The second number is one past the last label, so HMMs are labels 1 and 2 and the monophones 3
  // to 6.
  EXPECT_EQ(a.hmm_label_range(), R(1, 3));
  EXPECT_EQ(a.mono_label_range(), R(3, 7));
  EXPECT_EQ(a.word_label_range(), R(7, 17));  // ends at the entry count
  EXPECT_EQ(a.grammar_label_range(), R(14, 15));
  EXPECT_EQ(a.expand_label_range(), R(15, 17));
  EXPECT_EQ(a.whole_label_range(), R(1, 17));
  EXPECT_EQ(a.start_symbol(), 7);
  EXPECT_EQ(a.end_symbol(), 8);
  EXPECT_EQ(a.short_pause_symbol(), 2);

  // Expected label of a name within each range, -1 where that range lacks it. "sil" has one label
  // as an HMM (1) and another as a monophone (3), "Go_0" shows that case counts, and "<eps>" at
  // label 0 lies outside the four ranges.
  const struct {
    const char* name;
    int hmm, mono, word, expand;
  } cases[] = {
      {"sil", 1, 3, -1, -1},     {"sp", 2, -1, -1, -1},       {"a", -1, 4, -1, -1},
      {"go_1", -1, -1, 10, -1},  {"$num", -1, -1, 13, -1},    {"$gram", -1, -1, 14, -1},
      {"hello", -1, -1, 15, 15}, {"#phi", -1, -1, 16, 16},    {"Go_0", -1, -1, -1, -1},
      {"<eps>", -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.hmm_index(c.name), c.hmm);
    EXPECT_EQ(a.mono_index(c.name), c.mono);
    EXPECT_EQ(a.word_index(c.name), c.word);
    EXPECT_EQ(a.expand_index(c.name), c.expand);
  }
  for (int label : {1, 2}) EXPECT_TRUE(a.is_hmm_label(label));
  for (int label : {0, 3, 7}) EXPECT_FALSE(a.is_hmm_label(label));
  // The test by label is narrower than the look-up by name: word_index gives 15 for "hello", yet
  // 13 to 16 are not word labels here. Labels at or behind the entry count, such as 17 and 1000,
  // do count as words.
  for (int label : {7, 12, 17, 1000}) EXPECT_TRUE(a.is_word_label(label)) << label;
  for (int label : {6, 13, 14, 15, 16}) EXPECT_FALSE(a.is_word_label(label)) << label;
  // The two labels just outside the table, -1 and the entry count itself, give an empty string.
  EXPECT_EQ(a.pron_of_index(-1), "");
  EXPECT_EQ(a.pron_of_index(17), "");
  EXPECT_EQ(a.word_of_pron_index(10), "go");
  EXPECT_EQ(a.word_of_pron_index(99), "");
}

TEST(Alphabet, WordsWithSeveralPronunciations) {
  const DX_SR::Alphabet a = load_tiny();
  // Starts at a value no call would return, so the checks show that count is written each time,
  // including the 0 for an unknown word.
  int count = -5;
  EXPECT_EQ(a.word_start_index("go", count), 9);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a.word_start_index("run", count), 11);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(a.word_start_index("<s>", count), 7);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(a.word_start_index("walk", count), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(a.word_start_index("</s>"), 8);
  // The range is the start label plus the count: "go" starts at 9 with two pronunciations, which
  // gives 9 to 11. An unknown word gives -1 for both ends.
  EXPECT_EQ(a.word_range("go"), DX_SR::Alphabet::Range(9, 11));
  EXPECT_EQ(a.word_range("ran"), DX_SR::Alphabet::Range(12, 13));
  EXPECT_EQ(a.word_range("walk"), DX_SR::Alphabet::Range(-1, -1));

  // Only a second pronunciation present: no start.
  DX_SR::Alphabet b;
  // The search range {1, 1} is empty, so nothing can be reused and the entry is appended. Its name
  // ends in _1, and the word has no entry to start from.
  b.add_entry("w_1", "w", {1, 1});
  EXPECT_EQ(b.word_start_index("w", count), -1);
  EXPECT_EQ(count, 0);
}

TEST(Alphabet, ExpandWordsAddedAndRemoved) {
  DX_SR::Alphabet a = load_tiny();
  std::ostringstream before;
  before << a;
  a.add_expand_words("");
  EXPECT_EQ(a.entry_count(), 17);
  // Runs of spaces, tabs and newlines separate the words, and the repeated "a" is taken once: 17
  // entries become 19, not 20.
  a.add_expand_words("a  b\ta\n");
  ASSERT_EQ(a.entry_count(), 19);
  EXPECT_EQ(a.pron_of_index(17), "a");
  EXPECT_EQ(a.pron_of_index(18), "b");
  EXPECT_EQ(a.word_label_range().second, 19);
  EXPECT_EQ(a.word_index("a"), -1);  // run-time expand words are not word labels by name
  EXPECT_EQ(a.mono_index("a"), 4);   // the monophone keeps its own label
  a.add_expand_words("b hello");
  EXPECT_EQ(a.entry_count(), 20);     // b reused, hello added behind the last entry
  // The range {17, 20} limits the search to the run-time words. Over the whole table "hello" would
  // be found at its read label 15 first.
  EXPECT_EQ(a.index_of_pron("hello", {17, 20}), 19);
  // Removal goes back to the end of the expand range as read, so the file's own expand words, 15
  // and 16, stay.
  a.remove_expand_words();
  std::ostringstream after;
  after << a;
  EXPECT_EQ(after.str(), before.str());
  EXPECT_EQ(a.word_index("hello"), 15);
  EXPECT_EQ(a.index_of_pron("b", {0, 100}), 5);
  // A second removal finds nothing more to drop and must not eat into the read entries.
  a.remove_expand_words();
  EXPECT_EQ(a.entry_count(), 17);
}

// A decoder's copy of a network set's alphabet shares the read entries; the expand
// words each copy adds stay its own.
TEST(Alphabet, CopiesShareReadEntriesAndKeepTheirOwnExpandWords) {
  const DX_SR::Alphabet original = load_tiny();
  std::ostringstream text;
  text << original;
  DX_SR::Alphabet one = original;
  DX_SR::Alphabet two = original;
  // Sharing is checked against the original and between the two copies, since both must refer to
  // the same block.
  EXPECT_TRUE(one.shares_entries_with(original));
  EXPECT_TRUE(two.shares_entries_with(one));
  one.add_expand_words("a hello");
  two.add_expand_words("zzz");
  ASSERT_EQ(one.entry_count(), 19);
  ASSERT_EQ(two.entry_count(), 18);
  // Both copies use label 17 for a different word, so a run-time label has a meaning only together
  // with the copy that gave it.
  EXPECT_EQ(one.pron_of_index(17), "a");
  EXPECT_EQ(two.pron_of_index(17), "zzz");
  EXPECT_EQ(one.index_of_pron("zzz", {17, 19}), -1);
  EXPECT_EQ(two.index_of_pron("hello", {17, 18}), -1);
  EXPECT_EQ(one.index_of_pron("hello", {17, 19}), 18);
  EXPECT_EQ(one.word_index("hello"), 15);  // the read label, found through the shared block
  EXPECT_TRUE(one.shares_entries_with(two)) << "expand words must not copy the read entries";
  std::ostringstream untouched;
  untouched << original;
  EXPECT_EQ(untouched.str(), text.str());
  EXPECT_EQ(original.entry_count(), 17);
  one.remove_expand_words();
  std::ostringstream back;
  back << one;
  EXPECT_EQ(back.str(), text.str());
  // Reading a new table into a copy leaves the others as they were.
  std::istringstream in(text.str());
  in >> two;
  EXPECT_FALSE(two.shares_entries_with(one));
  EXPECT_EQ(one.entry_count(), 17);
}

TEST(Alphabet, ParseResourceFromLists) {
  DX_SR::Alphabet a;
  const std::string hmm = kDir + "tiny.hmm", mono = kDir + "tiny.mono", words = kDir + "tiny.words";
  // Type 1 takes the HMM names from a list file. The remaining lists are null, so the grammar
  // range is empty and ends where the words end, at 21, and "#phi" is appended behind it as label
  // 21.
  ASSERT_EQ(a.parse_resource(1, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false), 0);
  EXPECT_EQ(a.hmm_label_range(), DX_SR::Alphabet::Range(1, 10));
  EXPECT_EQ(a.mono_label_range(), DX_SR::Alphabet::Range(10, 14));
  EXPECT_EQ(a.word_index("ab_0"), 16);
  EXPECT_EQ(a.word_label_end(), 21);
  EXPECT_EQ(a.grammar_label_end(), 21);
  EXPECT_EQ(a.expand_index("#phi"), 21);
  EXPECT_EQ(a.expand_label_end(), 22);
  EXPECT_EQ(a.start_symbol(), 14);
  EXPECT_EQ(a.short_pause_symbol(), 2);
  EXPECT_EQ(a.verify(), 0);

  DX_SR::Alphabet bad;
  // An unknown resource type and an HMM list that cannot be opened both give -1.
  EXPECT_EQ(bad.parse_resource(7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false), -1);
  EXPECT_EQ(bad.parse_resource(1, "/nonexistent/hmm", nullptr, nullptr, nullptr, nullptr, nullptr, false), -1);
}

TEST(Alphabet, ParseTriphoneResourceTakesHmmNamesFromTheStateMap) {
  const std::filesystem::path map_path =
      std::filesystem::temp_directory_path() / ("yk_state_map_" + std::to_string(::getpid()));
  // The process id in the name keeps parallel runs apart. The lines cover a name with a number, an
  // empty line, a name alone, and a line with a third field.
  yk_test::write_file(map_path, "a-b+c 3\nb 4\n\nlonely\nsil 0 extra\n");
  DX_SR::Alphabet a;
  const std::string mono = kDir + "tiny.mono", words = kDir + "tiny.words";
  // The first path does not exist and the call still has to return 0, so the result must not
  // depend on that argument.
  const int status = a.parse_triphone_resource("/nonexistent/not-read", map_path.c_str(), mono.c_str(),
                                               words.c_str(), nullptr, nullptr, nullptr);
  // The file is removed before the status is checked, because a failing ASSERT leaves the test at
  // once and would leave the file behind.
  std::filesystem::remove(map_path);
  ASSERT_EQ(status, 0);
  // "a-b+c", "b", "sil" (lines with a second field), then "sp".
  EXPECT_EQ(a.hmm_label_range(), DX_SR::Alphabet::Range(1, 5));
  EXPECT_EQ(a.hmm_index("a-b+c"), 1);
  // The empty line and "lonely" use up no label, so "sil" from the fifth line gets 3 and the
  // appended "sp" gets 4.
  EXPECT_EQ(a.hmm_index("sil"), 3);
  EXPECT_EQ(a.hmm_index("lonely"), -1);
  EXPECT_EQ(a.short_pause_symbol(), 4);
  EXPECT_EQ(a.mono_label_range(), DX_SR::Alphabet::Range(5, 9));
  EXPECT_EQ(a.start_symbol(), 9);
  // The words start at 9 here and at 14 in the list test; "ab_0" is two behind the start in both,
  // 11 and 16.
  EXPECT_EQ(a.word_index("ab_0"), 11);
  EXPECT_EQ(a.grammar_label_end(), a.word_label_end());
  EXPECT_EQ(a.expand_index("#phi"), a.word_label_end());
  EXPECT_EQ(a.expand_label_end(), a.entry_count());
  EXPECT_EQ(a.verify(), 0);

  struct Case {
    const char* state_map;
    std::string message;
  };
  // A null path and a path that cannot be opened have their own messages, and the second one names
  // the path.
  const Case cases[] = {{nullptr, "state map read error"}, {"/nonexistent/map", "read state map failed /nonexistent/map"}};
  for (const Case& c : cases) {
    DX_SR::Alphabet bad;
    testing::internal::CaptureStderr();
    EXPECT_EQ(bad.parse_triphone_resource(nullptr, c.state_map, mono.c_str(), nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.message;
    // One entry is what a new table holds, so the failed parse has added nothing.
    EXPECT_EQ(bad.entry_count(), 1);
  }
}

TEST(Alphabet, VerifyCatchesInconsistentFiles) {
  // The expand range must end at the last entry, since run-time expand words are
  // numbered from there.
  std::string text =
      "eps 0\nstart -1\nend -1\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 1\n"
      "word_label_range 2\nclass_label_range 2\ngrammar_label_range 2\nexpand_label_range 5\nentry_cnt 2\n"
      "<eps> <eps>\nw_0 w\n";
  DX_SR::Alphabet a;
  std::istringstream in(text);
  testing::internal::CaptureStderr();
  in >> a;
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(in.fail()) << "the reader fails on what verify rejects";
  EXPECT_EQ(a.entry_count(), 2);
  // The expand range ends at 5 while the table holds 2 entries. The failed read keeps those
  // entries, which is why verify can be asked again afterwards.
  EXPECT_EQ(a.verify(), -1);
  // A count larger than the file and garbage counts leave what was read.
  DX_SR::Alphabet b;
  std::istringstream huge(
      "eps 0\nstart 0\nend 0\nshort_pause_symbol 0\nhmm_label_range 1\nmono_label_range 1\n"
      "word_label_range 1\nclass_label_range 1\ngrammar_label_range 1\nexpand_label_range 1\n"
      "entry_cnt 99999999999\n<eps> <eps>\n");
  huge >> b;
  // 99999999999 is more than a 32-bit int can hold. The table still ends up with one entry instead
  // of a size taken from that number.
  EXPECT_EQ(b.entry_count(), 1);
}

TEST(Alphabet, MapBetweenAlphabets) {
  const DX_SR::Alphabet from = load_tiny();
  DX_SR::Alphabet to = load_tiny();
  int* map = nullptr;
  // The pointer must be null on entry. The call allocates one int per label of the first table,
  // and the caller frees the array with delete[].
  ASSERT_EQ(DX_SR::Alphabet::gen_alphabet_map(&from, &to, map), 0);
  for (int i = 0; i < from.entry_count(); ++i) EXPECT_EQ(map[i], i);
  delete[] map;

  int dummy = 0;
  int* preset = &dummy;
  // A pointer that is already set is refused and left alone, so an array the caller still owns is
  // not lost.
  EXPECT_EQ(DX_SR::Alphabet::gen_alphabet_map(&from, &to, preset), -1);
  EXPECT_EQ(preset, &dummy);

  DX_SR::Alphabet small;
  map = nullptr;
  EXPECT_EQ(DX_SR::Alphabet::gen_alphabet_map(&from, &small, map), -1);
  // Works whether or not the failed call allocated a map, since delete[] on null does nothing.
  delete[] map;
}

}  // namespace

namespace {

TEST(Alphabet, EraseWordsIsRefusedAndChangesNothing) {
  DX_SR::Alphabet a = load_tiny();
  std::ostringstream before;
  before << a;
  testing::internal::CaptureStderr();
  EXPECT_EQ(a.erase_words(), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error , forbid using "), std::string::npos);
  std::ostringstream after;
  after << a;
  EXPECT_EQ(after.str(), before.str());
}

TEST(Alphabet, ReaderFailsOnRangesVerifyRejects) {
  // The order must be that of the ends array below, because the text is built by pairing the two
  // by index.
  const std::string keys[] = {"hmm_label_range",   "mono_label_range",    "word_label_range",
                              "class_label_range", "grammar_label_range", "expand_label_range"};
  // Range ends of a two-entry table; diagnostics on standard error, never the logger.
  const struct {
    const char* what;
    // Each end has to be at least the one before it, counting from label 1, and the last must
    // equal the entry count. With {1, 3, 2, ...} the monophones would end at 3 and the words at 2,
    // hence "3 before 2".
    int ends[6];
    const char* message;
  } cases[] = {
      {"expand range past the entries", {1, 1, 2, 2, 2, 5}, "expand range ends at 5 but the table holds 2 entries\n"},
      {"expand range short of the entries", {1, 1, 1, 1, 1, 1}, "expand range ends at 1 but the table holds 2 entries\n"},
      {"ends out of order", {1, 3, 2, 2, 2, 2}, "range ends out of order: 3 before 2\n"},
      {"HMM range before label 1", {-2147483000, 1, 2, 2, 2, 2}, "range ends out of order: 1 before -2147483000\n"},
      {"ends far apart", {1, 2147483000, 2, 2, 2, 2}, "range ends out of order: 2147483000 before 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "eps 0\nstart -1\nend -1\nshort_pause_symbol -1\n";
    for (int i = 0; i < 6; ++i) text += keys[i] + " " + std::to_string(c.ends[i]) + "\n";
    text += "entry_cnt 2\n<eps> <eps>\nw_0 w\n";
    DX_SR::Alphabet a;
    std::istringstream in(text);
    // Set up before the read, so that a line sent to the logger would be caught and fail the check
    // for no entries.
    log_capture logs;
    testing::internal::CaptureStderr();
    in >> a;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(a.entry_count(), 2) << "what was read stays";
    const std::string tail = c.message;
    // The message must be the end of the output and "src/alphabet:" its beginning; what stands
    // between them is left open. The size is compared first because the unsigned subtraction would
    // wrap around for a shorter output.
    EXPECT_TRUE(err.size() >= tail.size() && err.compare(err.size() - tail.size(), std::string::npos, tail) == 0)
        << err;
    EXPECT_EQ(err.rfind("src/alphabet:", 0), 0u) << err;
    EXPECT_TRUE(logs.entries().empty()) << logs.all();
  }
  // A table that verifies reads without a line.
  std::ifstream tiny(kDir + "tiny.alphabet");
  DX_SR::Alphabet a;
  testing::internal::CaptureStderr();
  tiny >> a;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(tiny.fail());
}

TEST(Alphabet, HmmNamesOfAModelAreEmpty) {
  DX_SR::Alphabet a;
  // The text put in beforehand shows that the call empties the string, and does not merely leave
  // it as it was.
  std::string names = "left over";
  EXPECT_EQ(a.read_hmm_name((kDir + "tiny.hmm").c_str(), names), 0);
  EXPECT_EQ(names, "");
  // Type 0 therefore keeps the HMM range empty: the monophones start at label 1.
  const std::string hmm = kDir + "tiny.hmm", mono = kDir + "tiny.mono", words = kDir + "tiny.words";
  ASSERT_EQ(a.parse_resource(0, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false), 0);
  EXPECT_EQ(a.hmm_label_range(), DX_SR::Alphabet::Range(1, 1));
  EXPECT_EQ(a.mono_label_range().first, 1);
  EXPECT_EQ(a.verify(), 0);
}

}  // namespace

namespace {

using Range = DX_SR::Alphabet::Range;

// "sil" lies in the HMM range (1), twice in the monophone range (4, 6), in the word
// range with a text of its own (12) and in the expand range (14); names and texts longer
// than a short string's inline buffer.
const std::string kDuplicates =
    "eps 0\nstart 7\nend 8\nshort_pause_symbol 2\nhmm_label_range 4\nmono_label_range 7\n"
    "word_label_range 13\nclass_label_range 13\ngrammar_label_range 14\nexpand_label_range 16\n"
    "entry_cnt 16\n"
    "<eps> <eps>\nsil sil\nsp sp\na_very_long_hmm_name_beyond_sso a_very_long_hmm_name_beyond_sso\n"
    "sil sil\na a\nsil sil\n"
    "<s> <s>\n</s> </s>\na_0 a\na_long_pronunciation_name_0 a_long_pronunciation_name\n"
    "a_long_pronunciation_name_1 a_long_pronunciation_name\nsil different_text_longer_than_sixteen\n"
    "$gram $gram\nsil sil\n#phi #phi\n";

// Reads a table from text and drops the diagnostics, so that an expected failure does not clutter
// the test output. It opens its own standard error capture, and gtest allows one at a time, so
// callers must not hold one. The table is returned even when the read failed.
DX_SR::Alphabet read_text(const std::string& text, bool* failed = nullptr) {
  DX_SR::Alphabet a;
  std::istringstream in(text);
  testing::internal::CaptureStderr();
  in >> a;
  testing::internal::GetCapturedStderr();
  if (failed != nullptr) *failed = in.fail();
  return a;
}

// One expected look-up: the name, the half-open range to search, and the label to be found, or -1
// for none.
struct LookUp {
  const char* name;
  Range range;
  int label;
};

// Worked from kDuplicates by hand: the lowest label of the name within [first, end).
const LookUp kDuplicateLookUps[] = {
    {"sil", {1, 4}, 1},        {"sil", {4, 7}, 4},        {"sil", {5, 7}, 6},     {"sil", {7, 13}, 12},
    {"sil", {7, 16}, 12},      {"sil", {13, 16}, 14},     {"sil", {2, 100}, 4},   {"sil", {0, 1}, -1},
    {"sil", {13, 14}, -1},     {"sil", {15, 16}, -1},     {"sil", {7, 12}, -1},   {"si", {0, 16}, -1},
    {"sill", {0, 16}, -1},     {"a", {4, 7}, 5},          {"a", {7, 16}, -1},     {"#phi", {14, 16}, 15},
    {"a_very_long_hmm_name_beyond_sso", {1, 4}, 3},       {"a_very_long_hmm_name_beyond_sso", {4, 16}, -1},
    {"a_long_pronunciation_name_1", {7, 13}, 11},         {"a_long_pronunciation_name", {0, 16}, -1},
    {"a_long_pronunciation_name_", {0, 16}, -1},          {"<eps>", {0, 1}, 0},
};

// Checks the look-ups on a table whose entries below end are those of kDuplicates. A label at or
// past end counts as removed: "#phi" is expected at 15 when end is 16, and as -1 when end is 15.
void expect_duplicate_look_ups(const DX_SR::Alphabet& a, int end) {
  for (const LookUp& c : kDuplicateLookUps) {
    SCOPED_TRACE(std::string(c.name) + " in [" + std::to_string(c.range.first) + ", " +
                 std::to_string(c.range.second) + ")");
    EXPECT_EQ(a.index_of_pron(c.name, c.range), c.label < end ? c.label : -1);
  }
}

TEST(Alphabet, NamesInSeveralRangesGiveTheirLowestLabelWithinTheRange) {
  const DX_SR::Alphabet a = read_text(kDuplicates);
  ASSERT_EQ(a.entry_count(), 16);
  expect_duplicate_look_ups(a, 16);
  EXPECT_EQ(a.hmm_index("sil"), 1);
  EXPECT_EQ(a.mono_index("sil"), 4);
  EXPECT_EQ(a.word_index("sil"), 12);
  EXPECT_EQ(a.expand_index("sil"), 14);
  EXPECT_EQ(a.pron_of_index(12), "sil");
  EXPECT_EQ(a.word_of_pron_index(12), "different_text_longer_than_sixteen");
  EXPECT_EQ(a.pron_of_index(3), "a_very_long_hmm_name_beyond_sso");
  EXPECT_EQ(a.word_of_pron_index(11), "a_long_pronunciation_name");
  int count = 0;
  // The word is matched by its text, not its name: labels 10 and 11 carry the same text, which
  // gives start 10, count 2 and the range 10 to 12.
  EXPECT_EQ(a.word_start_index("a_long_pronunciation_name", count), 10);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a.word_range("a_long_pronunciation_name"), Range(10, 12));
  // The monophone "a" at label 5 has the same text but lies outside the word range, so just "a_0"
  // at 9 is found.
  EXPECT_EQ(a.word_range("a"), Range(9, 10));
  std::ostringstream out;
  out << a;
  EXPECT_EQ(out.str(), kDuplicates);
}

// Run-time expand words of a copy lie behind the shared entries; a name the shared
// entries hold in another range gets a label of its own, and removal takes all back.
TEST(Alphabet, ExpandWordsOfACopyOverTheSharedEntries) {
  const DX_SR::Alphabet original = read_text(kDuplicates);
  DX_SR::Alphabet copy = original;
  // The new labels are "sil" 16, "zz" 17 and the long name 18; the second "sil" reuses 16.
  copy.add_expand_words("sil zz an_expand_word_beyond_sso_buffer sil");
  ASSERT_EQ(copy.entry_count(), 19);
  EXPECT_TRUE(copy.shares_entries_with(original));
  EXPECT_EQ(copy.index_of_pron("sil", {16, 19}), 16);
  // A range may reach past the table. Label 15 is "#phi", so the first "sil" from there on is the
  // copy's own at 16, while the whole range still gives the shared one at 1.
  EXPECT_EQ(copy.index_of_pron("sil", {15, 100}), 16);
  EXPECT_EQ(copy.index_of_pron("sil", copy.whole_label_range()), 1);
  EXPECT_EQ(copy.index_of_pron("an_expand_word_beyond_sso_buffer", {0, 100}), 18);
  EXPECT_EQ(copy.word_of_pron_index(18), "an_expand_word_beyond_sso_buffer");
  EXPECT_EQ(original.index_of_pron("sil", {15, 100}), -1);
  EXPECT_EQ(original.entry_count(), 16);
  expect_duplicate_look_ups(copy, 16);
  copy.remove_expand_words();
  EXPECT_EQ(copy.entry_count(), 16);
  EXPECT_EQ(copy.index_of_pron("sil", {15, 100}), -1);
  EXPECT_EQ(copy.index_of_pron("zz", {0, 100}), -1);
  expect_duplicate_look_ups(copy, 16);
  std::ostringstream out;
  out << copy;
  EXPECT_EQ(out.str(), kDuplicates);
}

// A change inside the shared entries first takes them back into the table's own: the
// expand range of a file that ends before its last entry, and words parsed into a read
// table. Look-ups stay as they were.
TEST(Alphabet, LookUpsSurviveTakingTheSharedEntriesBack) {
  std::string short_expand = kDuplicates;
  // The 21 characters are the key, the space and the two digits. The range now ends one short of
  // the 16 entries, which makes the read fail but keeps what was read.
  short_expand.replace(short_expand.find("expand_label_range 16"), 21, "expand_label_range 15");
  bool failed = false;
  DX_SR::Alphabet odd = read_text(short_expand, &failed);
  EXPECT_TRUE(failed);
  ASSERT_EQ(odd.entry_count(), 16);
  // Holds the shared block, so that the removal below has a second owner whose view must not
  // change.
  const DX_SR::Alphabet before = odd;
  odd.remove_expand_words();  // drops "#phi" (15) from inside the shared entries
  EXPECT_FALSE(odd.shares_entries_with(before));
  EXPECT_EQ(odd.entry_count(), 15);
  EXPECT_EQ(odd.index_of_pron("#phi", {0, 100}), -1);
  EXPECT_EQ(before.index_of_pron("#phi", {0, 100}), 15);
  expect_duplicate_look_ups(odd, 15);
  std::string written = short_expand;
  written.replace(written.find("entry_cnt 16"), 12, "entry_cnt 15");
  // Erases from the last line to the end of the text, to match the one entry that was dropped.
  written.erase(written.find("#phi #phi\n"));
  std::ostringstream out;
  out << odd;
  EXPECT_EQ(out.str(), written) << "names and texts taken back whole";
  // The new word takes label 15, just freed by the removal, although "sil" also stands at lower
  // labels.
  odd.add_expand_words("sil");
  EXPECT_EQ(odd.index_of_pron("sil", {15, 16}), 15);

  DX_SR::Alphabet grown = read_text(kDuplicates);
  const DX_SR::Alphabet kept = grown;
  std::istringstream words("b_0 b\nsil_0 sil\n");
  ASSERT_EQ(grown.parse_words(words), 0);  // words 16 and 17, then "#phi" 18
  EXPECT_EQ(grown.entry_count(), 19);
  EXPECT_FALSE(grown.shares_entries_with(kept));
  // Taken after the change. The grown table left the block it shared with kept, and copying it
  // must work from a block that includes the new entries.
  const DX_SR::Alphabet copy = grown;
  EXPECT_TRUE(copy.shares_entries_with(grown)) << "the whole table is shared again";
  expect_duplicate_look_ups(grown, 16);
  EXPECT_EQ(grown.word_index("sil_0"), 17);
  EXPECT_EQ(grown.index_of_pron("#phi", {16, 19}), 18);
  // "sil_0" at 17 supplies this range. Labels 12 and 14 bear the bare name "sil" and are not
  // reported as the word.
  EXPECT_EQ(grown.word_range("sil"), Range(17, 18));
  EXPECT_EQ(grown.word_range("a_long_pronunciation_name"), Range(10, 12));
  std::string grown_text = kDuplicates + "b_0 b\nsil_0 sil\n#phi #phi\n";
  // Two words behind 16 entries move the word end to 18. The class and grammar ends stand at 18
  // too, as no such entries follow, and "#phi" brings the expand end and the count to 19.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"word_label_range 13", "word_label_range 18"},
                                 {"class_label_range 13", "class_label_range 18"},
                                 {"grammar_label_range 14", "grammar_label_range 18"},
                                 {"expand_label_range 16", "expand_label_range 19"},
                                 {"entry_cnt 16", "entry_cnt 19"}}) {
    grown_text.replace(grown_text.find(from), from.size(), to);
  }
  std::ostringstream grown_out;
  grown_out << grown;
  EXPECT_EQ(grown_out.str(), grown_text);
  EXPECT_EQ(kept.entry_count(), 16);
  EXPECT_EQ(kept.index_of_pron("sil_0", {0, 100}), -1);
}

// A label whose text is empty keeps it when shared: a later text for it does not take
// its place, and words with an empty text run on over it.
TEST(Alphabet, AnEmptyTextIsATextOnceShared) {
  DX_SR::Alphabet a;
  // The empty word's first pronunciation is named "_0", the empty text plus the suffix. In a new
  // table the first entry gets label 1.
  EXPECT_EQ(a.add_entry("_0", "", {1, 1}), 1);
  EXPECT_EQ(a.add_entry("_1", "", {1, 2}), 2);
  std::istringstream words("w_0 w\n");
  // Adds "w_0" as label 3 and shares the table, so the checks below run on shared entries.
  ASSERT_EQ(a.parse_words(words), 0);
  const DX_SR::Alphabet copy = a;
  ASSERT_TRUE(copy.shares_entries_with(a));
  EXPECT_EQ(a.word_range(""), Range(1, 3));
  // The name is found at label 1 within {0, 4}, so that label is returned and the text "late" is
  // not stored. Were an empty text taken for a missing one, the range of the empty word would no
  // longer start here.
  EXPECT_EQ(a.add_entry("_0", "late", {0, 4}), 1);
  EXPECT_EQ(a.word_of_pron_index(1), "");
  EXPECT_EQ(a.word_range(""), Range(1, 3));
  EXPECT_EQ(a.word_range("w"), Range(3, 4));
}

// malloc's bytes in use (arena and mapped chunks).
long long heap_in_use() {
  // Large blocks are served by mapping and are counted in hblkhd, not uordblks, so a big reserve
  // would be missed without the second field. The sum is signed because callers subtract two
  // readings.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// A count far beyond the lines ends at the end of the stream, as a short file does,
// holding what was read, without reserving for the count.
TEST(Alphabet, ACountBeyondTheLinesClaimsNoMemoryForThem) {
  const std::string header =
      "eps 0\nstart 0\nend 0\nshort_pause_symbol 0\nhmm_label_range 1\nmono_label_range 1\n"
      "word_label_range 1\nclass_label_range 1\ngrammar_label_range 1\nexpand_label_range 1\n";
  const long long before = heap_in_use();
  DX_SR::Alphabet a;
  // Unlike the larger count in the test above, 2000000000 fits a 32-bit int, so it reaches the
  // reader as a valid number of entries.
  std::istringstream in(header + "entry_cnt 2000000000\n<eps> <eps>\n");
  in >> a;
  // The limit is 64 MiB. Room for two billion entries would exceed it even at one byte each, and
  // mapped memory counts although it was not touched.
  EXPECT_LT(heap_in_use() - before, 64ll << 20);
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(a.entry_count(), 1);
  // The ranges all end at 1 and one entry was read, so the table itself is consistent; the stream
  // failed because it ran out of lines.
  EXPECT_EQ(a.verify(), 0);
  EXPECT_EQ(a.index_of_pron("<eps>", {0, 1}), 0);
}

}  // namespace
