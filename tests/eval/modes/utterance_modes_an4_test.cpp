// The utterance modes (paragraph, free talk, dialogue) through the exported interface
// over the real engine on the an4 evaluator resources (<build>/an4_eval): the five
// LibriVox recordings of pocketsphinx-testdata joined by one-second silences, so that
// the real detector cuts the session into utterances. The an4 model is weak (own
// transcripts score 21 to 34 in the sentence mode); thresholds are stated with each
// test and every case is printed so that a drift shows where it happened.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"

namespace {

using yk_test::an4_recording;
using yk_test::an4_session;
using yk_test::join_words;

constexpr std::size_t kBytesPerMs = 32;  // 16 kHz, 16-bit mono
constexpr std::size_t kGapBytes = 1000 * kBytesPerMs;
constexpr long kSlackMs = 100;

// Where a recording sits in the joined audio, and which reference words are its own.
struct Span {
  std::string name;
  long begin_ms = 0, end_ms = 0;
  std::size_t first_word = 0, words = 0;
};

class UtteranceModesAn4 : public yk_test::an4_engine_suite<UtteranceModesAn4> {
 protected:
  static void SetUpTestSuite() {
    an4_engine_suite::SetUpTestSuite();
    for (const auto& r : recordings_)
      if (r.u.name.rfind("librivox", 0) == 0) books_.push_back(r);
    // Silence of one second between the recordings (not before the first or after the last).
    for (const an4_recording& r : books_) {
      if (!joined_.empty()) joined_.append(kGapBytes, '\0');
      Span s;
      s.name = r.u.name;
      s.begin_ms = static_cast<long>(joined_.size() / kBytesPerMs);
      joined_ += r.pcm;
      s.end_ms = static_cast<long>(joined_.size() / kBytesPerMs);
      s.first_word = transcript_.size();
      s.words = r.u.words.size();
      transcript_.insert(transcript_.end(), r.u.words.begin(), r.u.words.end());
      spans_.push_back(s);
    }
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
    ASSERT_NO_FATAL_FAILURE(an4_engine_suite::SetUp());
    ASSERT_EQ(books_.size(), 5u) << "five LibriVox recordings";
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

  // The paragraph session against the joined transcripts, middle results off; run once.
  const nlohmann::json& own_paragraph() {
    if (own_paragraph_.is_null()) {
      an4_session s;
      s.mode = YKASR_PARAM_MODE_PARAGRAPH;
      s.reference = join_words(transcript_);
      own_paragraph_ = run(s, joined_);
    }
    return own_paragraph_;
  }

  static nlohmann::json own_paragraph_;
  static std::vector<an4_recording> books_;
  static std::string joined_;
  static std::vector<std::string> transcript_;
  static std::vector<Span> spans_;
  void* h_ = nullptr;
};
nlohmann::json UtteranceModesAn4::own_paragraph_;
std::vector<an4_recording> UtteranceModesAn4::books_;
std::string UtteranceModesAn4::joined_;
std::vector<std::string> UtteranceModesAn4::transcript_;
std::vector<Span> UtteranceModesAn4::spans_;

const nlohmann::json& words_of(const nlohmann::json& doc) {
  static const nlohmann::json none = nlohmann::json::array();
  return doc.contains("words") && doc["words"].is_array() ? doc["words"] : none;
}

double num(const nlohmann::json& v) { return v.is_number() ? v.get<double>() : -1.0; }

void print_head(const char* title, const nlohmann::json& doc) {
  std::printf("%s: accuracy %.2f fluency %.2f completion %.2f score %.2f, %zu words\n", title,
              num(doc["pron_accuracy"]), num(doc["pron_fluency"]), num(doc["pron_completion"]), num(doc["score"]),
              words_of(doc).size());
}

// Paragraph mode against the joined transcripts. Required: at least 90 % of the
// reference words matched (this model matches all 71); every timed word's times rising
// (begin not before the previous word's begin, end after begin) and inside the
// recordings, and every matched word inside the recording whose transcript holds it.
// Slack of 100 ms on both sides: the detector hands out 20 ms frames and pads speech
// with the 80 ms before it, so a first word may start in the silence before its
// recording (by 70 ms on this model); a wrong utterance offset moves words by seconds.
TEST_F(UtteranceModesAn4, ParagraphMatchesMostWordsAtTheirTimes) {
  const nlohmann::json& doc = own_paragraph();
  ASSERT_FALSE(doc.is_null());
  print_head("paragraph, own text", doc);

  std::size_t matched = 0, ref = 0, timed = 0;
  long last_begin = -1;
  for (const auto& w : words_of(doc)) {
    const int tag = w["tag"].get<int>();
    const long b = w["mbtm"].get<long>(), e = w["metm"].get<long>();
    // The recording whose transcript holds this reference word (none for insertions).
    const Span* own = nullptr;
    if (tag != 1) {
      for (const Span& sp : spans_)
        if (ref >= sp.first_word && ref < sp.first_word + sp.words) own = &sp;
      ++ref;
    }
    std::printf("  %-12s tag %d %6ld..%6ld %s\n", w["word"].get<std::string>().c_str(), tag, b, e,
                own != nullptr ? own->name.c_str() : "");
    if (b < 0) continue;
    ++timed;
    EXPECT_LT(b, e) << w.dump();
    EXPECT_GE(b, last_begin) << w.dump();
    last_begin = b;
    bool in_speech = false;
    for (const Span& sp : spans_) in_speech = in_speech || (b >= sp.begin_ms - kSlackMs && e <= sp.end_ms + kSlackMs);
    EXPECT_TRUE(in_speech) << w.dump();
    if (tag == 0) {
      ++matched;
      ASSERT_NE(own, nullptr);
      EXPECT_TRUE(b >= own->begin_ms - kSlackMs && e <= own->end_ms + kSlackMs)
          << w.dump() << " outside " << own->name << " " << own->begin_ms << ".." << own->end_ms;
    }
  }
  EXPECT_EQ(ref, transcript_.size()) << "one entry per reference word besides insertions";
  EXPECT_GT(timed, 0u);
  std::printf("matched %zu of %zu reference words\n", matched, transcript_.size());
  EXPECT_GE(matched * 10, transcript_.size() * 9);
}

// The same recording against another text (the card transcripts) scores clearly
// lower: at least 10 points under the own text's score (this model: 17.6 own, 3.7).
TEST_F(UtteranceModesAn4, ParagraphScoresLowerAgainstAnotherText) {
  const nlohmann::json& own = own_paragraph();
  ASSERT_FALSE(own.is_null());
  print_head("own text", own);
  an4_session s;
  s.mode = YKASR_PARAM_MODE_PARAGRAPH;

  std::vector<std::string> cards;
  for (const auto& u : an4kit::eval_utterances())
    if (u.name.rfind("cards", 0) == 0) cards.insert(cards.end(), u.words.begin(), u.words.end());
  s.reference = join_words(cards);
  const nlohmann::json doc = run(s, joined_);
  ASSERT_FALSE(doc.is_null());
  print_head("card transcripts", doc);
  EXPECT_LE(num(doc["score"]), num(own["score"]) - 10.0);
}

// Middle results change nothing in the final document. How many calls published a
// middle result is printed: none with this recogniser and kit (the free talk mode
// publishes none either), so only the final documents are compared.
TEST_F(UtteranceModesAn4, ParagraphFinalDocumentIsTheSameWithMiddleResults) {
  const nlohmann::json& off = own_paragraph();
  ASSERT_FALSE(off.is_null());
  an4_session s;
  s.mode = YKASR_PARAM_MODE_PARAGRAPH;
  s.reference = join_words(transcript_);
  s.middle = true;
  std::size_t published = 0, calls = 0;
  s.after_process = [&](std::size_t) {
    ++calls;
    const char* json = nullptr;
    std::uint64_t len = 0;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h_, &json, &len), 0);
    if (json != nullptr && len > 0) ++published;
  };
  const nlohmann::json on = run(s, joined_);
  ASSERT_FALSE(on.is_null());
  std::printf("middle results after %zu of %zu calls\n", published, calls);
  print_head("middle off", off);
  print_head("middle on", on);
  EXPECT_EQ(on.dump(), off.dump());
}

// Free talk over the joined recordings: at least 90 % of the recognised words are
// words of the transcripts (the kit's language model is the transcripts' grammar, and
// the 71 transcript words come back exactly). The score is the accuracy and the
// completion -1 whenever there are words.
TEST_F(UtteranceModesAn4, FreeTalkRecognisesMostlyTranscriptWords) {
  an4_session s;
  s.mode = YKASR_PARAM_MODE_FREETALK;
  const nlohmann::json doc = run(s, joined_);
  ASSERT_FALSE(doc.is_null());
  print_head("free talk", doc);
  const std::set<std::string> spoken(transcript_.begin(), transcript_.end());
  std::size_t known = 0;
  std::string line;
  for (const auto& w : words_of(doc)) {
    const std::string word = w["word"].get<std::string>();
    const bool in = spoken.count(word) > 0;
    known += in ? 1 : 0;
    line += " " + word + (in ? "" : "(?)");
  }
  std::printf("recognised:%s\n%zu of %zu are transcript words\n", line.c_str(), known, words_of(doc).size());
  ASSERT_GT(words_of(doc).size(), 0u);
  EXPECT_GE(known * 10, words_of(doc).size() * 9);
  EXPECT_EQ(num(doc["score"]), num(doc["pron_accuracy"]));
  EXPECT_EQ(num(doc["pron_completion"]), -1.0);
}

// Dialogue with the five transcripts as candidate pieces: each recording alone picks
// its own piece (the result's reference id) in at least 4 of the 5 cases (this model:
// all 5).
TEST_F(UtteranceModesAn4, DialoguePicksTheRecordingsOwnPiece) {
  std::string pieces;
  for (const an4_recording& r : books_) pieces += (pieces.empty() ? "" : "|") + join_words(r.u.words);
  an4_session s;
  s.mode = YKASR_PARAM_MODE_DIALOGUE;
  s.reference = pieces;
  int own = 0;
  for (std::size_t i = 0; i < books_.size(); ++i) {
    const nlohmann::json doc = run(s, books_[i].pcm);
    ASSERT_FALSE(doc.is_null()) << books_[i].u.name;
    const int picked = doc["reftext_id"].get<int>();
    std::printf("%s: piece %d (own %zu), accuracy %.2f score %.2f completion %.2f\n", books_[i].u.name.c_str(), picked,
                i, num(doc["pron_accuracy"]), num(doc["score"]), num(doc["pron_completion"]));
    own += picked == static_cast<int>(i) ? 1 : 0;
  }
  EXPECT_GE(own, 4);
}

}  // namespace
