#pragma once

// The evaluation modes of a handle: which class serves a mode id, in which language
// it may run, which recognition channel it decodes on and which id it hands to the
// reference tokeniser.

#include <cstddef>
#include <span>
#include <string>

#include "eval/pron_eval_param.h"

namespace yk_asr_pronunciation_evaluate {

enum class mode_language {
  both,
  english_only,  // "eval_lang_type" must be 0
  chinese_only,  // "eval_lang_type" must be 1
};

enum class mode_channel {
  by_setting,      // the DNN channel when the mode's setting selects it, else the base channel
  monophone,       // the English monophone channel
  base,            // the base channel
  base_or_pinyin,  // the pinyin channel when tone detection is asked for, else the base channel
};

struct pron_eval_mode_info {
  int mode_id;               // SetParam value selecting the mode; -1: no id selects it
  const char* class_name;    // the class that runs the mode
  mode_language language;    // where the server lets it run
  mode_channel channel;      // recognition channel for the whole session
  std::string ASRPronEvaluationParam::*channel_setting;  // the "*.amodel.type" field, by_setting only
  int tokenising_id;         // id handed to reference preprocessing; -1: no reference text
  bool lends_array;          // get_result lends one record per utterance
};

/// Most sentences ("#" or "|" separated pieces that yield words) a multi-sentence or
/// paragraph reference may hold; one more fails SetReferenceText with 100015. Every
/// sentence costs recogniser memory (adaptation grammar, per-sentence tables), which no
/// other setting bounds.
constexpr std::size_t k_max_reference_sentences = 200;

/// The ten mode classes: ids 0 to 8 in order, then the real-time sentence class.
std::span<const pron_eval_mode_info> pron_eval_mode_table();

/// The row of a mode id, or null for an id outside 0-8.
const pron_eval_mode_info* find_pron_eval_mode(int mode_id);

/// The server's language gate: false for mode 1 or 6 unless `eval_lang_type` is 0, and
/// for mode 8 unless it is 1 (the caller then fails with 100108); true for every other
/// id, known or not.
bool mode_runs_in_language(int mode_id, int eval_lang_type);

/// A channel setting selects the DNN channel when it is "dnn" or "0"; anything else
/// (the default "1" included) selects the base channel.
bool channel_setting_selects_dnn(const std::string& setting);

/// Whether `mode` decodes on the DNN channel under `param`.
bool mode_uses_dnn_channel(const pron_eval_mode_info& mode, const ASRPronEvaluationParam& param);

/// The tokeniser's evaluation mode for a tokenising id: 0->0, 3->1, 4->2, 5->3, 6->4,
/// 7->5, 8->6, any other value 1.
int tokenising_id_to_pron_eval_mode(int tokenising_id);

}  // namespace yk_asr_pronunciation_evaluate
