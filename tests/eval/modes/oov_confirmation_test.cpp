// The pure rules of the confirmation of words outside the free recognition's vocabulary:
// which aligned entries are read again, over which frames, and which inserted words go
// with a confirmed word. The whole confirmation runs on the real kit in
// utterance_modes_en_kit_test.
#include "eval/modes/oov_confirmation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "eval/pron_eval_word_tag.h"

namespace {

// An aligned entry: its type and, when timed, one phone over frames [b, e).
yk_asr_pronunciation_evaluate::word_t entry(const char* text, int type, int b = -1, int e = -1) {
  yk_asr_pronunciation_evaluate::word_t w;
  w.word = text;
  w.type = type;
  if (b >= 0) {
    w.prons.resize(1);
    yk_asr_pronunciation_evaluate::phone_t p;
    p.name = "ah";
    p.begin_frame = b;
    p.end_frame = e;
    w.prons[0].phones.push_back(p);
  }
  return w;
}

// Only a substitution or deletion of a word the loop does not hold is read again.
TEST(OovConfirmation, Candidates) {
  using namespace yk_asr_pronunciation_evaluate;
  const std::vector<std::string> loop = {"of", "seven", "ten"};  // sorted
  const struct {
    const char* word;
    int type;
    bool expected;
  } cases[] = {
      {"clubs", WT_SUBSTITUTE, true}, {"clubs", WT_DELETE, true}, {"clubs", WT_MATCH, false},
      {"*", WT_INSERT, false},        {"ten", WT_SUBSTITUTE, false}, {"ten", WT_DELETE, false},
      {"*", WT_SUBSTITUTE, false},    {"", WT_DELETE, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(oov_confirm_candidate(entry(c.word, c.type), loop), c.expected) << c.word << " " << c.type;
  EXPECT_TRUE(oov_confirm_candidate(entry("ten", WT_SUBSTITUTE), {})) << "an empty loop holds nothing";
}

// Spans worked by hand with a reach of 100 frames and at least 10.
TEST(OovConfirmation, Spans) {
  using namespace yk_asr_pronunciation_evaluate;
  const int M = WT_MATCH, S = WT_SUBSTITUTE, D = WT_DELETE, I = WT_INSERT;
  const struct {
    const char* name;
    std::vector<word_t> aligned;
    std::size_t at;
    bool ok;
    int begin, end;
  } cases[] = {
      {"substitute between matches: the neighbours' edges",
       {entry("ten", M, 100, 140), entry("clubs", S, 150, 180), entry("of", M, 200, 220)}, 1, true, 140, 200},
      {"an insertion next to the substitute is taken in",
       {entry("ten", M, 100, 140), entry("*", I, 140, 160), entry("clubs", S, 160, 180), entry("of", M, 185, 220)},
       2, true, 140, 185},
      {"a substituted neighbour bounds the span too",
       {entry("big", S, 100, 140), entry("clubs", S, 150, 180), entry("of", M, 200, 220)}, 1, true, 140, 200},
      {"far neighbours: the reach beyond the substitute's own span",
       {entry("ten", M, 10, 20), entry("clubs", S, 500, 540), entry("of", M, 900, 920)}, 1, true, 400, 640},
      {"no neighbours: the reach, never before frame 0",
       {entry("clubs", S, 30, 60)}, 0, true, 0, 160},
      {"deletion: the gap between the neighbours",
       {entry("ten", M, 100, 140), entry("clubs", D, 100, 140), entry("of", M, 190, 220)}, 1, true, 140, 190},
      {"deletion at the end: the reach after the last word",
       {entry("ten", M, 100, 140), entry("clubs", D, 100, 140)}, 1, true, 140, 240},
      {"deletion in too short a gap",
       {entry("ten", M, 100, 140), entry("clubs", D, 100, 140), entry("of", M, 145, 220)}, 1, false, 0, 0},
      {"deletion in a pause longer than twice the reach",
       {entry("ten", M, 100, 140), entry("clubs", D, 100, 140), entry("of", M, 400, 420)}, 1, false, 0, 0},
      {"deletion without a recognised word", {entry("clubs", D)}, 0, false, 0, 0},
      {"position outside the list", {entry("clubs", S, 30, 60)}, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    int begin = 0, end = 0;
    ASSERT_EQ(oov_confirm_span(c.aligned, c.at, 100, 10, begin, end), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(begin, c.begin) << c.name;
    EXPECT_EQ(end, c.end) << c.name;
  }
}

// Two candidates side by side, one without audio of its own: the recognition's audio is
// either word's. Entries over one-phone words; the loop holds "of", "ten".
TEST(OovConfirmation, PairsSharingAudio) {
  using namespace yk_asr_pronunciation_evaluate;
  const int M = WT_MATCH, S = WT_SUBSTITUTE, D = WT_DELETE, I = WT_INSERT;
  const std::vector<std::string> loop = {"of", "ten"};
  const struct {
    const char* name;
    std::vector<word_t> aligned;
    std::size_t at, partner;  // partner == aligned.size(): none
  } cases[] = {
      {"deletion before a substitute",
       {entry("of", M, 100, 140), entry("clubs", D), entry("spades", S, 150, 180)}, 1, 2},
      {"substitute before a deletion", {entry("clubs", S, 150, 180), entry("spades", D, 150, 180)}, 0, 1},
      {"two deletions", {entry("of", M, 100, 140), entry("clubs", D), entry("spades", D)}, 1, 2},
      {"an inserted word between", {entry("clubs", S, 150, 180), entry("*", I, 180, 190), entry("spades", D)}, 0, 2},
      {"an untimed substitute has no audio", {entry("clubs", S), entry("spades", S, 150, 180)}, 0, 1},
      {"two timed substitutes: each its own audio",
       {entry("clubs", S, 150, 180), entry("spades", S, 180, 210)}, 0, 2},
      {"the next word is in the loop", {entry("clubs", D), entry("ten", S, 150, 180)}, 0, 2},
      {"the next word is a match", {entry("clubs", D), entry("spades", M, 150, 180)}, 0, 2},
      {"not a candidate itself", {entry("ten", D), entry("spades", S, 150, 180)}, 0, 2},
      {"the last entry", {entry("of", M, 100, 140), entry("clubs", D)}, 1, 2},
      {"position outside the list", {entry("clubs", D)}, 3, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(oov_confirm_partner(c.aligned, c.at, loop), c.partner) << c.name;
}

// The span a pair shares, worked by hand with a reach of 100 frames and at least 10.
TEST(OovConfirmation, SharedSpans) {
  using namespace yk_asr_pronunciation_evaluate;
  const int M = WT_MATCH, S = WT_SUBSTITUTE, D = WT_DELETE;
  const struct {
    const char* name;
    std::vector<word_t> aligned;
    std::size_t i, j;
    bool ok;
    int begin, end;
  } cases[] = {
      // The deletion's gap 140-150 and the substitute's span from "of" to "four", 140-200.
      {"deletion before a substitute",
       {entry("of", M, 100, 140), entry("clubs", D), entry("spades", S, 150, 180), entry("four", M, 200, 220)}, 1, 2,
       true, 140, 200},
      // The substitute's 140-280 (the reach after it) holds the deletion's 180-280.
      {"substitute before a deletion at the end",
       {entry("ten", M, 100, 140), entry("clubs", S, 150, 180), entry("spades", D)}, 1, 2, true, 140, 280},
      // Too short a gap for the deletion alone (140-145): the substitute's span.
      {"the deletion has no span of its own",
       {entry("of", M, 100, 140), entry("clubs", D), entry("spades", S, 145, 180), entry("four", M, 190, 220)}, 1, 2,
       true, 140, 190},
      {"two deletions in one gap",
       {entry("of", M, 100, 140), entry("clubs", D), entry("spades", D), entry("four", M, 190, 220)}, 1, 2, true, 140,
       190},
      {"two deletions in too short a gap",
       {entry("of", M, 100, 140), entry("clubs", D), entry("spades", D), entry("four", M, 145, 220)}, 1, 2, false, 0,
       0},
  };
  for (const auto& c : cases) {
    int begin = 0, end = 0;
    ASSERT_EQ(oov_confirm_shared_span(c.aligned, c.i, c.j, 100, 10, begin, end), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(begin, c.begin) << c.name;
    EXPECT_EQ(end, c.end) << c.name;
  }
}

// An inserted word goes with a confirmed word when more than half of its frames are the
// confirmed word's; worked by hand over one-phone words.
TEST(OovConfirmation, InsertionsCoveredByAConfirmedWord) {
  using namespace yk_asr_pronunciation_evaluate;
  const int I = WT_INSERT, M = WT_MATCH;
  const struct {
    const char* name;
    word_t insertion, word;
    bool covered;
  } cases[] = {
      {"wholly inside", entry("*", I, 110, 130), entry("clubs", M, 100, 160), true},
      {"same span", entry("*", I, 100, 160), entry("clubs", M, 100, 160), true},
      {"21 of 24 frames, over the word's end", entry("*", I, 132, 156), entry("clubs", M, 98, 153), true},
      {"22 of 24 frames, over the word's begin", entry("*", I, 223, 247), entry("clubs", M, 225, 272), true},
      {"half exactly is not more than half", entry("*", I, 90, 110), entry("clubs", M, 100, 160), false},
      {"9 of 20 frames", entry("*", I, 151, 171), entry("clubs", M, 100, 160), false},
      {"touching", entry("*", I, 160, 180), entry("clubs", M, 100, 160), false},
      {"apart", entry("*", I, 200, 220), entry("clubs", M, 100, 160), false},
      {"an untimed insertion", entry("*", I), entry("clubs", M, 100, 160), false},
      {"an untimed word", entry("*", I, 110, 130), entry("clubs", M), false},
  };
  for (const auto& c : cases) EXPECT_EQ(oov_insertion_covered(c.insertion, c.word), c.covered) << c.name;
}

// Entries as "word/tag/begin-end" ("-" untimed; tags M, I, D, S), with the key of each
// inserted word.
std::string placed_text(const std::vector<yk_asr_pronunciation_evaluate::word_t>& entries) {
  using namespace yk_asr_pronunciation_evaluate;
  std::string out;
  for (const word_t& e : entries) {
    const char tag = e.type == WT_MATCH ? 'M' : e.type == WT_INSERT ? 'I' : e.type == WT_DELETE ? 'D' : 'S';
    out += (out.empty() ? "" : " ") + e.word + "/" + tag + "/";
    if (e.prons.empty() || e.prons[0].phones.empty()) {
      out += "-";
    } else {
      out += std::to_string(e.prons[0].phones.front().begin_frame) + "-" +
             std::to_string(e.prons[0].phones.back().end_frame);
    }
    if (e.type == WT_INSERT) out += "(" + e.key + ")";
  }
  return out;
}

// Confirmed words take their entries' places. The recognition's inserted words over a
// confirmed word go (more than half inside); a substitute wholly beside the confirmed word
// was a word the recognition heard, kept as an inserted word before or after it, so no
// two entries' times overlap. Worked by hand over one-phone words.
TEST(OovConfirmation, ConfirmedWordsTakeTheirPlaces) {
  using namespace yk_asr_pronunciation_evaluate;
  const int M = WT_MATCH, S = WT_SUBSTITUTE, D = WT_DELETE, I = WT_INSERT;
  const struct {
    const char* name;
    std::vector<word_t> aligned;
    std::vector<std::pair<std::size_t, word_t>> confirmed;
    std::string placed;
  } cases[] = {
      // "then mandy walks to ..." against a reference without "walks": the recognition
      // read "mandy" as two inserted words and its substitute is "walks".
      {"found before its substitute: the insertions go, the substitute stays inserted",
       {entry("then", M, 45, 93), entry("*", I, 144, 160), entry("*", I, 160, 176), entry("mandy", S, 176, 216),
        entry("to", M, 216, 241)},
       {{3, entry("mandy", S, 137, 172)}},
       "then/M/45-93 mandy/M/137-172 */I/176-216(*) to/M/216-241"},
      {"found after its substitute, touching it: inserted before it",
       {entry("ten", M, 100, 140), entry("clubs", S, 140, 170), entry("*", I, 170, 200), entry("of", M, 200, 220)},
       {{1, entry("clubs", M, 170, 200)}},
       "ten/M/100-140 */I/140-170(*) clubs/M/170-200 of/M/200-220"},
      {"one frame of the substitute inside: the recognition's reading of the word",
       {entry("ten", M, 100, 140), entry("clubs", S, 140, 180), entry("of", M, 210, 220)},
       {{1, entry("clubs", M, 179, 210)}},
       "ten/M/100-140 clubs/M/179-210 of/M/210-220"},
      {"31 of 64 frames inside, under half: its reading too",
       {entry("and", M, 318, 336), entry("firth", S, 341, 405)},
       {{1, entry("firth", M, 336, 372)}},
       "and/M/318-336 firth/M/336-372"},
      {"a deletion carries the word before it, never left as an insertion",
       {entry("ten", M, 100, 140), entry("clubs", D, 100, 140), entry("*", I, 145, 185), entry("of", M, 190, 220)},
       {{1, entry("clubs", M, 142, 188)}},
       "ten/M/100-140 clubs/M/142-188 of/M/190-220"},
      {"a substitute left by one word but inside the next confirmed one goes",
       {entry("ten", M, 20, 60), entry("big", S, 100, 130), entry("clubs", S, 130, 200), entry("of", M, 200, 220)},
       {{1, entry("big", M, 60, 98)}, {2, entry("clubs", M, 100, 200)}},
       "ten/M/20-60 big/M/60-98 clubs/M/100-200 of/M/200-220"},
      // "ten of clubs" said against "ten of clubs spades": the recognition's word for
      // "clubs" stood for "spades", and "clubs" took its audio.
      {"a substitute more than half inside another confirmed word: that word was not said",
       {entry("ten", M, 100, 140), entry("of", M, 140, 150), entry("clubs", D, 140, 150), entry("spades", S, 152, 190)},
       {{2, entry("clubs", M, 150, 195)}},
       "ten/M/100-140 of/M/140-150 clubs/M/150-195 spades/D/152-190"},
      {"a substitute half inside another confirmed word stays, from that word's end",
       {entry("clubs", D), entry("spades", S, 180, 220)}, {{0, entry("clubs", M, 150, 200)}},
       "clubs/M/150-200 spades/S/200-220"},
      {"an insertion 9 of 20 frames inside stays, from the word's end; entries not confirmed are as they were",
       {entry("seven", S, 50, 90), entry("clubs", S, 100, 160), entry("*", I, 151, 171), entry("of", D, 151, 171)},
       {{1, entry("clubs", M, 100, 160)}},
       "seven/S/50-90 clubs/M/100-160 */I/160-171() of/D/151-171"},
  };
  for (const auto& c : cases) EXPECT_EQ(placed_text(oov_place_confirmed(c.aligned, c.confirmed)), c.placed) << c.name;
}

// An entry over consecutive phones: boundaries b0 < b1 < ... give phones [b0, b1),
// [b1, b2), ..., each with a score of 1 per frame.
yk_asr_pronunciation_evaluate::word_t phones_entry(const char* text, int type, const std::vector<int>& bounds) {
  yk_asr_pronunciation_evaluate::word_t w = entry(text, type);
  w.prons.resize(1);
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    yk_asr_pronunciation_evaluate::phone_t p;
    p.name = "ah";
    p.begin_frame = bounds[k];
    p.end_frame = bounds[k + 1];
    p.score = static_cast<float>(bounds[k + 1] - bounds[k]);
    w.prons[0].phones.push_back(p);
  }
  return w;
}

// Every phone of the timed entries as "begin-end:score", entries separated by "|".
std::string phones_text(const std::vector<yk_asr_pronunciation_evaluate::word_t>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (e.prons.empty() || e.prons[0].phones.empty()) continue;
    out += out.empty() ? "" : "|";
    for (const auto& p : e.prons[0].phones) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " %d-%d:%g", p.begin_frame, p.end_frame, p.score);
      out += buf;
    }
  }
  return out;
}

// The placed entries are in time order and no two overlap: a word the recognition heard
// beside a confirmed word keeps only its audio outside it (a phone cut short keeps its
// share of the score), and a substitute that lies on the wrong side of a confirmed word
// of another reference word was not that word's reading. Worked by hand; the patterns
// are those of learners' readings ("never [*] trapped", "smell [*] buff", "relatives n u",
// "dressing hockey p").
TEST(OovConfirmation, PlacedEntriesKeepTimeOrderWithoutOverlap) {
  using namespace yk_asr_pronunciation_evaluate;
  const int M = WT_MATCH, S = WT_SUBSTITUTE, D = WT_DELETE, I = WT_INSERT;
  const struct {
    const char* name;
    std::vector<word_t> aligned;
    std::vector<std::pair<std::size_t, word_t>> confirmed;
    std::string placed, phones;
  } cases[] = {
      {"an insertion running 10 of its 26 frames into the next confirmed word ends where it begins",
       {entry("never", M, 153, 181), phones_entry("*", I, {181, 190, 200, 207}), entry("trapped", S, 207, 237)},
       {{2, entry("trapped", M, 197, 237)}},
       "never/M/153-181 */I/181-197() trapped/M/197-237",
       " 153-181:-1| 181-190:9 190-197:7| 197-237:-1"},
      {"an insertion between two confirmed words keeps the frames between them",
       {entry("smell", S, 100, 140), phones_entry("*", I, {140, 150, 170, 185}), entry("buff", S, 185, 220)},
       {{0, entry("smell", M, 100, 145)}, {2, entry("buff", M, 178, 220)}},
       "smell/M/100-145 */I/145-178() buff/M/178-220",
       " 100-145:-1| 145-150:5 150-170:20 170-178:8| 178-220:-1"},
      {"an insertion half inside each of two confirmed words has no audio left: it goes",
       {entry("a", S, 100, 120), phones_entry("*", I, {120, 130, 140}), entry("b", S, 140, 160)},
       {{0, entry("a", M, 100, 130)}, {2, entry("b", M, 130, 160)}},
       "a/M/100-130 b/M/130-160",
       " 100-130:-1| 130-160:-1"},
      {"a substitute half inside each of two confirmed words has no audio left: a deletion",
       {entry("a", D), phones_entry("of", S, {120, 130, 140}), entry("b", D)},
       {{0, entry("a", M, 100, 130)}, {2, entry("b", M, 130, 160)}},
       "a/M/100-130 of/D/- b/M/130-160",
       " 100-130:-1| 130-160:-1"},
      {"a substitute wholly after the confirmed word of the next reference word was not its reading",
       {entry("relatives", S, 44, 60), entry("n", D, 44, 60), entry("u", M, 60, 95)},
       {{1, entry("n", M, 0, 25)}},
       "relatives/D/44-60 n/M/0-25 */I/44-60(*) u/M/60-95",
       " 44-60:-1| 0-25:-1| 44-60:-1| 60-95:-1"},
      {"and one wholly before that of the previous word, cut where the next one begins",
       {entry("dressing", S, 88, 169), entry("hockey", D), entry("p", S, 170, 191)},
       {{1, entry("hockey", M, 53, 82)}, {2, entry("p", M, 158, 191)}},
       "dressing/D/88-169 hockey/M/53-82 */I/88-158(*) p/M/158-191",
       " 88-169:-1| 53-82:-1| 88-158:-1| 158-191:-1"},
      {"a substitute left beside its confirmed word goes before an earlier confirmed word heard later",
       {entry("ten", D), entry("clubs", S, 10, 20), entry("of", M, 90, 100)},
       {{0, entry("ten", M, 30, 50)}, {1, entry("clubs", M, 50, 80)}},
       "*/I/10-20(*) ten/M/30-50 clubs/M/50-80 of/M/90-100",
       " 10-20:-1| 30-50:-1| 50-80:-1| 90-100:-1"},
  };
  for (const auto& c : cases) {
    const std::vector<word_t> placed = oov_place_confirmed(c.aligned, c.confirmed);
    EXPECT_EQ(placed_text(placed), c.placed) << c.name;
    EXPECT_EQ(phones_text(placed), c.phones) << c.name;
  }
}

}  // namespace
