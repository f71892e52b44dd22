#pragma once

// Every evaluator setting. The process has one instance, `asr_param`, filled by
// initialisation from the evaluator configuration and read without locks afterwards
// (handles are opened only after initialisation has finished).
//
// Each field that holds a key's value is named after the key with "." replaced by
// "_"; the keys' own spellings ("paragrapha", "intput") are kept. The in-class values
// are those the record has from library load until initialisation; a key that is
// missing at initialisation gets the key default of `read_configure`, which may differ.
// Times are milliseconds unless the name says otherwise.

#include <string>

namespace base_tools {
class configure;
}

namespace yk_asr_pronunciation_evaluate {

class ASRPronEvaluationParam {
 public:
  /// Reads every key of the current category of `cfg` into this record: numbers,
  /// booleans and most strings with their key defaults when missing or unreadable,
  /// the optional strings emptied when missing. Returns false, after an error entry,
  /// when a required key ("dxsr_env", "dyn_net.alphabet", "dyn_net.lex",
  /// "dyn_net.expend_pron_dict", "dyn_net.expend_word_dict_rid") is missing; the fields
  /// read before it keep their new values. Does not touch `cfg_path`, `category` or
  /// `mono_syll_dict_rid`, which initialisation sets itself.
  bool read_configure(base_tools::configure& cfg);

  int eval_lang_type = 0;          // 0 English, any other value Chinese
  int sample_rate = 16000;         // audio sample rate, Hz (no key)
  std::string dxsr_env;            // directory of the recogniser's resources and "sr.conf"
  std::string cfg_path;            // configuration file given to Init (no key)
  std::string category;            // category given to Init (no key)
  std::string dyn_net_alphabet;    // alphabet file of the reference-network builder
  std::string dyn_net_lex;         // lexicon file of the reference-network builder
  std::string dyn_net_expend_pron_dict;      // must be present; nothing reads it
  std::string dyn_net_g2p_model_path;        // grapheme-to-phoneme model path
  std::string dyn_net_expend_word_dict_rid;  // resource id of the expanded word dictionary
  std::string mono_syll_dict_rid;  // Chinese monophone-syllable dictionary id (set by Init)
  std::string dynlm_adapt_word_dict;  // word dictionary of the adaptation grammar builder
  std::string dynlm_adapt_alphabet;   // alphabet of the adaptation grammar builder
  std::string resource_package;       // resource package file
  float dynlm_adapt_factor = 0.05f;   // adaptation grammar weight
  int vad_begin_padd_mtime = 0;       // kept before detected speech
  int vad_end_padd_mtime = 0;         // kept after detected speech
  float score_scale = 5.0f;           // factor applied to accuracies of a finished result
  int sentence_max_words_num = 15;    // word limit of a sentence reference
  int paragrapha_max_words_num = 200;  // word limit of a paragraph
  int pinyin_max_tonedet_words_nums = 4;  // largest pinyin reference with tone detection
  int paragrapha_paragrapha_max_adapt_words_num = 120;  // largest paragraph adapted whole
  int paragrapha_delay_words_num = 1;     // words held back before real-time results are final
  int paragrapha_last_word_delay_time = 0;  // wait for the last word
  int candidate_refs_group_num = 1;       // candidate answers per reference (dialogue)
  float score_word_normalize_max_w = 4.5f;  // word-score normalisation curves
  float score_word_normalize_max_b = 0.5f;
  float score_word_normalize_min_w = 2.5f;
  float score_word_normalize_min_b = 0.25f;
  float score_sentence_normalize_max_w = 3.8f;  // sentence-family normalisation curves
  float score_sentence_normalize_max_b = 0.5f;
  float score_sentence_normalize_min_w = 1.8f;
  float score_sentence_normalize_min_b = 0.3f;
  float score_pinyin_normalize_max_w = 3.8f;  // pinyin normalisation curves
  float score_pinyin_normalize_max_b = 0.5f;
  float score_pinyin_normalize_min_w = 1.8f;
  float score_pinyin_normalize_min_b = 0.3f;
  int score_age_section_num = 4;      // age sections of the score coefficient (SetParam 11 bound)
  int nn_time_padding_btm = 0;        // added around result times
  float fluency_score_word_coefficient = -0.04f;    // word fluency slope
  float fluency_score_sent_coefficient = -0.03f;    // read and logged only
  float fluency_score_sent_silence_penalty = 0.9f;  // sentence fluency silence penalty
  float fluency_score_sent_silence_min_mtm = 100.0f;  // shortest silence counted
  float word_min_match_pron_score = 0.15f;  // lowest word score still counted as spoken
  float word_delete_threshold = 0.3f;       // confirmation threshold for deletions
  float word_insert_threshold = 0.7f;       // confirmation threshold for insertions
  int word_insert_min_mono_number = 2;      // read and logged only
  int word_insert_min_phones = 1;           // shorter confirmed insertions are dropped
  float word_insert_edge_threshold = 0.0f;  // least score of an insertion before the first or after the last word
  float word_debug_mode_intput_audio_max_mtm = 10000.0f;  // longest audio, debug word mode
  float sentence_mode_input_audio_max_mtm = 10000.0f;     // longest audio, sentence family
  float word_mode_intput_audio_max_mtm = 5000.0f;         // longest audio, word modes
  float paragrapha_mode_input_audio_max_mtm = 60000.0f;   // read and logged only
  float sentence_mode_input_audio_best_mtm = 10000.0f;  // longest audio given fine evaluation
  float word_mode_intput_audio_best_mtm = 5000.0f;      // the word mode's counterpart
  bool sentence_mode_dynlm_adapt = true;    // mix an adaptation grammar into the reference
  bool paragrapha_mode_dynlm_adapt = true;  // the paragraph mode's counterpart
  bool freetalk_mode_dynlm_adapt = true;    // read and logged only
  bool mono_english_convert_to_ipa = false;  // English result phones in IPA
  int dyn_net_cache_size = 1000;            // capacity of the reference-network cache
  int decoder_rescore_beam = 150;           // beam of reference-network decoding
  int dyn_net_max_dyn_net_pron_num = 500;   // most pronunciations of a reference network
  float word_mode_dynlm_adapt_coeff = 0.1f;        // adaptation weights per mode
  float sentence_mode_dynlm_adapt_coeff = 0.1f;
  float paragrapha_mode_dynlm_adapt_coeff = 0.1f;
  /// Paragraph mode: accuracy (before scaling, on the sentence curve) at which a reference
  /// word outside the free recognition's vocabulary, aligned alone over its audio at the
  /// session end, becomes a match; above 1 none is aligned.
  float paragrapha_mode_oov_confirm_threshold = 0.3f;
  /// Dialogue mode: the same bar for a word of any answer that could still be chosen.
  float dialogue_mode_oov_confirm_threshold = 0.3f;
  float word_debug_mode_dynlm_adapt_coeff = 1.0f;
  float pinyin_mode_dynlm_adapt_coeff = 3.0f;
  std::string word_mode_amodel_type = "lstm";        // channel: "dnn" or "0" selects DNN
  std::string sentence_mode_amodel_type = "lstm";
  std::string paragrapha_mode_amodel_type = "lstm";
  std::string paragrapha_mode_completion_coef_sdi = "0-0-0";  // completion coefficients
  std::string sentence_mode_completion_coef_sdi = "0-0-0";
  float sentence_mode_completion_fine_eval_thresh = 0.5f;  // completion below: no fine evaluation
  int sentence_mode_completion_fine_eval_words_limit_num = 3;  // fewest words for that test
  float score_optimization_paragrapha_mode_ch_sim_tone_coeff = 0.9f;
  float score_optimization_paragrapha_mode_ch_sim_threshold = 0.5f;
  float score_optimization_paragrapha_mode_ch_subs_score_threshold = 0.3f;
  float score_optimization_pinyin_mode_ch_sim_tone_coeff = 0.9f;
  std::string rnn_configure_feat;  // base channel: feature pipeline, model, decoder setting
  std::string rnn_configure_amodel;
  std::string rnn_configure_wfstdecoder;
  std::string dnn_configure_feat;  // English DNN channel
  std::string dnn_configure_amodel;
  std::string dnn_configure_wfstdecoder;
  std::string mono_decoder_configure_feat;  // English monophone channel
  std::string mono_decoder_configure_amodel;
  std::string mono_decoder_configure_wfstdecoder;
  std::string pinyin_decoder_configure_feat;  // Chinese pinyin channel
  std::string pinyin_decoder_configure_amodel;
  std::string pinyin_decoder_configure_wfstdecoder;
  float word_debug_mode_insert_thresh = 0.6f;  // debug word mode thresholds
  float word_debug_mode_delete_thresh = 0.4f;
  float word_debug_mode_substitute_thresh = 0.2f;
  float word_debug_mode_lock_thresh = 0.7f;
};

/// The process's one parameter record.
extern ASRPronEvaluationParam asr_param;

}  // namespace yk_asr_pronunciation_evaluate
