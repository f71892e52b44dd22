#include "recognizer/alt_decoders/digit_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/lattice_chain.h"

namespace {

std::string gbk(const std::string& utf8) {
  std::string out;
  base_tools::utf8_to_gbk(utf8, out);
  return out;
}

std::string utf8(const std::string& gbk_text) {
  std::string out;
  base_tools::gbk_to_utf8(gbk_text, out);
  return out;
}

// Settings whose first network set has an alphabet with the given extra words.
struct Settings {
  explicit Settings(const std::vector<std::string>& words = {}) {
    yk_test::ToyTexts texts;
    for (const auto& w : words) texts.words += gbk(w) + "_0 " + gbk(w) + "\n";
    pair.alphabet = std::make_unique<DX_SR::Alphabet>();
    ok = yk_test::toy_alphabet(*pair.alphabet, texts) == 0;
    config.wfst_pairs[0] = &pair;
    config.wfst_pair_num = 1;
  }
  bool ok = false;
  DX_SR::WFSTPairFactory::WFST_pair pair;
  DX_SR::DecoderConfigFactory::Decoder_config config;
};

// Runs the rewrite on a path of the given words (UTF-8) and returns the rewritten
// path's words joined, the sentence start left out.
std::string rewrite(DX_SR::DigitTime& dt, const std::vector<std::string>& words) {
  DX_SR::ILattice lattice;
  DX_SR::ILattice::State* last = nullptr;
  auto* start = new DX_SR::ILattice::State();
  std::strcpy(start->word, "<s>");
  start->is_special = 1;
  yk_test::append_to_chain(lattice, last, start);
  for (const auto& w : words) {
    auto* s = new DX_SR::ILattice::State();
    std::strncpy(s->word, gbk(w).c_str(), sizeof(s->word) - 1);
    yk_test::append_to_chain(lattice, last, s);
  }
  EXPECT_EQ(dt.converse_time_state(lattice.start), 0);
  std::string out;
  EXPECT_STREQ(lattice.start->word, "<s>");
  EXPECT_EQ(lattice.start->is_special, 1);
  for (auto* s = lattice.start; s != nullptr; s = s->out_arcs ? s->out_arcs->to : nullptr) {
    if (s->is_special == 0) out += s->word;
  }
  return utf8(out);
}

TEST(DigitTime, ModeOneTable) {
  Settings settings({"我们"});
  ASSERT_TRUE(settings.ok);
  settings.config.word_change_map[gbk("嗯")] = "";
  settings.config.word_change_map["um"] = "";
  settings.config.word_change_map[gbk("点钟")] = gbk("时");
  DX_SR::DigitTime dt(&settings.config, 1);
  const struct {
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {{"一", "九", "九", "八", "年"}, "1998年"},
      {{"三", "个"}, "三个"},
      {{"A", "三"}, "A3"},
      {{"十二"}, "十二"},
      {{"一百二十三"}, "一百二十三"},
      {{"一二三万"}, "123万"},
      {{"三点五"}, "3.5"},
      {{"二零零八点"}, "2008点"},
      {{"ab", "点", "cd"}, "ab.cd"},
      {{"我点菜"}, "我点菜"},
      {{"hello", "world"}, "hello world"},
      {{"A", "B"}, "AB"},
      {{"我", "嗯", "好"}, "我好"},
      {{"xum"}, "xum"},  // the replacement would glue letters
      {{"三", "点钟"}, "三时"},
      {{"两", "幺", "３"}, "213"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(rewrite(dt, c.words), c.expected);
  }
}

// Boundaries of a run, worked out by hand: an emptied word (嗯 -> "") is a number token
// and keeps the run going; a run that ends in 点 needs four characters; two characters
// valued above 9 convert only when the last token itself ends in 万亿 (an alphabet word
// here), one only when the run has four characters; any Latin letter next to a run lowers
// its minimum to one character; 点 between letters becomes "." only inside the text.
TEST(DigitTime, ModeOneRunBoundaries) {
  Settings settings({"万亿"});
  ASSERT_TRUE(settings.ok);
  settings.config.word_change_map[gbk("嗯")] = "";
  DX_SR::DigitTime dt(&settings.config, 1);
  const struct {
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {{"一", "嗯", "九", "八"}, "198"},
      {{"九", "嗯", "八"}, "九八"},  // two characters: the empty token adds none
      {{"二", "零", "点"}, "二零点"},
      {{"二", "零", "零", "点"}, "200点"},
      {{"一", "二", "三", "万", "亿"}, "123万亿"},
      {{"二", "三", "万亿"}, "二三万亿"},
      {{"一二三亿"}, "123亿"},
      {{"二三万"}, "二三万"},
      {{"A", "十"}, "A十"},
      {{"A", "九", "十"}, "A九十"},
      {{"hi", "三"}, "hi3"},
      {{"三", "b"}, "3b"},
      {{"a点b点c"}, "a.b.c"},
      {{"点ab"}, "点ab"},
      {{"ab点"}, "ab点"},
      {{"hello", "A"}, "hello A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(rewrite(dt, c.words), c.expected);
  }
}

TEST(DigitTime, AlphabetWordWithDigitsIsNeverConverted) {
  Settings settings({"八年"});
  ASSERT_TRUE(settings.ok);
  DX_SR::DigitTime dt(&settings.config, 1);
  // The text is segmented afresh: 八年 is one token whatever the path's words were.
  EXPECT_EQ(rewrite(dt, {"一", "九", "九", "八", "年"}), "199八年");
  EXPECT_EQ(rewrite(dt, {"一九九八年"}), "199八年");
}

TEST(DigitTime, DecimalReadingInModeTwo) {
  Settings settings;
  DX_SR::DigitTime dt(&settings.config, 2);
  const struct {
    std::string words;
    std::string expected;
  } cases[] = {
      {"三千五百万零二十", "35000020"},
      {"万零二十", "万零二十"},
      {"两千", "2000"},
      {"三千五", "3500"},
      {"一十五", "15"},
      {"十八点", "18点"}, {"八点", "八点"},
      {"二点五", "2.5"},
      {"零", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(rewrite(dt, {c.words}), c.expected);
  }
}

// Standard spelling of 0 < g < 10000, UTF-8, place by place: 零 once for a gap before a
// non-zero digit; `alone` drops the 一 of 一十 when the group begins the number.
std::string spell_group(int g, bool alone) {
  static const char* const kDigit[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* const kPlace[4] = {"千", "百", "十", ""};
  const int d[4] = {g / 1000, g / 100 % 10, g / 10 % 10, g % 10};
  std::string out;
  bool started = false, gap = false;
  for (int i = 0; i < 4; ++i) {
    if (d[i] == 0) {
      gap = gap || started;
      continue;
    }
    if (gap) out += "零";
    gap = false;
    if (!(alone && !started && i == 2 && d[i] == 1)) out += kDigit[d[i]];
    out += kPlace[i];
    started = true;
  }
  return out;
}

// Standard spelling of 0 <= n < 10^12: groups of 亿, 万 and units, 零 where a group is
// missing or begins with a zero after a higher group.
std::string spell(long long n) {
  if (n == 0) return "零";
  const int yi = static_cast<int>(n / 100000000), wan = static_cast<int>(n / 10000 % 10000),
            unit = static_cast<int>(n % 10000);
  std::string out;
  if (yi != 0) out += spell_group(yi, true) + "亿";
  if (wan != 0) out += (yi != 0 && wan < 1000 ? "零" : "") + spell_group(wan, yi == 0) + "万";
  if (unit != 0) {
    const bool higher = yi != 0 || wan != 0;
    out += (higher && (unit < 1000 || wan == 0) ? "零" : "") + spell_group(unit, !higher);
  }
  return out;
}

// The decimal reading gives back every number below 100000 and numbers up to 10^12 with
// their 万 and 亿 groups full, empty or beginning with zeros.
TEST(DigitTime, DecimalReadingOfEveryStandardSpelling) {
  DX_SR::DigitTime dt(nullptr, 2);
  std::vector<long long> numbers;
  for (long long n = 0; n < 100000; ++n) numbers.push_back(n);
  const long long groups[] = {0, 1, 10, 15, 101, 1000, 1001, 2020, 9999};
  for (long long yi : groups) {
    for (long long wan : groups) {
      for (long long unit : groups) numbers.push_back(yi * 100000000 + wan * 10000 + unit);
    }
  }
  for (long long p = 1; p < 1000000000000LL; p *= 10) {
    numbers.push_back(p);
    numbers.push_back(p - 1);
    numbers.push_back(p + 1);
    numbers.push_back(p * 2);
  }
  numbers.push_back(999999999999LL);
  for (long long n : numbers) {
    const std::string spelling = spell(n);
    ASSERT_EQ(dt.converseByDecimalism(gbk(spelling)), std::to_string(n)) << spelling;
  }
}

TEST(DigitTime, NumberWordsHoldSpellingsAndVariants) {
  const auto& words = DX_SR::DigitTime::number_words();
  const struct {
    const char* spelling;
    int value;
  } cases[] = {
      {"零", 0},         {"十五", 15},       {"一十五", 15},     {"三千五", 3500},   {"三千五百", 3500},
      {"一千零五", 1005}, {"一千五", 1500},   {"一千零五十", 1050}, {"万零二十", 20},  {"亿零三", 3},
      {"九千九百九十九", 9999}, {"万三百", 300},
  };
  for (const auto& c : cases) {
    const auto it = words.find(gbk(c.spelling));
    ASSERT_NE(it, words.end()) << c.spelling;
    EXPECT_EQ(it->second, c.value) << c.spelling;
  }
  EXPECT_EQ(words.count(gbk("零五")), 0u);
  EXPECT_GT(words.size(), 40000u);
  // One table for every object and thread.
  const void* seen = nullptr;
  std::thread t([&] { seen = &DX_SR::DigitTime::number_words(); });
  t.join();
  EXPECT_EQ(seen, &words);
}

TEST(DigitTime, SmallHelpers) {
  Settings settings;
  DX_SR::DigitTime dt(&settings.config, 1);
  int count = 0;
  EXPECT_EQ(dt.checkAllDigit(gbk("一二"), count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(dt.checkAllDigit(gbk("八点"), count), 2);
  EXPECT_EQ(dt.checkAllDigit(gbk("八年"), count), 0);
  EXPECT_EQ(dt.checkAllDigit("", count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dt.word2Digit(gbk("亿")), 100000000);
  EXPECT_EQ(dt.word2Digit(gbk("玖")), 9);
  EXPECT_EQ(dt.word2Digit("x"), -1);
  EXPECT_EQ(DX_SR::DigitTime::isEnglishWord("abc"), 3);
  EXPECT_EQ(DX_SR::DigitTime::isEnglishWord("ab1"), 0);
  EXPECT_FALSE(DX_SR::DigitTime::firstIsLetter(""));
  EXPECT_EQ(dt.countOverTen({gbk("一百二十三")}), 2);
  // A null head gives the sentence start alone.
  DX_SR::ILattice::State* head = nullptr;
  EXPECT_EQ(dt.converse_time_state(head), 0);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->word, "<s>");
  EXPECT_EQ(head->out_arcs, nullptr);
  DX_SR::ILattice::md(head);
}

}  // namespace
