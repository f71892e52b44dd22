#include "g2p/g2p_text_front_end.h"

#include <cctype>
#include <string>
#include <utility>

#include "g2p/tts_api.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

// The last phone of the phones so far, "" when there are none.
std::string last_phone(const std::string& phones) {
  const std::size_t end = phones.find_last_not_of(' ');
  if (end == std::string::npos) return {};
  const std::size_t begin = phones.find_last_of(' ', end);
  return phones.substr(begin == std::string::npos ? 0 : begin + 1, end - begin);
}

// The analysis reads a final 's as "is"; as a possessive or a contraction it is one
// consonant after the stem unless the stem ends in a hissing sound.
std::string possessive_s(const std::string& stem) {
  const std::string last = last_phone(stem);
  if (last.empty()) return "ih z ";
  for (const char* hiss : {"s", "z", "sh", "zh", "ch", "jh"})
    if (last == hiss) return "ih z ";
  for (const char* voiceless : {"p", "t", "k", "f", "th"})
    if (last == voiceless) return "s ";
  return "z ";
}

std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

bool ends_in_apostrophe_s(const std::string& word) {
  return word.size() >= 3 && word[word.size() - 2] == '\'' &&
         std::tolower(static_cast<unsigned char>(word.back())) == 's';
}

bool is_vowel(const std::string& phone) {
  for (const char* vowel : {"aa", "ae", "ah", "ao", "aw", "ay", "eh", "er", "ey", "ih", "iy", "ow", "oy", "uh", "uw"})
    if (phone == vowel) return true;
  return false;
}

// The analysis reads a final n't as "not", 'll as "will", 're as "are" and spells 'd, 've
// and 'm; as a contraction each adds a consonant to the stem, after a schwa where the
// stem's last sound would swallow it. "" when the word ends in none of them.
std::string contraction(const std::string& word, const std::string& stem) {
  const std::size_t quote = word.rfind('\'');
  if (quote == std::string::npos || quote == 0) return {};
  std::string clitic = word.substr(quote + 1);
  for (char& c : clitic) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string last = last_phone(stem);
  const bool vowel = is_vowel(last);
  if (clitic == "t") return std::tolower(static_cast<unsigned char>(word[quote - 1])) == 'n' ? "t " : "";
  if (clitic == "d") return last == "t" || last == "d" ? "ah d " : "d ";
  if (clitic == "m") return "m ";
  if (clitic == "ve") return vowel || last == "r" ? "v " : "ah v ";
  if (clitic == "ll") return vowel ? "l " : "ah l ";
  if (clitic == "re") return vowel ? "r " : "er ";
  return {};
}

// Digits with a plural s (1990s, 20s): the analysis spells the s as a letter.
bool is_number_plural(const std::string& word) {
  if (word.size() < 2 || std::tolower(static_cast<unsigned char>(word.back())) != 's') return false;
  for (std::size_t i = 0; i + 1 < word.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

bool has_double_byte(const std::string& word) {
  for (char c : word)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

std::unique_ptr<g2p_text_front_end> g2p_text_front_end::open(const std::string& directory) {
  long long handle = 0;
  if (ttsInitialByLibPath(directory.c_str(), &handle) == 0) return nullptr;
  std::unique_ptr<g2p_text_front_end> front_end(new g2p_text_front_end(handle));
  // The service asks about English words only. The mixed mode guesses the language of
  // each text and takes one that is mostly digits (100, 1990s) for Chinese.
  if (ttsSetLangMode(handle, 2) == 0) return nullptr;
  return front_end;
}

g2p_text_front_end::~g2p_text_front_end() { ttsClose(m_handle); }

bool g2p_text_front_end::prepare(const std::string& word, std::string& phones) {
  // English analysis would drop double-byte characters and sound out the rest.
  if (has_double_byte(word)) return false;
  tts_pairs out;
  if (ttsPrepare(m_handle, word.c_str(), 2, out) == 0 || out.empty()) return false;
  // The analysis cuts one word into several where it holds a hyphen or an apostrophe or
  // runs over 24 letters; the word is sounded out only when every piece got phones.
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& [kind, text] = out[i];
    if (kind != 'E' || text.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    if (!joined.empty() && joined.back() != ' ') joined += ' ';
    const bool last_of_several = i > 0 && i + 1 == out.size();
    const bool read_as_is = last_of_several && ((ends_in_apostrophe_s(word) && trimmed(text) == "ih z") ||
                                                (is_number_plural(word) && trimmed(text) == "eh s"));
    const std::string contracted = last_of_several ? contraction(word, joined) : std::string();
    if (read_as_is)
      joined += possessive_s(joined);
    else if (!contracted.empty())
      joined += contracted;
    else
      joined += text;
  }
  phones = std::move(joined);
  return true;
}

void install_g2p_text_front_end() {
  set_default_text_front_end_factory([](const std::string& directory) -> std::unique_ptr<text_front_end> {
    return g2p_text_front_end::open(directory);
  });
}

}  // namespace yk_asr_pronunciation_evaluate
