// Streaming and repeated sessions through the exported interface over the real engine on
// the default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit), whose extractor
// normalises each utterance as a whole, and on a copy of it that normalises half online
// (decoding while the audio streams), on the card and LibriVox recordings of
// pocketsphinx-testdata (tests/support/stream_invariance.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/en_kit_utterances.h"
#include "tests/support/stream_invariance.h"

namespace {

using namespace yk_test::stream_invariance;

template <bool HalfOnline>
class StreamEnKitOn : public yk_test::en_kit_utterances::kit_engine_suite<StreamEnKitOn<HalfOnline>, HalfOnline> {
  using suite = yk_test::en_kit_utterances::kit_engine_suite<StreamEnKitOn<HalfOnline>, HalfOnline>;

 protected:
  static void SetUpTestSuite() {
    suite::SetUpTestSuite();
    recordings_ = yk_test::load_an4_recordings();
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(yk_test::assert_all_an4_recordings(recordings_));
    ASSERT_NO_FATAL_FAILURE(suite::SetUp());
  }

  static inline std::vector<yk_test::an4_recording> recordings_;
};

using StreamEnKit = StreamEnKitOn<false>;

TEST_F(StreamEnKit, ResultDoesNotDependOnHowTheAudioIsCut) { check_cuts(cases_of(recordings_, true)); }

TEST_F(StreamEnKit, LaterSessionsOnAHandleMatchAFreshHandle) { check_histories(cases_of(recordings_, true)); }

TEST_F(StreamEnKit, DegenerateAudioEndsCleanly) { check_degenerate(cases_of(recordings_, true)); }

}  // namespace

namespace {

// Decoding while the audio streams: the recogniser sees the speech in the pieces the host
// cut it into.
using StreamEnKitHalfOnline = StreamEnKitOn<true>;

TEST_F(StreamEnKitHalfOnline, ResultDoesNotDependOnHowTheAudioIsCut) { check_cuts(cases_of(recordings_, true)); }

}  // namespace
