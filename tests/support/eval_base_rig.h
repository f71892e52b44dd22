#pragma once

// An engine base over the scripted fakes of eval_fakes.h (tests only).

#include <memory>
#include <string>
#include <vector>

#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "tests/support/eval_fakes.h"

namespace yk_test {

/// Parameters whose channel strings name the channels: feature "rnn", "dnn", "mono",
/// "pinyin" (models "<name>_am", decoder settings "<name>_dec").
inline yk_asr_pronunciation_evaluate::ASRPronEvaluationParam fake_engine_param(int lang) {
  yk_asr_pronunciation_evaluate::ASRPronEvaluationParam p;
  p.eval_lang_type = lang;
  p.cfg_path = "eval.cfg";
  p.category = "cat";
  p.dyn_net_alphabet = "alphabet";
  p.dyn_net_lex = "lexicon";
  p.dynlm_adapt_alphabet = "adapt_alphabet";
  p.rnn_configure_feat = "rnn", p.rnn_configure_amodel = "rnn_am", p.rnn_configure_wfstdecoder = "rnn_dec";
  p.dnn_configure_feat = "dnn", p.dnn_configure_amodel = "dnn_am", p.dnn_configure_wfstdecoder = "dnn_dec";
  p.mono_decoder_configure_feat = "mono", p.mono_decoder_configure_amodel = "mono_am";
  p.mono_decoder_configure_wfstdecoder = "mono_dec";
  p.pinyin_decoder_configure_feat = "pinyin", p.pinyin_decoder_configure_amodel = "pinyin_am";
  p.pinyin_decoder_configure_wfstdecoder = "pinyin_dec";
  return p;
}

/// Fakes plus one base made by `instance` (English unless told otherwise).
struct base_rig {
  explicit base_rig(int lang = 0) : param(fake_engine_param(lang)) {}
  bool open() {
    base.reset(yk_asr_pronunciation_evaluate::pron_evaluate_server_base::instance(param));
    fakes.journal.clear();
    return base != nullptr;
  }
  void* channel(int slot) const { return base->get_asr_handle(slot); }

  eval_fakes fakes;
  yk_asr_pronunciation_evaluate::ASRPronEvaluationParam param;
  std::unique_ptr<yk_asr_pronunciation_evaluate::pron_evaluate_server_base> base;
};

/// A word with phone names given as "a b c" (one pronunciation each text).
inline yk_asr_pronunciation_evaluate::word_t make_word(const std::string& text, const std::vector<std::string>& prons,
                                                       int type = 100) {
  yk_asr_pronunciation_evaluate::word_t w;
  w.word = text;
  w.type = type;
  w.prons = prons_of(prons);
  return w;
}

}  // namespace yk_test
