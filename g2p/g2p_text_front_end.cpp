#include "g2p/g2p_text_front_end.h"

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
  phones = out.front().second;
  return true;
}

void install_g2p_text_front_end() {
  set_default_text_front_end_factory([](const std::string& directory) -> std::unique_ptr<text_front_end> {
    return g2p_text_front_end::open(directory);
  });
}

}  // namespace yk_asr_pronunciation_evaluate
