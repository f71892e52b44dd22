// Streaming and repeated sessions through the exported interface over the real engine on
// the default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit), whose extractor
// normalises each utterance as a whole, and on a copy of it that normalises half online
// (decoding while the audio streams), on the card and LibriVox recordings of
// pocketsphinx-testdata (tests/support/stream_invariance.h); and a restart on other
// resources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

namespace {

namespace fs = std::filesystem;

// A copy of the kit (links to its files) whose feature projection has every value
// negated: a kit under the same section names that hears the audio differently.
// Empty with `error` set on failure.
std::string make_negated_projection_kit(std::string& error) {
  const std::string& kit = yk_test::en_kit_utterances::kKit;
  const fs::path dir = fs::temp_directory_path() / ("yk_negated_hlda_kit_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return (error = "cannot make " + dir.string()), "";
  for (const auto& e : fs::directory_iterator(kit, ec)) {
    const std::string name = e.path().filename().string();
    if (name != "en.hlda" && name != "eval.cfg") fs::create_symlink(fs::absolute(e.path()), dir / name, ec);
    if (ec) return (error = "cannot link " + name), "";
  }
  // Two int32 dimensions, then the matrix as doubles.
  std::ifstream hlda_in(kit + "/en.hlda", std::ios::binary);
  std::string hlda((std::istreambuf_iterator<char>(hlda_in)), std::istreambuf_iterator<char>());
  if (hlda.size() <= 8 || (hlda.size() - 8) % sizeof(double) != 0) return (error = "unexpected en.hlda size"), "";
  for (std::size_t at = 8; at < hlda.size(); at += sizeof(double)) {
    double v = 0.0;
    std::memcpy(&v, &hlda[at], sizeof v);
    v = -v;
    std::memcpy(&hlda[at], &v, sizeof v);
  }
  std::ofstream(dir / "en.hlda", std::ios::binary) << hlda;
  // The kit's configuration names its own folder; the copy names itself.
  std::ifstream cfg_in(kit + "/eval.cfg");
  std::string cfg((std::istreambuf_iterator<char>(cfg_in)), std::istreambuf_iterator<char>());
  const std::string from = fs::canonical(kit).string();
  std::size_t replaced = 0;
  for (std::size_t at = cfg.find(from); at != std::string::npos; at = cfg.find(from, at + dir.string().size())) {
    cfg.replace(at, from.size(), dir.string());
    ++replaced;
  }
  if (replaced == 0) return (error = "the kit's eval.cfg names no file of its folder"), "";
  std::ofstream(dir / "eval.cfg") << cfg;
  return dir.string();
}

std::string sentence_result(const yk_test::an4_recording& r) {
  void* h = nullptr;
  if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) != 0)
    return "GetHandle " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
  yk_test::an4_session s;
  s.reference = yk_test::join_words(r.u.words);
  std::string why;
  const nlohmann::json doc = yk_test::run_an4_session(h, s, r.pcm, &why);
  MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
  return doc.is_null() ? why : doc.dump();
}

// Init, UnInit and Init on other resources: the evaluation runs on the resources of the
// last Init, whichever came first in the process.
TEST(RestartEnKit, EachInitRunsOnTheResourcesItNames) {
  const auto recordings = yk_test::load_an4_recordings();
  ASSERT_NO_FATAL_FAILURE(yk_test::assert_all_an4_recordings(recordings));
  const yk_test::an4_recording* card = yk_test::find_recording(recordings, "cards001");
  ASSERT_NE(card, nullptr);
  std::string error;
  const std::string other = make_negated_projection_kit(error);
  ASSERT_FALSE(other.empty()) << error;
  struct cleanup {
    std::string dir;
    ~cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove_other{other};

  auto start = [](const std::string& dir) {
    const yk_test::an4_engine_start s = yk_test::start_engine(dir + "/eval.cfg");
    EXPECT_EQ(s.result, 0) << s.code << "\n" << s.log.substr(0, 4000);
    return s.result == 0;
  };
  ASSERT_TRUE(start(yk_test::en_kit_utterances::kKit));
  const std::string on_kit = sentence_result(*card);
  ASSERT_EQ(on_kit.rfind("{", 0), 0u) << on_kit;
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);

  ASSERT_TRUE(start(other));
  const std::string on_other = sentence_result(*card);
  EXPECT_TRUE(on_other != on_kit) << "the other kit gave the kit's result";
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);

  ASSERT_TRUE(start(yk_test::en_kit_utterances::kKit));
  const std::string again = sentence_result(*card);
  EXPECT_TRUE(again == on_kit) << again.substr(0, 400);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
}

}  // namespace
