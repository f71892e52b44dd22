#pragma once

namespace yk_asr_pronunciation_evaluate {

/// Type codes of a word record, as tokenising and pronunciation look-up set them.
enum pron_word_type : int {
  WORD_TYPE_UNSET = -1,
  WORD_TYPE_RECOGNISED = 5,             // read from a recognition lattice
  WORD_TYPE_BASE = 100,                 // base lexicon
  WORD_TYPE_EXPEND = 101,               // expanded pronunciation dictionary
  WORD_TYPE_OOV_G2P = 102,              // grapheme-to-phoneme fallback
  WORD_TYPE_USER_DEFINE_PRON = 104,     // pronunciation given in the reference text
  WORD_TYPE_NULL = 105,                 // no type known
  WORD_TYPE_CANDIDATE_GROUP = 106,      // multi-candidate placeholder
  WORD_TYPE_OOV = 1033,                 // no pronunciation found, or invalid token
};

/// "BASE WORD", "EXPEND WORD", "OOV G2P WORD", "USER DEFINE PRON WORD", "NULL WORD",
/// "OOV WORD" for 100, 101, 102, 104, 105, 1033; "invalid word type tag" otherwise.
const char* word_type_to_cstr(int type);

}  // namespace yk_asr_pronunciation_evaluate
