/*
 * Drives the whole path from plain text to a binary grammar: lines are preprocessed and segmented
 * against a word list, counted into an ARPA model, turned into network text and packed behind a
 * 12-byte header. The blob is then read back with the recogniser's own network code. Kit supplies
 * the word list and alphabet files and the parsed labels that the checks need. init must succeed
 * before process_text or seg. The alphabet's bytes matter beyond its labels, since their checksum
 * goes into the header.
 */
#include "networks/text_to_grammar/text_to_wfst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "networks/text_to_grammar/seg_to_wfst.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "recognizer/decoding/on_demand_wfst.h"
#include "segmenter_data.h"
#include "tests/networks/segmenter/segmenter_test_kit.h"
#include "tests/networks/text_to_grammar/gbk_kit.h"
#include "tests/networks/text_to_grammar/grammar_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

using DX_SR::GramWfstNetwork;
using gbk_kit::gbk;

// Reads four bytes, lowest first: BE EF 33 01 gives 20180926. The casts through unsigned char keep
// a byte such as FF from spreading its sign over the upper bits. There is no bounds check, so the
// caller must make sure that off + 4 bytes exist.
std::uint32_t u32_at(const std::string& b, std::size_t off) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[off])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[off + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[off + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[off + 3])) << 24;
}

// Recomputes the alphabet checksum apart from the code under test: the byte values added up modulo
// 2147483647. "abc" gives 97 + 98 + 99 = 294, and a byte FF counts as 255 because it is read as
// unsigned.
std::uint32_t byte_sum(const std::string& bytes) {
  std::uint64_t sum = 0;
  for (unsigned char c : bytes) sum = (sum + c) % 2147483647u;
  return static_cast<std::uint32_t>(sum);
}

// A word list and its alphabet in a scratch folder (TMPDIR too, for the segmenter).
class Kit {
 public:
  // The word list is given apart from the alphabet's words, so a test can have a word that the
  // alphabet knows but the segmenter does not.
  Kit(const std::vector<std::string>& words, const std::string& list_text) {
    list = (tmp.dir() / "words.txt").string();
    alphabet = (tmp.dir() / "adapt.alphabet").string();
    yk_test::write_file(list, list_text);
    alphabet_text = grammar_kit::alphabet_text(words);
    yk_test::write_file(alphabet, alphabet_text);
    std::istringstream in(alphabet_text);
    in >> labels;
  }
  explicit Kit(const std::vector<std::string>& words) : Kit(words, joined(words)) {}
  static std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += w + "\n";
    return out;
  }
  int init(TextToWfst& t, const char* type) {
    testing::internal::CaptureStderr();
    // The second path is the word "null", not an empty string, because init refuses an empty one.
    const int r = t.init(list, "null", alphabet, type);
    testing::internal::GetCapturedStderr();
    return r;
  }

  // Tests that declare their Kit before the TextToWfst have the converter destroyed first, so the
  // files outlive it.
  seg_test::scoped_tmpdir tmp;
  std::string list, alphabet, alphabet_text;
  DX_SR::Alphabet labels;
};

int quiet_process(TextToWfst& t, const std::string& text, std::string& out, bool segmented, std::string* err = nullptr) {
  // Google Test allows one stderr capture at a time, so this helper must not be called between
  // another CaptureStderr and its GetCapturedStderr.
  testing::internal::CaptureStderr();
  const int r = t.process_text(text, out, segmented);
  const std::string e = testing::internal::GetCapturedStderr();
  if (err != nullptr) *err = e;
  return r;
}

// The blob's header is well formed, its body reads and verifies over the alphabet.
void expect_blob_reads(const std::string& blob, const Kit& kit, GramWfstNetwork& net) {
  // The header is three 4-byte numbers: a fixed value, the alphabet's checksum and the length of
  // the body. The size is checked first because u32_at reads without looking at it. A failed
  // ASSERT leaves only this helper, so the caller goes on with whatever the network then holds.
  ASSERT_GE(blob.size(), 12u);
  EXPECT_EQ(u32_at(blob, 0), 20180926u);
  EXPECT_EQ(u32_at(blob, 4), byte_sum(kit.alphabet_text));
  EXPECT_EQ(u32_at(blob, 8), blob.size() - 12);
  std::string body;
  // The body comes back without the header, and only when the checksum given matches the one in
  // the blob.
  ASSERT_EQ(GramWfstNetwork::blob_body(blob, byte_sum(kit.alphabet_text), &body), GramWfstNetwork::kBlobOk);
  testing::internal::CaptureStderr();
  const int read = net.read_from_buff(body, &kit.labels);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(read, 0);
  ASSERT_EQ(net.verify(&kit.labels), 0);
  EXPECT_EQ(net.nFinalStates, 1u);
}

// Every non-zero arc label is one of the words or a fixed symbol.
std::set<std::string> word_labels(const GramWfstNetwork& net, const DX_SR::Alphabet& labels) {
  std::set<std::string> out;
  for (std::uint32_t i = 0; i < net.nTransitions; ++i) {
    const std::uint32_t l = net.transitions[i].label();
    // Label 0 is the empty label, which carries no word.
    if (l == 0) continue;
    if (static_cast<int>(l) == labels.start_symbol() || static_cast<int>(l) == labels.end_symbol() ||
        static_cast<int>(l) == labels.word_start_index("LVCSR")) {
      continue;
    }
    out.insert(labels.word_of_pron_index(static_cast<int>(l)));
  }
  return out;
}

TEST(TextToWfst, AlphabetChecksum) {
  const struct {
    std::string bytes;
    std::uint32_t sum;
  } cases[] = {{"abc", 294u}, {"\xFF", 255u}, {"", 0u}};
  for (const auto& c : cases) {
    Kit kit({"hello"});
    // Replaces the alphabet that Kit wrote. init accepts even an empty file, so it does not check
    // the contents as an alphabet at this point.
    yk_test::write_file(kit.alphabet, c.bytes);
    TextToWfst t;
    ASSERT_EQ(kit.init(t, "ENG"), 0);
    EXPECT_EQ(t.alphabet_checksum(), c.sum);
  }
}

TEST(TextToWfst, InitFailures) {
  Kit kit({"hello"});
  const std::string missing = (kit.tmp.dir() / "missing").string();
  const struct {
    std::string dict, second, alphabet, type;
    const char* message;
  } cases[] = {
      {kit.list, "null", kit.alphabet, "CN", "Unresolved type"},
      {kit.list, "null", missing, "ENG", "Read file failed:"},
      {"", "null", kit.alphabet, "ENG", "Text path can not be empty string"},
      {kit.list, "", kit.alphabet, "ENG", "Text path can not be empty string"},
      {missing, "null", kit.alphabet, "ENG", "Failed to init seg"},
      {missing, "null", kit.alphabet, "CH", "Failed to init seg"},
  };
  // Each failed init has to leave the object refusing work. One capture spans all three calls, so
  // the text holds both the reason for the failure and the later complaint about the missing init.
  for (const auto& c : cases) {
    TextToWfst t;
    std::string out = "kept";
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.init(c.dict, c.second, c.alphabet, c.type), -1) << c.message;
    EXPECT_EQ(t.process_text("hello", out, false), -1);
    EXPECT_EQ(t.seg("hello", out), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("[ERROR] text_to_wfst.cpp:")), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("It hadn't yet been initialized"), std::string::npos) << err;
    EXPECT_EQ(out, "kept");
  }
}

TEST(TextToWfst, EmptyResults) {
  Kit kit({"hello", "world"});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "ENG"), 0);
  // Three ways to end up without words: no text at all, punctuation and unlisted words, and bare
  // line feeds. Each is a success with an emptied result, unlike a failure, which returns -1 and
  // leaves the result as it was.
  for (const std::string& text : {std::string(), std::string("!!! ???\nmy cat\n\n"), std::string("\n\n")}) {
    std::string out = "stale", err;
    EXPECT_EQ(quiet_process(t, text, out, false, &err), 0);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("Text is empty string and hot word wfst will be deleted"), std::string::npos) << err;
  }
}

// P(w | h) = count(h w) / distinct words after h: after "<s>" come hello once and
// world twice, so 1/2 and 2/2; arcs carry 9 ln p - 5.
TEST(TextToWfst, WordArcsAfterSentenceStart) {
  Kit kit({"hello", "world"});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "ENG"), 0);
  std::string blob;
  // Case is folded and punctuation dropped, so the three sentences are "hello world", "world" and
  // "world hello".
  ASSERT_EQ(quiet_process(t, "Hello, world!\nWORLD\nworld hello", blob, false), 0);
  GramWfstNetwork net;
  expect_blob_reads(blob, kit, net);
  std::uint32_t after_start = 0, after_bos = 0, next = 0;
  float w = 0;
  // The path to a first word is the LVCSR arc, then "<s>", then the word. The weights of the first
  // two arcs are overwritten in w without being looked at.
  ASSERT_TRUE(net.find_des_state_nobow(net.getInitState(), kit.labels.word_start_index("LVCSR"), 0, &after_start, &w));
  ASSERT_TRUE(net.find_des_state_nobow(after_start, kit.labels.start_symbol(), 0, &after_bos, &w));
  ASSERT_TRUE(net.find_des_state_nobow(after_bos, kit.labels.word_start_index("hello"), 0, &next, &w));
  EXPECT_NEAR(w, -11.238325f, 1e-4);  // 9 ln 0.5 - 5
  ASSERT_TRUE(net.find_des_state_nobow(after_bos, kit.labels.word_start_index("world"), 0, &next, &w));
  // 2/2 is 1 and its log 0, so only the fixed -5 is left.
  EXPECT_NEAR(w, -5.0f, 1e-5);

  // The same lines already segmented give the same blob.
  std::string segmented;
  // The segmented lines carry no sentence marks and still give the same bytes, so the marks are
  // added after segmentation.
  ASSERT_EQ(quiet_process(t, "hello world\nworld\nworld hello\n", segmented, true), 0);
  EXPECT_EQ(segmented, blob);
}

TEST(TextToWfst, LineLimit) {
  Kit kit({"hello"});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "ENG"), 0);
  std::string lines;
  for (int i = 0; i < 500000; ++i) lines += "hello\n";
  std::string out, err;
  // The text has 500002 lines, but "nothing" is not in the word list and "!!!" holds no letters,
  // which leaves exactly 500000 that count.
  ASSERT_EQ(quiet_process(t, lines + "nothing\n!!!\n", out, false), 0) << "lines without words do not count";
  EXPECT_GT(out.size(), 12u);
  std::string kept = out;
  // One more line with a word makes 500001 and goes over the limit; the earlier result must
  // survive the refusal.
  EXPECT_EQ(quiet_process(t, lines + "hello\n", out, false, &err), -1);
  EXPECT_NE(err.find("The text must not exceed 500000 lines"), std::string::npos);
  EXPECT_EQ(out, kept);
  EXPECT_EQ(quiet_process(t, lines + "hello\n", out, true), 0) << "segmented lines are not counted";
}

TEST(TextToWfst, FailuresInsideTheRun) {
  // An alphabet without "LVCSR_0": the network text cannot be made.
  Kit kit({"hello"});
  // Written over the alphabet from Kit. init still succeeds, so the missing symbol shows up only
  // when process_text builds the network.
  yk_test::write_file(kit.alphabet, "eps 0\nstart 1\nend 2\nshort_pause_symbol -1\nhmm_label_range 1\n"
                                    "mono_label_range 1\nword_label_range 4\nclass_label_range 4\n"
                                    "grammar_label_range 4\nexpand_label_range 5\nentry_cnt 5\n"
                                    "<eps> <eps>\n<s> <s>\n</s> </s>\nhello_0 hello\n#phi #phi\n");
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "ENG"), 0);
  std::string out = "kept", err;
  EXPECT_EQ(quiet_process(t, "hello hello", out, false, &err), -1);
  EXPECT_NE(err.find("Build wfst failed"), std::string::npos) << err;
  EXPECT_EQ(out, "kept");

  // Chinese: a line that is not GBK.
  Kit zh({gbk("我们")});
  TextToWfst c;
  ASSERT_EQ(zh.init(c, "CH"), 0);
  // These two bytes are not a GBK character, so the change to UTF-8 fails and the whole text is
  // refused rather than the one line skipped.
  EXPECT_EQ(quiet_process(c, "\xFF\xFF", out, false, &err), -1);
  EXPECT_NE(err.find("Preprocess failed"), std::string::npos) << err;
  EXPECT_EQ(quiet_process(c, "\xFF\xFF", out, true), 0) << "segmented lines skip the preprocessor";
}

TEST(SegToWfst, MalformedArpaIsAFailureNotAnException) {
  Kit kit({"hello"});
  SegToWfst s(kit.alphabet);
  const struct {
    std::string arpa;
    const char* message;
  } cases[] = {
      {"", "Lm string can not be empty string"},
      {"garbage\n", "error to find symbol"},
      {"\\data\\\nngram 1=1\n\n\\1-grams:\n-1 hello\n\n\\end\\\n", "only unigram not supported"},
  };
  // The last two messages are ones that the n-gram generator throws as runtime_error; arpa_to_wfst
  // has to turn them into -1 and a log line.
  for (const auto& c : cases) {
    std::string arpa = c.arpa, wfst;
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.arpa_to_wfst(arpa, wfst), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  std::string empty, out;
  testing::internal::CaptureStderr();
  // Each stage refuses an empty string with -1, whereas process_text answers a text without words
  // with 0.
  EXPECT_EQ(s.seg_to_arpa(empty, out), -1);
  EXPECT_EQ(s.wfst_to_bin(empty, out), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Seg string can not be empty"), std::string::npos) << err;
  EXPECT_NE(err.find("Wfst string can not be empty string"), std::string::npos) << err;
}

TEST(TextToWfst, SecondInitStartsAfresh) {
  // Both alphabets know both words and only the lists differ, so an empty result for "hello" can
  // come only from the word list in use.
  Kit first({"hello", "world"}, "hello\n");
  Kit second({"hello", "world"}, "world\n");
  TextToWfst t;
  ASSERT_EQ(first.init(t, "ENG"), 0);
  ASSERT_EQ(second.init(t, "ENG"), 0);
  std::string out;
  ASSERT_EQ(quiet_process(t, "hello", out, false), 0);
  EXPECT_EQ(out, "") << "the first word list is gone";
  ASSERT_EQ(quiet_process(t, "world", out, false), 0);
  EXPECT_GT(out.size(), 12u);
  testing::internal::CaptureStderr();
  // The type "CN" is refused, and the failure also discards the working setup from the init before
  // it.
  EXPECT_EQ(t.init(first.list, "null", first.alphabet, "CN"), -1);
  EXPECT_EQ(t.process_text("world", out, false), -1) << "a failed init leaves it uninitialised";
  testing::internal::GetCapturedStderr();
}

TEST(TextToWfst, SegJoinsLinesAndHasNoLimit) {
  Kit kit({gbk("我们"), gbk("中国"), gbk("人民")});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "CH"), 0);
  std::string out = "stale";
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.seg(gbk("我们，中国人民！\n\n。。\n人民3个"), out), 0);
  // The earlier result is still in out, so this shows that an empty text clears it.
  EXPECT_EQ(t.seg("", out), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.seg(gbk("我们，中国人民！\n\n。。\n人民3个"), out), 0);
  testing::internal::GetCapturedStderr();
  // Lines without a listed word leave no blank line behind. In the last line the digit and the
  // character after it are not listed words, so only the first word remains.
  EXPECT_EQ(out, gbk("我们 中国 人民\n人民\n"));
}

// A Chinese reference of 700 characters, one blank-joined line, builds.
TEST(TextToWfst, LongChineseReference) {
  Kit kit({gbk("我们"), gbk("中国")});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "CH"), 0);
  std::string text;
  // 175 pieces of four characters make the 700. The order of the two words alternates, so each is
  // followed by itself as well as by the other.
  for (int i = 0; i < 175; ++i) text += gbk(i % 2 == 0 ? "我们中国 " : "中国我们 ");
  std::string blob;
  ASSERT_EQ(quiet_process(t, text, blob, false), 0);
  GramWfstNetwork net;
  expect_blob_reads(blob, kit, net);
  // The exact set shows that both words got through and that no other label did.
  EXPECT_EQ(word_labels(net, kit.labels), (std::set<std::string>{gbk("我们"), gbk("中国")}));
}

// The recogniser's mixed-grammar reader installs the blob, and refuses it for an
// alphabet file of other bytes.
TEST(TextToWfst, InstalledByTheMixedGrammarReader) {
  Kit kit({"hello", "world"});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "ENG"), 0);
  std::string blob;
  ASSERT_EQ(quiet_process(t, "hello world\nworld", blob, false), 0);
  // The reader is handed pointers to both networks, so they are declared before it and outlive it.
  GramWfstNetwork reverse, full;
  expect_blob_reads(blob, kit, reverse);
  expect_blob_reads(blob, kit, full);
  DX_SR::OnDemandWfst od(&reverse, &full, nullptr, nullptr, kit.labels.expand_index("#phi"), &kit.labels, 1.0f, 0.0f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(od.add_mixed_net_buffer(blob, 0.5f, kit.alphabet), 0);
  const std::string other = (kit.tmp.dir() / "other.alphabet").string();
  // One added line feed leaves the alphabet's lines as they were but raises the byte sum by 10,
  // which is enough for the blob to be refused.
  yk_test::write_file(other, kit.alphabet_text + "\n");
  EXPECT_EQ(od.add_mixed_net_buffer(blob, 0.5f, other), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("summary not match"), std::string::npos) << err;
}

// English real data: the pocketsphinx test transcripts over the en-us dictionary.
TEST(TextToWfst, PocketsphinxTranscripts) {
  const std::string dict_path = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
  ASSERT_TRUE(yk_test::debian_data_present(dict_path));
  std::set<std::string> dictionary;
  {
    std::ifstream in(dict_path);
    std::string line;
    while (std::getline(in, line)) {
      const std::string word = line.substr(0, line.find(' '));
      // Entries with a bracketed part, as in word(2), are further pronunciations of a word and
      // would list it again.
      if (!word.empty() && word.find('(') == std::string::npos) dictionary.insert(word);
    }
  }
  ASSERT_GT(dictionary.size(), 100000u);
  std::string text;
  std::set<std::string> expected;
  for (const char* name : {"cards/cards.transcription", "tidigits/tidigits.lsn", "librivox/transcription"}) {
    const std::string path = yk_test::pocketsphinx_testdata(name);
    ASSERT_TRUE(yk_test::debian_data_present(path));
    std::istringstream in(yk_test::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
      // Cuts the utterance name in brackets at the end; without a bracket, find gives npos and the
      // whole line stays.
      line = line.substr(0, line.find('('));
      std::istringstream words(line);
      std::string w, kept;
      while (words >> w) {
        if (w == "<s>" || w == "</s>") continue;
        // Every word goes into the text but only dictionary words are expected back, so the
        // segmenter has to drop the rest. The sentence marks are skipped above because the
        // conversion adds its own.
        if (dictionary.count(w) != 0) expected.insert(w);
        kept += w + " ";
      }
      text += kept + "\n";
    }
  }
  ASSERT_GT(expected.size(), 50u);
  Kit kit({dictionary.begin(), dictionary.end()});
  TextToWfst t;
  ASSERT_EQ(kit.init(t, "ENG"), 0);
  std::string blob;
  ASSERT_EQ(quiet_process(t, text, blob, false), 0);
  GramWfstNetwork net;
  expect_blob_reads(blob, kit, net);
  // Equality works both ways: no known word of the transcripts may be lost, and no other may
  // appear.
  EXPECT_EQ(word_labels(net, kit.labels), expected);
}

// Chinese real data: the pinyin-database dictionary and apt's zh_CN messages.
TEST(TextToWfst, AptChineseMessages) {
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::kPinyinDatabase));
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::kAptZhCnCatalog));
  seg_test::scoped_tmpdir scratch;
  yk_test::pinyin_dict_options options;
  options.max_chars = 4;
  const std::vector<std::string> words =
      yk_test::write_pinyin_gbk_dictionary(yk_test::kPinyinDatabase, (scratch.dir() / "full.txt").string(), options);
  ASSERT_GT(words.size(), 1000u);
  std::set<std::string> listed;
  std::vector<std::string> unique;
  for (const std::string& w : words) {
    // insert reports whether the word is new, so repeats are dropped while the dictionary's order
    // is kept, and each word gets a single alphabet entry.
    if (listed.insert(w).second) unique.push_back(w);
  }
  Kit kit(unique);
  const std::vector<std::string> sentences = yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog);
  ASSERT_GT(sentences.size(), 50u);
  std::string text;
  for (const std::string& s : sentences) text += s + "\n";

  TextToWfst t;
  ASSERT_EQ(kit.init(t, "CH"), 0);
  std::string blob;
  ASSERT_EQ(quiet_process(t, text, blob, false), 0);
  GramWfstNetwork net;
  expect_blob_reads(blob, kit, net);
  const std::set<std::string> labels = word_labels(net, kit.labels);
  EXPECT_GT(labels.size(), 100u);
  // Which words are found in text without blanks is not known beforehand, so the check is that
  // each label is a listed word, with the count above showing that enough were found.
  for (const std::string& w : labels) EXPECT_EQ(listed.count(w), 1u) << gbk_kit::utf8(w);

  std::string segmented;
  testing::internal::CaptureStderr();
  // Runs a single sentence through segmentation alone, without building a network.
  ASSERT_EQ(t.seg(sentences.front(), segmented), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(segmented.empty());
  // Splitting at blanks cannot cut a character, since both bytes of a two-byte GBK character are
  // 0x40 or higher.
  std::istringstream in(segmented);
  std::string w;
  while (in >> w) EXPECT_EQ(listed.count(w), 1u) << gbk_kit::utf8(w);
}

}  // namespace
