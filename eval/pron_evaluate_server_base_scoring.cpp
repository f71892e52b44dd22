// The engine base's wrappers of the shared scoring services.
#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
// Adapts the scoring services to the base's convention of 1 for success and 0 for failure, since
// some of them report with a bool and others with a zero status. The evaluation language decides
// which service runs, and a step that does not apply to it mostly returns 1 with the data
// unchanged. Phone conversion alone stores an error code here.
constexpr const char* kSource = "src/yk_asr_pron_eval_server_base";

// Both flags go together, so no phone keeps a stress mark without a detection behind it.
void clear_stress(YKASR_PronEvalRes& res) {
  for (auto& word : res.words) {
    for (auto& phone : word.phones) {
      phone.stress = false;
      phone.stress_detected = false;
    }
  }
}
}  // namespace

#define BASE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

bool pron_evaluate_server_base::init_stress() {
  if (!is_english()) return true;
  // Init reports success with 0. The settings name is the category with ".stress" added: a
  // category "abc" gives "abc.stress".
  return m_stress.Init(m_param.cfg_path, m_param.category + ".stress") == 0;
}

bool pron_evaluate_server_base::check_user_pron(const word_t& word) { return m_word_substitution.check_user_pron(word); }

bool pron_evaluate_server_base::substitute_word(word_t& word) { return m_word_substitution.process(word) == 1; }

int pron_evaluate_server_base::fluency_process_word(YKASR_PronEvalRes& res, float coefficient) {
  return m_fluency.process_word(res, coefficient) ? 1 : 0;
}

int pron_evaluate_server_base::fluency_process_sentence(YKASR_PronEvalRes& res, float coefficient, float penalty,
                                                        float min_silence_ms) {
  return m_fluency.process_sentence(res, coefficient, penalty, min_silence_ms) ? 1 : 0;
}

int pron_evaluate_server_base::stress_process(YKASR_PronEvalRes& res, const char* pcm, std::size_t bytes,
                                              std::size_t frame_offset) {
  // The language test comes first, so Chinese never reaches stress_calc. Flags are cleared after a
  // failure too, as the result may already carry some.
  if (!is_english() || m_stress.stress_calc(res, pcm, bytes, frame_offset) != 0) clear_stress(res);
  return 1;
}

// Chinese converts the result's words; English converts only when IPA output is configured, and
// otherwise the phones stay as they are. The two services signal success differently, true against
// 0, hence the common flag.
int pron_evaluate_server_base::mono_convert(YKASR_PronEvalRes& res) {
  bool ok = true;
  if (m_param.eval_lang_type == 1) {
    ok = m_mono_convert_ch.process(res.words);
  } else if (m_param.mono_english_convert_to_ipa) {
    BASE_LOG(0, "begin convert mono to ipa");
    ok = m_stress.phone_to_ipa(res) == 0;
  }
  if (!ok) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_PHONE_CONVERT;
    BASE_LOG(3, "%s failed", "mono_convert");
    return 0;
  }
  return 1;
}

// Chinese only; unlike the overload for results, it has no IPA step, so English words pass
// unchanged.
int pron_evaluate_server_base::mono_convert(std::vector<word_t>& words) {
  if (m_param.eval_lang_type == 1 && !m_mono_convert_ch.process(words)) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_PHONE_CONVERT;
    BASE_LOG(3, "%s failed", "mono_convert");
    return 0;
  }
  return 1;
}

int pron_evaluate_server_base::mono_convert2syll(std::vector<word_t>& words) {
  if (m_param.eval_lang_type == 1 && !m_mono_convert_ch.process2syll(words)) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_PHONE_CONVERT;
    BASE_LOG(3, "%s failed", "mono_convert2syll");
    return 0;
  }
  return 1;
}

int pron_evaluate_server_base::process_score_optimization(std::vector<word_t>& words, int mode) {
  // The language goes along with the mode. A failure is logged and returned without a stored code.
  if (!m_score_optimization.process(words, mode, m_param.eval_lang_type)) {
    BASE_LOG(3, "%s failed", "process_score_optimization");
    return 0;
  }
  return 1;
}

int pron_evaluate_server_base::process_score_optimization(std::vector<word_t>& words, int mode,
                                                          std::vector<float>& scores) {
  if (!m_score_optimization.process(words, mode, m_param.eval_lang_type, scores)) {
    BASE_LOG(3, "%s failed", "process_score_optimization");
    return 0;
  }
  return 1;
}

int pron_evaluate_server_base::process_phone_letter_map(YKASR_PronEvalRes& res,
                                                        std::map<std::string, std::string>& params, bool flag) {
  if (!is_english()) return 1;
  const auto it = params.find("f_p2l");
  // An exact comparison: "True" or "1" leaves the letters unfilled and still returns 1.
  if (it == params.end() || it->second != "true") return 1;
  return m_mono_letter_mapper.mono_letter_map(res, flag) ? 1 : 0;
}

}  // namespace yk_asr_pronunciation_evaluate
