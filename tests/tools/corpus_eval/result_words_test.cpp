// Reading of a result document and the classification of its match tags.
#include "result_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corpus_eval {
namespace {

std::vector<result_word> words_of(const std::vector<int>& tags) {
    std::vector<result_word> words;
    for (int t : tags) {
        result_word w;
        w.tag = t;
        words.push_back(w);
    }
    return words;
}

TEST(ResultWords, ReadsScoresWordsAndPhones) {
    // The shape of a sentence-mode document: a match, an insertion ("*"), a deletion.
    const std::string json = R"({"keyword_hits":[],"pron_accuracy":53.5,"pron_completion":0.5,
      "pron_fluency":0.87,"reftext_id":-1,"score":40.25,"sentence_id":-1,"ukeyword_hits":[],
      "words":[{"keyword_tag":0,"mbtm":210,"metm":310,"phones":[
          {"mbtm":210,"metm":270,"phone":"hh","pron_accuracy":81.0,"tag":0},
          {"mbtm":270,"metm":310,"phone":"iy","pron_accuracy":86.5,"tag":0}],
        "pron_accuracy":83.75,"pron_fluency":1.0,"rword":"he_0","tag":0,"word":"he"},
        {"keyword_tag":0,"mbtm":310,"metm":400,"phones":null,"pron_accuracy":-1.0,
         "pron_fluency":1.0,"rword":"*","tag":1,"word":"*"},
        {"keyword_tag":0,"mbtm":0,"metm":0,"phones":null,"pron_accuracy":-1.0,
         "pron_fluency":-1.0,"rword":"man_1","tag":2,"word":"man"}]})";
    engine_result r;
    std::string error;
    ASSERT_TRUE(parse_result(json, r, error)) << error;
    EXPECT_DOUBLE_EQ(r.score, 40.25);
    EXPECT_DOUBLE_EQ(r.accuracy, 53.5);
    EXPECT_DOUBLE_EQ(r.completion, 0.5);
    EXPECT_DOUBLE_EQ(r.fluency, 0.87);
    ASSERT_EQ(r.words.size(), 3u);
    EXPECT_EQ(r.words[0].tag, kTagMatch);
    EXPECT_DOUBLE_EQ(r.words[0].accuracy, 83.75);
    EXPECT_EQ(r.words[0].phone_accuracies, (std::vector<double>{81.0, 86.5}));
    EXPECT_EQ(r.words[1].tag, kTagInsertion);
    EXPECT_EQ(r.words[2].tag, kTagDeletion);
    EXPECT_TRUE(r.words[2].phone_accuracies.empty());
    EXPECT_EQ(r.words[0].text, "he");
    // What the recording holds: the match and the insertion, not the deleted word.
    EXPECT_EQ(heard_words(r.words), (std::vector<std::string>{"he", "*"}));

    // No words at all is a result too.
    ASSERT_TRUE(parse_result(R"({"score":0,"pron_accuracy":0,"pron_fluency":-1,
        "pron_completion":0,"words":null})",
                             r, error));
    EXPECT_TRUE(r.words.empty());
}

TEST(ResultWords, RefusesDocumentsWithoutTheNeededKeys) {
    const char* const bad[] = {
        "not json",
        "[1,2]",
        R"({"pron_accuracy":1,"pron_fluency":1,"pron_completion":1,"words":[]})",
        R"({"score":"1","pron_accuracy":1,"pron_fluency":1,"pron_completion":1,"words":[]})",
        R"({"score":1,"pron_accuracy":1,"pron_fluency":1,"pron_completion":1})",
        R"({"score":1,"pron_accuracy":1,"pron_fluency":1,"pron_completion":1,"words":[{"tag":0}]})",
    };
    for (const char* doc : bad) {
        engine_result r;
        r.score = 7.0;
        std::string error;
        EXPECT_FALSE(parse_result(doc, r, error)) << doc;
        EXPECT_FALSE(error.empty()) << doc;
        EXPECT_DOUBLE_EQ(r.score, 7.0) << doc;
    }
}

TEST(ResultWords, InsertionNearTheGapOfARemovedWord) {
    // Reference words a b c d (0..3); "I" an insertion. The removed word's gap is 2
    // (between b and c): insertions at gaps 1, 2 and 3 count, 0 and 4 do not.
    struct Case {
        std::vector<int> tags;
        bool near;
    };
    const Case cases[] = {
        {{0, 0, 1, 0, 0}, true},   // gap 2: on it
        {{0, 1, 0, 0, 0}, true},   // gap 1: next to it
        {{0, 0, 0, 1, 0}, true},   // gap 3: next to it
        {{1, 0, 0, 0, 0}, false},  // gap 0
        {{0, 0, 0, 0, 1}, false},  // gap 4
        {{0, 0, 0, 0}, false},     // none
        {{0, 0, 2, 0}, false},     // a deletion is no insertion
    };
    for (const Case& c : cases) EXPECT_EQ(insertion_near(words_of(c.tags), 2), c.near);
    EXPECT_TRUE(insertion_near(words_of({1, 0}), 0));
}

TEST(ResultWords, TagOfAReferencePositionSkipsInsertions) {
    // Reference words at result indices 0, 2, 3, 5 (1 and 4 inserted).
    const std::vector<result_word> words = words_of({0, 1, 3, 2, 1, 0});
    EXPECT_EQ(reference_tag(words, 0), kTagMatch);
    EXPECT_EQ(reference_tag(words, 1), kTagSubstitution);
    EXPECT_EQ(reference_tag(words, 2), kTagDeletion);
    EXPECT_EQ(reference_tag(words, 3), kTagMatch);
    EXPECT_EQ(reference_tag(words, 4), -1);
    EXPECT_TRUE(has_tag(words, kTagDeletion));
    EXPECT_FALSE(has_tag(words_of({0, 3}), kTagDeletion));
}

}  // namespace
}  // namespace corpus_eval
