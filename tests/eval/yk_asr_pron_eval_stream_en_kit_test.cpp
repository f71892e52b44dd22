// Streaming and repeated sessions through the exported interface over the real engine on
// the default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit), whose extractor
// normalises each utterance as a whole, and on a copy of it that normalises half online
// (decoding while the audio streams), on the card and LibriVox recordings of
// pocketsphinx-testdata (tests/support/stream_invariance.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"
#include "tests/support/en_kit_utterances.h"
#include "tests/support/stream_invariance.h"

namespace {

using namespace yk_test::stream_invariance;

template <bool HalfOnline>
class StreamEnKitOn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = yk_test::en_kit_utterances::kKit;
    if (HalfOnline) dir = variant_ = yk_test::en_kit_utterances::make_half_online_kit(init_log_);
    if (!dir.empty()) {
      const yk_test::an4_engine_start started = yk_test::start_engine(dir + "/eval.cfg");
      init_ = started.result;
      init_code_ = started.code;
      init_log_ = started.log;
    }
    recordings_ = yk_test::load_an4_recordings();
  }
  static void TearDownTestSuite() {
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
    std::error_code ec;
    if (!variant_.empty()) std::filesystem::remove_all(variant_, ec);
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("cards/cards.transcription")));
    ASSERT_EQ(init_, 0) << init_code_ << "\n" << init_log_.substr(0, 4000);
    ASSERT_EQ(recordings_.size(), 10u) << "five card and five LibriVox recordings";
  }

  static inline int init_ = -1, init_code_ = 0;
  static inline std::string init_log_, variant_;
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
