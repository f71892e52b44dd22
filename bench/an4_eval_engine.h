#pragma once

// The engine started once per benchmark program on the an4 evaluator resources
// (<build>/an4_eval, target an4_eval_resources), with one handle; the program that
// includes this defines YK_AN4_EVAL_DIR.

#include "eval/yk_asr_pron_eval.h"

namespace yk_bench {

struct an4_eval_engine {
  an4_eval_engine() {
    ok = MINGW_YK_VOICE_ASR_PronEval_Init(YK_AN4_EVAL_DIR "/eval.cfg", "en") == 0 &&
         MINGW_YK_VOICE_ASR_PronEval_GetHandle(&handle) == 0;
  }
  ~an4_eval_engine() {
    if (handle != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&handle);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
  }
  an4_eval_engine(const an4_eval_engine&) = delete;
  an4_eval_engine& operator=(const an4_eval_engine&) = delete;
  bool ok = false;
  void* handle = nullptr;
};

/// Started at first use, stopped at exit.
inline an4_eval_engine& an4_engine() {
  static an4_eval_engine e;
  return e;
}

}  // namespace yk_bench
