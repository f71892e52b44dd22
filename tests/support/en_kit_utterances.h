#pragma once

// Sessions of the utterance modes on the default English kit (YK_EN_KIT_DIR, made by
// tools/enkit/build_kit): the five LibriVox recordings of pocketsphinx-testdata (held
// out of the kit's training) joined by one-second silences, so that the real detector
// cuts a session into utterances, and a fixture that starts the engine on the kit or
// on a copy of it that normalises features half online. The including target defines
// YK_EN_KIT_DIR and links an4kit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"

namespace yk_test::en_kit_utterances {

using yk_test::an4_recording;
using yk_test::an4_session;
using yk_test::join_words;

inline const std::string kKit = YK_EN_KIT_DIR;

constexpr std::size_t kBytesPerMs = 32;  // 16 kHz, 16-bit mono
constexpr std::size_t kGapBytes = 1000 * kBytesPerMs;

// The kit, or (`HalfOnline`) a copy of it whose recogniser normalises features half
// online: the kit's extractor normalises each utterance as a whole, so its recogniser
// decodes nothing before the utterance ends and no middle result can carry words; with a
// look-ahead of kCmsWindow frames it decodes while the audio streams.
constexpr int kCmsWindow = 50;

// A folder beside the kit's files whose sr.conf normalises half online; eval.cfg names
// it as the recogniser's folder. Empty with `error` set on failure.
inline std::string make_half_online_kit(std::string& error) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("yk_half_online_kit_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return (error = "cannot make " + dir.string()), "";
  for (const auto& e : fs::directory_iterator(kKit, ec)) {
    const std::string name = e.path().filename().string();
    if (name != "sr.conf" && name != "eval.cfg") fs::create_symlink(fs::absolute(e.path()), dir / name, ec);
    if (ec) return (error = "cannot link " + name), "";
  }
  std::ifstream conf_in(kKit + "/sr.conf");
  std::ofstream conf_out(dir / "sr.conf");
  int changed = 0;
  bool extractor = false;
  for (std::string line; std::getline(conf_in, line);) {
    if (line == "<Extractor>") extractor = true;
    if (line == "</Extractor>") extractor = false;
    // "key value" or "key = value".
    const std::size_t key_end = line.find_first_of(" =");
    const std::string key = line.substr(0, key_end);
    const std::size_t value_at = line.find_first_not_of(" =", key_end == std::string::npos ? line.size() : key_end);
    const std::string value = value_at == std::string::npos ? "" : line.substr(value_at);
    if (extractor && ((key == "is_off_line" && value == "1") || (key == "is_half_online" && value == "0") ||
                      (key == "cms_win" && value == "0"))) {
      line = line.substr(0, value_at) + (key == "is_off_line"      ? "0"
                                         : key == "is_half_online" ? "1"
                                                                   : std::to_string(kCmsWindow));
      ++changed;
    }
    conf_out << line << "\n";
  }
  if (changed != 3) return (error = "the kit's sr.conf lacks the offline normalisation lines"), "";
  std::ifstream cfg_in(kKit + "/eval.cfg");
  std::ofstream cfg_out(dir / "eval.cfg");
  bool env = false;
  for (std::string line; std::getline(cfg_in, line);) {
    if (line.rfind("dxsr_env = ", 0) == 0) {
      line = "dxsr_env = " + dir.string();
      env = true;
    }
    cfg_out << line << "\n";
  }
  if (!env) return (error = "the kit's eval.cfg names no dxsr_env"), "";
  conf_out.close();
  cfg_out.close();
  if (!conf_out || !cfg_out) return (error = "cannot write into " + dir.string()), "";
  return dir.string();
}

/// The engine started once per suite on the kit, or (`HalfOnline`) on a half-online copy
/// of it made for the suite and removed after it. `Derived` keeps each suite's statics
/// apart. SetUp fails every test when the start failed.
template <class Derived, bool HalfOnline>
class kit_engine_suite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = kKit;
    if (HalfOnline) dir = variant_ = make_half_online_kit(init_log_);
    if (!dir.empty()) {
      const yk_test::an4_engine_start started = yk_test::start_engine(dir + "/eval.cfg");
      init_ = started.result;
      init_code_ = started.code;
      init_log_ = started.log;
    }
  }
  static void TearDownTestSuite() {
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
    std::error_code ec;
    if (!variant_.empty()) std::filesystem::remove_all(variant_, ec);
  }
  void SetUp() override { ASSERT_EQ(init_, 0) << init_code_ << "\n" << init_log_.substr(0, 4000); }

  static inline int init_ = -1, init_code_ = 0;
  static inline std::string init_log_, variant_;
};

template <bool HalfOnline>
class UtteranceModesOn : public kit_engine_suite<UtteranceModesOn<HalfOnline>, HalfOnline> {
  using suite = kit_engine_suite<UtteranceModesOn<HalfOnline>, HalfOnline>;

 protected:
  static void SetUpTestSuite() {
    suite::SetUpTestSuite();
    for (auto& r : yk_test::load_an4_recordings())
      if (r.u.name.rfind("librivox", 0) == 0) books_.push_back(std::move(r));
    // Silence of one second between the recordings (not before the first or after the last).
    for (const an4_recording& r : books_) {
      if (!joined_.empty()) joined_.append(kGapBytes, '\0');
      joined_ += r.pcm;
      transcript_.insert(transcript_.end(), r.u.words.begin(), r.u.words.end());
    }
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
    ASSERT_TRUE(std::filesystem::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
    ASSERT_NO_FATAL_FAILURE(suite::SetUp());
    ASSERT_EQ(books_.size(), 5u) << "five LibriVox recordings";
    ASSERT_EQ(transcript_.size(), 71u);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h_), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  }
  void TearDown() override {
    if (h_ != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h_);
  }

  nlohmann::json run(const an4_session& s, const std::string& pcm) {
    std::string why;
    nlohmann::json doc = yk_test::run_an4_session(h_, s, pcm, &why);
    EXPECT_FALSE(doc.is_null()) << why;
    return doc;
  }

  // The session `s` with middle results on: after every Process call, the published
  // result (if any) is read and kept when it differs from the last one kept.
  nlohmann::json run_with_middle(an4_session s, const std::string& pcm, std::vector<nlohmann::json>& middle,
                                 std::size_t& calls) {
    s.middle = true;
    calls = 0;
    std::string last;
    s.after_process = [&](std::size_t) {
      ++calls;
      const char* json = nullptr;
      std::uint64_t len = 0;
      ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h_, &json, &len), 0);
      if (json == nullptr || len == 0) return;
      std::string text(json, len);
      if (text == last) return;
      last = text;
      middle.push_back(nlohmann::json::parse(text));
    };
    return run(s, pcm);
  }

  static inline std::vector<an4_recording> books_;
  static inline std::string joined_;
  static inline std::vector<std::string> transcript_;
  void* h_ = nullptr;
};

inline const nlohmann::json& words_of(const nlohmann::json& doc) {
  static const nlohmann::json none = nlohmann::json::array();
  return doc.contains("words") && doc["words"].is_array() ? doc["words"] : none;
}

inline double num(const nlohmann::json& v) { return v.is_number() ? v.get<double>() : -1.0; }

// The recognised words of a document: every word but the deletions (reference words
// nobody said).
inline std::vector<std::string> word_texts(const nlohmann::json& doc) {
  std::vector<std::string> out;
  for (const auto& w : words_of(doc))
    if (w["tag"].get<int>() != 2) out.push_back(w["word"].get<std::string>());
  return out;
}

inline std::string tags_of(const nlohmann::json& doc) {
  std::string out;
  for (const auto& w : words_of(doc))
    out += (out.empty() ? "" : " ") + w["word"].get<std::string>() + ":" + std::to_string(w["tag"].get<int>());
  return out;
}

inline void print_head(const char* title, const nlohmann::json& doc) {
  std::printf("%s: accuracy %.2f fluency %.2f completion %.2f score %.2f, %zu words\n", title,
              num(doc["pron_accuracy"]), num(doc["pron_fluency"]), num(doc["pron_completion"]), num(doc["score"]),
              words_of(doc).size());
}

// True when `part` appears as a run of consecutive words of `whole`.
inline bool is_run_of(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  if (part.empty() || part.size() > whole.size()) return false;
  for (std::size_t at = 0; at + part.size() <= whole.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size() && part[i] == whole[at + i]) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

}  // namespace yk_test::en_kit_utterances
