/*
 * Loads the evaluator's settings from a configuration into a parameter record, driven by a table.
 * Each row names a key, the member it fills and what a missing key means; read_key handles one
 * row, and read_configure walks the rows in order. The language is read ahead of the table because
 * it decides whether one more key is read after it. Reading stops at the first missing required
 * key, so after a false return the record holds a mix of newly read and earlier values and should
 * not be used.
 */
#include "eval/pron_eval_param.h"

#include <cstdio>
#include <string>

#include "base/configure.h"
#include "base/logger.h"

namespace yk_asr_pronunciation_evaluate {

// One global record that other code reads directly, as the reference check does for its word
// limits. Reading a configuration into it again changes the values all that code sees.
ASRPronEvaluationParam asr_param;

namespace {

using P = ASRPronEvaluationParam;

// How a key is read: with a default (check_get_prop), optional (plain getter, emptied
// when missing) or required (plain getter, the read fails when missing).
enum class read_kind { with_default, optional, required };

// Exactly one of the four member pointers is set in a row. It selects the type of the read, and
// only the default of that type counts. A further type needs a pointer, a default and a builder,
// plus a branch in both default_text and read_key. Key, messages and string default are bare
// pointers, so they must be literals or outlive the row.
struct key_entry {
  const char* key;
  read_kind kind = read_kind::with_default;
  const char* required_message = nullptr;
  // Pointers to members name a field without naming an object, so one constant table can fill
  // whichever record read_configure is called on.
  int P::*int_field = nullptr;
  float P::*float_field = nullptr;
  bool P::*bool_field = nullptr;
  std::string P::*string_field = nullptr;
  int int_default = 0;
  float float_default = 0.0f;
  bool bool_default = false;
  const char* string_default = "";
  const char* message = nullptr;  // the read's message; null: "<key> default: <value>"
};

// The member pointer alone selects the overload, since pointers to members of different types do
// not convert into one another. The default is then converted to the member's type without an
// error: 0.5f given for an int member would be stored as 0.
key_entry with_default(const char* key, int P::*field, int def) {
  key_entry s{key};
  s.int_field = field;
  s.int_default = def;
  return s;
}
key_entry with_default(const char* key, float P::*field, float def) {
  key_entry s{key};
  s.float_field = field;
  s.float_default = def;
  return s;
}
key_entry with_default(const char* key, bool P::*field, bool def) {
  key_entry s{key};
  s.bool_field = field;
  s.bool_default = def;
  return s;
}
// Only the pointer is kept, so pass a literal and not the c_str() of a temporary string.
key_entry with_default(const char* key, std::string P::*field, const char* def) {
  key_entry s{key};
  s.string_field = field;
  s.string_default = def;
  return s;
}
// The read succeeds whether or not the key exists, so code using such a member has to cope with an
// empty string.
key_entry optional(const char* key, std::string P::*field) {
  key_entry s{key, read_kind::optional};
  s.string_field = field;
  return s;
}
// The message must not be null: read_key logs it through %s when the key is missing.
key_entry required(const char* key, std::string P::*field, const char* message) {
  key_entry s{key, read_kind::required, message};
  s.string_field = field;
  return s;
}

// Reading order of initialisation. Initialisation reads "paragrapha.delay_words_num"
// only after loading its resources; nothing in between depends on it, so it comes last.
const key_entry k_keys[] = {
    with_default("vad_begin_padd_mtime", &P::vad_begin_padd_mtime, 60),
    with_default("vad_end_padd_mtime", &P::vad_end_padd_mtime, 60),
    with_default("sentence_mode.dynlm_adapt", &P::sentence_mode_dynlm_adapt, true),
    with_default("freetalk_mode.dynlm_adapt", &P::freetalk_mode_dynlm_adapt, false),
    with_default("paragrapha_mode.dynlm_adapt", &P::paragrapha_mode_dynlm_adapt, true),
    with_default("sentence_mode.input_audio.max_mtm", &P::sentence_mode_input_audio_max_mtm, 10000.0f),
    with_default("word_mode.intput_audio.max_mtm", &P::word_mode_intput_audio_max_mtm, 5000.0f),
    with_default("word_debug_mode.intput_audio.max_mtm", &P::word_debug_mode_intput_audio_max_mtm,
                 5000.0f),
    with_default("paragrapha_mode.input_audio.max_mtm", &P::paragrapha_mode_input_audio_max_mtm,
                 60000.0f),
    with_default("sentence_mode.input_audio.best_mtm", &P::sentence_mode_input_audio_best_mtm,
                 10000.0f),
    with_default("word_mode.intput_audio.best_mtm", &P::word_mode_intput_audio_best_mtm, 5000.0f),
    with_default("score.age.section.num", &P::score_age_section_num, 4),
    with_default("score.word.normalize.max.w", &P::score_word_normalize_max_w, 4.5f),
    with_default("score.word.normalize.max.b", &P::score_word_normalize_max_b, 0.5f),
    with_default("score.word.normalize.min.w", &P::score_word_normalize_min_w, 2.5f),
    with_default("score.word.normalize.min.b", &P::score_word_normalize_min_b, 0.25f),
    with_default("score.sentence.normalize.max.w", &P::score_sentence_normalize_max_w, 3.8f),
    with_default("score.sentence.normalize.max.b", &P::score_sentence_normalize_max_b, 0.5f),
    with_default("score.sentence.normalize.min.w", &P::score_sentence_normalize_min_w, 1.8f),
    with_default("score.sentence.normalize.min.b", &P::score_sentence_normalize_min_b, 0.3f),
    with_default("score.pinyin.normalize.max.w", &P::score_pinyin_normalize_max_w, 3.8f),
    with_default("score.pinyin.normalize.max.b", &P::score_pinyin_normalize_max_b, 0.5f),
    with_default("score.pinyin.normalize.min.w", &P::score_pinyin_normalize_min_w, 1.8f),
    with_default("score.pinyin.normalize.min.b", &P::score_pinyin_normalize_min_b, 0.3f),
    with_default("score.scale", &P::score_scale, 100.0f),
    with_default("sentence.max_words_num", &P::sentence_max_words_num, 15),
    with_default("paragrapha.max_words_num", &P::paragrapha_max_words_num, 200),
    with_default("pinyin.max_tonedet_words_nums", &P::pinyin_max_tonedet_words_nums, 4),
    with_default("paragrapha.last_word_delay_time", &P::paragrapha_last_word_delay_time, 300),
    with_default("paragrapha.paragrapha_max_adapt_words_num",
                 &P::paragrapha_paragrapha_max_adapt_words_num, 120),
    with_default("candidate_refs_group_num", &P::candidate_refs_group_num, 1),
    with_default("fluency.score.sent.coefficient", &P::fluency_score_sent_coefficient, -0.03f),
    with_default("fluency.score.word.coefficient", &P::fluency_score_word_coefficient, -0.04f),
    with_default("fluency.score.sent.silence.penalty", &P::fluency_score_sent_silence_penalty, 0.9f),
    with_default("fluency.score.sent.silence.min_mtm", &P::fluency_score_sent_silence_min_mtm, 90.0f),
    with_default("word.min_match_pron_score", &P::word_min_match_pron_score, 0.15f),
    with_default("nn.time.padding_btm", &P::nn_time_padding_btm, 0),
    with_default("word.delete_threshold", &P::word_delete_threshold, 0.3f),
    with_default("word.insert_threshold", &P::word_insert_threshold, 0.7f),
    with_default("word.insert_min_mono_number", &P::word_insert_min_mono_number, 2),
    with_default("word.insert_min_phones", &P::word_insert_min_phones, 1),
    with_default("word.insert_edge_threshold", &P::word_insert_edge_threshold, 0.0f),
    required("dxsr_env", &P::dxsr_env, "dxsr_env must be configured"),
    required("dyn_net.alphabet", &P::dyn_net_alphabet, "dyn_net.alphabet must be configured"),
    required("dyn_net.lex", &P::dyn_net_lex, "dyn_net.lex prop must be configured"),
    required("dyn_net.expend_pron_dict", &P::dyn_net_expend_pron_dict,
             "dyn_net.expend_pron_dict must be configured"),
    required("dyn_net.expend_word_dict_rid", &P::dyn_net_expend_word_dict_rid,
             "dyn_net.expend_word_dict_rid must be configured"),
    with_default("dyn_net.max_dyn_net_pron_num", &P::dyn_net_max_dyn_net_pron_num, 500),
    optional("dyn_net.g2p_model_path", &P::dyn_net_g2p_model_path),
    with_default("dyn_net.cache_size", &P::dyn_net_cache_size, 10000),
    with_default("decoder.rescore.beam", &P::decoder_rescore_beam, 150),
    optional("dynlm_adapt_word_dict", &P::dynlm_adapt_word_dict),
    optional("dynlm_adapt_alphabet", &P::dynlm_adapt_alphabet),
    with_default("dynlm_adapt_factor", &P::dynlm_adapt_factor, 0.05f),
    with_default("word_mode.dynlm_adapt_coeff", &P::word_mode_dynlm_adapt_coeff, 0.1f),
    with_default("word_debug_mode.dynlm_adapt_coeff", &P::word_debug_mode_dynlm_adapt_coeff, 1.0f),
    with_default("sentence_mode.dynlm_adapt_coeff", &P::sentence_mode_dynlm_adapt_coeff, 0.1f),
    with_default("paragrapha_mode.dynlm_adapt_coeff", &P::paragrapha_mode_dynlm_adapt_coeff, 1.0f),
    with_default("paragrapha_mode.oov_confirm_threshold", &P::paragrapha_mode_oov_confirm_threshold, 0.3f),
    with_default("dialogue_mode.oov_confirm_threshold", &P::dialogue_mode_oov_confirm_threshold, 0.3f),
    with_default("pinyin_mode.dynlm_adapt_coeff", &P::pinyin_mode_dynlm_adapt_coeff, 3.0f),
    with_default("word_mode.amodel.type", &P::word_mode_amodel_type, "1"),
    with_default("sentence_mode.amodel.type", &P::sentence_mode_amodel_type, "1"),
    with_default("paragrapha_mode.amodel.type", &P::paragrapha_mode_amodel_type, "1"),
    with_default("paragrapha_mode.completion.coef_sdi", &P::paragrapha_mode_completion_coef_sdi,
                 "0-0-0"),
    with_default("sentence_mode.completion.coef_sdi", &P::sentence_mode_completion_coef_sdi, "0-0-0"),
    with_default("sentence_mode.completion.fine_eval_thresh",
                 &P::sentence_mode_completion_fine_eval_thresh, 0.5f),
    with_default("sentence_mode.completion.fine_eval_words_limit_num",
                 &P::sentence_mode_completion_fine_eval_words_limit_num, 3),
    with_default("score_optimization.paragrapha_mode_ch_sim_tone_coeff",
                 &P::score_optimization_paragrapha_mode_ch_sim_tone_coeff, 0.9f),
    with_default("score_optimization.paragrapha_mode_ch_sim_threshold",
                 &P::score_optimization_paragrapha_mode_ch_sim_threshold, 0.5f),
    with_default("score_optimization.paragrapha_mode_ch_subs_score_threshold",
                 &P::score_optimization_paragrapha_mode_ch_subs_score_threshold, 1.01f),
    with_default("score_optimization.pinyin_mode_ch_sim_tone_coeff",
                 &P::score_optimization_pinyin_mode_ch_sim_tone_coeff, 0.9f),
    with_default("rnn.configure.feat", &P::rnn_configure_feat, "FBank_16K_40D"),
    with_default("rnn.configure.amodel", &P::rnn_configure_amodel, "rnn_model"),
    with_default("rnn.configure.wfstdecoder", &P::rnn_configure_wfstdecoder, "common"),
    with_default("dnn.configure.feat", &P::dnn_configure_feat, "FBank_16K_120D"),
    with_default("dnn.configure.amodel", &P::dnn_configure_amodel, "dnn_model"),
    with_default("dnn.configure.wfstdecoder", &P::dnn_configure_wfstdecoder, "common"),
    with_default("mono_decoder.configure.feat", &P::mono_decoder_configure_feat, "FBank_16K_40D"),
    with_default("mono_decoder.configure.amodel", &P::mono_decoder_configure_amodel, "rnn_model"),
    with_default("mono_decoder.configure.wfstdecoder", &P::mono_decoder_configure_wfstdecoder,
                 "common_mono"),
    with_default("pinyin_decoder.configure.feat", &P::pinyin_decoder_configure_feat, "FBank_16K_40D"),
    with_default("pinyin_decoder.configure.amodel", &P::pinyin_decoder_configure_amodel, "rnn_model"),
    with_default("pinyin_decoder.configure.wfstdecoder", &P::pinyin_decoder_configure_wfstdecoder,
                 "common_syll"),
    with_default("word_debug_mode.insert_thresh", &P::word_debug_mode_insert_thresh, 0.6f),
    with_default("word_debug_mode.delete_thresh", &P::word_debug_mode_delete_thresh, 0.4f),
    with_default("word_debug_mode.substitute_thresh", &P::word_debug_mode_substitute_thresh, 0.2f),
    with_default("word_debug_mode.lock_thresh", &P::word_debug_mode_lock_thresh, 0.7f),
    optional("resource.package", &P::resource_package),
    with_default("paragrapha.delay_words_num", &P::paragrapha_delay_words_num, 2),
};

// The key default as the read's message names it.
std::string default_text(const key_entry& s) {
  // Tests the pointers in the same order as read_key; a row with none of the first three set is a
  // string row. The text serves the message only, while the value stored comes from the row
  // itself.
  if (s.int_field != nullptr) return std::to_string(s.int_default);
  if (s.float_field != nullptr) {
    char def[32];
    // %g prints at most six significant digits and drops trailing zeros, so 10000.0f reads "10000"
    // and 0.05f reads "0.05" despite its rounding error as a double. Even -1.17549e-38 takes just
    // 12 characters, well within the buffer.
    snprintf(def, sizeof def, "%g", static_cast<double>(s.float_default));
    return def;
  }
  if (s.bool_field != nullptr) return s.bool_default ? "true" : "false";
  return s.string_default;
}

// Reads one key into `param`; false only for a missing required key.
bool read_key(base_tools::configure& cfg, const key_entry& s, P& param) {
  // Optional and required rows are built with a string member only, and the next line depends on
  // that: for a row of another type it would go through a null member pointer.
  if (s.kind != read_kind::with_default) {
    std::string& out = param.*s.string_field;
    // The getter comes first in the condition, so it runs for optional rows too; their failure is
    // then passed over, and only a required key ends the read.
    if (!cfg.get_prop(s.key, out) && s.kind == read_kind::required) {
      YK_LOG(3, "%s", s.required_message);
      return false;
    }
    YK_LOG(1, "%s: %s", s.key, out.c_str());
    return true;
  }
  // Held in a local because the getter receives its c_str(), which has to stay valid during the
  // call. For "score.age.section.num" the text becomes "score.age.section.num default: 4".
  const std::string message =
      s.message != nullptr ? std::string(s.message) : std::string(s.key) + " default: " + default_text(s);
  // From here on the row has a default, so no branch can fail and the function ends with true.
  // Each branch logs after its read, so the log shows the value in force, configured or default.
  // Rows carry no range: code using a number must itself guard against zero or negative settings,
  // as the dialogue answer limit does.
  if (s.int_field != nullptr) {
    int& out = param.*s.int_field;
    cfg.check_get_prop(s.key, out, s.int_default, message.c_str());
    YK_LOG(1, "%s: %d", s.key, out);
  } else if (s.float_field != nullptr) {
    float& out = param.*s.float_field;
    cfg.check_get_prop(s.key, out, s.float_default, message.c_str());
    YK_LOG(1, "%s: %g", s.key, static_cast<double>(out));
  } else if (s.bool_field != nullptr) {
    bool& out = param.*s.bool_field;
    cfg.check_get_prop(s.key, out, s.bool_default, message.c_str());
    YK_LOG(1, "%s: %s", s.key, out ? "true" : "false");
  } else {
    std::string& out = param.*s.string_field;
    cfg.check_get_prop(s.key, out, std::string(s.string_default), message.c_str());
    YK_LOG(1, "%s: %s", s.key, out.c_str());
  }
  return true;
}

}  // namespace

// Fills the object it is called on, which need not be the global record. True means that every
// required key was present; it says nothing about whether the values make sense or the named
// resources exist.
bool ASRPronEvaluationParam::read_configure(base_tools::configure& cfg) {
  key_entry lang = with_default("eval_lang_type", &P::eval_lang_type, 0);
  // Replaces the generated message, which would read "eval_lang_type default: 0".
  lang.message = "eval language type default: 0";
  if (!read_key(cfg, lang, *this)) return false;
  // Only 0 is English; any other number is logged as Chinese and takes the Chinese path at the
  // end.
  YK_LOG(1, "%s", eval_lang_type == 0 ? "eval lang: english" : "eval lang: chinese");
  // Stops at the first missing required key, so one attempt reports one such key. If "dyn_net.lex"
  // is missing, "dxsr_env" and "dyn_net.alphabet" are already stored, while "dyn_net.cache_size"
  // and the rows after it keep their former values. A row that depends on another has to come
  // after it.
  for (const key_entry& s : k_keys) {
    if (!read_key(cfg, s, *this)) return false;
  }
  // Kept out of the table because table rows are read for every language.
  if (eval_lang_type == 0) {
    return read_key(cfg, with_default("mono.english.convert_to_ipa", &P::mono_english_convert_to_ipa, false),
                    *this);
  }
  // Not read for Chinese; cleared so a value from an earlier English Init cannot
  // reach the phone conversion of a Chinese one.
  mono_english_convert_to_ipa = false;
  return true;
}

}  // namespace yk_asr_pronunciation_evaluate
