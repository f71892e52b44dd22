// Whole evaluations through the exported interface over the real engine: the
// recogniser on the converted an4 model with a big language model over the test
// vocabulary, the real detector, reference-network and grammar builders, on the card
// and LibriVox recordings of pocketsphinx-testdata. Resources: <build>/an4_eval
// (make_an4_eval_resources). Thresholds are stated with each test; every case is
// printed so that a drift shows where it happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "an4_eval_resources.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"

namespace {

constexpr int kSentence = YKASR_PARAM_MODE_SENTENCE;
constexpr int kMultiSentence = YKASR_PARAM_MODE_MULTI_SENTENCE;

using Recording = yk_test::an4_recording;
constexpr auto join = yk_test::join_words;

class EvalAn4 : public yk_test::an4_engine_suite<EvalAn4> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(yk_test::assert_all_an4_recordings(recordings_));
    ASSERT_NO_FATAL_FAILURE(an4_engine_suite::SetUp());
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h_), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  }
  void TearDown() override {
    if (h_ != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h_);
  }

  // One whole evaluation; the result document, or null with the failing step in `why`.
  nlohmann::json evaluate(int mode, const std::string& reference, bool merge, const std::string& pcm,
                          std::string* why = nullptr) {
    yk_test::an4_session s;
    s.mode = mode;
    s.reference = reference;
    s.merge = merge ? "true" : "false";
    return yk_test::run_an4_session(h_, s, pcm, why);
  }

  void* h_ = nullptr;
};

// "word:tag" per result word.
std::string tags_of(const nlohmann::json& doc) {
  std::string out;
  if (doc.contains("words") && doc["words"].is_array())
    for (const auto& w : doc["words"])
      out += (out.empty() ? "" : " ") + w["word"].get<std::string>() + ":" + std::to_string(w["tag"].get<int>());
  return out;
}

double score_of(const nlohmann::json& doc) { return doc.is_null() ? -1.0 : doc["score"].get<double>(); }

// Scores of each recording of `rows` against each transcript of `columns`, printed as a
// table (own transcript starred). Every evaluation must succeed. The documents of the
// recordings read against their own transcripts go to `own` when given.
std::vector<std::vector<double>> score_table(const std::function<nlohmann::json(const Recording&, const Recording&)>& run,
                                             const std::vector<const Recording*>& rows,
                                             const std::vector<const Recording*>& columns,
                                             std::vector<nlohmann::json>* own = nullptr) {
  std::vector<std::vector<double>> out;
  for (const Recording* r : rows) {
    out.emplace_back();
    std::string line = r->u.name;
    for (const Recording* t : columns) {
      const nlohmann::json doc = run(*r, *t);
      EXPECT_FALSE(doc.is_null()) << r->u.name << " against " << t->u.name;
      if (own != nullptr && r == t) own->push_back(doc);
      out.back().push_back(score_of(doc));
      char cell[32];
      std::snprintf(cell, sizeof cell, " %6.2f%s", out.back().back(), r == t ? "*" : " ");
      line += cell;
    }
    std::printf("%s\n", line.c_str());
  }
  return out;
}

// How many rows score their own transcript at least `margin` above every other one.
int rows_clearly_first(const std::vector<std::vector<double>>& table, const std::vector<const Recording*>& rows,
                       const std::vector<const Recording*>& columns, double margin) {
  int first = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    double own = -1, best_other = -1;
    for (std::size_t j = 0; j < columns.size(); ++j) {
      if (rows[i] == columns[j])
        own = table[i][j];
      else
        best_other = std::max(best_other, table[i][j]);
    }
    const bool ok = own - best_other >= margin;
    std::printf("%s: own %.2f, best other %.2f: %s\n", rows[i]->u.name.c_str(), own, best_other,
                ok ? "clearly first" : "NOT clearly first");
    first += ok ? 1 : 0;
  }
  return first;
}

// Scores are on the scale of "score.scale" (100). Own transcripts score 21 to 34 on this
// model; a wrong transcript at most 20 without merging, so a margin of 3 points (the
// smallest measured margin is 3.9, card 003 without merging: 23.8 to 19.9; with merging
// 4.0 on the cards that pass and 6.2 on the LibriVox recordings).
constexpr double kMargin = 3.0;

// False alarms, each bound the measured figure plus a slack of 2 or 3 words: a recording
// read against its own transcript with merging gets no insertion or deletion tag (0 of
// the 21 card and 0 of the 71 LibriVox words); with the middle word removed every other
// entry stays a match (0 of 82); with an unspoken word added, 2 of the 92 spoken words
// are not matches (card 002's "of" and "clubs", see below).
constexpr int kOwnTextTagsCards = 0 + 2, kOwnTextTagsLibrivox = 0 + 2, kRemovedWordFalseAlarms = 0 + 3,
              kAddedWordFalseAlarms = 2 + 3;

// Result words tagged insertion (1) or deletion (2) in `docs`, with their lines printed.
int insertions_and_deletions(const std::vector<nlohmann::json>& docs) {
  int count = 0;
  for (const nlohmann::json& doc : docs) {
    if (!doc.contains("words") || !doc["words"].is_array()) continue;
    for (const auto& w : doc["words"]) {
      const int tag = w["tag"].get<int>();
      count += tag == 1 || tag == 2 ? 1 : 0;
    }
    std::printf("own text: %s\n", tags_of(doc).c_str());
  }
  return count;
}

std::vector<const Recording*> group(const std::vector<Recording>& all, const std::string& prefix) {
  std::vector<const Recording*> out;
  for (const auto& r : all)
    if (r.u.name.rfind(prefix, 0) == 0) out.push_back(&r);
  return out;
}

// Without merging (reference network only), every recording against all ten transcripts.
TEST_F(EvalAn4, OwnTranscriptScoresClearlyHighestWithoutMerging) {
  const std::vector<const Recording*> all = group(recordings_, "");
  const auto table = score_table(
      [this](const Recording& r, const Recording& t) { return evaluate(kSentence, join(t.u.words), false, r.pcm); },
      all, all);
  EXPECT_EQ(rows_clearly_first(table, all, all, kMargin), 10);
}

// With merging (first pass over the big language model adapted to the reference), each
// recording against the transcripts of its own set (a transcript of the other set scores
// 0 to 11 there, far below). A wrong reference keeps only the words it shares with the
// speech, and accuracy is the mean over matched words: when the shared words are the
// well spoken ones, the wrong reference wins. Card 003 ("seven of clubs", whose "clubs"
// the model scores near 0) against "ten of clubs" does (30.2 to 23.8): four of five
// cards, all five LibriVox recordings. The own transcripts' documents also bound the
// false alarms: their words stay free of insertion and deletion tags (kOwnTextTags*).
TEST_F(EvalAn4, OwnTranscriptScoresClearlyHighestWithMergingCards) {
  const std::vector<const Recording*> cards = group(recordings_, "cards");
  ASSERT_EQ(cards.size(), 5u);
  std::vector<nlohmann::json> own;
  const auto table = score_table(
      [this](const Recording& r, const Recording& t) { return evaluate(kSentence, join(t.u.words), true, r.pcm); },
      cards, cards, &own);
  EXPECT_GE(rows_clearly_first(table, cards, cards, kMargin), 4);
  const int tagged = insertions_and_deletions(own);
  std::printf("%d insertion or deletion tags on the own texts\n", tagged);
  EXPECT_LE(tagged, kOwnTextTagsCards);
}

TEST_F(EvalAn4, OwnTranscriptScoresClearlyHighestWithMergingLibrivox) {
  const std::vector<const Recording*> books = group(recordings_, "librivox");
  ASSERT_EQ(books.size(), 5u);
  std::vector<nlohmann::json> own;
  const auto table = score_table(
      [this](const Recording& r, const Recording& t) { return evaluate(kSentence, join(t.u.words), true, r.pcm); },
      books, books, &own);
  EXPECT_EQ(rows_clearly_first(table, books, books, kMargin), 5);
  const int tagged = insertions_and_deletions(own);
  std::printf("%d insertion or deletion tags on the own texts\n", tagged);
  EXPECT_LE(tagged, kOwnTextTagsLibrivox);
}

// Result words as (tag, text) with the reference words' positions: the index of the
// reference word each non-inserted entry stands for, -1 for insertions.
struct Aligned {
  int tag;
  int ref;
};
std::vector<Aligned> aligned_of(const nlohmann::json& doc) {
  std::vector<Aligned> out;
  int k = 0;
  if (doc.contains("words") && doc["words"].is_array())
    for (const auto& w : doc["words"]) {
      const int tag = w["tag"].get<int>();
      out.push_back({tag, tag == 1 ? -1 : k++});
    }
  return out;
}

// With merging, a word the speaker said but the reference lacks comes back as an
// insertion between the reference words that surrounded it. The middle word of each
// transcript is removed; required in at least 8 of the 10 recordings (all 10 with the
// kit's insertion threshold of 0.1; 6 with 0.2). Every other entry must stay a match,
// up to kRemovedWordFalseAlarms, so that tagging everything cannot pass.
TEST_F(EvalAn4, RemovedSpokenWordComesBackAsInsertion) {
  int found = 0, false_alarms = 0;
  for (const auto& r : recordings_) {
    const std::size_t cut = r.u.words.size() / 2;
    std::vector<std::string> ref = r.u.words;
    const std::string removed = ref[cut];
    ref.erase(ref.begin() + static_cast<long>(cut));
    const nlohmann::json doc = evaluate(kSentence, join(ref), true, r.pcm);
    ASSERT_FALSE(doc.is_null()) << r.u.name;
    // An insertion after reference word cut - 1 and before reference word cut; when the
    // removed word repeats the one before it, either copy may be the inserted one.
    const bool repeat = r.u.words[cut - 1] == removed;
    bool inserted = false;
    int last_ref = -1;
    for (const Aligned& a : aligned_of(doc)) {
      if (a.ref >= 0) last_ref = a.ref;
      const int at = last_ref + 1;  // reference words before the entry
      const bool expected = !inserted && a.tag == 1 &&
                            (at == static_cast<int>(cut) || (repeat && at == static_cast<int>(cut) - 1));
      inserted = inserted || expected;
      if (!expected && a.tag != 0) ++false_alarms;
    }
    std::printf("%s without \"%s\": %s: %s\n", r.u.name.c_str(), removed.c_str(), tags_of(doc).c_str(),
                inserted ? "insertion" : "NO insertion");
    found += inserted ? 1 : 0;
  }
  EXPECT_GE(found, 8);
  std::printf("%d other entries not tagged 0\n", false_alarms);
  EXPECT_LE(false_alarms, kRemovedWordFalseAlarms);
}

// With merging, a word the reference adds but nobody said is tagged as a deletion. An
// unspoken word of the vocabulary goes into the middle of each transcript; required in
// at least 8 of the 10 recordings (9 are: in card 002 "hearts" before "of clubs" takes
// the place of the spoken "of", which becomes the deletion). The spoken words must stay
// matches, up to kAddedWordFalseAlarms, so that tagging every word a deletion cannot pass.
TEST_F(EvalAn4, AddedUnspokenWordIsTaggedDeletion) {
  const std::vector<std::string> unspoken = an4kit::eval_unspoken_words();
  int found = 0, false_alarms = 0;
  for (std::size_t i = 0; i < recordings_.size(); ++i) {
    const Recording& r = recordings_[i];
    const std::size_t at = r.u.words.size() / 2;
    std::vector<std::string> ref = r.u.words;
    const std::string added = unspoken[i % unspoken.size()];
    ref.insert(ref.begin() + static_cast<long>(at), added);
    const nlohmann::json doc = evaluate(kSentence, join(ref), true, r.pcm);
    ASSERT_FALSE(doc.is_null()) << r.u.name;
    bool deleted = false;
    for (const Aligned& a : aligned_of(doc)) {
      if (a.ref == static_cast<int>(at))
        deleted = a.tag == 2;
      else if (a.tag != 0)
        ++false_alarms;
    }
    std::printf("%s with \"%s\": %s: %s\n", r.u.name.c_str(), added.c_str(), tags_of(doc).c_str(),
                deleted ? "deletion" : "NO deletion");
    found += deleted ? 1 : 0;
  }
  EXPECT_GE(found, 8);
  std::printf("%d other entries not tagged 0\n", false_alarms);
  EXPECT_LE(false_alarms, kAddedWordFalseAlarms);
}

// Multi-sentence over three transcripts of the recording's own set, its own at each
// position in turn: the chosen candidate (sentence and reference ids) is its own in at
// least 9 of the 10 recordings. Card 003 ("seven of clubs") among "five five" and card
// 005's nine words, which hold "seven", "of" and "clubs" too, goes to the longer one.
TEST_F(EvalAn4, MultiSentencePicksTheRecordingsOwnTranscript) {
  int picked = 0;
  for (const std::string prefix : {"cards", "librivox"}) {
    const std::vector<const Recording*> set = group(recordings_, prefix);
    ASSERT_EQ(set.size(), 5u);
    for (std::size_t i = 0; i < set.size(); ++i) {
      const int own = static_cast<int>(i % 3);
      std::vector<const Recording*> candidates = {set[(i + 1) % 5], set[(i + 2) % 5]};
      candidates.insert(candidates.begin() + own, set[i]);
      std::string reference;
      for (const Recording* c : candidates) reference += (reference.empty() ? "" : " | ") + join(c->u.words);
      std::string why;
      const nlohmann::json doc = evaluate(kMultiSentence, reference, true, set[i]->pcm, &why);
      ASSERT_FALSE(doc.is_null()) << set[i]->u.name << " " << why;
      std::printf("%s among [%s], own %d: sentence %d, reference %d, score %.2f\n", set[i]->u.name.c_str(),
                  reference.c_str(), own, doc["sentence_id"].get<int>(), doc["reftext_id"].get<int>(), score_of(doc));
      // Both ids name the chosen candidate.
      EXPECT_EQ(doc["sentence_id"].get<int>(), doc["reftext_id"].get<int>()) << set[i]->u.name;
      picked += doc["reftext_id"].get<int>() == own ? 1 : 0;
    }
  }
  EXPECT_GE(picked, 9);
}

// A session without speech (half a second of digital silence) returns from EndSession
// before ending the recognition it started on its reference network (merging off). The
// next BeginSession drops that network; a session whose reference is then refused (an
// empty text: 100003) has no new start, so the recognition left running must not go on
// over the dropped network: once the detector finds the speech of card 001, Process fails
// with the decoding code (200003), and EndSession refuses the session without an
// accepted reference (100003), leaving the empty result.
TEST_F(EvalAn4, RefusedReferenceAfterASilentSessionDoesNotDecodeOnTheDroppedNetwork) {
  const Recording* card = yk_test::find_recording(recordings_, "cards001");
  ASSERT_NE(card, nullptr);
  const char* json = nullptr;
  std::uint64_t len = 0;
  const std::string silence(16000, '\0');
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h_, kSentence, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h_), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h_, YKASR_PARAM_MERGE_REFERENCE, "false"), 0);
  const std::string first = "ten of clubs";
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h_, first.data(), first.size(), &json, &len), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h_, silence.data(), silence.size()), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h_), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_ErrorCode(), 100017) << "no speech in the first session";

  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h_), 0);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h_, "", 0, &json, &len), 1);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ErrorCode(), 100003);
  int refused = 0;
  for (std::size_t at = 0; at < card->pcm.size(); at += 3200) {
    if (MINGW_YK_VOICE_ASR_PronEval_Process(h_, card->pcm.data() + at, std::min<std::size_t>(3200, card->pcm.size() - at)) == 0)
      continue;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ErrorCode(), 200003) << "at byte " << at;
    ++refused;
  }
  EXPECT_GT(refused, 0) << "the card's speech was decoded on the dropped network";
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h_), 1);
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ErrorCode(), 100003);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h_, &json, &len), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  ASSERT_NE(json, nullptr);
  const nlohmann::json doc = nlohmann::json::parse(std::string(json, len));
  std::printf("%s\n", doc.dump().c_str());
  EXPECT_TRUE(doc["words"].is_null() || doc["words"].empty()) << doc.dump();
  EXPECT_EQ(doc["score"].get<double>(), 0.0);
}

}  // namespace
