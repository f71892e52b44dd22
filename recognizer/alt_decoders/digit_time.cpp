/*
 * Rewrites spoken numbers in a recognised sentence as digits. converse_time_state flattens a chain
 * of lattice states into GBK text, cuts it into characters, groups these into tokens by the
 * settings' word lists, converts runs of numeral tokens and builds a new chain with one state per
 * character. Mode 2 evaluates a long enough run by place value through a table of spellings (三千五百
 * gives 3500); other modes replace digit for digit (二零一五 gives 2015). The lookup tables are
 * process-wide statics, built on first use and only read afterwards.
 */
#include "recognizer/alt_decoders/digit_time.h"

#include <algorithm>
#include <cstring>

#include "recognizer/decoding/alphabet.h"

namespace DX_SR {
namespace {

// GBK spellings.
constexpr const char* kZero = "\xC1\xE3";      // 零
constexpr const char* kTen = "\xCA\xAE";       // 十
constexpr const char* kHundred = "\xB0\xD9";   // 百
constexpr const char* kThousand = "\xC7\xA7";  // 千
constexpr const char* kWan = "\xCD\xF2";       // 万
constexpr const char* kYi = "\xD2\xDA";        // 亿
constexpr const char* kPoint = "\xB5\xE3";     // 点
constexpr const char* kStartWord = "<s>";

// Many spellings share one value. Each value here must also be a key of digit_word_map, because
// converseByDecimalism passes it on to W.
const std::map<std::string, std::int32_t>& word_digit_map() {
  static const std::map<std::string, std::int32_t> map = [] {
    std::map<std::string, std::int32_t> m;
    for (int d = 0; d < 10; ++d) {
      m[std::string(1, static_cast<char>('0' + d))] = d;
      m[std::string("\xA3") + static_cast<char>(0xB0 + d)] = d;  // full-width digits
    }
    const char* chinese[10] = {"\xC1\xE3", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                               "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};
    for (int d = 0; d < 10; ++d) m[chinese[d]] = d;
    m[kTen] = 10;
    m[kHundred] = 100;
    m[kThousand] = 1000;
    m[kWan] = 10000;
    m[kYi] = 100000000;
    m["\xE7\xDB"] = 1;  // 幺
    m["\xC1\xBD"] = 2;  // 两
    const char* financial[9] = {"\xD2\xBC", "\xB7\xA1", "\xC8\xFE", "\xCB\xC1", "\xCE\xE9",
                                "\xC2\xBD", "\xC6\xE2", "\xB0\xC6", "\xBE\xC1"};
    for (int d = 0; d < 9; ++d) m[financial[d]] = d + 1;
    m["\xCA\xB0"] = 10;    // 拾
    m["\xB0\xDB"] = 100;   // 佰
    m["\xC7\xAA"] = 1000;  // 仟
    return m;
  }();
  return map;
}

// One spelling per value, so going from word to value and back normalises a character: 佰 becomes
// 100, then 百.
const std::map<std::int32_t, std::string>& digit_word_map() {
  static const std::map<std::int32_t, std::string> map = [] {
    std::map<std::int32_t, std::string> m;
    const char* chinese[10] = {"\xC1\xE3", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                               "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};
    for (int d = 0; d < 10; ++d) m[d] = chinese[d];
    m[10] = kTen;
    m[100] = kHundred;
    m[1000] = kThousand;
    m[10000] = kWan;
    m[100000000] = kYi;
    return m;
  }();
  return map;
}

// at() throws std::out_of_range for a value without its own word, such as 20, so callers pass only
// 0 to 9 or a unit.
const std::string& W(int d) { return digit_word_map().at(d); }

bool begins_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool begins_wan_or_yi(const std::string& s) { return begins_with(s, kWan) || begins_with(s, kYi); }

// Characters of a GBK text.
std::vector<std::string> cut(const std::string& text) {
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < text.size();) {
    // A byte of 0x80 or above takes the next byte with it. A lone one at the very end stays a
    // single piece, so joining the pieces always gives the text back.
    const std::size_t w = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
    chars.push_back(text.substr(i, w));
    i += w;
  }
  return chars;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

void enter(std::unordered_map<std::string, std::int32_t>& map, const std::string& spelling, int n) {
  if (!spelling.empty()) map[spelling] = n;
}

// Finishes one spelling: the units digit, then the entries.
void finish(std::unordered_map<std::string, std::int32_t>& map, std::string spelling, int n) {
  const int units = n % 10;
  if (units >= 1) {
    spelling += W(units);
  } else if (n == 0 && !begins_wan_or_yi(spelling)) {
    // Only a bare 0 is spelled 零. Behind 万 or 亿 nothing is added, which enters 万 itself with the
    // value 0.
    spelling += kZero;
  }
  enter(map, spelling, n);
  const std::vector<std::string> chars = cut(spelling);
  const std::size_t k = chars.size();
  // The final unit may be dropped only where the value stays clear. 三千零五十 is excluded because 三千零五
  // means 3005, and the length test keeps 三千 from shrinking to 三. With a prefix, 万三千 yields 万三 for
  // 3000.
  if (k > 2 && !begins_with(spelling, kYi) && chars[k - 3] != kZero &&
      (chars[k - 1] == kThousand || chars[k - 1] == kHundred || chars[k - 1] == kTen)) {
    std::string shorter;
    for (std::size_t i = 0; i + 1 < k; ++i) shorter += chars[i];
    enter(map, shorter, n);  // 三千五 for 3500
  }
  // A form without 零 is entered too, so 三千五十 also finds 3050. For 零 itself this is empty, and
  // enter() drops it.
  std::string no_zero;
  for (const auto& c : chars) {
    if (c != kZero) no_zero += c;
  }
  enter(map, no_zero, n);
}

// A value covers only what follows the prefix: 万三千 maps to 3000, and 一万三千 is no key at all.
// converseByDecimalism applies the scale of 万 or 亿 to the number standing before it.
std::unordered_map<std::string, std::int32_t> make_number_words() {
  std::unordered_map<std::string, std::int32_t> map;
  map.reserve(120000);
  const std::string prefixes[5] = {"", kWan, std::string(kWan) + kZero, kYi, std::string(kYi) + kZero};
  // Counting upward matters because later entries overwrite earlier ones. 3005 enters 三千五 through
  // its form without 零, then 3500 replaces it with the usual reading.
  for (int n = 0; n <= 9999; ++n) {
    for (const std::string& prefix : prefixes) {
      std::string s = prefix;
      const int thousands = n / 1000, hundreds = (n / 100) % 10, tens = (n / 10) % 10;
      if (thousands >= 1) {
        s += W(thousands) + kThousand;
      } else if (begins_wan_or_yi(s) && n != 0) {
        s += kZero;
      }
      if (hundreds >= 1) {
        s += W(hundreds) + kHundred;
      } else if (n > 999 && n % 1000 > 9) {
        // The two tests share the work so that a gap gets one 零: 3050 receives it here, 3005 at
        // the tens step, and 3000 receives none.
        s += kZero;
      }
      if (tens >= 1) {
        if (n >= 10 && n <= 19) finish(map, s + kTen, n);  // 十五 beside 一十五
        s += W(tens) + kTen;
      } else if (n > 99 && n % 100 > 0) {
        s += kZero;
      }
      finish(map, s, n);
    }
  }
  return map;
}

bool is_single_letter(const std::string& token) {
  return token.size() == 1 && DigitTime::isLetter(token[0]);
}

}  // namespace

const std::unordered_map<std::string, std::int32_t>& DigitTime::number_words() {
  // Built once per process (thread-safe static initialisation), not per decoder.
  static const std::unordered_map<std::string, std::int32_t> map = make_number_words();
  return map;
}

// The settings are kept as a plain pointer and the alphabet still belongs to their first pair, so
// both must outlive this object. Null settings are accepted; wordSegment then yields single
// characters. Touching the three tables here moves their build cost out of the first conversion.
DigitTime::DigitTime(const DecoderConfigFactory::Decoder_config* config, int mode)
    : config_(config), mode_(mode), alphabet_(nullptr) {
  if (config_ != nullptr) {
    const WFSTPairFactory::WFST_pair* first = config_->pair(0);
    if (first != nullptr) alphabet_ = first->alphabet.get();
  }
  word_digit_map();
  digit_word_map();
  number_words();
}

// Units count as well, so 十 gives 10; callers that need a plain digit must check for 0 to 9. -1
// means not a numeral.
int DigitTime::word2Digit(const std::string& word) const {
  const auto& m = word_digit_map();
  const auto it = m.find(word);
  return it == m.end() ? -1 : it->second;
}

bool DigitTime::isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int DigitTime::isEnglishWord(const std::string& word) {
  if (word.empty()) return 0;
  for (char c : word) {
    if (!isLetter(c)) return 0;
  }
  return static_cast<int>(word.size());
}

bool DigitTime::firstIsLetter(const std::string& word) { return !word.empty() && isLetter(word.front()); }
bool DigitTime::lastIsLetter(const std::string& word) { return !word.empty() && isLetter(word.back()); }

std::string DigitTime::ilatt2String(const ILattice::State* head) const {
  std::string text;
  std::string last;
  bool have_last = false;
  // Only the first outgoing arc of each state is followed, so the input is read as a single chain.
  for (const ILattice::State* s = head; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr) {
    if (s->is_special != 0) continue;
    const std::string word = s->word;
    if (have_last) {
      const int a = isEnglishWord(last), b = isEnglishWord(word);
      // Adjacent English words need a space unless both are single letters: "hello" "world" is
      // separated, while "A" "B" stays "AB".
      if (a > 0 && b > 0 && (a >= 2 || b >= 2)) text += ' ';
    }
    text += word;
    last = word;
    have_last = true;
  }
  return text;
}

std::vector<std::string> DigitTime::string2Vector(const std::string& text) const { return cut(text); }

// The order of the tests decides. Both settings lists win over the alphabet, and a candidate whose
// last two bytes form a no-change entry is refused before the alphabet is asked, so that entry
// remains a token of its own.
bool DigitTime::is_word(const std::string& candidate) const {
  if (config_ == nullptr) return false;
  if (config_->no_change_map.count(candidate) != 0) return true;
  if (config_->word_change_map.count(candidate) != 0) return true;
  const std::string tail = candidate.size() >= 2 ? candidate.substr(candidate.size() - 2) : candidate;
  if (config_->no_change_map.count(tail) != 0) return false;
  return alphabet_ != nullptr && alphabet_->word_start_index(candidate) != -1;
}

// Longest match from the right. The tokens are collected last to first and reversed at the end.
std::vector<std::string> DigitTime::wordSegment(const std::vector<std::string>& chars) const {
  std::vector<std::string> tokens;
  std::size_t end = chars.size();
  while (end > 0) {
    std::size_t best = end - 1;
    bool matched = false;
    std::string candidate;
    std::string best_text = chars[end - 1];
    // The scan runs to the start of the text even after a miss, since a longer candidate may still
    // be a word; the last hit is the longest. With no hit the single character stands, so end
    // always shrinks.
    for (std::size_t start = end; start-- > 0;) {
      candidate = chars[start] + candidate;
      if (is_word(candidate)) {
        best = start;
        best_text = candidate;
        matched = true;
      }
    }
    std::string token = best_text;
    if (matched && config_ != nullptr) {
      const auto it = config_->word_change_map.find(best_text);
      if (it != config_->word_change_map.end()) {
        // A replacement that starts or ends with a letter is skipped when another letter touches
        // it there, since the match is then only part of a longer English word.
        const bool glued_before = firstIsLetter(best_text) && best > 0 && lastIsLetter(chars[best - 1]);
        const bool glued_after = lastIsLetter(best_text) && end < chars.size() && firstIsLetter(chars[end]);
        if (!glued_before && !glued_after) token = it->second;
      }
    }
    tokens.push_back(token);
    end = best;
  }
  std::reverse(tokens.begin(), tokens.end());
  return tokens;
}

// Returns 1 when all characters are numerals, 2 when only the last one is 点, and 0 otherwise.
// count is the token's full length in characters in every case.
int DigitTime::checkAllDigit(const std::string& token, int& count) const {
  const std::vector<std::string> chars = cut(token);
  count = static_cast<int>(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (word2Digit(chars[i]) >= 0) continue;
    if (i + 1 == chars.size() && chars[i] == kPoint) return 2;
    return 0;
  }
  return 1;
}

int DigitTime::countOverTen(const std::vector<std::string>& tokens) const {
  int over = 0;
  for (const auto& t : tokens) {
    for (const auto& c : cut(t)) {
      // 十 itself is included: this counts the unit characters, as opposed to the digits 0 to 9.
      if (word2Digit(c) > 9) ++over;
    }
  }
  return over;
}

std::vector<std::string> DigitTime::converseAll2Digit(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const std::vector<std::string> chars = cut(tokens[t]);
    std::string text;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const int v = word2Digit(chars[i]);
      if (v >= 0 && v <= 9) {
        // Units fall through unchanged, so 二三五万 becomes 235万. A 点 ending the whole run also stays,
        // as no decimals follow it.
        text += static_cast<char>('0' + v);
      } else if (chars[i] == kPoint && !(t + 1 == tokens.size() && i + 1 == chars.size())) {
        text += '.';
      } else {
        text += chars[i];
      }
    }
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> DigitTime::converse2Digit(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < tokens.size()) {
    int count = 0;
    if (checkAllDigit(tokens[i], count) == 0) {
      out.push_back(tokens[i]);
      ++i;
      continue;
    }
    std::size_t end = i;
    int chars = 0;
    while (end < tokens.size() && checkAllDigit(tokens[end], count) != 0) {
      chars += count;
      ++end;
    }
    // The run is never empty, because tokens[i] has already passed the same check; run.back()
    // relies on that.
    const std::vector<std::string> run(tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(end));
    const bool ends_point = ends_with(run.back(), kPoint);
    int least = 0;
    if (mode_ == 2) {
      least = ends_point ? 3 : 1;
    } else if ((i > 0 && is_single_letter(tokens[i - 1])) || (end < tokens.size() && is_single_letter(tokens[end]))) {
      least = 1;
    } else {
      least = ends_point ? 4 : 3;
    }
    // Only the first token is emitted here. The remainder comes round again as a shorter run and
    // is passed through in the same way.
    if (chars < least) {
      out.push_back(tokens[i]);
      ++i;
      continue;
    }
    if (mode_ == 2) {
      out.push_back(converseByDecimalism(join(run)));
      i = end;
      continue;
    }
    // Digit-for-digit replacement suits only runs without units or with a closing 万, 亿 or 万亿. 三百五十
    // has two units and does not end that way, so it remains in words.
    const int over = countOverTen(run);
    bool convert = false;
    if (over == 0) {
      convert = true;
    } else if (over == 1) {
      convert = chars >= 4 && (ends_with(run.back(), kWan) || ends_with(run.back(), kYi));
    } else if (over == 2) {
      convert = chars >= 5 && ends_with(run.back(), std::string(kWan) + kYi);
    }
    const std::vector<std::string> done = convert ? converseAll2Digit(run) : run;
    out.insert(out.end(), done.begin(), done.end());
    i = end;
  }
  return out;
}

// Reads the run right to left, taking the longest table entry each time. level is the scale
// waiting for its multiplier (1 for 万, 2 for 亿), value the sum of the lower parts, and pending
// their original text, which is written back if no multiplier turns up.
std::string DigitTime::converseByDecimalism(const std::string& text) const {
  const std::vector<std::string> chars = cut(text);
  const auto& numbers = number_words();
  // Normalised spelling of one character: its digit word, so 两 reads 二 and 3 三.
  auto normal = [&](const std::string& c) -> std::string {
    if (c == kPoint) return c;
    const int v = word2Digit(c);
    return v >= 0 ? W(v) : c;
  };
  std::vector<std::string> items;  // written right to left
  int level = 0;
  long long value = 0;
  std::string pending;
  auto write_pending = [&]() {
    if (!pending.empty()) items.push_back(pending);
  };
  static constexpr long long kLevel[3] = {1LL, 10000LL, 100000000LL};
  std::size_t e = chars.size();
  while (e > 0) {
    std::size_t found_start = e;
    std::int32_t v = 0;
    std::string piece;
    std::string norm;
    std::string piece_norm;
    std::string raw;
    // No early exit: 千五 is not in the table, but the longer 三千五 is. Lookup uses the normalised
    // spelling, while raw keeps the characters as they were for pending.
    for (std::size_t s = e; s-- > 0;) {
      norm = normal(chars[s]) + norm;
      raw = chars[s] + raw;
      const auto it = numbers.find(norm);
      if (it != numbers.end()) {
        found_start = s;
        v = it->second;
        piece = raw;
        piece_norm = norm;
      }
    }
    // A character that belongs to no number ends the one being built. A scale word still waiting
    // is then written as text, and 点 becomes "." unless it closes the run.
    if (found_start == e) {
      write_pending();
      pending.clear();
      level = 0;
      value = 0;
      const std::string& c = chars[e - 1];
      items.push_back(c == kPoint && e != chars.size() ? "." : c);
      --e;
      continue;
    }
    if (begins_with(piece_norm, kYi) || begins_with(piece_norm, kWan)) {
      const bool yi = begins_with(piece_norm, kYi);
      if (level == 2) {
        if (v != 0) {
          items.push_back(std::to_string(value + v * kLevel[2]));
        } else {
          // For 一万亿 the 亿 is written as text and 万 starts a new number, giving 10000亿.
          write_pending();
        }
        pending = piece;
        value = 0;
        level = yi ? 2 : 1;
      } else if (yi || level == 0) {
        pending = piece + pending;
        // 二亿三千万 first sets level 1 with value 0 for 万, then 亿三千 adds 3000 × 10000 and raises the
        // level to 2.
        value = level == 0 ? v : value + v * kLevel[1];
        level = yi ? 2 : 1;
      } else {  // 万 at level 1
        if (v != 0) {
          items.push_back(std::to_string(value + v * kLevel[1]));
        } else {
          write_pending();
        }
        pending = piece;
        value = 0;
      }
    } else {
      if (v != 0) {
        // The multiplier completes the number. In 一万三千五 the piece 万三千五 left value 3500 at level 1,
        // so 一 gives 3500 + 1 × 10000 = 13500.
        items.push_back(std::to_string(value + v * kLevel[level]));
      } else {
        write_pending();
        items.push_back("0");
      }
      level = 0;
      value = 0;
      pending.clear();
    }
    e = found_start;
  }
  // A run that begins with a scale word, such as 万 alone, never met a multiplier and comes out as
  // it was spoken.
  write_pending();
  std::reverse(items.begin(), items.end());
  return join(items);
}

// Works on characters, since the letters on either side of 点 may sit in different tokens. The
// result is therefore one entry per character, which string2Ilatt turns into states.
std::vector<std::string> DigitTime::converseWebPoint(const std::vector<std::string>& tokens) const {
  std::vector<std::string> chars = cut(join(tokens));
  for (std::size_t i = 1; i + 1 < chars.size(); ++i) {
    if (chars[i] == kPoint && lastIsLetter(chars[i - 1]) && firstIsLetter(chars[i + 1])) chars[i] = ".";
  }
  return chars;
}

void DigitTime::string2Ilatt(const std::vector<std::string>& chars, ILattice::State*& head) const {
  // The old chain is given up here, so its text must have been read before this call. New states
  // receive only their word, the special mark and their links; nothing else is carried over.
  ILattice::md(head);
  head = nullptr;
  ILattice::State* last = nullptr;
  std::vector<std::string> all;
  all.reserve(chars.size() + 1);
  all.emplace_back(kStartWord);
  all.insert(all.end(), chars.begin(), chars.end());
  for (const std::string& c : all) {
    auto* s = new ILattice::State();
    std::strncpy(s->word, c.c_str(), sizeof(s->word) - 1);
    // The start state is marked special so that ilatt2String skips it if the chain is read again.
    // Empty input still produces this one state.
    if (c == kStartWord) s->is_special = 1;
    if (last == nullptr) {
      head = s;
    } else {
      auto* a = new ILattice::Arc();
      a->from = last;
      a->to = s;
      last->out_arcs = a;
      s->in_arcs = a;
    }
    last = s;
  }
}

// Each step needs the previous one's result, and head changes only in the last. The caller's
// pointer then refers to the new chain, and pointers into the old one must not be used.
int DigitTime::converse_time_state(ILattice::State*& head) {
  const std::string text = ilatt2String(head);
  const std::vector<std::string> chars = string2Vector(text);
  const std::vector<std::string> tokens = wordSegment(chars);
  const std::vector<std::string> digits = converse2Digit(tokens);
  const std::vector<std::string> web = converseWebPoint(digits);
  string2Ilatt(web, head);
  return 0;
}

}  // namespace DX_SR
