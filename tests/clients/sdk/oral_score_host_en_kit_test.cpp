// The three shipped libraries loaded as a host loads them, on the default English
// kit: the card recordings of pocketsphinx-testdata in 100 ms chunks through
// the SDK give, field by field, the result documents the core gives for the same audio.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clients/sdk/oral_score_host.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/files.h"
#include "tests/support/qel_reports.h"

using namespace std::chrono_literals;

namespace {

// Drives the SDK through its exported C functions and checks what it reports against the core
// library driven directly. Five recordings are first cut into chunks and sent to the SDK in turn,
// so their sessions overlap, and the reports are gathered through a callback. Each recording is
// then replayed on a core handle of its own, and the JSON document from that run is compared with
// the SDK's result structure. The two runs agree only if chunk size, transcript and coefficient
// match on both sides. Both callbacks are registered before the SDK is initialised.
const std::string kLibDir = std::string(YK_TEST_BINARY_DIR) + "/lib";
const std::string kKitDir = YK_EN_KIT_DIR;
constexpr std::size_t kChunk = 3200;  // 100 ms of 16-bit samples at 16 kHz

// F has to be the exact function pointer type of the export, since the cast checks nothing. A
// missing name gives null, so callers test the pointers before the first call.
template <class F>
F symbol(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

// The samples of a 16-bit mono WAV file as bytes; empty when it is not one.
std::string wav_pcm(const std::string& path) {
  const std::string file = yk_test::read_file(path);
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return {};
  std::size_t at = 12;
  // Walks the RIFF chunks, each an 8-byte header (4-byte id, 4-byte size) and its body. The walk
  // starts at 12, past "RIFF", the overall size and "WAVE".
  while (at + 8 <= file.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (file.compare(at, 4, "data") == 0) {
      // The loop condition guarantees at + 8 <= file.size(), so this subtraction cannot wrap. A
      // data chunk that claims more bytes than remain is treated as unusable rather than cut
      // short.
      if (size > file.size() - at - 8) return {};
      return file.substr(at + 8, size);
    }
    // Chunk bodies are padded to an even length, and the pad byte is not counted in size: a 5-byte
    // body moves at by 14, a 16-byte one by 24.
    at += 8 + size + (size & 1);
  }
  return {};
}

struct utterance {
  std::string name, audio, transcript;
};

// Splits lines of the form name|audio|transcript. For "n|p|a b" the bars are at 1 and 3, giving
// "n", "p" and "a b". Lines with fewer than two bars are skipped, and further bars stay in the
// transcript.
std::vector<utterance> utterances() {
  std::vector<utterance> out;
  std::istringstream lines(yk_test::read_file(kKitDir + "/heldout/utterances.txt"));
  for (std::string line; std::getline(lines, line);) {
    const auto a = line.find('|');
    const auto b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

// The evaluator configuration with its sections under the SDK's fixed category.
std::string sdk_configuration() {
  std::istringstream in(yk_test::read_file(kKitDir + "/eval.cfg"));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    // Replaces just the leading "[en" and keeps the rest of the line, so "[en]" becomes
    // "[yk_voice_asr_pron_eval]" and any suffix in the section name survives.
    if (line.rfind("[en", 0) == 0) line = "[yk_voice_asr_pron_eval" + line.substr(3);
    out += line + "\n";
  }
  // The process id keeps test processes running at the same time from overwriting each other's
  // configuration.
  const auto dir = std::filesystem::temp_directory_path() / ("qel_en_kit_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "eval.cfg").string();
  yk_test::write_file(path, out);
  return path;
}

// JSON has no NaN, so null in the document stands for it, and it needs isnan because NaN never
// equals itself. Other values are narrowed from double to float first, which allows an exact
// comparison without a tolerance.
void expect_float(const nlohmann::json& v, float got, const std::string& what) {
  if (v.is_null()) {
    EXPECT_TRUE(std::isnan(got)) << what;
  } else {
    EXPECT_EQ(static_cast<float>(v.get<double>()), got) << what;
  }
}

// The document must contain each key read here, because operator[] on a const JSON object does not
// add missing ones. For the keyword hits only the counts are compared.
void expect_same(const nlohmann::json& doc, const YKASR_PronEvalRes& res) {
  expect_float(doc["pron_accuracy"], res.pron_accuracy, "pron_accuracy");
  expect_float(doc["pron_fluency"], res.pron_fluency, "pron_fluency");
  expect_float(doc["pron_completion"], res.pron_completion, "pron_completion");
  expect_float(doc["score"], res.score, "score");
  EXPECT_EQ(doc["sentence_id"].get<int>(), res.sentence_id);
  EXPECT_EQ(doc["reftext_id"].get<int>(), res.reftext_id);
  EXPECT_EQ(doc["keyword_hits"].size(), res.keyword_hits.size());
  EXPECT_EQ(doc["ukeyword_hits"].size(), res.ukeyword_hits.size());
  const nlohmann::json words = doc["words"].is_null() ? nlohmann::json::array() : doc["words"];
  // Must stop here on a mismatch, as the loop indexes both lists with the same i. The assertion
  // leaves this function but not the calling test.
  ASSERT_EQ(words.size(), res.words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    const YK_ASR_PronEval_Word& r = res.words[i];
    const std::string at = "word " + std::to_string(i);
    EXPECT_EQ(w["word"].get<std::string>(), r.word) << at;
    EXPECT_EQ(w["rword"].get<std::string>(), r.rword) << at;
    EXPECT_EQ(w["mbtm"].get<int>(), r.mbtm) << at;
    EXPECT_EQ(w["metm"].get<int>(), r.metm) << at;
    EXPECT_EQ(w["tag"].get<int>(), static_cast<int>(r.tag)) << at;
    EXPECT_EQ(w["keyword_tag"].get<int>(), r.keyword_tag) << at;
    expect_float(w["pron_accuracy"], r.pron_accuracy, at);
    expect_float(w["pron_fluency"], r.pron_fluency, at);
    const nlohmann::json phones = w["phones"].is_null() ? nlohmann::json::array() : w["phones"];
    ASSERT_EQ(phones.size(), r.phones.size()) << at;
    for (std::size_t k = 0; k < phones.size(); ++k) {
      const auto& p = phones[k];
      const YK_ASR_PronEval_Phone& q = r.phones[k];
      const std::string pat = at + " phone " + std::to_string(k);
      EXPECT_EQ(p["phone"].get<std::string>(), q.phone) << pat;
      EXPECT_EQ(p["rphone"].get<std::string>(), q.rphone) << pat;
      EXPECT_EQ(p["rletter"].get<std::string>(), q.rletter) << pat;
      EXPECT_EQ(p["mbtm"].get<int>(), q.mbtm) << pat;
      EXPECT_EQ(p["metm"].get<int>(), q.metm) << pat;
      EXPECT_EQ(p["stress"].get<bool>(), q.stress) << pat;
      EXPECT_EQ(p["stress_detected"].get<bool>(), q.stress_detected) << pat;
      EXPECT_EQ(p["tag"].get<int>(), q.tag) << pat;
      expect_float(p["pron_accuracy"], q.pron_accuracy, pat);
    }
  }
}

// Has no lock: the test reads codes straight after the initialising call, so it relies on the
// callback having run by then.
struct init_seen {
  std::vector<int> codes;
  static void callback(int code, void* user) { static_cast<init_seen*>(user)->codes.push_back(code); }
};

// The five card recordings as five sessions at once, their chunks interleaved.
TEST(OralScoreHostEnKit, CardRecordingsGiveTheCoresResults) {
  std::vector<utterance> cards;
  std::vector<std::string> pcms;
  for (const utterance& u : utterances())
    if (u.name.rfind("cards", 0) == 0) {
      cards.push_back(u);
      pcms.push_back(wav_pcm(u.audio));
      // 16000 bytes are half a second of audio, so a missing or unreadable recording stops the
      // test here instead of being sent as an empty session.
      ASSERT_GT(pcms.back().size(), 16000u) << "recording missing: " << u.audio;
    }
  ASSERT_EQ(cards.size(), 5u) << "no English kit in " << kKitDir;

  void* sdk = dlopen((kLibDir + "/libOralScoreHost.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sdk, nullptr) << dlerror();
  // The same core the SDK loaded, for the reference runs.
  void* core = dlopen((kLibDir + "/libyoskal_asr_pron_eval_core.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(core, nullptr) << "the SDK did not bring the core along";

  auto set_init = symbol<void (*)(QELInitSDKCallBack, void*)>(sdk, "QELSetInitSDKCallBack");
  auto set_eval = symbol<void (*)(QELEvaluationCallBack, void*)>(sdk, "QELSetEvaluationCallBack");
  auto init_sdk = symbol<void (*)(const QELEvaluationConfig*)>(sdk, "QELInitSDK");
  auto evaluate = symbol<void (*)(const QELEvaluationParam*, const QELEvaluationData*)>(sdk, "QELOralEvaluation");
  auto uninit_sdk = symbol<void (*)()>(sdk, "QELUnInitSDK");
  ASSERT_TRUE(set_init && set_eval && init_sdk && evaluate && uninit_sdk);

  init_seen seen;
  yk_test::qel_reports reports;
  set_init(&init_seen::callback, &seen);
  set_eval(&yk_test::qel_reports::callback, &reports);
  const std::string cfg_path = sdk_configuration();
  QELEvaluationConfig cfg{cfg_path.c_str()};
  init_sdk(&cfg);
  ASSERT_EQ(seen.codes, std::vector<int>{0});

  bool more = true;
  // Each pass sends one chunk per recording at the same offset, and the loop ends once no
  // recording has bytes beyond it.
  for (std::size_t at = 0; more; at += kChunk) {
    more = false;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const std::string& pcm = pcms[i];
      // A shorter recording has already had its last chunk by now and must not receive another.
      if (at >= pcm.size()) continue;
      const std::size_t n = std::min(kChunk, pcm.size() - at);
      QELEvaluationParam param{cards[i].name.c_str(), 3, "1", cards[i].transcript.c_str(), cards[i].transcript.size()};
      // The last flag is set on the chunk that reaches the end: 8000 bytes go out as 3200, 3200
      // and 1600, flagged at offset 6400. An exact multiple such as 6400 flags its second full
      // chunk, so no empty one follows.
      QELEvaluationData chunk{reinterpret_cast<const unsigned char*>(pcm.data() + at), n, at + n == pcm.size()};
      evaluate(&param, &chunk);
      more = more || at + n < pcm.size();
    }
  }
  // Waits for one report per session; a timeout shows up as a smaller count in the next check.
  const auto got = reports.wait_for(cards.size(), 600s);
  ASSERT_EQ(got.size(), cards.size());

  // The core on its own, the same audio in the same chunks.
  auto get_handle = symbol<int (*)(void**)>(core, "MINGW_YK_VOICE_ASR_PronEval_GetHandle");
  auto set_param = symbol<int (*)(void*, YKASR_ParamID, const char*)>(core, "MINGW_YK_VOICE_ASR_PronEval_SetParam");
  auto begin = symbol<int (*)(void*)>(core, "MINGW_YK_VOICE_ASR_PronEval_BeginSession");
  auto set_ref = symbol<int (*)(void*, const char*, uint64_t, const char**, uint64_t*)>(
      core, "MINGW_YK_VOICE_ASR_PronEval_SetReferenceText");
  auto process = symbol<int (*)(void*, const char*, uint64_t)>(core, "MINGW_YK_VOICE_ASR_PronEval_Process");
  auto end = symbol<int (*)(void*)>(core, "MINGW_YK_VOICE_ASR_PronEval_EndSession");
  auto result = symbol<int (*)(void*, const char**, uint64_t*)>(core, "MINGW_YK_VOICE_ASR_PronEval_GetResult");
  auto release = symbol<int (*)(void**)>(core, "MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle");
  auto uninit = symbol<int (*)()>(core, "MINGW_YK_VOICE_ASR_PronEval_UnInit");
  ASSERT_TRUE(get_handle && set_param && begin && set_ref && process && end && result && release && uninit);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(cards[i].name);
    // Reports are matched by session name, since sessions running together may finish in any
    // order.
    const yk_test::qel_report* report = nullptr;
    for (const auto& r : got)
      if (r.session == cards[i].name) report = &r;
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->code, 0);
    // Without this, two empty word lists would compare as equal and prove nothing.
    ASSERT_FALSE(report->result.words.empty());
    const std::string& pcm = pcms[i];
    void* h = nullptr;
    ASSERT_EQ(get_handle(&h), 0);
    ASSERT_EQ(set_param(h, YKASR_PARAM_MODE_SENTENCE, nullptr), 0);
    ASSERT_EQ(begin(h), 0);
    // The same "1" that was passed in each session's QELEvaluationParam; a different value here
    // could change the scores being compared.
    ASSERT_EQ(set_param(h, YKASR_PARAM_SCORE_COEFFICIENT, "1"), 0);
    const char* words = nullptr;
    uint64_t words_len = 0;
    ASSERT_EQ(set_ref(h, cards[i].transcript.data(), cards[i].transcript.size(), &words, &words_len), 0);
    for (std::size_t at = 0; at < pcm.size(); at += kChunk)
      ASSERT_EQ(process(h, pcm.data() + at, std::min(kChunk, pcm.size() - at)), 0);
    ASSERT_EQ(end(h), 0);
    const char* json = nullptr;
    uint64_t json_len = 0;
    ASSERT_EQ(result(h, &json, &json_len), 0);
    // Parsed from a copy while the handle is still open, so the document does not depend on the
    // core's buffer after the release.
    const nlohmann::json doc = nlohmann::json::parse(std::string(json, json_len));
    expect_same(doc, report->result);
    EXPECT_EQ(release(&h), 0);
  }

  // The SDK is shut down before the core it uses, and the configuration directory is deleted after
  // both.
  uninit_sdk();
  EXPECT_EQ(uninit(), 0);
  std::filesystem::remove_all(std::filesystem::path(cfg_path).parent_path());
  // The libraries stay loaded, as in a host: their globals are then still roots for
  // the leak check at exit.
}

}  // namespace
