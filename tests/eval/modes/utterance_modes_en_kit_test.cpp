// The utterance modes (paragraph, free talk, dialogue) through the exported interface
// over the real engine on the default English kit, whose free recognition runs over a
// general vocabulary and a language model that never saw these transcripts, on the
// joined held-out LibriVox recordings (tests/support/en_kit_utterances.h). Every bound
// is the figure measured on the current kit plus a stated slack; every case is printed
// so that a drift shows where it happened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"
#include "program_runner.h"
#include "tests/support/en_kit_utterances.h"
#include "tests/support/synthetic_speech.h"
#include "tests/support/token_distance.h"

namespace {

using namespace yk_test::en_kit_utterances;

// Measured on the current kit, and the bounds with their slack. The free recognition's
// vocabulary holds none of the transcripts' rarer words ("dashwood", "amiable",
// "prudently", ...), which reach it only through the reference's adaptation grammar, and
// it often hears another word for them: with those words in the vocabulary, as before,
// the paragraph matched 64 words (completion 0.86), free talk made 52 errors and the
// dialogue's mean completion was 0.89.
// Over the vocabulary of 3,000 words before the current 5,000, the figures in brackets.
// paragraph, own text: 55 of the 71 reference words matched (slack 4), completion 0.77
// (slack 0.06), score 77.2, against the card transcripts 50.2, 27.0 lower (bound 20);
// before the words outside the vocabulary were aligned alone at the session end: 45 (41)
// matched, completion 0.63 (0.58), score 72.8 (69.5), card transcripts 48.8 (30.9);
constexpr std::size_t kParagraphMatchedMin = 55 - 4;
constexpr double kParagraphCompletionMin = 0.77 - 0.06;
constexpr double kParagraphOtherTextMargin = 20.0;
// free talk: 61 (58) word errors over the 71 words (85.9 %); the bound stays the earlier
// figure with slack 5 (at most 88.7 %);
constexpr std::size_t kFreeTalkWordErrors = 58 + 5;
// dialogue: all 5 recordings pick their own piece (slack 1), completion 0.45, 0.75, 0.93,
// 0.79 and 0.62, mean 0.71 (slack 0.08); before the words outside the vocabulary were
// aligned alone, 0.36, 0.50, 0.71, 0.68 and 0.50, mean 0.55 (0.50).
constexpr int kDialogueOwnMin = 5 - 1;
constexpr double kDialogueCompletionMin = 0.71 - 0.08;

using UtteranceModesEnKit = UtteranceModesOn<false>;

// Words of the result whose times overlap a timed word before them ("" when none): each
// stretch of audio is one word's, a matched reference word or an inserted one.
std::string overlapping_words(const nlohmann::json& doc) {
  std::string out;
  long last_end = -1;
  std::string last_word;  // the word reaching furthest so far, with its times
  for (const auto& w : words_of(doc)) {
    const long b = w["mbtm"].get<long>(), e = w["metm"].get<long>();
    if (b < 0 || e <= 0) continue;  // a deletion has no times
    const std::string word = w["word"].get<std::string>();
    if (b < last_end) out += word + " " + std::to_string(b) + "-" + std::to_string(e) + " inside " + last_word + "; ";
    if (e > last_end) {
      last_end = e;
      last_word = word + " " + std::to_string(b) + "-" + std::to_string(e);
    }
  }
  return out;
}

// The kit's free-recognition loop (main_words.txt).
std::set<std::string> loop_words() {
  std::set<std::string> loop;
  std::ifstream in(kKit + "/main_words.txt");
  for (std::string w; in >> w;) loop.insert(w);
  return loop;
}

// flite's `voice` reading `text`, as 16-bit PCM at 16 kHz with 0.3 s of silence either
// side. Empty with the reason in `error` on failure.
std::string flite_reading(const std::string& voice, const std::string& text, std::string& error) {
  return yk_test::synthesised_pcm({enkit::find_program("flite"), "-voice", voice, "-t", text, "-o", "{raw}"}, "flite",
                                  error);
}

}  // namespace

// Paragraph mode against the joined transcripts: matched reference words and
// completion at least the measured figures less a slack; against the card transcripts
// the score drops by at least kParagraphOtherTextMargin.
TEST_F(UtteranceModesEnKit, ParagraphMatchesTheReadWords) {
  an4_session s;
  s.mode = YKASR_PARAM_MODE_PARAGRAPH;
  s.reference = join_words(transcript_);
  const nlohmann::json doc = run(s, joined_);
  ASSERT_FALSE(doc.is_null());
  print_head("paragraph, own text", doc);
  std::printf("%s\n", tags_of(doc).c_str());
  std::size_t matched = 0, ref = 0;
  for (const auto& w : words_of(doc)) {
    const int tag = w["tag"].get<int>();
    ref += tag == 1 ? 0 : 1;
    matched += tag == 0 ? 1 : 0;
  }
  std::printf("matched %zu of %zu reference words\n", matched, transcript_.size());
  EXPECT_EQ(ref, transcript_.size()) << "one entry per reference word besides insertions";
  EXPECT_EQ(overlapping_words(doc), "");
  EXPECT_GE(matched, kParagraphMatchedMin);
  EXPECT_GE(num(doc["pron_completion"]), kParagraphCompletionMin);

  std::vector<std::string> cards;
  for (const auto& r : yk_test::load_an4_recordings())
    if (r.u.name.rfind("cards", 0) == 0) cards.insert(cards.end(), r.u.words.begin(), r.u.words.end());
  s.reference = join_words(cards);
  const nlohmann::json other = run(s, joined_);
  ASSERT_FALSE(other.is_null());
  print_head("paragraph, card transcripts", other);
  EXPECT_LE(num(other["score"]), num(doc["score"]) - kParagraphOtherTextMargin);
}

// Paragraph mode on each card recording against its own transcript: the card words the
// free recognition's loop (the kit's main_words.txt) does not hold ("queen", "clubs",
// "spades") can only be heard as other words, and all six were substitutions; aligned
// alone over their stretch of the audio, these native readings are matches with scores.
TEST_F(UtteranceModesEnKit, ParagraphMatchesWellReadWordsOutsideTheLoop) {
  const std::set<std::string> loop = loop_words();
  ASSERT_EQ(loop.size(), 5000u);
  std::size_t outside = 0;
  for (const auto& r : yk_test::load_an4_recordings()) {
    if (r.u.name.rfind("cards", 0) != 0) continue;
    an4_session s;
    s.mode = YKASR_PARAM_MODE_PARAGRAPH;
    s.reference = join_words(r.u.words);
    const nlohmann::json doc = run(s, r.pcm);
    ASSERT_FALSE(doc.is_null()) << r.u.name;
    print_head(r.u.name.c_str(), doc);
    std::printf("%s\n", tags_of(doc).c_str());
    EXPECT_EQ(overlapping_words(doc), "") << r.u.name;
    for (const auto& w : words_of(doc)) {
      const std::string word = w["word"].get<std::string>();
      if (w["tag"].get<int>() == 1 || loop.count(word) != 0) continue;
      ++outside;
      EXPECT_EQ(w["tag"].get<int>(), 0) << r.u.name << ": " << word;
      EXPECT_GT(num(w["pron_accuracy"]), 0.0) << r.u.name << ": " << word;
    }
  }
  EXPECT_EQ(outside, 6u) << "queen, spades and four times clubs";
}

// Dialogue mode on each card recording with its own transcript as the answer: as in the
// paragraph mode, the card words outside the loop ("queen", "clubs", "spades"; six in
// all) were substitutions without times whatever the reading; read alone over their
// stretch of the audio they are matches with their own times and scores. The dialogue's
// alignment gives "queen" of "four queen of clubs" no audio of its own (a deletion
// between "four" and "of", which touch: its recognition heard "four of removed clients",
// and the only "of" heard lies before the audio of "queen"), so it stays a deletion.
TEST_F(UtteranceModesEnKit, DialogueMatchesWellReadWordsOutsideTheLoop) {
  const std::set<std::string> loop = loop_words();
  ASSERT_EQ(loop.size(), 5000u);
  std::size_t outside = 0;
  std::string unmatched;
  for (const auto& r : yk_test::load_an4_recordings()) {
    if (r.u.name.rfind("cards", 0) != 0) continue;
    an4_session s;
    s.mode = YKASR_PARAM_MODE_DIALOGUE;
    s.reference = join_words(r.u.words);
    const nlohmann::json doc = run(s, r.pcm);
    ASSERT_FALSE(doc.is_null()) << r.u.name;
    print_head(r.u.name.c_str(), doc);
    std::printf("%s\n", tags_of(doc).c_str());
    EXPECT_EQ(doc["reftext_id"].get<int>(), 0) << r.u.name;
    EXPECT_EQ(overlapping_words(doc), "") << r.u.name;
    for (const auto& w : words_of(doc)) {
      const std::string word = w["word"].get<std::string>();
      if (w["tag"].get<int>() == 1 || loop.count(word) != 0) continue;
      ++outside;
      if (w["tag"].get<int>() != 0) {
        unmatched += r.u.name + ": " + word + " " + std::to_string(w["tag"].get<int>()) + "; ";
        continue;
      }
      EXPECT_GT(num(w["pron_accuracy"]), 0.0) << r.u.name << ": " << word;
      EXPECT_GE(w["mbtm"].get<long>(), 0) << r.u.name << ": " << word;
      EXPECT_GT(w["metm"].get<long>(), w["mbtm"].get<long>()) << r.u.name << ": " << word;
    }
  }
  EXPECT_EQ(outside, 6u) << "queen, spades and four times clubs";
  EXPECT_EQ(unmatched, "cards002: queen 2; ");
}

// Words outside the loop in several answers: each answer that could still be chosen has
// them read alone. A card recording against its own transcript and one with another word
// outside the loop in its place, in either order: the own answer is chosen with the said
// word matched (before, the answers tied and the later one won). A word unlike the one
// said ("dashwood", "prudently" for "clubs") stays a substitution. A word like it
// ("spades") is found too, as in the sentence and paragraph modes, with a lower accuracy
// than the word said over the same audio, which decides between the tied answers.
TEST_F(UtteranceModesEnKit, DialogueChoosesTheAnswerWhoseWordOutsideTheLoopWasSaid) {
  const struct {
    const char* recording;
    const char* reference;
    int reftext_id;
    const char* word;  // the chosen answer's word outside the loop
    int tag;
  } cases[] = {
      {"cards001", "ten of clubs|ten of spades", 0, "clubs", 0},
      {"cards001", "ten of spades|ten of clubs", 1, "clubs", 0},
      {"cards003", "seven of clubs|seven of spades", 0, "clubs", 0},
      {"cards001", "ten of clubs|ten of dashwood", 0, "clubs", 0},
      {"cards001", "ten of dashwood", 0, "dashwood", 3},
      {"cards001", "ten of prudently", 0, "prudently", 3},
  };
  const std::vector<yk_test::an4_recording> all = yk_test::load_an4_recordings();
  const auto accuracy_of = [](const nlohmann::json& doc, const std::string& word, int& tag) {
    tag = -1;
    double accuracy = -1.0;
    for (const auto& w : words_of(doc)) {
      if (w["word"].get<std::string>() != word) continue;
      tag = w["tag"].get<int>();
      accuracy = num(w["pron_accuracy"]);
    }
    return accuracy;
  };
  for (const auto& c : cases) {
    const yk_test::an4_recording* r = yk_test::find_recording(all, c.recording);
    ASSERT_NE(r, nullptr) << c.recording;
    an4_session s;
    s.mode = YKASR_PARAM_MODE_DIALOGUE;
    s.reference = c.reference;
    const nlohmann::json doc = run(s, r->pcm);
    ASSERT_FALSE(doc.is_null()) << c.reference;
    print_head(c.reference, doc);
    std::printf("%s\n", tags_of(doc).c_str());
    EXPECT_EQ(doc["reftext_id"].get<int>(), c.reftext_id) << c.reference;
    int tag = -1;
    accuracy_of(doc, c.word, tag);
    EXPECT_EQ(tag, c.tag) << c.reference << ": " << c.word;
  }
  const yk_test::an4_recording* r = yk_test::find_recording(all, "cards001");
  ASSERT_NE(r, nullptr);
  an4_session s;
  s.mode = YKASR_PARAM_MODE_DIALOGUE;
  s.reference = "ten of clubs";
  int said_tag = -1, other_tag = -1;
  const double said = accuracy_of(run(s, r->pcm), "clubs", said_tag);
  s.reference = "ten of spades";
  const double other = accuracy_of(run(s, r->pcm), "spades", other_tag);
  std::printf("clubs %.2f, spades %.2f over the same audio\n", said, other);
  EXPECT_EQ(said_tag, 0);
  EXPECT_EQ(other_tag, 0);
  EXPECT_LT(other, said);
}

// Two words outside the loop side by side in the reference, one of them said: flite
// reading "ten of clubs" (slt) and "four of clubs" (kal) against "... clubs spades" and
// "... spades clubs". The recognition heard one word there, and the word aligner gave it
// to "spades" with "clubs" a deletion; aligned alone over that audio, "clubs" scores
// above "spades" and takes it, and "spades" is left a deletion (before, "clubs" stayed a
// deletion, its gap between "of" and the substitute too short, and "spades" a
// substitution).
TEST_F(UtteranceModesEnKit, TwoWordsOutsideTheLoopSideBySideGiveTheAudioToTheWordSaid) {
  const struct {
    const char* voice;
    const char* said;
    const char* reference;
  } cases[] = {
      {"slt", "ten of clubs", "ten of clubs spades"},
      {"slt", "ten of clubs", "ten of spades clubs"},
      {"kal", "four of clubs", "four of clubs spades"},
      {"kal", "four of clubs", "four of spades clubs"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::string pcm = flite_reading(c.voice, c.said, error);
    ASSERT_FALSE(pcm.empty()) << error;
    for (const int mode : {YKASR_PARAM_MODE_PARAGRAPH, YKASR_PARAM_MODE_DIALOGUE}) {
      an4_session s;
      s.mode = mode;
      s.reference = c.reference;
      const nlohmann::json doc = run(s, pcm);
      ASSERT_FALSE(doc.is_null()) << c.reference;
      const std::string name = std::string(c.voice) + " mode " + std::to_string(mode) + ": " + c.reference;
      print_head(name.c_str(), doc);
      std::printf("%s\n", tags_of(doc).c_str());
      EXPECT_EQ(overlapping_words(doc), "") << name;
      int clubs = -1, spades = -1;
      for (const auto& w : words_of(doc)) {
        const std::string word = w["word"].get<std::string>();
        if (word == "spades") spades = w["tag"].get<int>();
        if (word != "clubs") continue;
        clubs = w["tag"].get<int>();
        EXPECT_GT(num(w["pron_accuracy"]), 0.0) << name;
      }
      EXPECT_EQ(clubs, 0) << name;
      EXPECT_EQ(spades, 2) << name;
    }
  }
}

// Free talk over the joined recordings: word errors against the joined transcripts at
// most kFreeTalkWordErrors; the score is the accuracy and the completion -1.
TEST_F(UtteranceModesEnKit, FreeTalkWordErrorsStayUnderTheMeasuredFigure) {
  an4_session s;
  s.mode = YKASR_PARAM_MODE_FREETALK;
  const nlohmann::json doc = run(s, joined_);
  ASSERT_FALSE(doc.is_null());
  print_head("free talk", doc);
  const std::vector<std::string> heard = word_texts(doc);
  const std::size_t errors = yk_test::edit_distance(transcript_, heard);
  std::printf("recognised: %s\n%zu word errors over %zu words\n", join_words(heard).c_str(), errors,
              transcript_.size());
  EXPECT_LE(errors, kFreeTalkWordErrors);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(num(doc["score"]), num(doc["pron_accuracy"]));
  EXPECT_EQ(num(doc["pron_completion"]), -1.0);
}

// Dialogue with the five transcripts as candidate pieces, each recording alone: the
// result names its own piece in at least kDialogueOwnMin cases, and the mean completion
// of those is at least kDialogueCompletionMin.
TEST_F(UtteranceModesEnKit, DialoguePicksTheRecordingsOwnPiece) {
  std::string pieces;
  for (const an4_recording& r : books_) pieces += (pieces.empty() ? "" : "|") + join_words(r.u.words);
  an4_session s;
  s.mode = YKASR_PARAM_MODE_DIALOGUE;
  s.reference = pieces;
  int own = 0;
  double completion = 0;
  for (std::size_t i = 0; i < books_.size(); ++i) {
    const nlohmann::json doc = run(s, books_[i].pcm);
    ASSERT_FALSE(doc.is_null()) << books_[i].u.name;
    EXPECT_EQ(overlapping_words(doc), "") << books_[i].u.name;
    const int picked = doc["reftext_id"].get<int>();
    std::printf("%s: piece %d (own %zu), accuracy %.2f score %.2f completion %.2f: %s\n", books_[i].u.name.c_str(),
                picked, i, num(doc["pron_accuracy"]), num(doc["score"]), num(doc["pron_completion"]),
                tags_of(doc).c_str());
    if (picked == static_cast<int>(i)) {
      ++own;
      completion += num(doc["pron_completion"]);
    }
  }
  std::printf("own piece %d of 5, mean completion %.2f\n", own, own > 0 ? completion / own : 0.0);
  EXPECT_GE(own, kDialogueOwnMin);
  ASSERT_GT(own, 0);
  EXPECT_GE(completion / own, kDialogueCompletionMin);
}
