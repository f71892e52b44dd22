#include "g2p/g2p_text_front_end.h"

#include <string>
#include <utility>

#include "g2p/tts_api.h"

namespace yk_asr_pronunciation_evaluate {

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
  for (const auto& [kind, text] : out) {
    if (kind != 'E' || text.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    if (!joined.empty() && joined.back() != ' ') joined += ' ';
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
