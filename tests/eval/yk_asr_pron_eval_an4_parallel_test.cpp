// Eight handles evaluating real recordings at once through the exported interface, over
// the real engine on the an4 evaluator resources (<build>/an4_eval). Run under
// ThreadSanitizer too: whatever the handles share (models, network cache, language
// model adaptation, logging) is touched from eight threads while they decode.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"

namespace {

constexpr int kHandles = 8;

// Each handle evaluates its own recording against its own transcript; every other one
// merges the reference into the language model first, so both first passes run at once.
yk_test::an4_session session_for(const yk_test::an4_recording& r, int k) {
  yk_test::an4_session s;
  s.mode = YKASR_PARAM_MODE_SENTENCE;
  s.reference = yk_test::join_words(r.u.words);
  s.merge = k % 2 == 1 ? "true" : "false";
  return s;
}

class EvalAn4Parallel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("cards/cards.transcription")));
    const yk_test::an4_engine_start started = yk_test::start_an4_engine();
    ASSERT_EQ(started.result, 0) << started.code << "\n" << started.log;
    engine_started_ = true;
    recordings_ = yk_test::load_an4_recordings();
    ASSERT_EQ(recordings_.size(), 10u) << "five card and five LibriVox recordings";
  }
  void TearDown() override {
    if (engine_started_) MINGW_YK_VOICE_ASR_PronEval_UnInit();
  }

  bool engine_started_ = false;
  std::vector<yk_test::an4_recording> recordings_;
};

TEST_F(EvalAn4Parallel, EightHandlesAtOnceGiveTheResultsTheyGiveAlone) {
  // Together first, while the process-wide reference-network cache is still empty, so that
  // the handles build and add their networks at once: eight handles opened, fed and
  // released on eight threads that start together.
  std::vector<nlohmann::json> together(kHandles);
  std::vector<std::string> failures(kHandles);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < kHandles; ++k)
    threads.emplace_back([&, k] {
      const auto i = static_cast<std::size_t>(k);
      void* h = nullptr;
      const int opened = MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h);
      ++ready;
      while (ready.load() < kHandles) std::this_thread::yield();
      if (opened != 0) {
        failures[i] = "GetHandle " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
        return;
      }
      const auto& r = recordings_[i];
      together[i] = yk_test::run_an4_session(h, session_for(r, k), r.pcm, &failures[i]);
      if (MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h) != 0) failures[i] += " ReleaseHandle failed";
    });
  for (auto& t : threads) t.join();

  // Then alone: one handle, one evaluation after another (the networks now come from the
  // cache, which must not change a result).
  std::vector<nlohmann::json> alone(kHandles);
  {
    void* h = nullptr;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    for (int k = 0; k < kHandles; ++k) {
      const auto& r = recordings_[static_cast<std::size_t>(k)];
      std::string why;
      alone[static_cast<std::size_t>(k)] = yk_test::run_an4_session(h, session_for(r, k), r.pcm, &why);
      ASSERT_FALSE(alone[static_cast<std::size_t>(k)].is_null()) << r.u.name << ": " << why;
      // A recording against its own transcript is recognised as spoken: words come back
      // and it scores above nothing.
      const auto& doc = alone[static_cast<std::size_t>(k)];
      ASSERT_TRUE(doc.contains("words") && doc["words"].is_array()) << r.u.name << ": " << doc.dump();
      EXPECT_EQ(doc["words"].size(), r.u.words.size()) << r.u.name << ": " << doc.dump();
      EXPECT_GT(doc["score"].get<double>(), 0.0) << r.u.name;
    }
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h), 0);
  }

  for (int k = 0; k < kHandles; ++k) {
    const auto i = static_cast<std::size_t>(k);
    SCOPED_TRACE(recordings_[i].u.name);
    EXPECT_EQ(failures[i], "");
    EXPECT_EQ(together[i], alone[i]) << "together: " << together[i].dump() << "\nalone: " << alone[i].dump();
  }
}

}  // namespace
