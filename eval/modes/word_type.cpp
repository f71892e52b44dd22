/*
 * Maps a word's type code to a string literal, so the caller has nothing to free; codes without a
 * case of their own, such as -1, 5 and 106, get the default text.
 */
#include "eval/modes/word_type.h"

namespace yk_asr_pronunciation_evaluate {

const char* word_type_to_cstr(int type) {
  switch (type) {
    case WORD_TYPE_BASE: return "BASE WORD";
    case WORD_TYPE_EXPEND: return "EXPEND WORD";
    case WORD_TYPE_OOV_G2P: return "OOV G2P WORD";
    case WORD_TYPE_USER_DEFINE_PRON: return "USER DEFINE PRON WORD";
    case WORD_TYPE_NULL: return "NULL WORD";
    case WORD_TYPE_OOV: return "OOV WORD";
    default: return "invalid word type tag";
  }
}

}  // namespace yk_asr_pronunciation_evaluate
