#pragma once

// Mandarin readings of the Unihan database (unicode-data) as the pinyin tables of the
// Chinese tests spell them: a syllable is its toneless letters plus the tone digit
// ("zhong1", "lv4" for lǜ), its phones the initial (or the pseudo-initial "iii", "ivv",
// "iuu", "iaa", "iee", "ioo" of a zero-initial syllable) and the toned final
// ("zh ong1"). The including target links BZip2::BZip2.

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/text_encoding.h"
#include "tests/support/bz2_text.h"

namespace yk_test {

struct pinyin_reading {
  std::string syllable;  // "zhong1"
  std::string phones;    // "zh ong1"
};

/// A tone-marked reading ("zhōng") in that form; false for one without a tone mark (the
/// neutral tone) or without a final, and for letters outside pinyin.
inline bool pinyin_reading_of(const std::string& utf8, pinyin_reading& out) {
  static const struct {
    const char* mark;
    char base;
    int tone;
  } kMarks[] = {{"ā", 'a', 1}, {"á", 'a', 2}, {"ǎ", 'a', 3}, {"à", 'a', 4}, {"ē", 'e', 1}, {"é", 'e', 2},
                {"ě", 'e', 3}, {"è", 'e', 4}, {"ī", 'i', 1}, {"í", 'i', 2}, {"ǐ", 'i', 3}, {"ì", 'i', 4},
                {"ō", 'o', 1}, {"ó", 'o', 2}, {"ǒ", 'o', 3}, {"ò", 'o', 4}, {"ū", 'u', 1}, {"ú", 'u', 2},
                {"ǔ", 'u', 3}, {"ù", 'u', 4}, {"ǖ", 'v', 1}, {"ǘ", 'v', 2}, {"ǚ", 'v', 3}, {"ǜ", 'v', 4},
                {"ü", 'v', 0}};
  std::string plain;
  int tone = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c < 'a' || c > 'z') return false;
      plain += static_cast<char>(c);
      ++i;
      continue;
    }
    bool known = false;
    for (const auto& m : kMarks) {
      const std::size_t n = std::strlen(m.mark);
      if (utf8.compare(i, n, m.mark) == 0) {
        plain += m.base;
        if (m.tone != 0) tone = m.tone;
        i += n;
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  if (tone == 0 || plain.empty()) return false;
  std::string initial, final;
  const std::string two = plain.substr(0, 2);
  if (two == "zh" || two == "ch" || two == "sh") {
    initial = two;
    final = plain.substr(2);
  } else if (std::string("bpmfdtnlgkhjqxrzcs").find(plain[0]) != std::string::npos) {
    initial = plain.substr(0, 1);
    final = plain.substr(1);
  } else if (plain[0] == 'y') {
    initial = plain.size() > 1 && plain[1] == 'u' ? "ivv" : "iii";
    final = plain.substr(1);
  } else if (plain[0] == 'w') {
    initial = "iuu";
    final = plain.substr(1);
  } else if (plain[0] == 'a' || plain[0] == 'e' || plain[0] == 'o') {
    initial = std::string("i") + plain[0] + plain[0];
    final = plain;
  } else {
    return false;
  }
  if (final.empty()) return false;
  out.syllable = plain + std::to_string(tone);
  out.phones = initial + " " + final + std::to_string(tone);
  return true;
}

inline std::string utf8_of_code_point(unsigned long cp) {
  std::string out;
  base_tools::append_utf8(out, static_cast<char32_t>(cp));
  return out;
}

/// Calls visit(gbk, readings) for each line of the field (kMandarin unless named) of the
/// Unihan file at path whose character has a two-byte GBK form; readings is the line's
/// reading field as it stands.
template <class Visit>
void visit_unihan_gbk_mandarin(const std::string& path, Visit visit, const std::string& key = "kMandarin") {
  std::istringstream lines(read_bz2_text(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("U+", 0) != 0) continue;
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos || line.compare(t1 + 1, t2 - t1 - 1, key) != 0) continue;
    std::string gbk;
    if (base_tools::utf8_to_gbk(utf8_of_code_point(std::stoul(line.substr(2, t1 - 2), nullptr, 16)), gbk) != 0 ||
        gbk.size() != 2)
      continue;
    visit(gbk, line.substr(t2 + 1));
  }
}

/// GBK character (two bytes) -> every reading of it in the field (kMandarin unless named;
/// the dictionary fields' "page.place:" prefixes are left out), in Unihan's order, for the
/// characters all of whose readings have that form.
inline std::map<std::string, std::vector<pinyin_reading>> unihan_gbk_readings(const std::string& path,
                                                                              const std::string& key = "kMandarin") {
  std::map<std::string, std::vector<pinyin_reading>> out;
  visit_unihan_gbk_mandarin(
      path,
      [&out](const std::string& gbk, const std::string& field_text) {
        std::istringstream fields(field_text);
        std::vector<pinyin_reading> readings;
        std::string field;
        bool all = true;
        while (fields >> field) {
          pinyin_reading r;
          if (!pinyin_reading_of(field.substr(field.find(':') + 1), r)) all = false;
          readings.push_back(r);
        }
        if (all && !readings.empty()) out.emplace(gbk, std::move(readings));
      },
      key);
  return out;
}

}  // namespace yk_test
