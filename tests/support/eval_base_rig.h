#pragma once

// An engine base over the scripted fakes of eval_fakes.h (tests only).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eval/modes/stress_services.h"

#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "tests/support/eval_fakes.h"
#include "tests/support/stress_fakes.h"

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

/// A configuration file in a folder of its own, removed with the object.
class config_file {
 public:
  explicit config_file(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "yk_eval_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    path_ = (dir_ / "eval.cfg").string();
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~config_file() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  config_file(const config_file&) = delete;
  config_file& operator=(const config_file&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

/// Fakes plus one base made by `instance` (English unless told otherwise). The stress
/// module of an English base reads "cat.stress" of a configuration file and uses a fake
/// aligner and feature library.
struct base_rig {
  explicit base_rig(int lang = 0) : param(fake_engine_param(lang)) {
    param.cfg_path = config.path();
    yk_asr_pronunciation_evaluate::set_stress_aligner_service(aligner);
    yk_asr_pronunciation_evaluate::set_stress_feature_service(features);
  }
  ~base_rig() {
    base.reset();
    yk_asr_pronunciation_evaluate::set_stress_aligner_service(nullptr);
    yk_asr_pronunciation_evaluate::set_stress_feature_service(nullptr);
  }
  base_rig(const base_rig&) = delete;
  base_rig& operator=(const base_rig&) = delete;
  bool open() {
    base.reset(yk_asr_pronunciation_evaluate::pron_evaluate_server_base::instance(param));
    fakes.journal.clear();
    return base != nullptr;
  }
  void* channel(int slot) const { return base->get_asr_handle(slot); }

  eval_fakes fakes;
  std::shared_ptr<fake_aligner> aligner = std::make_shared<fake_aligner>();
  std::shared_ptr<fake_features> features = std::make_shared<fake_features>();
  config_file config{"[cat.stress]\nfeature.name = PLP_16k_E_P_14\n"};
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
