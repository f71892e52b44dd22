/*
 * Keeps one error code per thread, starting at 0.
 */
#include "eval/error_code.h"

thread_local int yk_asr_pronunciation_evaluate_error_code_201708271822 = 0;

namespace yk_asr_pronunciation_evaluate {

void set_error_code(int code, bool force) {
  int& stored = yk_asr_pronunciation_evaluate_error_code_201708271822;
  // The first failure wins: after 5, an unforced 7 is dropped, while a forced 0 clears it.
  if (force || stored == 0) stored = code;
}

int get_error_code() { return yk_asr_pronunciation_evaluate_error_code_201708271822; }

}  // namespace yk_asr_pronunciation_evaluate
