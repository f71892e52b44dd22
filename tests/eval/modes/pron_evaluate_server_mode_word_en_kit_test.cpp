// The word mode through the exported interface over the real engine on the default
// English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit): recogniser, detector and
// the stress module's aligner on the kit's aligner set, on held-out recordings of
// pocketsphinx-testdata (whole card recordings, and single words cut from LibriVox
// recordings at the kit's held-out word alignment, 100 ms either side). Each case prints
// its document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

namespace {

const std::string kKit = YK_EN_KIT_DIR;

// The phones of `word` in festival's CMU lexicon, and the index of the vowel of its
// primary-stressed syllable (-1 when the word or the stress is missing). Entries read
// ("seven" nil (((s eh) 1) ((v ax n) 0))).
struct Lexicon_entry {
  std::vector<std::string> phones;
  int stressed = -1;
};

Lexicon_entry festival_entry(const std::string& word) {
  static const std::set<std::string> vowels = {"aa", "ae", "ah", "ao", "aw", "ax", "ay", "eh",
                                               "er", "ey", "ih", "iy", "ow", "oy", "uh", "uw"};
  Lexicon_entry out;
  std::ifstream in(yk_test::kFestlexCmu);
  const std::string head = "(\"" + word + "\" nil ";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, head.size(), head) != 0) continue;
    // Syllables: "((" phones ") " stress ")".
    for (std::size_t at = line.find("(("); at != std::string::npos; at = line.find("((", at + 1)) {
      std::size_t open = at;
      while (line[open] == '(') ++open;
      const std::size_t close = line.find(')', open);
      if (close == std::string::npos || close + 2 >= line.size()) break;
      std::istringstream phones(line.substr(open, close - open));
      const bool primary = line[close + 2] == '1';
      for (std::string p; phones >> p;) {
        if (primary && out.stressed < 0 && vowels.count(p) != 0) out.stressed = static_cast<int>(out.phones.size());
        out.phones.push_back(p);
      }
      at = close;
    }
    break;
  }
  return out;
}

// The kit's held-out word alignment of `name`: (begin ms, end ms) of `word`'s first
// occurrence, or (-1, -1).
std::pair<int, int> teacher_span(const std::string& name, const std::string& word) {
  std::ifstream in(kKit + "/heldout/" + name + ".words");
  int b = 0, e = 0;
  for (std::string w; in >> b >> e >> w;)
    if (w == word) return {b * 10, e * 10};
  return {-1, -1};
}

class WordModeEnKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const yk_test::an4_engine_start started = yk_test::start_engine(kKit + "/eval.cfg");
    init_ = started.result;
    init_code_ = started.code;
    init_log_ = started.log;
  }
  static void TearDownTestSuite() { MINGW_YK_VOICE_ASR_PronEval_UnInit(); }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    ASSERT_TRUE(std::filesystem::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
    ASSERT_EQ(init_, 0) << init_code_ << "\n" << init_log_.substr(0, 4000);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h_), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  }
  void TearDown() override {
    if (h_ != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h_);
  }

  static int init_, init_code_;
  static std::string init_log_;
  void* h_ = nullptr;
};
int WordModeEnKit::init_ = -1;
int WordModeEnKit::init_code_ = 0;
std::string WordModeEnKit::init_log_;

// The word mode runs the stress module after scoring: its aligner lays the word's
// phones over the word's speech, the detector compares each phone's pitch with the
// word's, and the dictionary puts `stress` on the stressed vowel, carrying the
// detector's finding there. The aligner's phone times replace the recogniser's in the
// result. Each case checks:
// - no aligner refusal was logged, and `stress` stands on exactly the vowel that
//   festival's CMU lexicon marks with primary stress;
// - `stress_detected` is set nowhere else (its value on the vowel is the detector's, on
//   real pitch, and is printed rather than asserted; the detector must find it on at
//   least one of the words, or it would not have run);
// - the aligner's phones follow each other without gaps, each at least one 10-ms frame,
//   the word's times spanning them, all within 100 ms of the kit's held-out word
//   alignment (an independent aligner), with the stressed vowel's middle inside it.
TEST_F(WordModeEnKit, StressLandsOnTheDictionaryVowelAfterTheAligner) {
  const std::string card = yk_test::pocketsphinx_testdata("cards/");
  const std::string book = yk_test::pocketsphinx_testdata("librivox/sense_and_sensibility_01_austen_64kb-");
  const struct {
    std::string name, audio, word;
    bool cut;  // the word alone, else the whole recording
  } cases[] = {
      {"cards003", card + "003.wav", "seven", false},        // "seven of clubs"
      {"cards004", card + "004.wav", "five", false},         // "five five"
      // "eight of spades four of clubs seven of hearts": words 0.5 s and 2.2 s in, where
      // the aligner's times must be moved by the span's offset.
      {"cards005", card + "005.wav", "spades", false},
      {"cards005", card + "005.wav", "seven", false},
      {"librivox0930", book + "0930.wav", "himself", true},  // stress on the second syllable
      {"librivox0880", book + "0880.wav", "disposed", true}, // and here
      {"librivox0930", book + "0930.wav", "amiable", true},  // four syllables, the first stressed
  };
  int detected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.word);
    const Lexicon_entry entry = festival_entry(c.word);
    ASSERT_GE(entry.stressed, 0) << "no stressed vowel in the lexicon";
    auto [tb, te] = teacher_span(c.name, c.word);
    ASSERT_GE(tb, 0) << "no held-out alignment";

    std::vector<int16_t> samples;
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(c.audio, samples, error), 0) << error;
    std::string pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    if (c.cut) {
      // 32 bytes a millisecond at 16 kHz.
      const int from = tb - 100, to = te + 100;
      ASSERT_GE(from, 0);
      ASSERT_LE(static_cast<std::size_t>(to) * 32, pcm.size());
      pcm = pcm.substr(static_cast<std::size_t>(from) * 32, static_cast<std::size_t>(to - from) * 32);
      tb -= from;
      te -= from;
    }

    log_capture logs;
    yk_test::an4_session s;
    s.mode = YKASR_PARAM_MODE_WORD;
    s.reference = c.word;
    std::string why;
    const nlohmann::json doc = yk_test::run_an4_session(h_, s, pcm, &why);
    ASSERT_FALSE(doc.is_null()) << why;
    std::printf("%s \"%s\" (held-out %d-%d ms): %s\n", c.name.c_str(), c.word.c_str(), tb, te, doc.dump().c_str());
    EXPECT_FALSE(logs.contains("segment wave failed")) << logs.all();
    EXPECT_FALSE(logs.contains("feature_extractor failed")) << logs.all();

    ASSERT_TRUE(doc["words"].is_array());
    ASSERT_EQ(doc["words"].size(), 1u);
    const nlohmann::json& w = doc["words"][0];
    EXPECT_EQ(w["word"], c.word);
    EXPECT_EQ(w["tag"], 0);
    const nlohmann::json& phones = w["phones"];
    ASSERT_TRUE(phones.is_array());
    ASSERT_EQ(phones.size(), entry.phones.size());

    const std::size_t vowel = static_cast<std::size_t>(entry.stressed);
    EXPECT_EQ(phones[vowel]["phone"], entry.phones[vowel]);
    for (std::size_t i = 0; i < phones.size(); ++i) {
      const nlohmann::json& p = phones[i];
      ASSERT_TRUE(p["stress"].is_boolean() && p["stress_detected"].is_boolean()) << p.dump();
      EXPECT_EQ(p["stress"].get<bool>(), i == vowel) << i << " " << p.dump();
      if (i != vowel) {
        EXPECT_FALSE(p["stress_detected"].get<bool>()) << i << " " << p.dump();
      }
    }
    const bool found = phones[vowel]["stress_detected"].get<bool>();
    detected += found ? 1 : 0;
    std::printf("  stress on \"%s\", detected: %s\n", entry.phones[vowel].c_str(), found ? "yes" : "no");

    const int begin = w["mbtm"].get<int>(), end = w["metm"].get<int>();
    EXPECT_EQ(begin, phones.front()["mbtm"].get<int>());
    EXPECT_EQ(end, phones.back()["metm"].get<int>());
    EXPECT_GE(begin, tb - 100);
    EXPECT_LE(end, te + 100);
    int at = begin;
    for (const auto& p : phones) {
      EXPECT_EQ(p["mbtm"].get<int>(), at) << p.dump();
      EXPECT_GE(p["metm"].get<int>() - p["mbtm"].get<int>(), 10) << p.dump();
      at = p["metm"].get<int>();
    }
    const int middle = (phones[vowel]["mbtm"].get<int>() + phones[vowel]["metm"].get<int>()) / 2;
    EXPECT_GE(middle, tb);
    EXPECT_LE(middle, te);
  }
  EXPECT_GT(detected, 0);
}

}  // namespace
