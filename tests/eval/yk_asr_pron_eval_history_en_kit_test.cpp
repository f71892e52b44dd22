// Random histories of sessions on one handle over the real engine on the default English
// kit (YK_EN_KIT_DIR): every session traces as the same session on a fresh handle
// (tests/support/session_history.h). YK_HISTORY_SEED, YK_HISTORY_SESSIONS and
// YK_HISTORY_ABANDON (percent of sessions with an unfinished one before) widen a manual run;
// YK_HISTORY_HANDLES spreads the sessions over several handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/an4_eval_stream.h"
#include "tests/support/en_kit_utterances.h"
#include "tests/support/session_history.h"

namespace {

class HistoryEnKit : public yk_test::en_kit_utterances::kit_engine_suite<HistoryEnKit, false> {
  using suite = yk_test::en_kit_utterances::kit_engine_suite<HistoryEnKit, false>;

 protected:
  static void SetUpTestSuite() {
    suite::SetUpTestSuite();
    recordings_ = yk_test::load_an4_recordings();
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(yk_test::assert_all_an4_recordings(recordings_));
    ASSERT_NO_FATAL_FAILURE(suite::SetUp());
  }

  static unsigned env_or(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
  }

  static inline std::vector<yk_test::an4_recording> recordings_;
};

TEST_F(HistoryEnKit, RandomSessionsOnOneHandleMatchAFreshHandle) {
  const unsigned seed = env_or("YK_HISTORY_SEED", 20261215);
  const int sessions = static_cast<int>(env_or("YK_HISTORY_SESSIONS", 30));
  const bool second_reference = env_or("YK_HISTORY_SECOND_REFERENCE", 1) != 0;
  const int abandon_percent = static_cast<int>(env_or("YK_HISTORY_ABANDON", 15));
  const int handles = static_cast<int>(env_or("YK_HISTORY_HANDLES", 1));
  const bool verbose = env_or("YK_HISTORY_VERBOSE", 0) != 0;
  EXPECT_EQ(yk_test::session_history::check_random_history(recordings_, seed, sessions, abandon_percent,
                                                           second_reference, verbose, handles),
            0);
}

}  // namespace
