// The paragraph mode through the exports over the real engine base and scripted fakes:
// detector blocks of 200 ms scripted per block, one recognised path per lattice read.
// Accuracies are worked by hand: weight ((3.5 - 4) 3.8 - 2.5 x 1.8) / (1 - 4) = 2.1333,
// phone accuracy 100 atan(2.1333 x conf per frame) / (pi / 2): conf 1.0 -> 72.09,
// 0.5 -> 52.05, 0.05 -> 6.77. Times: an utterance whose speech starts at block b is
// shifted by b x 200 ms; a phone lasts 10 frames (100 ms).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/modes/match_tag.h"
#include "eval/modes/pron_evaluate_server_mode_paragrapha_en.h"
#include "tests/support/log_capture.h"
#include "tests/support/pinyin_rig.h"
#include "tests/support/utterance_rig.h"

namespace {

using yk_test::head_of;
using yk_test::kParagraphMode;
using yk_test::path_of;
using yk_test::say;
using yk_test::utterance_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

std::string repeat_words(int n) {
  static const char* const kWords[] = {"hello", "world", "big", "cat", "the", "dog"};
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(i == 0 ? "" : " ") + kWords[i % 6];
  return text;
}

struct golden_case {
  const char* name;
  const char* reference;
  const char* script;
  std::size_t blocks;
  std::vector<yk_test::best_path> paths;
  std::string head;
  std::vector<std::string> words;
};

TEST(ParagraphMode, GoldenDocuments) {
  const golden_case cases[] = {
      {"two utterances, times from the session start",
       "Hello big world.",
       "-ss-s",
       5,
       {path_of({say("hello")}), path_of({say("big", 0.5f), say("world")})},
       "acc=65.41 flu=1.00 comp=1.00 score=65.41 sid=-1 rid=0",
       {"hello/hello_0 0 200-600 72.09 []", "big/big_1 0 800-1100 52.05 []", "world/world_2 0 1100-1500 72.09 []"}},
      {"completion compares the threshold with unscaled accuracies",
       "hello big world",
       "-sss-",
       5,
       {path_of({say("hello"), say("big", 0.05f), say("world")})},
       "acc=50.32 flu=1.00 comp=0.67 score=44.73 sid=-1 rid=0",
       {"hello/hello_0 0 200-600 72.09 []", "big/big_1 0 600-900 6.77 []", "world/world_2 0 900-1300 72.09 []"}},
      {"substituted word: times, no accuracy",
       "hello big world",
       "-sss-",
       5,
       {path_of({say("hello"), say("cat"), say("world")})},
       "acc=72.09 flu=1.00 comp=0.67 score=64.08 sid=-1 rid=0",
       {"hello/hello_0 0 200-600 72.09 []", "big/big_1 3 600-900 -1.00 []", "world/world_2 0 900-1300 72.09 []"}},
      {"two reference groups: the one with more matches is chosen",
       "hello big world#the cat",
       "-sss-",
       5,
       {path_of({say("the"), say("cat")})},
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=1",
       {"the/the_0 0 200-400 72.09 []", "cat/cat_1 0 400-700 72.09 []"}},
      {"the last utterance is read at the session end",
       "hello big world",
       "--ss",
       4,
       {path_of({say("hello"), say("big"), say("world")})},
       "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=0",
       {"hello/hello_0 0 400-800 72.09 []", "big/big_1 0 800-1100 72.09 []", "world/world_2 0 1100-1500 72.09 []"}},
      {"no speech",
       "hello big world",
       "----",
       4,
       {},
       "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.run(kParagraphMode, c.reference, c.script, c.paths, c.blocks), "");
    const nlohmann::json doc = u.result();
    ASSERT_FALSE(doc.is_null());
    EXPECT_EQ(head_of(doc), c.head);
    EXPECT_EQ(words_of(doc), c.words);
  }
}

// `n` reference groups of two words, separated by "#".
std::string groups(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(i == 0 ? "" : "#") + "hello world";
  return text;
}

TEST(ParagraphMode, ReferenceChecks) {
  struct ref_case {
    std::string text;
    int result;
    int code;
    std::size_t adaptations;  // grammars mixed into the channel
    std::string grammar;      // the last one's text (words each followed by a blank), "" when none
  };
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) two_hundred += "hello world \n\r";
  const ref_case cases[] = {
      {repeat_words(200), 0, 0, 0, ""},       // accepted, too long to adapt
      {repeat_words(201), 1, 100015, 0, ""},  // more than "paragrapha.max_words_num"
      {repeat_words(120), 0, 0, 1, repeat_words(120) + " \n\r"},
      {repeat_words(121), 0, 0, 0, ""},
      // The channel keeps one mixed grammar, so every sentence is in the one adaptation.
      {"hello#big|world", 0, 0, 1, "hello \n\rbig \n\rworld \n\r"},
      {repeat_words(121) + "#big cat", 0, 0, 1, "big cat \n\r"},  // the long one is left out
      {"#|", 1, 100003, 0, ""},
      {"", 1, 100003, 0, ""},
      {groups(200), 0, 0, 1, two_hundred},  // the documented limit of sentences
      {groups(201), 1, 100015, 0, ""},
      {groups(200) + "#,|", 0, 0, 1, two_hundred},  // a piece without words does not count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.begin(kParagraphMode, nullptr, "-"), 0);
    u.rig.fakes.journal.clear();
    const char* out = nullptr;
    std::uint64_t out_len = 0;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(u.h, c.text.data(), c.text.size(), &out, &out_len),
              c.result);
    EXPECT_EQ(code(), c.code);
    const auto mixed = u.rig.fakes.calls("mixed ");
    EXPECT_EQ(mixed.size(), c.adaptations);
    if (!mixed.empty()) {
      EXPECT_NE(mixed.back().find("gram[" + c.grammar + "]|"), std::string::npos) << mixed.back();
    }
  }
}

TEST(ParagraphMode, KeyPhrasesMatchWholeWords) {
  struct key_case {
    const char* keys;
    std::string marks;
  };
  // The words spoken: hello big world, all matched.
  const key_case cases[] = {
      {"big world", "hits=1.00, ukey= tags=011"},
      {"lo big|world", "hits=0.00,1.00, ukey= tags=001"},  // "lo big" is inside "hello big"
      {"hello#world hello", "hits=1.00,0.00, ukey= tags=100"},
      {"NULL", "hits= ukey= tags=000"},  // no key phrases after begin_session
      // GBK 0x96 0x7C ends in the byte of '|': one phrase "hello world", not two.
      {"hello \x96\x7C world", "hits=0.00, ukey= tags=000"},
      // A placeholder stands for each of its alternatives, not for a missed word.
      {"hello @@{::words{small},{big}} world", "hits=1.00, ukey= tags=111"},
      {"@@{::words{big},{small}}|@@{::words{small},{tiny}}", "hits=1.00,0.00, ukey= tags=010"},
      // More placeholders than "candidate_refs_group_num" (1): the phrase is skipped.
      {"@@{::words{hello},{big}} @@{::words{world},{small}}|world", "hits=1.00, ukey= tags=001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.begin(kParagraphMode, "hello big world", "-sss-",
                      {path_of({say("hello"), say("big"), say("world")})}, c.keys),
              0);
    ASSERT_EQ(u.feed_to(5), 0);
    ASSERT_EQ(u.end(), 0);
    EXPECT_EQ(yk_test::keywords_of(u.result()), c.marks);
  }
}

TEST(ParagraphMode, NullKeyPhraseTextKeepsThePreviousPhrases) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello big world", "-sss-", {path_of({say("hello"), say("big"), say("world")})},
                    "big"),
            0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(u.h, "NULL", 4), 0);
  ASSERT_EQ(u.feed_to(5), 0);
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(yk_test::keywords_of(u.result()), "hits=1.00, ukey= tags=010");
}

// Digital silence repeats byte for byte: the speech start must be the block the detector
// just took, not the first identical block of the session.
TEST(ParagraphMode, SpeechStartIsFoundFromTheEndOfTheAudio) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello", "---s-", {path_of({say("hello")})}), 0);
  const std::string silence(5 * yk_test::kBlockBytes + 2, '\0');
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(u.h, silence.data(), silence.size()), 0);
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(words_of(u.result()), (std::vector<std::string>{"hello/hello_0 0 600-1000 72.09 []"}));
}

TEST(ParagraphMode, DetectorFailureInSpeechKeepsTheUtteranceAndFailsTheCall) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello big world", "-sxss-",
                    {path_of({say("hello")}), path_of({say("big"), say("world")})}),
            0);
  log_capture logs;
  EXPECT_EQ(u.feed_to(6), 1);
  EXPECT_EQ(code(), 200010);
  EXPECT_TRUE(logs.contains("vad process failed in speech"));
  // The call stopped at the failing block; the rest waits for the next call.
  EXPECT_EQ(u.rig.fakes.calls("vad process 6400").size(), 3u);
  ASSERT_EQ(u.feed_more(2), 0);
  EXPECT_EQ(u.rig.fakes.calls("vad process 6400").size(), 6u);
  ASSERT_EQ(u.end(), 0);
  const nlohmann::json doc = u.result();
  EXPECT_EQ(head_of(doc), "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=0");
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"hello/hello_0 0 200-600 72.09 []",
                                                      "big/big_1 0 600-900 72.09 []",
                                                      "world/world_2 0 900-1300 72.09 []"}));
}

TEST(ParagraphMode, AudioUpToOneBlockIsOnlyBuffered) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello", "-"), 0);
  u.rig.fakes.journal.clear();
  ASSERT_EQ(u.feed_more(yk_test::kBlockBytes - 2), 0);
  ASSERT_EQ(u.feed_more(2), 0);
  EXPECT_TRUE(u.rig.fakes.calls("vad process").empty());
  ASSERT_EQ(u.feed_more(2), 0);
  EXPECT_EQ(u.rig.fakes.calls("vad process"), (std::vector<std::string>{"vad process 6400 0"}));
  // A chunk far larger than the buffer's first capacity goes through whole.
  ASSERT_EQ(u.feed_more(20 * yk_test::kBlockBytes), 0);
  EXPECT_EQ(u.rig.fakes.calls("vad process").size(), 21u);
}

TEST(ParagraphMode, DetectorFailureOutOfSpeechFailsTheCall) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello", "-x-"), 0);
  EXPECT_EQ(u.feed_to(3), 1);
  EXPECT_EQ(code(), 200010);
}

TEST(ParagraphMode, MiddleResultsFollowTheReferenceLength) {
  // Two utterances; the second ends on the last block of its call, so the published
  // document is its utterance-end evaluation. A 15-word reference is aligned as a whole
  // against every utterance so far; a 16-word one from the cursor, past the first
  // utterance's words.
  struct len_case {
    int words;
    std::vector<std::string> published;
  };
  const len_case cases[] = {
      {15, {"hello/hello_0 0 200-600 72.09 []", "world/world_1 0 800-1200 72.09 []"}},
      {16, {"world/world_1 0 800-1200 72.09 []"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.begin(kParagraphMode, repeat_words(c.words).c_str(), "-ss-ss-", {}, "", true), 0);
    int utterance = 0;
    u.rig.fakes.channels.path_source = [&](const std::string&) {
      utterance = u.rig.fakes.channels.starts;
      return utterance == 1 ? path_of({say("hello")}) : path_of({say("world")});
    };
    ASSERT_EQ(u.feed_to(4), 0);
    ASSERT_EQ(u.feed_to(7), 0);
    const nlohmann::json doc = u.result();
    ASSERT_FALSE(doc.is_null());
    EXPECT_EQ(doc["sentence_id"].get<int>(), 1);
    EXPECT_EQ(words_of(doc), c.published);
  }
}
// A long reference: an utterance end moves the cursor past its last matched reference
// word, counting reference words only. Sixteen distinct words; the first utterance
// "blorp hello world" aligns as insertion, hello_0, world_1 (last match at entry 2, one
// insertion before it), so the cursor moves by 2 - 1 + 1 = 2 and the second utterance
// "big cat" is aligned from big_2. A cursor that also counted the insertion would start
// at cat_3 and leave "big" an insertion.
TEST(ParagraphMode, CursorCountsReferenceWordsOnly) {
  utterance_rig u(false);
  const std::vector<std::pair<std::string, std::string>> more = {
      {"rat", "r ae t"}, {"pot", "p ao t"}, {"dot", "d ao t"}, {"kid", "k ih d"},
      {"tap", "t ae p"}, {"pig", "p ih g"}, {"log", "l ao g"}, {"bad", "b ae d"}};
  for (const auto& [word, pron] : more) u.rig.fakes.w2p.dict[word] = {pron};
  ASSERT_EQ(u.rig.init(), 0);
  u.initialised = true;
  const char* reference = "hello world big cat the dog colour bag rat pot dot kid tap pig log bad";
  ASSERT_EQ(u.begin(kParagraphMode, reference, "-ss-ss-", {}, "", true), 0);
  u.rig.fakes.channels.path_source = [&](const std::string&) {
    return u.rig.fakes.channels.starts == 1 ? path_of({say("blorp"), say("hello"), say("world")})
                                            : path_of({say("big"), say("cat")});
  };
  ASSERT_EQ(u.feed_to(4), 0);
  nlohmann::json doc = u.result();
  ASSERT_FALSE(doc.is_null());
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"*/* 1 200-700 -1.00 []", "hello/hello_0 0 700-1100 72.09 []",
                                                      "world/world_1 0 1100-1500 72.09 []"}));
  ASSERT_EQ(u.feed_to(7), 0);
  doc = u.result();
  ASSERT_FALSE(doc.is_null());
  EXPECT_EQ(doc["sentence_id"].get<int>(), 1);
  EXPECT_EQ(words_of(doc),
            (std::vector<std::string>{"big/big_2 0 800-1100 72.09 []", "cat/cat_3 0 1100-1400 72.09 []"}));
}

TEST(ParagraphMode, MiddleResultHoldsBackTheLastWords) {
  // Speech never ends: each block's middle result drops the last two words, and keeps
  // words up to the last match.
  struct middle_case {
    std::vector<yk_test::spoken> heard;
    std::string document;  // "" none published
    std::vector<std::string> words;
  };
  const middle_case cases[] = {
      {{say("hello"), say("big")}, "", {}},
      {{say("hello"), say("big"), say("world")}, "x", {"hello/hello_0 0 200-600 72.09 []"}},
      {{say("hello"), say("cat"), say("big"), say("world")}, "x", {"hello/hello_0 0 200-600 72.09 []"}},
  };
  for (const auto& c : cases) {
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.begin(kParagraphMode, "hello big world dog", "-ssss", {}, "", true), 0);
    u.rig.fakes.channels.path_source = [&](const std::string&) { return path_of(c.heard); };
    ASSERT_EQ(u.feed_to(4), 0);
    const std::string doc = u.document();
    EXPECT_EQ(doc.empty(), c.document.empty());
    if (!doc.empty()) {
      const nlohmann::json j = nlohmann::json::parse(doc);
      EXPECT_EQ(words_of(j), c.words);
      EXPECT_EQ(yk_test::num(j["pron_accuracy"]), "-1.00");
    }
  }
}

// A reference set while the audio streams: the next middle result of the same words is
// aligned against it, not taken over from the evaluation against the earlier one. The
// words heard stay "hello big world the cat dog world"; the last two wait as delay words.
// Against "hello big world dog" the first three match; against "the cat" they are
// insertions (times kept, no accuracy) and "the cat" match, completion 2 / 2.
TEST(ParagraphMode, MiddleResultFollowsAReferenceReplacedInTheSession) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello big world dog", "-ssssss", {}, "", true), 0);
  u.rig.fakes.channels.path_source = [](const std::string&) {
    return path_of({say("hello"), say("big"), say("world"), say("the"), say("cat"), say("dog"), say("world")});
  };
  ASSERT_EQ(u.feed_to(3), 0);
  nlohmann::json doc = u.result();
  ASSERT_FALSE(doc.is_null());
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"hello/hello_0 0 200-600 72.09 []", "big/big_1 0 600-900 72.09 []",
                                                      "world/world_2 0 900-1300 72.09 []"}));
  ASSERT_EQ(u.set_reference("the cat"), 0);
  ASSERT_EQ(u.feed_to(5), 0);
  doc = u.result();
  ASSERT_FALSE(doc.is_null());
  EXPECT_EQ(yk_test::num(doc["pron_completion"]), "1.00");
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"*/* 1 200-600 -1.00 []", "*/* 1 600-900 -1.00 []",
                                                      "*/* 1 900-1300 -1.00 []", "the/the_0 0 1300-1500 72.09 []",
                                                      "cat/cat_1 0 1500-1800 72.09 []"}));
}

// The same with the session's end: the best evaluation kept so far was made against the
// replaced reference, so the final result must not fall back on it. Against "the cat"
// "hello big" stand in for "the cat" (substitutions, no accuracy) and "world" is an
// insertion, completion 0 / 2.
TEST(ParagraphMode, FinalResultFollowsAReferenceReplacedInTheSession) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello big world dog", "-ssssss-", {}, "", true), 0);
  u.rig.fakes.channels.path_source = [](const std::string&) {
    return path_of({say("hello"), say("big"), say("world"), say("the"), say("cat")});
  };
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_FALSE(u.result().is_null());
  ASSERT_EQ(u.set_reference("the cat"), 0);
  u.rig.fakes.channels.path_source = [](const std::string&) {
    return path_of({say("hello"), say("big"), say("world")});
  };
  ASSERT_EQ(u.feed_to(8), 0);
  ASSERT_EQ(u.end(), 0);
  const nlohmann::json doc = u.result();
  ASSERT_FALSE(doc.is_null());
  EXPECT_EQ(yk_test::num(doc["pron_completion"]), "0.00");
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"the/the_0 3 200-600 -1.00 []", "cat/cat_1 3 600-900 -1.00 []",
                                                      "*/* 1 900-1300 -1.00 []"}));
}

TEST(ParagraphMode, MultipleReferencesPublishNoMiddleResult) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, "hello big world|the cat", "-sss-s", {}, "", true), 0);
  u.rig.fakes.channels.path_source = [](const std::string&) {
    return path_of({say("hello"), say("big"), say("world")});
  };
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_EQ(u.feed_to(5), 0);
  EXPECT_EQ(u.document(), "");
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(head_of(u.result()), "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=0");
}

// A Chinese reference whose character has the byte of '|' as its trail byte (GBK 0x96
// 0x7C, the traditional character for "east") is one sentence: "#" and "|" separate
// sentences only between characters.
TEST(ParagraphMode, SeparatorBytesInsideDoubleByteCharactersDoNotSplit) {
  const std::string you = "\xC4\xE3", east = "\x96\x7C", good = "\xBA\xC3";
  yk_test::pinyin_rig s({}, {{east, {"ta1"}}});
  ASSERT_TRUE(s.initialised);
  void* h = s.rig.open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, kParagraphMode, nullptr), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
  s.rig.fakes.journal.clear();
  ASSERT_EQ(yk_test::set_reference_on(h, you + east + good, nullptr), 0) << code();
  EXPECT_EQ(s.rig.fakes.calls("mixed rnn gram[" + you + " " + east + " " + good + " \n\r]").size(), 1u);
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has nothing to
// score: neither the earlier reference's words nor the groups parsed from the rejected
// text before its refusal. EndSession fails with 100003 and no document is left; with
// middle results on, none is made while the audio streams. A session that heard nothing
// keeps its no-speech document.
TEST(ParagraphMode, RejectedReferenceIsNotEvaluated) {
  struct ref_case {
    const char* first;   // accepted, nullptr: none
    const char* second;  // rejected, nullptr: none
    int code;            // the rejection's
  };
  const std::string too_long = repeat_words(201);
  const std::string late_too_long = "hello big world#" + too_long;  // the first group parsed before the refusal
  const ref_case cases[] = {
      {"hello big world", "#|", 100003},
      {"hello big world", too_long.c_str(), 100015},
      {"the cat", late_too_long.c_str(), 100015},
      {nullptr, late_too_long.c_str(), 100015},
      {nullptr, nullptr, 0},
  };
  for (const bool middle : {false, true}) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.first == nullptr ? "none" : c.first) + " / " +
                               (c.second == nullptr ? "none" : std::string(c.second).substr(0, 40)) +
                               (middle ? " +middle" : "");
      utterance_rig u;
      ASSERT_TRUE(u.initialised);
      ASSERT_EQ(u.begin(kParagraphMode, c.first, "-sss-", {}, "", middle), 0) << name;
      if (c.second != nullptr) {
        EXPECT_EQ(u.set_reference(c.second), 1) << name;
        EXPECT_EQ(code(), c.code) << name;
      }
      u.rig.fakes.channels.path_source = [](const std::string&) {
        return path_of({say("hello"), say("big"), say("world")});
      };
      EXPECT_EQ(u.feed_to(4), 0) << name;
      EXPECT_EQ(u.document(), "") << name << ": a middle result";
      EXPECT_EQ(u.feed_to(5), 0) << name;
      EXPECT_EQ(u.document(), "") << name << ": an utterance-end result";
      log_capture log;
      EXPECT_EQ(u.end(), 1) << name;
      EXPECT_EQ(code(), 100003) << name;
      EXPECT_TRUE(log.contains("the session has no accepted reference")) << name << log.all();
      EXPECT_EQ(u.document(), "") << name;
    }
  }
  // Nothing heard: the no-speech document, as with a reference.
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kParagraphMode, nullptr, "----"), 0);
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(head_of(u.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}

// Two reference words the free recognition cannot say ("cat", "dog") left out at the end,
// with less than 0.1 s of audio after the last word heard: there is nothing to align them
// over, so both stay deletions, even with a bar any word found would reach. "big" lasts
// 39 frames from block 1 (200 ms), ending one frame before the audio does.
TEST(ParagraphMode, WordsOutsideTheLoopWithoutAudioStayDeletedWhateverTheBar) {
  const struct {
    int mode;
    const char* key;
    const char* bar;
  } cases[] = {
      {kParagraphMode, "paragrapha_mode.oov_confirm_threshold", "0.3"},
      {kParagraphMode, "paragrapha_mode.oov_confirm_threshold", "-1"},
      {yk_test::kDialogueMode, "dialogue_mode.oov_confirm_threshold", "0.3"},
      {yk_test::kDialogueMode, "dialogue_mode.oov_confirm_threshold", "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.bar);
    utterance_rig u(false);
    u.rig.kit.keys[c.key] = c.bar;
    u.rig.fakes.channels.network_words = {"big", "hello", "the", "world"};
    ASSERT_EQ(u.rig.init(), 0);
    ASSERT_EQ(u.run(c.mode, "big cat dog", "-ss", {path_of({say("big", 1.0f, 13)})}, 3), "");
    const nlohmann::json doc = u.result();
    ASSERT_FALSE(doc.is_null());
    EXPECT_EQ(words_of(doc), (std::vector<std::string>{"big/big_0 0 200-590 72.09 []", "cat/cat_1 2 -1--1 -1.00 []",
                                                       "dog/dog_2 2 -1--1 -1.00 []"}));
  }
}

}  // namespace
