/*
 * Holds the fixed table of evaluation modes and answers questions about it: which row an id has,
 * whether a language suits it and whether its setting picks the DNN channel. The table is
 * constant, so returned rows stay valid for the whole run.
 */
#include "eval/modes/mode_table.h"

namespace yk_asr_pronunciation_evaluate {
namespace {

using P = ASRPronEvaluationParam;
using L = mode_language;
using C = mode_channel;

// Rows 0 to 8 must stay in id order because lookup uses the id as the index. The row with id -1
// has to follow them.
const pron_eval_mode_info k_modes[] = {
    {0, "pron_evaluate_server_mode_word", L::both, C::by_setting, &P::word_mode_amodel_type, 0, false},
    {1, "pron_evaluate_server_mode_word_debug_en", L::english_only, C::monophone, nullptr, 1, false},
    {2, "pron_evaluate_server_mode_word_realtime", L::both, C::by_setting, &P::word_mode_amodel_type, 0,
     false},
    {3, "pron_evaluate_server_mode_sentence_en", L::both, C::by_setting, &P::sentence_mode_amodel_type, 3,
     false},
    {4, "pron_evaluate_server_mode_paragrapha_en", L::both, C::by_setting,
     &P::paragrapha_mode_amodel_type, 7, true},
    {5, "pron_evaluate_server_mode_freetalk_en", L::both, C::base, nullptr, -1, true},
    {6, "pron_evaluate_server_mode_dialogue_en", L::english_only, C::base, nullptr, 6, true},
    {7, "pron_evaluate_server_mode_multi_sentence_en", L::both, C::by_setting,
     &P::sentence_mode_amodel_type, 7, false},
    {8, "pron_evaluate_server_mode_pinyin", L::chinese_only, C::base_or_pinyin, nullptr, 8, false},
    {-1, "pron_evaluate_server_mode_sentence_realtime", L::both, C::by_setting, &P::word_mode_amodel_type,
     3, false},
};

}  // namespace

std::span<const pron_eval_mode_info> pron_eval_mode_table() { return k_modes; }

const pron_eval_mode_info* find_pron_eval_mode(int mode_id) {
  if (mode_id < 0 || mode_id > 8) return nullptr;
  return &k_modes[mode_id];
}

// Repeats the table's language column by id, so a change to either must be made in both.
bool mode_runs_in_language(int mode_id, int eval_lang_type) {
  if (mode_id == 1 || mode_id == 6) return eval_lang_type == 0;
  if (mode_id == 8) return eval_lang_type == 1;
  return true;
}

bool channel_setting_selects_dnn(const std::string& setting) {
  return setting == "dnn" || setting == "0";
}

bool mode_uses_dnn_channel(const pron_eval_mode_info& mode, const ASRPronEvaluationParam& param) {
  // The null test must precede `.*`, since applying a null member pointer is undefined.
  return mode.channel == mode_channel::by_setting && mode.channel_setting != nullptr &&
         channel_setting_selects_dnn(param.*mode.channel_setting);
}

// Takes the table's tokenising id, not its mode id: mode 4 carries 7, which gives 5 here. An id of
// -1 falls to the default, 1.
int tokenising_id_to_pron_eval_mode(int tokenising_id) {
  switch (tokenising_id) {
    case 0: return 0;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    default: return 1;
  }
}

}  // namespace yk_asr_pronunciation_evaluate
