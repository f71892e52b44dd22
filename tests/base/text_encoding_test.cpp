#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/iconv_text.h"

using base_tools::gbk_to_utf8;
using base_tools::is_valid_utf8;
using base_tools::utf8_to_gbk;

namespace {

// Code points from the Unicode charts, GBK codes from the GB2312 table.
const std::string k_zhong_wen_gbk = "\xD6\xD0\xCE\xC4";             // 中文
const std::string k_zhong_wen_utf8 = "\xE4\xB8\xAD\xE6\x96\x87";    // U+4E2D U+6587
const std::string k_ni_hao_gbk = "\xC4\xE3\xBA\xC3";                // 你好
const std::string k_ni_hao_utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";       // U+4F60 U+597D
const std::string k_replacement = "\xEF\xBF\xBD";                   // U+FFFD

struct gbk_case {
  const char* name;
  std::string gbk;
  std::string utf8;
  std::size_t replaced;
};

TEST(TextEncodingTest, GbkToUtf8Table) {
  const gbk_case cases[] = {
      {"empty", "", "", 0},
      {"ascii", "hello, world\t\"1\"", "hello, world\t\"1\"", 0},
      {"chinese", k_zhong_wen_gbk, k_zhong_wen_utf8, 0},
      {"mixed", "a" + k_ni_hao_gbk + " b", "a" + k_ni_hao_utf8 + " b", 0},
      {"lead byte at end", k_zhong_wen_gbk + "\xD6", k_zhong_wen_utf8 + k_replacement, 1},
      {"0x80 is the euro sign", std::string("x\x80y"), "x\xE2\x82\xACy", 0},  // U+20AC
      {"0xFF", std::string("\xFF"), k_replacement, 1},
      // A lead byte with an ASCII digit after it: the lead is replaced, the digit kept.
      {"bad trail byte", std::string("\xD6") + "0", k_replacement + "0", 1},
      {"two bad bytes", std::string("\xFF\xFF") + k_ni_hao_gbk, k_replacement + k_replacement + k_ni_hao_utf8,
       2},
      {"embedded nul", std::string("a\0b", 3), std::string("a\0b", 3), 0},
  };
  for (const gbk_case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(gbk_to_utf8(c.gbk, out), c.replaced) << c.name;
    EXPECT_EQ(out, c.utf8) << c.name;
    EXPECT_TRUE(is_valid_utf8(out)) << c.name;
  }
}

struct utf8_case {
  const char* name;
  std::string utf8;
  std::string gbk;
  std::size_t replaced;
};

TEST(TextEncodingTest, Utf8ToGbkTable) {
  const utf8_case cases[] = {
      {"empty", "", "", 0},
      {"ascii", "abc", "abc", 0},
      {"chinese", k_zhong_wen_utf8 + k_ni_hao_utf8, k_zhong_wen_gbk + k_ni_hao_gbk, 0},
      // A character GBK lacks gives one '?' for all its bytes.
      {"emoji", "a\xF0\x9F\x98\x80" "b", "a?b", 1},
      {"replacement char", k_replacement, "?", 1},
      {"lone continuation", "\x80x", "?x", 1},
      {"cut-off sequence", "x\xE4\xB8", "x??", 2},
  };
  for (const utf8_case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(utf8_to_gbk(c.utf8, out), c.replaced) << c.name;
    EXPECT_EQ(out, c.gbk) << c.name;
  }
}

TEST(TextEncodingTest, EveryTwoByteGbkCodeRoundTrips) {
  std::size_t valid = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      std::string utf8, back;
      if (gbk_to_utf8(gbk, utf8) != 0) continue;
      ++valid;
      ASSERT_TRUE(is_valid_utf8(utf8));
      ASSERT_EQ(utf8_to_gbk(utf8, back), 0u) << std::hex << lead << " " << trail;
      ASSERT_EQ(back, gbk) << std::hex << lead << " " << trail;
    }
  }
  // GBK defines 21886 two-byte codes (user-defined areas aside); at least the 7445
  // characters of GB2312 must convert.
  EXPECT_GE(valid, 7445u);
}

// Every lead byte with every second byte, followed by text, against the C library's
// separate GB18030 converter: a converted pair gives the character GB18030 reads there;
// a refused one gives one U+FFFD, and the second byte and the text after it are converted
// on their own. GB18030 reads more pairs than GBK (its additions and the user-defined
// areas), so a refusal is allowed where it reads one, as long as all the two-byte codes of
// GBK convert.
TEST(TextEncodingTest, EveryLeadAndSecondByteAgainstGb18030) {
  const std::string tail = "\"}";
  std::size_t decoded = 0;
  for (int lead = 0x81; lead <= 0xFF; ++lead) {
    for (int second = 0x00; second <= 0xFF; ++second) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(second)};
      std::string reference;
      try {
        reference = yk_test::iconv_text(pair, "GB18030", "UTF-8");
      } catch (const std::runtime_error&) {
      }
      std::string out;
      const std::size_t replaced = gbk_to_utf8(pair + tail, out);
      ASSERT_TRUE(is_valid_utf8(out)) << std::hex << lead << " " << second;
      if (replaced == 0) {
        ++decoded;
        ASSERT_FALSE(reference.empty()) << std::hex << lead << " " << second;
        ASSERT_EQ(out, reference + tail) << std::hex << lead << " " << second;
        continue;
      }
      const std::string rest = second < 0x80    ? std::string(1, static_cast<char>(second))
                               : second == 0x80 ? std::string("\xE2\x82\xAC")  // euro sign
                                                : k_replacement;
      ASSERT_EQ(replaced, second >= 0x81 ? 2u : 1u) << std::hex << lead << " " << second;
      ASSERT_EQ(out, k_replacement + rest + tail) << std::hex << lead << " " << second;
    }
  }
  // The two-byte codes of GBK as common converters decode them.
  EXPECT_EQ(decoded, 21791u);
}

TEST(TextEncodingTest, ArbitraryBytesAlwaysGiveValidUtf8) {
  std::mt19937 rng(20240917);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 40);
  for (int i = 0; i < 2000; ++i) {
    std::string in(static_cast<std::size_t>(len(rng)), '\0');
    for (char& c : in) c = static_cast<char>(byte(rng));
    std::string out;
    gbk_to_utf8(in, out);
    ASSERT_TRUE(is_valid_utf8(out));
  }
}

TEST(TextEncodingTest, AppendUtf8OfCodePoints) {
  const struct {
    char32_t cp;
    std::string bytes;  // from the UTF-8 definition, by hand
  } cases[] = {
    {0x41, "A"},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {0xE9, "\xC3\xA9"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {0x4E2D, "\xE4\xB8\xAD"},  // 中
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {0x1F600, "\xF0\x9F\x98\x80"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    base_tools::append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned long>(c.cp);
    EXPECT_TRUE(base_tools::is_valid_utf8(out.substr(1)));
  }
}

TEST(TextEncodingTest, Utf8ValidityTable) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA6", true},               // U+00E6
      {"\xE2\x82\xAC", true},           // U+20AC
      {"\xF0\x9F\x98\x80", true},       // U+1F600
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
      {"\xC0\x80", false},              // overlong NUL
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xE4\xB8", false},              // cut off
      {"\xD6\xD0", false},              // GBK 中
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

// Decodes each sequence to its code point and judges that: the shortest form, not a
// surrogate, at most U+10FFFF.
bool decodes_as_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    std::uint32_t cp = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        len = 2, cp = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F;
      } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07;
      } else {
        return false;
      }
      if (i + len > text.size()) return false;
      for (std::size_t k = 1; k < len; ++k) {
        const unsigned c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = cp << 6 | (c & 0x3F);
      }
      const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < shortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    i += len;
  }
  return true;
}

// Every sequence of one to three bytes, and four-byte ones from every lead byte from 0xF0
// with every second byte and border values after it.
TEST(TextEncodingTest, Utf8ValidityAgreesWithADecoderOnShortSequences) {
  for (std::uint32_t v = 0; v < (1u << 24); ++v) {
    const std::string three{static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    // The last one or two bytes of the first values give every shorter sequence once.
    const std::size_t shortest = v < (1u << 8) ? 1 : v < (1u << 16) ? 2 : 3;
    for (std::size_t n = shortest; n <= 3; ++n) {
      const std::string text = three.substr(3 - n);
      ASSERT_EQ(is_valid_utf8(text), decodes_as_utf8(text)) << std::hex << v << " length " << n;
    }
  }
  const unsigned char borders[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF};
  for (int lead = 0xF0; lead <= 0xFF; ++lead) {
    for (int second = 0; second <= 0xFF; ++second) {
      for (unsigned char third : borders) {
        for (unsigned char fourth : borders) {
          const std::string text{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                 static_cast<char>(fourth)};
          ASSERT_EQ(is_valid_utf8(text), decodes_as_utf8(text))
              << std::hex << lead << " " << second << " " << +third << " " << +fourth;
        }
      }
    }
  }
}

TEST(TextEncodingTest, ThreadsConvertIndependently) {
  // Each thread interleaves both directions with invalid input, which resets the
  // converters' state; results must not leak between threads.
  auto work = [](int seed, bool* ok) {
    *ok = true;
    for (int i = 0; i < 500; ++i) {
      std::string in = (i + seed) % 2 ? k_zhong_wen_gbk + "\xFF" : k_ni_hao_gbk;
      std::string utf8, gbk;
      gbk_to_utf8(in, utf8);
      utf8_to_gbk(utf8, gbk);
      std::string expect = (i + seed) % 2 ? k_zhong_wen_gbk + "?" : k_ni_hao_gbk;
      if (gbk != expect) *ok = false;
    }
  };
  bool ok[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t, &ok[t]);
  for (auto& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
