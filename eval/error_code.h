#pragma once

// The evaluator's error state: one code per thread, 0 until the thread stores one.
// Every export stores 0 first; inner steps store their codes forced or by plain
// assignment; the interface's generic 300000 is stored unforced so it never hides a
// more specific code of the same call.

/// The calling thread's code. Components may assign it directly (a plain store
/// replaces what is there, like a forced `set_error_code`).
extern thread_local int yk_asr_pronunciation_evaluate_error_code_201708271822;

namespace yk_asr_pronunciation_evaluate {

/// Every code the evaluator stores.
enum pron_eval_error_code : int {
  EC_SUCCESS = 0,
  EC_INIT_FAILED = 100000,            // bad Init path, any Init failure before the recogniser
  EC_INVALID_HANDLE = 100002,         // null handle or handle pointer
  EC_NO_VALID_REFERENCE = 100003,     // the reference holds no usable word or reference
  EC_OOV_REFERENCE = 100004,          // the reference holds an out-of-vocabulary word
  EC_UNKNOWN_PARAM_ID = 100010,       // SetParam with an unknown id
  EC_INVALID_PARAM_VALUE = 100011,    // SetParam with an invalid value
  EC_TOO_MANY_WORDS = 100015,         // the reference exceeds the mode's word limit
  EC_NOT_INITIALIZED = 100016,        // GetHandle before a successful Init
  EC_NO_SPEECH = 100017,              // no speech found in the session
  EC_STRESS_DICT_READ = 100101,       // stress dictionary text unreadable
  EC_PITCH_FEATURE_INIT = 100102,     // feature library cannot start for pitch
  EC_PITCH_FEATURE_HANDLE = 100103,   // feature library gives no pitch handle
  EC_CONSONANT_LIST_READ = 100104,    // consonant list unreadable
  EC_AUDIO_TOO_LONG = 100105,         // session audio longer than the mode allows
  EC_INVALID_AUDIO = 100106,          // odd audio address or byte count
  EC_NO_RECOGNITION_RESULT = 100107,  // recognition gave no usable result
  EC_NOT_SUPPORTED = 100108,          // not available in this language or mode
  EC_REFERENCE_PREPROCESS = 100109,   // the reference text cannot be prepared
  EC_TOO_MANY_PRONS = 100111,         // more pronunciations than the network allows
  EC_INVALID_USER_PRON = 100112,      // invalid Chinese user-defined pronunciation
  EC_CHANNEL_OPEN = 200000,           // a recognition channel cannot be opened
  EC_RECOGNIZER_INIT = 200001,        // the recogniser cannot be started at Init
  EC_AUDIO_REFUSED = 200002,          // the recogniser refuses audio
  EC_DECODE = 200003,                 // a decoding step fails
  EC_RECOGNITION_START = 200004,      // recognition cannot be started
  EC_RECOGNITION_END = 200005,        // recognition cannot be ended
  EC_NETWORK_ATTACH = 200006,         // a reference network cannot be attached or removed
  EC_LATTICE_READ = 200007,           // the lattice cannot be read
  EC_VAD = 200010,                    // voice activity detection fails
  EC_NETWORK_BUILDER_OPEN = 200100,   // the reference-network builder cannot be opened
  EC_NETWORK_BUILDER_RESET = 200101,  // the builder cannot be reset
  EC_NETWORK_BUILD = 200102,          // the reference network cannot be built
  EC_STRESS_INIT = 200104,            // the stress module cannot be initialised
  EC_NETWORK_BUILD_WORDS = 200106,    // network build failed with unplaced words
  EC_PHONE_CONVERT = 200107,          // result phones cannot be converted
  EC_WORD_TYPE_MISSING = 200108,      // a reference word missing from the word-type table
  EC_ADAPT_GRAMMAR = 200109,          // the adaptation grammar cannot be built or mixed
  EC_GENERIC = 300000,                // generic failure
};

/// Stores `code` in the calling thread's error code when `force` is true or no code
/// is stored yet (the stored code is 0); otherwise leaves it as it is.
void set_error_code(int code, bool force);

/// The calling thread's code; reading does not reset it.
int get_error_code();

}  // namespace yk_asr_pronunciation_evaluate
