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
#include <unistd.h>

#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"
#include "program_runner.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"
#include "tests/support/synthetic_speech.h"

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

// espeak-ng (American voice) reading `input`: text, phonemes in [[...]], or SSML when
// `ssml`; as 16-bit PCM at 16 kHz with 0.3 s of silence either side. Empty with the
// reason in `error` on failure.
std::string speak(const std::string& input, bool ssml, std::string& error) {
  std::vector<std::string> args = {enkit::find_program("espeak-ng"), "-v", "en-us", "-w", "{raw}"};
  if (ssml) args.push_back("-m");
  args.push_back(input);
  return yk_test::synthesised_pcm(args, "espeak-ng", error);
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

  // One word-mode session of `word` on `pcm`. Checks that the stress module ran (no
  // aligner or feature refusal logged), that `stress` stands on exactly the vowel that
  // festival's CMU lexicon marks with primary stress and `stress_detected` nowhere else;
  // gives the document's word and whether stress was detected on that vowel.
  void stress_session(const std::string& word, const std::string& pcm, nlohmann::json& out, bool& detected) {
    const Lexicon_entry entry = festival_entry(word);
    ASSERT_GE(entry.stressed, 0) << "no stressed vowel in the lexicon";
    log_capture logs;
    yk_test::an4_session s;
    s.mode = YKASR_PARAM_MODE_WORD;
    s.reference = word;
    std::string why;
    const nlohmann::json doc = yk_test::run_an4_session(h_, s, pcm, &why);
    ASSERT_FALSE(doc.is_null()) << why;
    std::printf("\"%s\": %s\n", word.c_str(), doc.dump().c_str());
    EXPECT_FALSE(logs.contains("segment wave failed")) << logs.all();
    EXPECT_FALSE(logs.contains("feature_extractor failed")) << logs.all();
    ASSERT_TRUE(doc["words"].is_array());
    ASSERT_EQ(doc["words"].size(), 1u);
    out = doc["words"][0];
    EXPECT_EQ(out["word"], word);
    EXPECT_EQ(out["tag"], 0);
    const nlohmann::json& phones = out["phones"];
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
    detected = phones[vowel]["stress_detected"].get<bool>();
    std::printf("  stress on \"%s\", detected: %s\n", entry.phones[vowel].c_str(), detected ? "yes" : "no");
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
// - `stress_detected` is set nowhere else; on the vowel it is the detector's finding on
//   real pitch: measured 6 of the 7 (all but "himself"), asserted at least 5;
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

    nlohmann::json w;
    bool found = false;
    stress_session(c.word, pcm, w, found);
    if (HasFatalFailure()) return;
    std::printf("  %s, held-out %d-%d ms\n", c.name.c_str(), tb, te);
    detected += found ? 1 : 0;
    const nlohmann::json& phones = w["phones"];
    const std::size_t vowel = static_cast<std::size_t>(entry.stressed);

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
  EXPECT_GE(detected, 5);
}

// Stress heard elsewhere. espeak-ng reads each word of two syllables three ways: as its
// own lexicon has it (primary stress on the syllable festival's CMU lexicon marks),
// through its phoneme input with the primary stress moved to the other syllable, and as
// its lexicon has it with the pitch held flat (SSML prosody range 0). The detector marks
// a phone whose best pitch window beats 0.99 times the word's pitch average, and the
// result carries that mark on the lexicon's vowel. The resampling to 16 kHz is repeatable
// (sox -R: its default dither is random, which moved these counts from run to run).
// Measured on the 8 words:
// - as the lexicon has it, detected in 6 (asserted: at least 4);
// - stress moved, detected in 3 (asserted: at most 4, and fewer than as the lexicon has
//   it); the misses are words stressed first, where an isolated word's falling pitch
//   keeps the first syllable high anyway;
// - flat pitch, detected in 7 (asserted: at least 6): a flat contour sits above 0.99
//   times its own average everywhere, so the rule cannot tell flat speech from stress.
TEST_F(WordModeEnKit, StressMovedOrFlattenedBySynthesis) {
  const struct {
    const char* word;
    const char* moved;  // espeak-ng phonemes, primary stress (') on the other syllable
  } words[] = {
      {"himself", "[[h'ImsElf]]"}, {"hotel", "[[h'oUtEl]]"}, {"begin", "[[b'IgIn]]"},
      {"disposed", "[[d'IspoUzd]]"}, {"paper", "[[peIp'3]]"}, {"table", "[[teIb'El]]"},
      {"garden", "[[gA@d'En]]"}, {"seven", "[[sEv'En]]"},
  };
  int found[3] = {0, 0, 0};  // as the lexicon has it, moved, flat
  for (const auto& w : words) {
    const std::string readings[3] = {w.word, w.moved,
                                     std::string("<speak><prosody range=\"0\">") + w.word + "</prosody></speak>"};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(w.word) + " " + readings[k]);
      std::string error;
      const std::string pcm = speak(readings[k], k == 2, error);
      ASSERT_FALSE(pcm.empty()) << error;
      nlohmann::json doc;
      bool detected = false;
      stress_session(w.word, pcm, doc, detected);
      if (HasFatalFailure()) return;
      found[k] += detected ? 1 : 0;
    }
  }
  const int n = static_cast<int>(std::size(words));
  std::printf("stress detected on the lexicon's vowel: %d of %d as the lexicon has it, %d of %d moved, %d of %d flat\n",
              found[0], n, found[1], n, found[2], n);
  EXPECT_GE(found[0], 4);
  EXPECT_LE(found[1], 4);
  EXPECT_LT(found[1], found[0]);
  EXPECT_GE(found[2], 6);
}

}  // namespace
