// Streaming and repeated sessions through the exported interface over the real engine on
// the an4 evaluator resources (<build>/an4_eval), on the card and LibriVox recordings of
// pocketsphinx-testdata: every mode that takes audio gives the same document however the
// audio is cut into Process calls and whatever the handle did before, and degenerate
// audio ends in a documented failure or a valid document (tests/support/stream_invariance.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/stream_invariance.h"

namespace {

using namespace yk_test::stream_invariance;

class StreamAn4 : public yk_test::an4_engine_suite<StreamAn4> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(yk_test::assert_all_an4_recordings(recordings_));
    ASSERT_NO_FATAL_FAILURE(an4_engine_suite::SetUp());
  }
};

TEST_F(StreamAn4, ResultDoesNotDependOnHowTheAudioIsCut) { check_cuts(cases_of(recordings_, false)); }

TEST_F(StreamAn4, LaterSessionsOnAHandleMatchAFreshHandle) { check_histories(cases_of(recordings_, false)); }

TEST_F(StreamAn4, DegenerateAudioEndsCleanly) { check_degenerate(cases_of(recordings_, false)); }

}  // namespace
