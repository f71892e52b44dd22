/*
 * Checks how the evaluator's error code is stored and which numbers its named codes stand for. An
 * unforced store succeeds only while the stored code is 0, a forced one always replaces it, and
 * each thread keeps a code of its own. The tests share the main thread's code, so those that
 * change it set it back to 0 at the end.
 */
#include "eval/error_code.h"

#include <gtest/gtest.h>

#include <thread>

namespace ype = yk_asr_pronunciation_evaluate;

namespace {

TEST(ErrorCodeTest, ForcedAndUnforcedAgainstStoredCode) {
  // One call to set_error_code, with the code stored before it and the one expected after it.
  // Trace: 100108 stored, 300000 unforced, still 100108.
  struct step {
    int before;
    int code;
    bool force;
    int after;
  };
  const step steps[] = {
      {0, 100004, false, 100004},       // nothing stored: unforced stores
      {0, 100004, true, 100004},
      {100108, 300000, false, 100108},  // the generic code never hides a specific one
      {100108, 100003, true, 100003},   // forced replaces
      {100017, 0, true, 0},             // forced 0 clears
      {100017, 0, false, 100017},
  };
  for (const step& s : steps) {
    // Written directly, because going through set_error_code would rely on the very rule under
    // test.
    yk_asr_pronunciation_evaluate_error_code_201708271822 = s.before;
    ype::set_error_code(s.code, s.force);
    EXPECT_EQ(ype::get_error_code(), s.after) << s.before << " " << s.code << " " << s.force;
  }
  yk_asr_pronunciation_evaluate_error_code_201708271822 = 0;
}

TEST(ErrorCodeTest, EachThreadHasItsOwnCode) {
  // Stored before the threads start, so the 0 that the first thread reads shows that a new thread
  // does not inherit the code.
  ype::set_error_code(ype::EC_NOT_SUPPORTED, true);
  // No code is -1, so a value never filled in by its thread cannot pass for a result.
  int fresh = -1, first = -1, second = -1;
  std::thread a([&] {
    fresh = ype::get_error_code();
    ype::set_error_code(ype::EC_NO_SPEECH, true);
    first = ype::get_error_code();
  });
  std::thread b([&] {
    // Unforced, and it still takes effect: this thread's code is 0, whatever the other threads
    // have stored.
    ype::set_error_code(ype::EC_VAD, false);
    second = ype::get_error_code();
  });
  // The threads write into these locals, so both must be joined before the values are read.
  a.join();
  b.join();
  EXPECT_EQ(fresh, 0);
  EXPECT_EQ(first, 100017);
  EXPECT_EQ(second, 200010);
  // Neither thread's store, forced or not, has touched the main thread's 100108.
  EXPECT_EQ(ype::get_error_code(), 100108);
  ype::set_error_code(0, true);
}

TEST(ErrorCodeTest, CodeValues) {
  // The six-digit values hosts see, from the interface's code table.
  const std::pair<int, int> codes[] = {
      {ype::EC_SUCCESS, 0},
      {ype::EC_INIT_FAILED, 100000},           {ype::EC_INVALID_HANDLE, 100002},
      {ype::EC_NO_VALID_REFERENCE, 100003},    {ype::EC_OOV_REFERENCE, 100004},
      {ype::EC_UNKNOWN_PARAM_ID, 100010},      {ype::EC_INVALID_PARAM_VALUE, 100011},
      {ype::EC_TOO_MANY_WORDS, 100015},        {ype::EC_NOT_INITIALIZED, 100016},
      {ype::EC_NO_SPEECH, 100017},             {ype::EC_STRESS_DICT_READ, 100101},
      {ype::EC_PITCH_FEATURE_INIT, 100102},    {ype::EC_PITCH_FEATURE_HANDLE, 100103},
      {ype::EC_CONSONANT_LIST_READ, 100104},   {ype::EC_AUDIO_TOO_LONG, 100105},
      {ype::EC_INVALID_AUDIO, 100106},         {ype::EC_NO_RECOGNITION_RESULT, 100107},
      {ype::EC_NOT_SUPPORTED, 100108},         {ype::EC_REFERENCE_PREPROCESS, 100109},
      {ype::EC_TOO_MANY_PRONS, 100111},        {ype::EC_INVALID_USER_PRON, 100112},
      {ype::EC_CHANNEL_OPEN, 200000},          {ype::EC_RECOGNIZER_INIT, 200001},
      {ype::EC_AUDIO_REFUSED, 200002},         {ype::EC_DECODE, 200003},
      {ype::EC_RECOGNITION_START, 200004},     {ype::EC_RECOGNITION_END, 200005},
      {ype::EC_NETWORK_ATTACH, 200006},        {ype::EC_LATTICE_READ, 200007},
      {ype::EC_VAD, 200010},                   {ype::EC_NETWORK_BUILDER_OPEN, 200100},
      {ype::EC_NETWORK_BUILDER_RESET, 200101}, {ype::EC_NETWORK_BUILD, 200102},
      {ype::EC_STRESS_INIT, 200104},           {ype::EC_NETWORK_BUILD_WORDS, 200106},
      {ype::EC_PHONE_CONVERT, 200107},         {ype::EC_WORD_TYPE_MISSING, 200108},
      {ype::EC_ADAPT_GRAMMAR, 200109},         {ype::EC_GENERIC, 300000},
  };
  // Compares with typed-in numbers, so renumbering an enumerator fails here before a host sees a
  // different value.
  for (const auto& [code, value] : codes) EXPECT_EQ(code, value);
}

}  // namespace
