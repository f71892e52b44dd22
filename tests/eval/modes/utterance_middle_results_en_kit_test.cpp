// Middle results of the utterance modes on the real recogniser: the default English
// kit's extractor normalises each utterance as a whole, so its recogniser decodes
// nothing before the utterance ends and a middle result can hold no word; a copy of the
// kit that normalises half online (tests/support/en_kit_utterances.h) decodes while the
// audio streams. The recogniser's factories keep the first extractor loaded under a
// name for the whole process, so this program starts no engine on the kit itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/en_kit_utterances.h"

namespace {

using namespace yk_test::en_kit_utterances;

// Measured with a look-ahead of 50 frames: paragraph 38 distinct middle results over
// the 288 calls, 30 agreeing (79 %: the free recognition's vocabulary lacks the
// transcripts' rarer words, "dashwood", "amiable", ..., and later frames revise the
// words heard for them; 53 of 53 when they were in it), the longest 23 words; free talk
// 54, 51 agreeing (an utterance's first hypothesis "you" is revised), the longest 18
// words. Bounds: 75 % and 10 words. Now: paragraph 22 of 29, free talk 49 of 53.
// Inserted words are left out on both sides: the final alignment reads a word outside
// that vocabulary alone over its audio, and the words the free recognition heard there,
// inserted in the middle results, are that word's audio in the final one.
constexpr std::size_t kMiddleAgreeingPercent = 75, kMiddleAgreeingWords = 10;

using UtteranceModesHalfOnline = UtteranceModesOn<true>;

// The texts of the words that stand for reference or recognised words: no deletion, no
// insertion.
std::vector<std::string> placed_words(const nlohmann::json& doc) {
  std::vector<std::string> out;
  for (const auto& w : words_of(doc)) {
    const int tag = w["tag"].get<int>();
    if (tag != 1 && tag != 2) out.push_back(w["word"].get<std::string>());
  }
  return out;
}

}  // namespace

// Middle results while the joined recordings stream (paragraph mode against their
// transcripts; free talk): at least one is published; the words (deletions and
// insertions left out) of at least kMiddleAgreeingPercent of them, and of one with at
// least kMiddleAgreeingWords words, form a run of the final result's words. The others
// are partial hypotheses that later frames revise (an utterance's first frames, its last
// word).
TEST_F(UtteranceModesHalfOnline, MiddleResultsAppearAndAgreeWithTheFinalOne) {
  for (const int mode : {YKASR_PARAM_MODE_PARAGRAPH, YKASR_PARAM_MODE_FREETALK}) {
    an4_session s;
    s.mode = mode;
    if (mode == YKASR_PARAM_MODE_PARAGRAPH) s.reference = join_words(transcript_);
    std::vector<nlohmann::json> middle;
    std::size_t calls = 0;
    const nlohmann::json doc = run_with_middle(s, joined_, middle, calls);
    ASSERT_FALSE(doc.is_null()) << mode;
    print_head(mode == YKASR_PARAM_MODE_PARAGRAPH ? "paragraph" : "free talk", doc);
    const std::vector<std::string> final_words = placed_words(doc);
    std::printf("final: %s\n%zu distinct middle results over %zu calls\n", join_words(final_words).c_str(),
                middle.size(), calls);
    std::size_t agreeing = 0, longest = 0;
    for (const auto& m : middle) {
      const std::vector<std::string> words = placed_words(m);
      const bool ok = is_run_of(words, final_words);
      agreeing += ok ? 1 : 0;
      if (ok) longest = std::max(longest, words.size());
      std::printf("  %s%s\n", tags_of(m).c_str(), ok ? "" : "  (not a run of the final words)");
    }
    std::printf("%zu of %zu middle results agree, the longest with %zu words\n", agreeing, middle.size(), longest);
    EXPECT_GE(middle.size(), 1u) << mode;
    EXPECT_GE(longest, kMiddleAgreeingWords) << mode;
    EXPECT_GE(agreeing * 100, middle.size() * kMiddleAgreeingPercent) << mode;
  }
}
