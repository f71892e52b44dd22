#include "g2p/g2p_text_front_end.h"

#include <cctype>
#include <string>
#include <utility>

#include "g2p/tts_api.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

// The analysis reads a final 's as "is"; as a possessive or a contraction it is one
// consonant after the stem unless the stem ends in a hissing sound.
std::string possessive_s(const std::string& stem) {
  const std::size_t end = stem.find_last_not_of(' ');
  if (end == std::string::npos) return "ih z ";
  const std::size_t begin = stem.find_last_of(' ', end);
  const std::string last = stem.substr(begin == std::string::npos ? 0 : begin + 1, end - begin);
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

// The analysis reads a final 't as "not"; in n't it is the one consonant t.
bool ends_in_nt(const std::string& word) {
  const std::size_t n = word.size();
  return n >= 4 && word[n - 2] == '\'' && std::tolower(static_cast<unsigned char>(word[n - 3])) == 'n' &&
         std::tolower(static_cast<unsigned char>(word.back())) == 't';
}

}  // namespace

std::unique_ptr<g2p_text_front_end> g2p_text_front_end::open(const std::string& directory) {
  long long handle = 0;
  if (ttsInitialByLibPath(directory.c_str(), &handle) == 0) return nullptr;
  return std::unique_ptr<g2p_text_front_end>(new g2p_text_front_end(handle));
}

g2p_text_front_end::~g2p_text_front_end() { ttsClose(m_handle); }

bool g2p_text_front_end::prepare(const std::string& word, std::string& phones) {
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
    const bool read_as_is = last_of_several && ends_in_apostrophe_s(word) && trimmed(text) == "ih z";
    if (read_as_is)
      joined += possessive_s(joined);
    else if (last_of_several && ends_in_nt(word))
      joined += "t ";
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
