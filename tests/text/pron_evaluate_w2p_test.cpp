/*
 * Drives pron_evaluate_w2p from dictionary loading through word lookup to the cutting of Chinese
 * phrases into characters. A kit writes a small alphabet, lexicon tree, segmenter dictionary and
 * resources; init reads them, and process then fills in the type and pronunciations of each
 * word_t, which the tests compare as plain text. The logger and the front end factory are shared
 * by the whole process, so scoped helpers change them and put them back. Most tests are tables of
 * hand-made cases, and the last two build their dictionaries from installed language data.
 * Standard error is captured around calls that run the segmenter, and each capture must end before
 * a check can leave the function.
 */
#include "text/pron_evaluate_w2p.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "networks/text_to_grammar/text_to_wfst.h"
#include "segmenter_data.h"
#include "tests/networks/text_to_grammar/grammar_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"
#include "tests/support/unihan_pinyin.h"
#include "tests/text/w2p_kit.h"

namespace {

using namespace yk_asr_pronunciation_evaluate;

// GBK characters.
const std::string kZhong = "\xD6\xD0";  // zhong1
const std::string kGuo = "\xB9\xFA";    // guo2
const std::string kNi = "\xC4\xE3";     // ni3
const std::string kHao = "\xBA\xC3";    // hao3, hao4
const std::string kRen = "\xC8\xCB";    // ren2
const std::string kMin = "\xC3\xF1";    // min2
const std::string kXin = "\xD0\xC4";    // xin1
const std::string kChang = "\xB3\xA4";  // chang2
const std::string kDe = "\xB5\xC4";     // de5 (neutral tone), di2

// "tomato" also stands in the expanded dictionary with another vowel, so its result tells which
// source answered: "ey" here, "aa" there. "hello" has two variants to show that their order is
// kept.
const w2p_kit::Lexicon kEnglish = {
    {"about", {"ah b aw t"}},
    {"cat", {"k ae t"}},
    {"hello", {"hh ah l ow", "hh eh l ow"}},
    {"tomato", {"t ah m ey t ow"}},
};

// Phones that only the expanded dictionary, the front end or users write.
const std::vector<std::string> kEnglishExtra = {"aa", "g", "n", "l", "ao", "r", "p", "b"};

// Each line tests one loader rule. The first two become equal once digits are dropped, so one
// pronunciation is kept. "gonna" has a tab and a carriage return, which must not end up in the
// word or its phones. "broken" has no second field, and "dashes" has one that holds separators but
// no phone.
const std::string kEnglishExpand =
    "tomato t-ah-m-aa1-t-ow0\n"
    "tomato t-ah-m-aa-t-ow\n"  // the same once the stress digits are gone
    "\n"
    "gonna\tg-aa1-n-ah\r\n"
    "broken\n"
    "dashes ---\n";

// What is absent matters as much as what is present: kRen, kMin and kXin have no entry of their
// own, so words holding them must be cut by syllable or given up. The last entry is written "zh o
// ng", which does not contain the "zh ong" that kZhong is looked for as, and that makes the phrase
// impossible to divide.
const w2p_kit::Lexicon kChinese = {
    {kZhong, {"zh ong1"}},
    {kGuo, {"g uo2"}},
    {kNi, {"n i3"}},
    {kHao, {"h ao3", "h ao4"}},
    {kChang, {"ch a2", "ch a2 ng"}},
    {kDe, {"d e5", "d i2"}},
    {kZhong + kGuo, {"zh ong1 g uo2"}},
    {kNi + kHao, {"n i3 h ao3", "n i3 h ao4"}},
    {kZhong + kGuo + kRen, {"zh ong1 g uo2 r en2"}},
    {kZhong + kXin, {"zh o ng"}},
};

// kRen with kMin is found only here, so it must come back with type 101. kNi is in both
// dictionaries, which lets a direct lookup here be told from one in the lexicon.
const std::string kChineseExpand = kRen + kMin + " r-en2-m-in2\n" + kNi + " n-i3\n";
// A usable line has four blank-separated fields, with the syllable first and its phones third.
// bad1 has three fields and bad2 five, so both must be skipped and stay unknown to later lookups.
const std::string kPinyin =
    "zhong1 x zh-ong1 y\n"
    "guo2 x g-uo2 y\n"
    "hao3 x h-ao3 y\n"
    "bad1 x b-a\n"
    "bad2 x b-a y z\n";

// "a b|c d": pronunciations separated by '|', phones by blanks.
std::string prons_text(const word_t& w) {
  // No pronunciation at all and a single one without phones both give an empty string, so a test
  // that must tell them apart has to look at prons itself.
  std::string out;
  for (std::size_t i = 0; i < w.prons.size(); ++i) {
    if (i > 0) out += '|';
    for (std::size_t k = 0; k < w.prons[i].phones.size(); ++k) {
      if (k > 0) out += ' ';
      out += w.prons[i].phones[k].name;
    }
  }
  return out;
}

pron_t pron(const std::string& phones) {
  pron_t p;
  std::string name;
  // The added blank closes the last phone, which would otherwise be lost. Runs of blanks add
  // nothing because an empty name is skipped, so "" gives a pronunciation with no phones.
  for (char c : phones + " ") {
    if (c != ' ') {
      name += c;
    } else if (!name.empty()) {
      phone_t ph;
      ph.name = name;
      p.phones.push_back(ph);
      name.clear();
    }
  }
  return p;
}

// Debug entries pass the logger while in scope (some messages checked are debug lines).
class debug_level {
 public:
  // The logger is a single shared object, so the earlier level is kept here and set again on
  // destruction. A test that fails and returns early then still leaves the level as it found it
  // for the next one.
  debug_level() : m_old(yk_corvath_logger::logger::instance()->get_logger_leve()) {
    yk_corvath_logger::logger::instance()->set_logger_leve(0);
  }
  ~debug_level() { yk_corvath_logger::logger::instance()->set_logger_leve(m_old); }

 private:
  int m_old;
};

// An entry at that level holds part.
bool logged(const log_capture& log, int level, const std::string& part) {
  // Only entries recorded at exactly this level are searched. A message that moves to another
  // level therefore fails the check even if its text is the same.
  for (const std::string& t : log.at(level))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Without a user text the list of pronunciations stays empty, which is how a word asks to be
// looked up. With one, process treats the word as user defined and gives it type 104.
word_t word(const std::string& text, const std::string& user = "") {
  word_t w;
  w.word = text;
  if (!user.empty()) w.prons.push_back(pron(user));
  return w;
}

// A scripted front end: word -> phones; a word it does not know fails (result 0).
struct fake_front_end : text_front_end {
  explicit fake_front_end(std::map<std::string, std::string> answers, int* live)
      : answers(std::move(answers)), live(live) {
    // The counter belongs to whoever made this object and is written again in the destructor, so
    // it must outlive the front end.
    ++*live;
  }
  ~fake_front_end() override { --*live; }
  bool prepare(const std::string& w, std::string& phones) override {
    const auto it = answers.find(w);
    // An unknown word leaves phones as the caller passed it, so only the result tells failure from
    // an answer. An answer made of blanks still returns true, which leaves it to the service to
    // refuse it.
    if (it == answers.end()) return false;
    phones = it->second;
    return true;
  }
  std::map<std::string, std::string> answers;
  int* live;
};

// Installs a factory of scripted front ends for the test's lifetime.
class scoped_front_end {
 public:
  explicit scoped_front_end(const std::map<std::string, std::string>& answers) {
    // The factory holds the address of this object and its own copy of the answers. It writes
    // opened_with and hands out a pointer to live, so this object must stay in place and outlive
    // the services that take a front end from it.
    set_text_front_end_factory([this, answers](const std::string& dir) -> std::unique_ptr<text_front_end> {
      opened_with = dir;
      return std::make_unique<fake_front_end>(answers, &live);
    });
  }
  // Clearing the factory keeps later tests from calling into a destroyed object. With no factory
  // set, an init that names a front end directory fails, which the "front end not available" case
  // relies on.
  ~scoped_front_end() { set_text_front_end_factory(nullptr); }
  int live = 0;
  std::string opened_with;
};

class EnglishW2p : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit.ok) << kit.error;
    ASSERT_TRUE(kit.load());
  }
  // Language 0 is the English mode here. An empty directory means that no front end is wanted, so
  // init succeeds and g2p_ready stays false.
  bool init(pron_evaluate_w2p& w2p, const std::string& g2p_dir = "") {
    return w2p.init(kit.alphabet, kit.lextree, "expand_en", kit.seg_dict, g2p_dir, 0);
  }
  w2p_kit::Kit kit{kEnglish, {}, {{"expand_en", kEnglishExpand}}, kEnglishExtra};
};

TEST_F(EnglishW2p, WordsGetTheirSourceTypeAndPronunciations) {
  struct Case {
    std::string name;
    std::vector<word_t> words;
    bool front_end;
    std::vector<int> types;
    std::vector<std::string> prons;
    int code;
    std::string message;  // a log text the case must produce
  };
  // The sources are tried in a fixed order: user text (104), expanded dictionary (101), lexicon
  // (100), then front end (102). An unknown word gets 1033 and makes the result 200508, yet the
  // loop goes on: after "zzz", "cat" is still found. A user phone outside the alphabet ends the
  // loop at once with 200501, so "about" keeps its starting type -1.
  const std::vector<Case> cases = {
      {"user pronunciation kept", {word("cat", "k ae t")}, false, {104}, {"k ae t"}, 0, "cat is user define word"},
      {"user phone outside the set stops the loop",
       {word("hello"), word("cat", "k zz t"), word("about")},
       false,
       {100, 104, -1},
       {"hh ah l ow|hh eh l ow", "k zz t", ""},
       200501,
       "check_user_pron failed,find invalid mono: zz"},
      {"expanded wins over the lexicon", {word("tomato")}, false, {101}, {"t ah m aa t ow"}, 0, "in expend dict"},
      {"expanded only", {word("gonna")}, false, {101}, {"g aa n ah"}, 0, ""},
      {"lexicon variants in order", {word("hello")}, false, {100}, {"hh ah l ow|hh eh l ow"}, 0, "in base dict"},
      {"unknown word without a front end",
       {word("zzz"), word("cat")},
       false,
       {1033, 100},
       {"", "k ae t"},
       200508,
       "find_in_g2p failed, g2p module not inited"},
      {"front end answer", {word("blorp"), word("about")}, true, {102, 100}, {"b l ao r p", "ah b aw t"}, 0,
       "find word : blorp in g2p"},
      {"front end gives no word", {word("nothing")}, true, {1033}, {""}, 200508, "find_in_g2p failed,g2p failed!"},
      {"front end gives blanks", {word("blank")}, true, {1033}, {""}, 200508, "find_in_g2p failed,g2p failed!"},
      {"front end phone outside the set", {word("weird")}, true, {1033}, {""}, 200508,
       "find_in_g2p failed,find invalid mono: zz in g2p pron"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the service so that it is destroyed after it: the service releases its front
    // end first, and that release still writes to the counter in here.
    std::unique_ptr<scoped_front_end> front_end;
    if (c.front_end) front_end = std::make_unique<scoped_front_end>(std::map<std::string, std::string>{
                         {"blorp", "b l ao r p"}, {"blank", "   "}, {"weird", "b zz"}});
    pron_evaluate_w2p w2p;
    ASSERT_TRUE(init(w2p, c.front_end ? "/g2p/data" : ""));
    EXPECT_EQ(w2p.g2p_ready(), c.front_end);
    debug_level debug;
    // Capturing starts after init, so the expected message has to come from process and cannot be
    // met by a line logged during loading.
    log_capture log;
    std::vector<word_t> words = c.words;
    EXPECT_EQ(w2p.process(words), c.code);
    ASSERT_EQ(words.size(), c.types.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].type, c.types[i]) << words[i].word;
      EXPECT_EQ(prons_text(words[i]), c.prons[i]) << words[i].word;
      // The type of the single pronunciations is compared only for words that were resolved.
      // Unknown words have none, untouched words were never typed, and after 200501 the user words
      // are left out because the refused one is among them.
      const bool typed = c.types[i] != 1033 && c.types[i] != -1 && !(c.code == 200501 && c.types[i] == 104);
      for (const pron_t& p : words[i].prons) {
        if (typed) {
          EXPECT_EQ(p.type, c.types[i]) << words[i].word;
        }
      }
    }
    if (!c.message.empty()) {
      EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
    if (c.front_end) {
      EXPECT_EQ(front_end->opened_with, "/g2p/data");
    }
  }
}

TEST_F(EnglishW2p, ExpandedDictionaryLinesAreCheckedAndCounted) {
  log_capture log;
  pron_evaluate_w2p w2p;
  ASSERT_TRUE(init(w2p));
  // tomato twice (one kept), gonna: two pronunciations loaded.
  EXPECT_TRUE(logged(log, 1, "pron_evaluate_w2p::load_expand_dict load expend word num: 2")) << log.all();
  // logged looks for the text as a substring, so the expected strings must copy the log's wording
  // exactly, including its spelling and double blanks. A change to a message has to be made here
  // as well.
  EXPECT_TRUE(logged(log, 1, "load_expand_dict load duplacate pron: tomato t-ah-m-aa-t-ow  ,this pron will be skiped"))
      << log.all();
  EXPECT_TRUE(logged(log, 2, "load_expand_dict failed,invalid expend pron dict format: broken")) << log.all();
  EXPECT_TRUE(logged(log, 2, "find word : dashes in expend has no pron")) << log.all();

  // The lexicon lacks "gonna": the fallback takes the expanded strings.
  std::vector<std::string> out = {"stale"};
  // The last argument allows the fallback to the expanded dictionary. A miss leaves the output
  // alone, so "stale" survives the first call, while the hit two lines on replaces it instead of
  // adding to it.
  EXPECT_FALSE(w2p.find_in_base_str("gonna", out, false));
  EXPECT_EQ(out, std::vector<std::string>{"stale"});
  EXPECT_TRUE(w2p.find_in_base_str("gonna", out, true));
  EXPECT_EQ(out, std::vector<std::string>{"g aa n ah"});
  out.clear();
  EXPECT_TRUE(w2p.find_in_base_str("hello", out, true));
  EXPECT_EQ(out, (std::vector<std::string>{"hh ah l ow", "hh eh l ow"}));
  EXPECT_FALSE(w2p.find_in_base_str("zzz", out, true));
}

TEST_F(EnglishW2p, MissingExpandedResourceIsNoFailure) {
  log_capture log;
  pron_evaluate_w2p w2p;
  // The id names no resource of the kit. init must still succeed, and "tomato" then falls through
  // to the lexicon, giving "ey" and type 100 where the expanded dictionary would give "aa" and
  // 101.
  ASSERT_TRUE(w2p.init(kit.alphabet, kit.lextree, "no_such_id", kit.seg_dict, "", 0));
  EXPECT_TRUE(logged(log, 1, "Can not load expand dict.")) << log.all();
  // An optional resource that is absent is no error: nothing at error level.
  EXPECT_TRUE(log.at(3).empty()) << log.all();
  std::vector<word_t> words = {word("tomato")};
  EXPECT_EQ(w2p.process(words), 0);
  EXPECT_EQ(words[0].type, 100);
  EXPECT_EQ(prons_text(words[0]), "t ah m ey t ow");
}

TEST_F(EnglishW2p, InitRefusesWhatItCannotUse) {
  // Thirty bytes leave the file present but incomplete, which tests the reader and not just the
  // check that the file opens. The second kit gives an intact tree built over the phones of "dog",
  // to be refused because it does not belong to this alphabet.
  const std::string bad_tree = kit.write("bad.lextree", yk_test::read_file(kit.lextree).substr(0, 30));
  w2p_kit::Kit other({{"dog", {"d ao g"}}}, {}, {});
  ASSERT_TRUE(other.ok) << other.error;
  ASSERT_TRUE(kit.load());
  struct Case {
    std::string name, alphabet, lextree, expand, seg, g2p;
    int lang;
    std::string message;
  };
  // Each row spoils one input of a working call, so the message shows which step refused it. The
  // segmenter path may not be empty even for language 0, but the missing dictionary row uses
  // language 1, since that is the mode in which the segmenter is set up.
  const std::vector<Case> cases = {
      {"no alphabet path", "", kit.lextree, "expand_en", kit.seg_dict, "", 0,
       "pron_evaluate_w2p::init failed, input param cannot be null"},
      {"no segmenter dictionary", kit.alphabet, kit.lextree, "expand_en", "", "", 0,
       "pron_evaluate_w2p::init failed, input param cannot be null"},
      {"alphabet missing", kit.alphabet + ".missing", kit.lextree, "expand_en", kit.seg_dict, "", 0,
       "init failed, cannot read alphabet"},
      {"lexicon tree truncated", kit.alphabet, bad_tree, "expand_en", kit.seg_dict, "", 0,
       "init failed, cannot read lexicon tree"},
      {"lexicon tree of another alphabet", kit.alphabet, other.lextree, "expand_en", kit.seg_dict, "", 0,
       "init failed, cannot read lexicon tree"},
      {"language 2", kit.alphabet, kit.lextree, "expand_en", kit.seg_dict, "", 2,
       "init failed, invalid language type"},
      {"front end not available", kit.alphabet, kit.lextree, "expand_en", kit.seg_dict, "/g2p", 0,
       "init failed Init g2p module error!"},
      {"segmenter dictionary missing", kit.alphabet, kit.lextree, "expand_en", kit.seg_dict + ".missing", "", 1,
       "Init hotword module failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture log;
    pron_evaluate_w2p w2p;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w2p.init(c.alphabet, c.lextree, c.expand, c.seg, c.g2p, c.lang));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.contains(c.message)) << log.all();
    // "cat" is in the good lexicon, so a hit here would mean that part of a refused load had been
    // kept. After such a failure a lookup has to answer false and must not touch a half-built
    // tree.
    if (c.message.find("cannot read") != std::string::npos) {
      word_t w = word("cat");
      EXPECT_FALSE(w2p.find_in_base_dict(w)) << "nothing half-read stays usable";
    }
  }
}

TEST_F(EnglishW2p, FrontEndIsReleasedWithTheService) {
  // Kept outside the inner block so that the counter can still be read once the service is gone.
  // It goes from 1 to 0 only if the service owns the front end and destroys it.
  scoped_front_end front_end(std::map<std::string, std::string>{{"blorp", "b l ao r p"}});
  {
    pron_evaluate_w2p w2p;
    ASSERT_TRUE(init(w2p, "/g2p"));
    EXPECT_TRUE(w2p.g2p_ready());
    EXPECT_EQ(front_end.live, 1);
  }
  EXPECT_EQ(front_end.live, 0);
}

TEST(W2pPronSame, ComparesNamesPositionByPosition) {
  // Length counts as well as names: "a b" against "a b c" agrees at each shared position and is
  // still different, as is one phone against none. Two empty pronunciations are the same.
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {{"", "", true}, {"a b", "a b", true}, {"a b", "a c", false}, {"a b", "a b c", false}, {"a", "", false}};
  for (const auto& c : cases)
    EXPECT_EQ(pron_evaluate_w2p::is_pron_same(pron(c.a), pron(c.b)), c.same) << c.a << " / " << c.b;
}

class ChineseW2p : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit.ok) << kit.error;
    ASSERT_TRUE(kit.load());
    testing::internal::CaptureStderr();  // the segmenter reports its dictionary on standard error
    // The result is stored and checked only after the capture has ended. An ASSERT that returned
    // in between would leave standard error captured and disturb the tests that follow. This form
    // of init takes a pinyin resource id after the expanded one.
    const bool ok = w2p.init(kit.alphabet, kit.lextree, "expand_ch", "pinyin", kit.seg_dict, "", 1);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
  }
  int process(std::vector<word_t>& words) {
    testing::internal::CaptureStderr();
    const int code = w2p.process(words);
    testing::internal::GetCapturedStderr();
    return code;
  }
  // The second argument lists the words the segmenter knows. kRen with kMin is listed, so it stays
  // whole, while kZhong, kGuo and kRen together are not, so that text comes back as the listed
  // pair and a single kRen. The last list adds the phones that the ASCII case needs.
  w2p_kit::Kit kit{kChinese,
                   {kZhong + kGuo, kNi + kHao, kRen + kMin, kZhong + kXin},
                   {{"expand_ch", kChineseExpand}, {"pinyin", kPinyin}},
                   {"b", "iy"}};
  pron_evaluate_w2p w2p;
};

struct char_case {
  std::string text;
  int type;
  std::string prons;
};

void expect_chars(const std::vector<word_t>& got, const std::vector<char_case>& want) {
  // A fatal check returns from this helper only, not from the test that called it. It protects the
  // indexing below, but callers that go on to index the list need a bound of their own.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].word, want[i].text) << i;
    EXPECT_EQ(got[i].type, want[i].type) << i;
    EXPECT_EQ(prons_text(got[i]), want[i].prons) << i;
  }
}

TEST_F(ChineseW2p, ReferencesBecomeOneWordPerCharacter) {
  struct Case {
    std::string name;
    std::vector<word_t> words;
    int code;
    std::vector<char_case> result;  // the list after the call
    std::string message;
  };
  // On success the list is rebuilt with one word per character; on failure it keeps the caller's
  // words. With kMin unknown, the first word has its pronunciation but is still one uncut word.
  // kNi with kHao has two readings that share "n i3", so kNi ends up with one reading and kHao
  // with two. In the dropped piece row, the piece kRen has no entry in either dictionary, so the
  // call returns 0 with only kZhong and kGuo.
  const std::vector<Case> cases = {
      {"two lexicon words, repeated pronunciations once",
       {word(kZhong + kGuo), word(kNi + kHao)},
       0,
       {{kZhong, 100, "zh ong1"}, {kGuo, 100, "g uo2"}, {kNi, 100, "n i3"}, {kHao, 100, "h ao3|h ao4"}},
       ""},
      {"expanded word whose characters the lexicon lacks: cut at the initials",
       {word(kRen + kMin)},
       0,
       {{kRen, 101, "r en2"}, {kMin, 101, "m in2"}},
       ""},
      {"segmenter piece the dictionaries lack is dropped",
       {word(kZhong + kGuo + kRen)},
       0,
       {{kZhong, 100, "zh ong1"}, {kGuo, 100, "g uo2"}},
       "process_chinese warn, input word size: 1 != output pron word size: 2 "},
      {"user pronunciation",
       {word(kZhong + kGuo, "zh ong1 g uo2")},
       200501,
       {{kZhong + kGuo, -1, "zh ong1 g uo2"}},
       "chinese cannot support user pron input!"},
      {"unknown word",
       {word(kZhong + kGuo), word(kMin)},
       200508,
       {{kZhong + kGuo, 100, "zh ong1 g uo2"}, {kMin, 1033, ""}},
       "process_chinese, oov chinese word: " + kMin},
      {"phrase that cannot be cut",
       {word(kZhong + kXin)},
       200504,
       {{kZhong + kXin, 100, "zh o ng"}},
       "process_chinese failed,split chinese word: " + kZhong + kXin + "  failed!"},
      {"nothing to segment", {word("!")}, 200505, {{"!", -1, ""}}, "Seg chinese word failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    debug_level debug;
    log_capture log;
    std::vector<word_t> words = c.words;
    EXPECT_EQ(process(words), c.code);
    expect_chars(words, c.result);
    if (!c.message.empty()) {
      EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
  }
}

TEST_F(ChineseW2p, PhrasesSplitIntoCharacters) {
  const auto phrase = [](const std::string& text, std::vector<std::string> prons) {
    word_t w = word(text);
    for (const std::string& p : prons) w.prons.push_back(pron(p));
    w.type = 100;
    return w;
  };
  word_t context = phrase(kZhong + kGuo, {});
  // Each model is written left-centre+right, and only the centre is a phone of the word:
  // "sil-zh+ong1" gives "zh" and "zh-ong1+g" gives "ong1". The silences at both ends must not
  // reach a character. The line thus reads as "zh ong1 g uo2".
  context.prons.push_back(pron("sil sil-zh+ong1 zh-ong1+g ong1-g+uo2 g-uo2+sil sp"));
  word_t no_left = phrase(kZhong + kGuo, {});
  // With no '-' in "zh+ong1", the phone is what stands before '+'. The plain names after it are
  // taken as they are, which gives "zh ong1 g uo2" again.
  no_left.prons.push_back(pron("zh+ong1 ong1 g uo2"));
  struct Case {
    std::string name;
    word_t phrase;
    bool strict, result;
    std::vector<char_case> chars;
  };
  // Type 100 marks a character found through its own lexicon entry, and 101 one that got its
  // phones by position or by a syllable cut. In the strict failure row the first reading gives
  // kZhong "zh ong1" and leaves "x in1" for kXin; the second cannot be cut, so the result is false
  // but both characters stay. Repeats such as "n i3|n i3" are kept at this stage, while process
  // shows them once.
  const std::vector<Case> cases = {
      {"one character keeps the whole string", phrase(kZhong, {"zh ong1"}), true, true, {{kZhong, 100, "zh ong1"}}},
      {"characters found in order, tones kept",
       phrase(kZhong + kGuo, {"zh ong1 g uo2"}),
       true,
       true,
       {{kZhong, 100, "zh ong1"}, {kGuo, 100, "g uo2"}}},
      {"context models give their centres", context, true, true, {{kZhong, 100, "zh ong1"}, {kGuo, 100, "g uo2"}}},
      {"a model without a left context gives its text before '+'",
       no_left,
       true,
       true,
       {{kZhong, 100, "zh ong1"}, {kGuo, 100, "g uo2"}}},
      {"ASCII before a character takes the phones up to it",
       phrase("b" + kZhong, {"b iy zh ong1"}),
       true,
       true,
       {{"b", 101, "b iy"}, {kZhong, 100, "zh ong1"}}},
      {"characters the lexicon lacks are cut at syllables",
       phrase(kRen + kMin, {"r en2 m in2"}),
       true,
       true,
       {{kRen, 101, "r en2"}, {kMin, 101, "m in2"}}},
      {"every pronunciation adds one per character",
       phrase(kNi + kHao, {"n i3 h ao3", "n i3 h ao4"}),
       true,
       true,
       {{kNi, 100, "n i3|n i3"}, {kHao, 100, "h ao3|h ao4"}}},
      {"strict failure keeps what earlier pronunciations gave",
       phrase(kZhong + kXin, {"zh ong1 x in1", "zh o ng"}),
       true,
       false,
       {{kZhong, 100, "zh ong1"}, {kXin, 101, "x in1"}}},
      {"lenient failure gives no characters", phrase(kZhong + kXin, {"zh o ng"}), false, true, {}},
      {"no pronunciation", phrase(kZhong + kGuo, {}), true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with three blank words to show that the call clears its output. The rows
    // that expect no characters would otherwise find these three.
    std::vector<word_t> chars(3);
    EXPECT_EQ(w2p.chinese_split(c.phrase, chars, c.strict), c.result);
    expect_chars(chars, c.chars);
  }
}

TEST_F(ChineseW2p, SyllableCutsAndCharacterScans) {
  // hard_split cuts before each initial and then needs as many pieces as there are characters. "zh
  // o ng g u o" is cut only at "g", because "ng" is no initial, and that makes two pieces. "zh o
  // ng" makes one piece for two characters, so it fails but still leaves that piece in the output
  // in place of "stale". "nn" does not start a syllable either.
  const std::vector<std::string> two = {kZhong, kGuo};
  const struct {
    std::string S;
    std::vector<std::string> chars, out;
    bool result;
  } hard[] = {
      {"zh o ng g u o", two, {"zh o ng", "g u o"}, true},
      {"zh o ng", two, {"zh o ng"}, false},
      {"a nn b", two, {"a nn", "b"}, true},
      {"n i3 h ao3", two, {"n i3", "h ao3"}, true},
      {"", two, {}, false},
  };
  for (const auto& c : hard) {
    std::vector<std::string> out = {"stale"};
    EXPECT_EQ(w2p.hard_split(c.chars, c.S, out), c.result) << c.S;
    EXPECT_EQ(out, c.out) << c.S;
  }

  // A GBK character takes two bytes, while neighbouring ASCII letters stay together as one item,
  // so "ab" is not split. A lead byte at the end with no second byte gives false but keeps the
  // characters already read. Empty text is a success with nothing in it.
  const struct {
    std::string text;
    std::vector<std::string> out;
    bool result;
  } chars[] = {
      {kZhong + kGuo, {kZhong, kGuo}, true},
      {"ab" + kZhong + "cd", {"ab", kZhong, "cd"}, true},
      {kZhong + "\xD6", {kZhong}, false},
      {"", {}, true},
  };
  for (const auto& c : chars) {
    std::vector<std::string> out;
    EXPECT_EQ(pron_evaluate_w2p::word2char(c.text, out), c.result);
    EXPECT_EQ(out, c.out);
  }

  // Hand-worked: "zh ong1 g uo2" without its two tone digits has 11 characters; the
  // 'g' before '1' and the 'o' before '2' take one more each.
  std::vector<int> D;
  EXPECT_TRUE(pron_evaluate_w2p::find_diao("zh ong1 g uo2", D));
  // Adding D[i] to i turns the last position of a match in the text without digits into its end in
  // the toned text. Position 5 becomes 6, where the '1' stands, and 10 becomes 12, where the '2'
  // stands, so the tone digit is cut out together with its syllable.
  EXPECT_EQ(D, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(pron_evaluate_w2p::count_diao("a1 b2 c5 d4"), 3);

  // chang2 has "ch a" and "ch a ng": the longer wins where both end at a blank; where
  // "ch a" runs on into "ng" only the longer one fits.
  std::string best = "kept";
  EXPECT_EQ(w2p.find_monos("ch a ng x", kChang, best, 0), 0u);
  EXPECT_EQ(best, "ch a ng");
  EXPECT_EQ(w2p.find_monos("x ch a", kChang, best, 0), 2u);
  EXPECT_EQ(best, "ch a");
  best = "kept";
  // The search starts at the given position, and the only match begins at 2, before 3. A miss
  // returns kNoPosition and leaves best alone, so the return value has to be tested before best is
  // used.
  EXPECT_EQ(w2p.find_monos("x ch a", kChang, best, 3), pron_evaluate_w2p::kNoPosition);
  EXPECT_EQ(best, "kept");
  EXPECT_EQ(w2p.find_monos("ch an", kChang, best, 0), pron_evaluate_w2p::kNoPosition);
}

// A polyphone whose readings are equally long without their tones: the first reading
// found wins even when a later one sits nearer the cursor, and the neutral-tone digit
// comes off like the others.
TEST_F(ChineseW2p, EquallyLongReadingsKeepTheFirstFound) {
  // kDe lists "d e5" before "d i2". Without digits both are three characters long, so length
  // cannot decide and their order in the lexicon does. In the last row both matches begin before
  // 7, so neither counts and best is unchanged.
  const struct {
    std::string T;
    std::uint64_t from, position;
    std::string best;
  } cases[] = {
      {"d i x d e", 0, 6, "d e"},  // "d e" (first reading) at 6 beats "d i" at 0
      {"x d e", 0, 2, "d e"},      // d e5 is looked for as "d e"
      {"d i x", 0, 0, "d i"},      // only the second reading is there
      {"d i x d e", 7, pron_evaluate_w2p::kNoPosition, "kept"},
  };
  for (const auto& c : cases) {
    std::string best = "kept";
    EXPECT_EQ(w2p.find_monos(c.T, kDe, best, c.from), c.position) << c.T << " from " << c.from;
    EXPECT_EQ(best, c.best) << c.T << " from " << c.from;
  }
}

// The English expanded dictionary turns "aa1" into "aa", but for Chinese the digit is the tone and
// part of the phone name, so "n-i3" must become "n i3". Dropping it would leave phones that no
// longer match those of the lexicon.
TEST_F(ChineseW2p, ChineseExpandedKeepsToneDigits) {
  word_t ni = word(kNi);
  EXPECT_TRUE(w2p.find_in_expand_dict(ni));
  EXPECT_EQ(prons_text(ni), "n i3");
  EXPECT_EQ(ni.type, 101);
}

TEST_F(ChineseW2p, PinyinSyllables) {
  const auto keyed = [](const std::string& text, const std::string& key) {
    word_t w = word(text);
    w.key = key;
    return w;
  };
  struct Case {
    std::string name;
    std::vector<word_t> words;
    int code;
    std::vector<char_case> result;
    std::vector<std::string> keys;
  };
  // An unknown syllable fails the whole call with 200506 and leaves the list untouched, even the
  // entries that are known. With '|' the rules differ: "xx|guo2" takes the reading of the part
  // that is known, and "xx|yy" counts as handled although it ends up with no pronunciation, so
  // code 0 does not promise one. Keys must come through unchanged in every row.
  const std::vector<Case> cases = {
      {"plain syllables",
       {keyed("zhong1", "k0"), keyed("guo2", "k1")},
       0,
       {{"zhong1", 101, "zh ong1"}, {"guo2", 101, "g uo2"}},
       {"k0", "k1"}},
      {"alternatives where only one is known",
       {keyed("xx|guo2", "k0")},
       0,
       {{"xx|guo2", 101, "g uo2"}},
       {"k0"}},
      {"alternatives none known still count",
       {keyed("xx|yy", "k0")},
       0,
       {{"xx|yy", 101, ""}},
       {"k0"}},
      {"one of three missing leaves the list",
       {keyed("zhong1", "k0"), keyed("nope", "k1"), keyed("guo2", "k2")},
       200506,
       {{"zhong1", -1, ""}, {"nope", -1, ""}, {"guo2", -1, ""}},
       {"k0", "k1", "k2"}},
      {"user pronunciation", {word("hao3", "h ao3")}, 200501, {{"hao3", -1, "h ao3"}}, {""}},
      {"malformed dictionary lines were skipped", {word("bad1")}, 200506, {{"bad1", -1, ""}}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<word_t> words = c.words;
    EXPECT_EQ(w2p.process_pinyin(words), c.code);
    expect_chars(words, c.result);
    // Both bounds are needed, because expect_chars does not stop the test when the sizes differ.
    for (std::size_t i = 0; i < words.size() && i < c.keys.size(); ++i) EXPECT_EQ(words[i].key, c.keys[i]);
  }
}

TEST_F(ChineseW2p, MissingPinyinResourceIsNoFailure) {
  log_capture log;
  ASSERT_TRUE(w2p.load_pinyin_dict("no_such_id"));
  EXPECT_TRUE(logged(log, 1, "Can not load pinyin dict.")) << log.all();
  EXPECT_TRUE(log.at(3).empty()) << log.all();
}

TEST_F(ChineseW2p, PinyinLinesNeedFourFields) {
  log_capture log;
  // SetUp has already loaded this dictionary, but before the capture existed. Loading it again
  // makes the warnings about the two malformed lines appear where they can be checked.
  ASSERT_TRUE(w2p.load_pinyin_dict("pinyin"));
  EXPECT_TRUE(logged(log, 2, "load_pinyin_dict failed, invalid pinyin pron line: bad1 x b-a")) << log.all();
  EXPECT_TRUE(logged(log, 2, "load_pinyin_dict failed, invalid pinyin pron line: bad2 x b-a y z")) << log.all();
}

TEST_F(ChineseW2p, WithoutSegmenterChineseFails) {
  pron_evaluate_w2p english;
  // Language 0 sets up no Chinese segmenter, even with a valid dictionary path. process_chinese
  // then has to report the same 200505 as for text that yields no pieces.
  ASSERT_TRUE(english.init(kit.alphabet, kit.lextree, "expand_ch", kit.seg_dict, "", 0));
  log_capture log;
  std::vector<word_t> words = {word(kZhong + kGuo)};
  EXPECT_EQ(english.process_chinese(words), 200505);
  EXPECT_TRUE(log.contains("Seg chinese word failed!")) << log.all();
}

// The configuration-file form takes its resource ids from a category's keys and reads
// the alphabet and lexicon tree from the package.
TEST(W2pConfigForm, ResourceIdsComeFromTheCategory) {
  // The package must contain the alphabet and the lexicon tree themselves, and their bytes exist
  // only after a kit has written them. So this first kit makes the files, and the second stores
  // their contents under the ids "alpha" and "lex".
  w2p_kit::Kit files(kEnglish, {kZhong + kGuo}, {}, kEnglishExtra);
  ASSERT_TRUE(files.ok) << files.error;
  const std::string alphabet = yk_test::read_file(files.alphabet), lextree = yk_test::read_file(files.lextree);
  w2p_kit::Kit kit(kEnglish, {kZhong + kGuo},
                   {{"alpha", alphabet}, {"lex", lextree}, {"expand_en", kEnglishExpand}, {"pinyin", kPinyin}},
                   kEnglishExtra);
  ASSERT_TRUE(kit.ok) << kit.error;
  ASSERT_TRUE(kit.load());
  // The two modes read differently named keys, so each category carries the set its language
  // needs. The last three each break one step: "no_lexicon" lacks a key, "lost" names an id that
  // the package does not hold, and "bad_tree" names a resource that exists but is plain text and
  // not a tree.
  const std::string cfg = kit.write("w2p.cfg",
                                    "[en]\nPROP_RES_ALPHABET_ENG = alpha\nPROP_RES_LEXICON_ENG = lex\n"
                                    "PROP_RES_EXPAND_ENG = expand_en\n"
                                    "[ch]\nPROP_RES_ALPHABET_CH = alpha\nPROP_RES_LEXICON_CH = lex\n"
                                    "PROP_RES_EXPAND_CH = expand_en\nID_RES_MONO2SYLLABLE_DICT_CH = pinyin\n"
                                    "[no_lexicon]\nPROP_RES_ALPHABET_ENG = alpha\nPROP_RES_EXPAND_ENG = expand_en\n"
                                    "[lost]\nPROP_RES_ALPHABET_ENG = alpha\nPROP_RES_LEXICON_ENG = gone\n"
                                    "PROP_RES_EXPAND_ENG = expand_en\n"
                                    "[bad_tree]\nPROP_RES_ALPHABET_ENG = alpha\nPROP_RES_LEXICON_ENG = expand_en\n"
                                    "PROP_RES_EXPAND_ENG = expand_en\n");
  scoped_front_end front_end(std::map<std::string, std::string>{{"blorp", "b l ao r p"}});
  {
    pron_evaluate_w2p w2p;
    ASSERT_TRUE(w2p.init(cfg, "en", kit.alphabet, kit.seg_dict, "/g2p", 0, 7));
    std::vector<word_t> words = {word("hello"), word("tomato"), word("blorp")};
    EXPECT_EQ(w2p.process(words), 0);
    EXPECT_EQ(prons_text(words[0]), "hh ah l ow|hh eh l ow");
    EXPECT_EQ(prons_text(words[1]), "t ah m aa t ow");
    EXPECT_EQ(words[2].type, 102);
  }
  {
    pron_evaluate_w2p w2p;
    testing::internal::CaptureStderr();
    const bool ok = w2p.init(cfg, "ch", kit.alphabet, kit.seg_dict, "/g2p", 1, 0);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    std::vector<word_t> words = {word("guo2")};
    EXPECT_EQ(w2p.process_pinyin(words), 0);
    EXPECT_EQ(prons_text(words[0]), "g uo2");
  }
  // In this form the front end directory is required: the first row fails on an empty one, where
  // the form that takes paths would simply go without a front end. The other rows pass a directory
  // so that they get beyond that check and fail at the step they are meant for.
  const struct {
    std::string category, g2p;
    int lang;
    std::string message;
  } cases[] = {
      {"en", "", 0, "pron_evaluate_w2p::init failed, input param cannot be null"},
      {"no_lexicon", "/g2p", 0, "init failed, failed to get resource id"},
      {"lost", "/g2p", 0, "load_base_res failed, fail to get resouce from packer"},
      {"bad_tree", "/g2p", 0, "load_base_res failed, cannot read lexicon tree expand_en"},
      {"en", "/g2p", 3, "init failed, invalid language type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    log_capture log;
    pron_evaluate_w2p w2p;
    EXPECT_FALSE(w2p.init(cfg, c.category, kit.alphabet, kit.seg_dict, c.g2p, c.lang, 0));
    EXPECT_TRUE(log.contains(c.message)) << log.all();
  }
}

// ---- Real data ----

std::string gbk_kit_utf8(const std::string& gbk) {
  // Used only in failure messages, so that a failed sentence can be read on a UTF-8 terminal. The
  // comparisons themselves stay in GBK.
  std::string out;
  base_tools::gbk_to_utf8(gbk, out);
  return out;
}

std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// English: every word of the pocketsphinx test transcripts, looked up in a lexicon tree
// made from the CMU dictionary of pocketsphinx-en-us, has the dictionary's variants.
TEST(W2pRealData, EnglishTranscriptWordsGetTheDictionaryVariants) {
  const std::string dict_path = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
  const std::vector<std::string> transcripts = {yk_test::pocketsphinx_testdata("cards/cards.transcription"),
                                                yk_test::pocketsphinx_testdata("librivox/transcription"),
                                                yk_test::pocketsphinx_testdata("tidigits/tidigits.lsn")};
  ASSERT_TRUE(yk_test::debian_data_present(dict_path));
  for (const std::string& t : transcripts) ASSERT_TRUE(yk_test::debian_data_present(t));

  std::vector<std::string> words;
  std::set<std::string> seen;
  for (const std::string& t : transcripts) {
    std::istringstream lines(yk_test::read_file(t));
    std::string line;
    // Sentence marks and the bracketed utterance name are not words and are dropped. The set
    // removes repeats while the vector keeps the order of first sight, so results can later be
    // compared by index.
    while (std::getline(lines, line))
      for (const std::string& w : tokens(line))
        if (w != "<s>" && w != "</s>" && w[0] != '(' && seen.insert(w).second) words.push_back(w);
  }
  ASSERT_GT(words.size(), 50u);

  // "word PH PH" and "word(2) PH PH", variants in file order; phones in lower case.
  std::map<std::string, std::vector<std::string>> variants;
  {
    std::istringstream lines(yk_test::read_file(dict_path));
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> f = tokens(line);
      if (f.size() < 2) continue;
      // "word(2)" is cut at the bracket and so joins the variants of "word". With no bracket, find
      // returns npos and substr keeps the whole name.
      const std::string key = f[0].substr(0, f[0].find('('));
      if (seen.count(key) == 0) continue;
      std::string phones;
      for (std::size_t i = 1; i < f.size(); ++i) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // may hold.
        for (char& c : f[i]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        phones += (i > 1 ? " " : "") + f[i];
      }
      variants[key].push_back(phones);
    }
  }
  // One real transcript word is left out of the lexicon on purpose. With no front end and no
  // expanded dictionary it must come back as unknown, and the check below makes sure that it does
  // occur in the transcripts.
  const std::string removed = "dashwood";
  ASSERT_EQ(seen.count(removed), 1u);
  w2p_kit::Lexicon lexicon;
  for (const std::string& w : words) {
    // Checked before the map is indexed, since operator[] would quietly add an empty entry for a
    // word that is missing.
    ASSERT_EQ(variants.count(w), 1u) << w << " is not in the dictionary";
    if (w != removed) lexicon.push_back({w, variants[w]});
  }
  w2p_kit::Kit kit(lexicon, {}, {});
  ASSERT_TRUE(kit.ok) << kit.error;
  ASSERT_TRUE(kit.load());
  pron_evaluate_w2p w2p;
  ASSERT_TRUE(w2p.init(kit.alphabet, kit.lextree, "no_expanded", kit.seg_dict, "", 0));

  std::vector<word_t> in;
  for (const std::string& w : words) in.push_back(word(w));
  // The one removed word sets the code for the call, yet the loop below expects the others to be
  // filled in. The short list at the end shows that the code is 0 when nothing is unknown.
  EXPECT_EQ(w2p.process(in), 200508);
  ASSERT_EQ(in.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == removed) {
      EXPECT_EQ(in[i].type, 1033);
      EXPECT_TRUE(in[i].prons.empty());
      continue;
    }
    EXPECT_EQ(in[i].type, 100) << words[i];
    std::string want;
    for (const std::string& v : variants[words[i]]) want += (want.empty() ? "" : "|") + v;
    EXPECT_EQ(prons_text(in[i]), want) << words[i];
  }
  std::vector<word_t> known = {word("ten"), word("of"), word("clubs")};
  EXPECT_EQ(w2p.process(known), 0);
}

// Chinese: words of the pinyin-database phrases found in apt's zh_CN messages, each
// pronounced as its characters' first Unihan kMandarin readings; every character of a
// processed sentence comes back with exactly its own reading.
TEST(W2pRealData, ChineseCharactersGetTheReadingsTheirWordsWereBuiltFrom) {
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::kPinyinDatabase));
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::kAptZhCnCatalog));
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::kUnihanReadings));

  std::map<std::string, std::string> reading;  // GBK character -> phones
  yk_test::visit_unihan_gbk_mandarin(yk_test::kUnihanReadings, [&reading](const std::string& gbk,
                                                                         const std::string& readings) {
    yk_test::pinyin_reading first;
    // emplace keeps the first reading seen for a character, so a later line for it changes
    // nothing. Readings that cannot be turned into phones are skipped, and their characters then
    // count as unreadable below.
    if (yk_test::pinyin_reading_of(tokens(readings).at(0), first)) reading.emplace(gbk, first.phones);
  });
  ASSERT_GT(reading.size(), 5000u);

  w2p_kit::scratch_dir scratch;
  yk_test::pinyin_dict_options options;
  options.max_chars = 4;
  const std::vector<std::string> all =
      yk_test::write_pinyin_gbk_dictionary(yk_test::kPinyinDatabase, (scratch.dir() / "full.txt").string(), options);
  std::set<std::string> listed;
  std::vector<std::string> unique;
  for (const std::string& w : all)
    if (listed.insert(w).second) unique.push_back(w);
  ASSERT_GT(unique.size(), 1000u);
  std::string list_text;
  for (const std::string& w : unique) list_text += w + "\n";
  const std::string list = (scratch.dir() / "words.txt").string(), plain = (scratch.dir() / "a.alphabet").string();
  yk_test::write_file(list, list_text);
  yk_test::write_file(plain, grammar_kit::alphabet_text({}));

  // Takes two bytes at a time and joins the readings with blanks. Pieces of odd length cannot be
  // pure GBK pairs and are refused at once. On false, phones may hold the readings found so far,
  // so it may be used only after true.
  const auto readable = [&](const std::string& piece, std::string& phones) {
    phones.clear();
    if (piece.empty() || piece.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < piece.size(); i += 2) {
      const auto it = reading.find(piece.substr(i, 2));
      if (it == reading.end()) return false;
      phones += (phones.empty() ? "" : " ") + it->second;
    }
    return true;
  };
  // This segmenter gets the same word list as the kit further down, so that it shows in advance
  // how the service will cut a sentence and which pieces need a lexicon entry.
  TextToWfst seg;
  testing::internal::CaptureStderr();
  const int seg_init = seg.init(list, "abc", plain, "CH");
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(seg_init, 0);
  const auto segment = [&](const std::string& text) {
    std::string out;
    testing::internal::CaptureStderr();
    seg.seg(text, out);
    testing::internal::GetCapturedStderr();
    return tokens(out);
  };

  // Each sentence: the readable pieces of its segmentation, joined, segmented again.
  std::vector<std::vector<std::string>> inputs;
  std::map<std::string, std::string> lexicon;  // piece -> phones
  std::string phones;
  for (const std::string& sentence : yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog)) {
    std::vector<std::string> pieces;
    std::string joined;
    for (const std::string& p : segment(sentence))
      if (readable(p, phones)) {
        pieces.push_back(p);
        joined += p;
        lexicon.emplace(p, phones);
      }
    if (pieces.empty()) continue;
    // Leaving out unreadable pieces brings new neighbours together, and the joined text may be cut
    // in other places. The pieces of this second cut are the ones process will look up, so they go
    // into the lexicon too. A sentence is kept only if they are all readable and give back the
    // same text, since a piece without an entry would be dropped and shift the characters after
    // it.
    std::string again;
    bool ok = true;
    for (const std::string& p : segment(joined)) {
      again += p;
      ok = ok && readable(p, phones);
      if (ok) lexicon.emplace(p, phones);
    }
    if (ok && again == joined) inputs.push_back(pieces);
    if (inputs.size() == 150) break;
  }
  ASSERT_GT(inputs.size(), 50u);
  // Walks over a copy because the body inserts into the lexicon. The single characters are added
  // so that each can be located inside the phones of its word, and the lookups in reading succeed
  // because each piece passed readable first.
  for (const auto& [piece, p] : std::map<std::string, std::string>(lexicon))
    for (std::size_t i = 0; i < piece.size(); i += 2) lexicon.emplace(piece.substr(i, 2), reading[piece.substr(i, 2)]);
  w2p_kit::Lexicon entries;
  for (const auto& [piece, p] : lexicon) entries.push_back({piece, {p}});

  w2p_kit::Kit kit(entries, unique, {});
  ASSERT_TRUE(kit.ok) << kit.error;
  ASSERT_TRUE(kit.load());
  pron_evaluate_w2p w2p;
  testing::internal::CaptureStderr();
  // Neither "none" id names a resource of the kit, so the pronunciations can come only from the
  // lexicon built above.
  const bool ok = w2p.init(kit.alphabet, kit.lextree, "none", "none", kit.seg_dict, "", 1);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok);
  std::size_t characters = 0;
  for (const std::vector<std::string>& pieces : inputs) {
    std::vector<word_t> words;
    std::string joined;
    for (const std::string& p : pieces) {
      words.push_back(word(p));
      joined += p;
    }
    testing::internal::CaptureStderr();
    const int code = w2p.process(words);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << gbk_kit_utf8(joined);
    // Each character here is two bytes long. A dropped piece or an uncut word would break this
    // equality, and stopping here also keeps the substr calls below within the sentence.
    ASSERT_EQ(words.size() * 2, joined.size()) << gbk_kit_utf8(joined);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string ch = joined.substr(2 * i, 2);
      EXPECT_EQ(words[i].word, ch);
      EXPECT_EQ(prons_text(words[i]), reading[ch]) << gbk_kit_utf8(joined) << " at " << i;
    }
    characters += words.size();
  }
  // Guards against a test that passes because it compared almost nothing, as could happen if few
  // sentences survived the selection.
  EXPECT_GT(characters, 300u);
}

}  // namespace
