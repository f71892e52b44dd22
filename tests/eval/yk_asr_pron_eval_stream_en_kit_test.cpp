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
#include <map>
#include <functional>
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

// A copy of the kit (links to its files) in which `edit` rewrites the named files, and
// whose eval.cfg names the copy's folder. Empty with `error` set on failure (or when an
// edit refuses its file's text).
std::string make_kit_copy(const std::string& tag,
                          const std::map<std::string, std::function<bool(std::string&)>>& edits,
                          std::string& error) {
  const std::string& kit = yk_test::en_kit_utterances::kKit;
  const fs::path dir = fs::temp_directory_path() / ("yk_" + tag + "_kit_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return (error = "cannot make " + dir.string()), "";
  for (const auto& e : fs::directory_iterator(kit, ec)) {
    const std::string name = e.path().filename().string();
    if (edits.count(name) == 0 && name != "eval.cfg") fs::create_symlink(fs::absolute(e.path()), dir / name, ec);
    if (ec) return (error = "cannot link " + name), "";
  }
  for (const auto& [name, edit] : edits) {
    std::ifstream in(kit + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!edit(text)) return (error = "unexpected " + name), "";
    std::ofstream(dir / name, std::ios::binary) << text;
  }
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

// The feature projection with every value negated: a kit under the same section names
// that hears the audio differently.
std::string make_negated_projection_kit(std::string& error) {
  return make_kit_copy("negated_hlda", {{"en.hlda", [](std::string& hlda) {
                                           // Two int32 dimensions, then the matrix as doubles.
                                           if (hlda.size() <= 8 || (hlda.size() - 8) % sizeof(double) != 0)
                                             return false;
                                           for (std::size_t at = 8; at < hlda.size(); at += sizeof(double)) {
                                             double v = 0.0;
                                             std::memcpy(&v, &hlda[at], sizeof v);
                                             v = -v;
                                             std::memcpy(&hlda[at], &v, sizeof v);
                                           }
                                           return true;
                                         }}},
                       error);
}

// The first pass on frames normalised half online (0.5 s look-ahead, at least 1.5 s of
// statistics) while the audio comes in; the later passes on the whole-recording frames.
// With `score_threads`, the whole-recording frames are scored on that many threads.
std::string make_early_first_pass_kit(std::string& error, int score_threads = 1) {
  return make_kit_copy("early_first_pass_" + std::to_string(score_threads),
                       {{"sr.conf", [score_threads](std::string& conf) {
                           const std::string line = "is_off_line = 1\n";
                           const std::size_t at = conf.find(line);
                           if (at == std::string::npos) return false;
                           conf.insert(at + line.size(), "first_pass_cms_win = 50\nfirst_pass_cms_min = 150\n");
                           const std::string model = "calc_confidence 1\n";
                           const std::size_t in_model = conf.find(model);
                           if (in_model == std::string::npos) return false;
                           if (score_threads > 1)
                             conf.insert(in_model + model.size(),
                                         "score_threads " + std::to_string(score_threads) + "\n");
                           return true;
                         }}},
                       error);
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


// The scoring passes read the frames the offline kit reads, so its results hold: the
// same words and tags, scores within a point (the first pass may place a boundary a
// frame apart, and the confirmation starts from it). Scored on four threads while the
// first pass ends, the whole-recording frames give the same documents byte for byte.
TEST(EarlyFirstPassEnKit, ScoresAsTheOfflineKitDoes) {
  const auto recordings = yk_test::load_an4_recordings();
  ASSERT_NO_FATAL_FAILURE(yk_test::assert_all_an4_recordings(recordings));
  std::string error;
  const std::string early = make_early_first_pass_kit(error);
  ASSERT_FALSE(early.empty()) << error;
  const std::string threaded = make_early_first_pass_kit(error, 4);
  ASSERT_FALSE(threaded.empty()) << error;
  struct cleanup {
    std::string dir;
    ~cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove_early{early}, remove_threaded{threaded};

  auto results_on = [&recordings](const std::string& dir) {
    std::vector<nlohmann::json> docs;
    const yk_test::an4_engine_start s = yk_test::start_engine(dir + "/eval.cfg");
    EXPECT_EQ(s.result, 0) << s.code << "\n" << s.log.substr(0, 4000);
    if (s.result != 0) return docs;
    for (const auto& r : recordings) docs.push_back(nlohmann::json::parse(sentence_result(r), nullptr, false));
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
    return docs;
  };
  const std::vector<nlohmann::json> offline = results_on(yk_test::en_kit_utterances::kKit);
  const std::vector<nlohmann::json> streamed = results_on(early);
  const std::vector<nlohmann::json> on_threads = results_on(threaded);
  ASSERT_EQ(offline.size(), recordings.size());
  ASSERT_EQ(streamed.size(), recordings.size());
  ASSERT_EQ(on_threads.size(), recordings.size());
  for (std::size_t i = 0; i < recordings.size(); ++i)
    EXPECT_EQ(on_threads[i].dump(), streamed[i].dump()) << recordings[i].u.name;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const std::string& name = recordings[i].u.name;
    ASSERT_TRUE(offline[i].is_object() && streamed[i].is_object()) << name;
    EXPECT_NEAR(streamed[i]["score"].get<double>(), offline[i]["score"].get<double>(), 1.0) << name;
    ASSERT_EQ(streamed[i]["words"].size(), offline[i]["words"].size()) << name;
    for (std::size_t w = 0; w < offline[i]["words"].size(); ++w) {
      const auto& a = offline[i]["words"][w];
      const auto& b = streamed[i]["words"][w];
      EXPECT_EQ(b["word"], a["word"]) << name << " " << w;
      EXPECT_EQ(b["tag"], a["tag"]) << name << " " << w;
      EXPECT_NEAR(b["pron_accuracy"].get<double>(), a["pron_accuracy"].get<double>(), 1.0) << name << " " << w;
    }
  }
}
}  // namespace
