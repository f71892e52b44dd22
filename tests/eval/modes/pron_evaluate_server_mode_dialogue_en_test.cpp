// The dialogue mode through the exports over the real engine base and scripted fakes.
// Accuracies worked by hand as in the paragraph test: conf 1.0 -> 72.09, 0.5 -> 52.05;
// the score stays unscaled (0.72 for 72.09). Word times count from the session start:
// an utterance whose speech starts at block b is shifted by b x 200 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/utterance_rig.h"

namespace {

using yk_test::head_of;
using yk_test::kDialogueMode;
using yk_test::keywords_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::utterance_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

struct golden_case {
  const char* name;
  const char* reference;
  const char* keys;
  const char* script;
  std::size_t blocks;
  std::vector<yk_test::best_path> paths;
  std::string head;
  std::vector<std::string> words;
  std::string marks;
};

TEST(DialogueMode, GoldenDocuments) {
  const golden_case cases[] = {
      {"the answer names its piece",
       "hello world#the cat|big dog",
       "",
       "-ss-",
       4,
       {path_of({say("the"), say("cat", 0.5f)})},
       "acc=62.07 flu=1.00 comp=1.00 score=0.62 sid=-1 rid=1",
       {"the/the_0 0 200-400 72.09 []", "cat/cat_1 0 400-700 52.05 []"},
       "hits= ukey= tags=00"},
      {"equal matches: the larger share wins",
       "hello world|hello",
       "",
       "-ss-",
       4,
       {path_of({say("hello")})},
       "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=1",
       {"hello/hello_0 0 200-600 72.09 []"},
       "hits= ukey= tags=0"},
      {"equal matches and length: the later wins",
       "big dog|big cat",
       "",
       "-ss-",
       4,
       {path_of({say("big")})},
       "acc=72.09 flu=1.00 comp=0.50 score=0.72 sid=-1 rid=1",
       {"big/big_0 0 200-500 72.09 []", "cat/cat_1 2 -1--1 -1.00 []"},
       "hits= ukey= tags=00"},
      {"two utterances, times from the recording start",
       "hello world",
       "",
       "-ss-s",
       5,
       {path_of({say("hello")}), path_of({say("world")})},
       "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=0",
       {"hello/hello_0 0 200-600 72.09 []", "world/world_1 0 800-1200 72.09 []"},
       "hits= ukey= tags=00"},
      {"key groups: the group with the larger share, completion -1 unless one is whole",
       "big dog the",
       "hello#big dog|cat",
       "-ss-",
       4,
       {path_of({say("big"), say("dog"), say("the")})},
       "acc=72.09 flu=1.00 comp=-1.00 score=0.72 sid=-1 rid=0",
       {"big/big_0 0 200-500 72.09 []", "dog/dog_1 0 500-800 72.09 []", "the/the_2 0 800-1000 72.09 []"},
       "hits=1.00,0.00, ukey= tags=110"},
      {"key groups of equal share: the earlier one is chosen and only its phrases are marked",
       "big dog the",
       "cat|big#dog|cow",
       "-ss-",
       4,
       {path_of({say("big"), say("dog"), say("the")})},
       "acc=72.09 flu=1.00 comp=-1.00 score=0.72 sid=-1 rid=0",
       {"big/big_0 0 200-500 72.09 []", "dog/dog_1 0 500-800 72.09 []", "the/the_2 0 800-1000 72.09 []"},
       "hits=0.00,1.00, ukey= tags=100"},
      {"a whole key group sets completion 1",
       "big dog the",
       "cat#dog the",
       "-ss-",
       4,
       {path_of({say("big"), say("dog"), say("the")})},
       "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=0",
       {"big/big_0 0 200-500 72.09 []", "dog/dog_1 0 500-800 72.09 []", "the/the_2 0 800-1000 72.09 []"},
       "hits=1.00, ukey= tags=011"},
      {"key phrases match whole words only",
       "hello world",
       "lo world",
       "-ss-",
       4,
       {path_of({say("hello"), say("world")})},
       "acc=72.09 flu=1.00 comp=-1.00 score=0.72 sid=-1 rid=0",
       {"hello/hello_0 0 200-600 72.09 []", "world/world_1 0 600-1000 72.09 []"},
       "hits=0.00, ukey= tags=00"},
      {"a double-byte character ending in the byte of '|' does not cut a key phrase in two",
       "big dog cat the",
       "dog \x96\x7C the",
       "-ss-",
       4,
       {path_of({say("big"), say("dog"), say("cat"), say("the")})},
       "acc=72.09 flu=1.00 comp=-1.00 score=0.72 sid=-1 rid=0",
       {"big/big_0 0 200-500 72.09 []", "dog/dog_1 0 500-800 72.09 []", "cat/cat_2 0 800-1100 72.09 []",
        "the/the_3 0 1100-1300 72.09 []"},
       "hits=0.00, ukey= tags=0000"},
      {"an unkey phrase voids the answer",
       "the cat",
       "{::cmd{f_ukey=true}} cat|the",
       "-ss-",
       4,
       {path_of({say("the"), say("cat")})},
       "acc=0.00 flu=-1.00 comp=-1.00 score=0.00 sid=-1 rid=-1",
       {},
       "hits= ukey=1.00, tags="},
      {"an unkey phrase inside a longer word does not void",
       "the cat",
       "{::cmd{f_ukey=true}} at",
       "-ss-",
       4,
       {path_of({say("the"), say("cat")})},
       "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=0",
       {"the/the_0 0 200-400 72.09 []", "cat/cat_1 0 400-700 72.09 []"},
       "hits= ukey= tags=00"},
      // A placeholder has no text of its own: the phrase is found in one of its
      // alternatives, never in the blank a missed word leaves.
      {"a key phrase with a placeholder is found in one of its alternatives",
       "big dog the",
       "big @@{::words{cat},{dog}}",
       "-ss-",
       4,
       {path_of({say("big"), say("dog"), say("the")})},
       "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=0",
       {"big/big_0 0 200-500 72.09 []", "dog/dog_1 0 500-800 72.09 []", "the/the_2 0 800-1000 72.09 []"},
       "hits=1.00, ukey= tags=110"},
      {"a key phrase with a placeholder is not found where the answer missed a word",
       "big dog the",
       "big @@{::words{cat},{dog}} the",
       "-ss-",
       4,
       {path_of({say("big"), say("the")})},
       "acc=72.09 flu=1.00 comp=-1.00 score=0.72 sid=-1 rid=0",
       {"big/big_0 0 200-500 72.09 []", "dog/dog_1 2 -1--1 -1.00 []", "the/the_2 0 500-700 72.09 []"},
       "hits=0.00, ukey= tags=000"},
      {"an unkey phrase with a placeholder voids an answer holding one of its alternatives",
       "the cat",
       "{::cmd{f_ukey=true}}@@{::words{dog},{cat}}|the",
       "-ss-",
       4,
       {path_of({say("the"), say("cat")})},
       "acc=0.00 flu=-1.00 comp=-1.00 score=0.00 sid=-1 rid=-1",
       {},
       "hits= ukey=1.00, tags="},
      {"no speech, with key groups",
       "hello world",
       "hello|world#cat",
       "----",
       4,
       {},
       "acc=0.00 flu=-1.00 comp=-1.00 score=0.00 sid=-1 rid=-1",
       {},
       "hits=0.00,0.00, ukey= tags="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.run(kDialogueMode, c.reference, c.script, c.paths, c.blocks, c.keys), "");
    const nlohmann::json doc = u.result();
    ASSERT_FALSE(doc.is_null());
    EXPECT_EQ(head_of(doc), c.head);
    EXPECT_EQ(words_of(doc), c.words);
    EXPECT_EQ(keywords_of(doc), c.marks);
  }
}

// The real detector holds back the newest audio of a block while speech goes on, so the
// copy it hands out at a speech begin does not end at the last byte it was given. Speech
// begins in block 1 (session bytes 6400-12800); the copy is input[b, e) of that block, so
// the utterance starts at byte 6400 + b, whatever the detector kept behind.
TEST(DialogueMode, WordTimesCountFromWhereTheHandedOutSpeechBegins) {
  struct slice_case {
    std::size_t begin, end;
    std::vector<std::string> words;
  };
  const slice_case cases[] = {
      {0, 0, {"hello/hello_0 0 200-600 72.09 []"}},        // the whole block: 200 ms
      {0, 3200, {"hello/hello_0 0 200-600 72.09 []"}},     // newest 100 ms held back
      {1600, 4800, {"hello/hello_0 0 250-650 72.09 []"}},  // starts 50 ms in: 250 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.begin);
    SCOPED_TRACE(c.end);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    u.rig.fakes.vad.slice_begin = c.begin;
    u.rig.fakes.vad.slice_end = c.end;
    ASSERT_EQ(u.run(kDialogueMode, "hello", "-ss-", {path_of({say("hello")})}, 4), "");
    EXPECT_EQ(words_of(u.result()), c.words);
  }
}

TEST(DialogueMode, NothingIsLentWhileStreaming) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kDialogueMode, "hello world", "-ss-s", {path_of({say("hello")})}, "", true), 0);
  ASSERT_EQ(u.feed_to(5), 0);
  EXPECT_EQ(u.document(), "");
}

TEST(DialogueMode, BeginSessionForgetsTheUnkeyPhrases) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kDialogueMode, "the cat", "-ss-", {path_of({say("the"), say("cat")})},
                    "{::cmd{f_ukey=true}} cat"),
            0);
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_EQ(u.end(), 0);
  ASSERT_EQ(head_of(u.result()), "acc=0.00 flu=-1.00 comp=-1.00 score=0.00 sid=-1 rid=-1");

  ASSERT_EQ(u.begin(kDialogueMode, "the cat", "-ss-", {path_of({say("the"), say("cat")})}, "NULL"), 0);
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(head_of(u.result()), "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=0");
}

TEST(DialogueMode, CandidateAnswersAreBounded) {
  struct bound_case {
    const char* limit;
    const char* reference;
    int result;
    int code;
  };
  const bound_case cases[] = {
      {"3", "hello|world|the cat", 0, 0},
      {"2", "hello|world|the cat", 1, 100111},
      {"2", "hello|world", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + " " + c.reference);
    utterance_rig u(false);
    u.rig.kit.keys["dyn_net.max_dyn_net_pron_num"] = c.limit;
    ASSERT_EQ(u.rig.init(), 0);
    ASSERT_EQ(u.begin(kDialogueMode, nullptr, "-"), 0);
    u.rig.fakes.journal.clear();
    EXPECT_EQ(u.set_reference(c.reference), c.result);
    EXPECT_EQ(code(), c.code);
    // A refused reference adapts nothing.
    EXPECT_EQ(u.rig.fakes.calls("mixed ").size(), c.result == 0 ? 1u : 0u);
  }
}

// GBK 0x96 0x7C (the traditional character for "east") ends in the byte of '|'. Inside an
// answer it is a character like any other (English drops it), not a separator: each
// reference below holds exactly as many answers as the bound allows.
TEST(DialogueMode, SeparatorBytesInsideDoubleByteCharactersDoNotSplit) {
  const std::string east = "\x96\x7C";
  struct split_case {
    const char* limit;
    std::string reference;
  };
  const split_case cases[] = {
      {"1", "hello " + east + " world"},
      {"2", "hello " + east + " world|the cat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + " " + c.reference);
    utterance_rig u(false);
    u.rig.kit.keys["dyn_net.max_dyn_net_pron_num"] = c.limit;
    ASSERT_EQ(u.rig.init(), 0);
    ASSERT_EQ(u.begin(kDialogueMode, nullptr, "-"), 0);
    EXPECT_EQ(u.set_reference(c.reference.c_str()), 0) << code();
  }
}

TEST(DialogueMode, PlaceholderAlternativesBecomeAnswersOfOnePiece) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kDialogueMode, "hello world|the @@{::words{big,dog},{cat}}", "-ss-",
                    {path_of({say("the"), say("cat")})}),
            0)
      << code();
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_EQ(u.end(), 0);
  const nlohmann::json doc = u.result();
  EXPECT_EQ(head_of(doc), "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=1");
  // The alternative's words carry the placeholder's key.
  EXPECT_EQ(words_of(doc),
            (std::vector<std::string>{"the/the_0 0 200-400 72.09 []", "cat/@@_1 0 400-700 72.09 []"}));
}

TEST(DialogueMode, PlaceholderExpansionIsBoundedBeforeAdaptation) {
  struct bound_case {
    const char* groups;  // "candidate_refs_group_num"
    const char* limit;   // "dyn_net.max_dyn_net_pron_num"
    const char* reference;
    int result;
    int code;
  };
  const bound_case cases[] = {
      {"1", "3", "the @@{::words{big,dog},{cat},{dog}}", 0, 0},
      {"1", "2", "the @@{::words{big,dog},{cat},{dog}}", 1, 100111},
      // Two placeholders multiply: 2 x 2 answers.
      {"2", "4", "@@{::words{big},{the}} @@{::words{dog},{cat}}", 0, 0},
      {"2", "3", "@@{::words{big},{the}} @@{::words{dog},{cat}}", 1, 100111},
      // More placeholders than allowed: the piece is skipped, nothing is counted.
      {"1", "1", "@@{::words{big},{the}} @@{::words{dog},{cat}}|hello", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.groups) + " " + c.limit + " " + c.reference);
    utterance_rig u(false);
    u.rig.kit.keys["candidate_refs_group_num"] = c.groups;
    u.rig.kit.keys["dyn_net.max_dyn_net_pron_num"] = c.limit;
    ASSERT_EQ(u.rig.init(), 0);
    ASSERT_EQ(u.begin(kDialogueMode, nullptr, "-"), 0);
    u.rig.fakes.journal.clear();
    EXPECT_EQ(u.set_reference(c.reference), c.result);
    EXPECT_EQ(code(), c.code);
    EXPECT_EQ(u.rig.fakes.calls("mixed ").size(), c.result == 0 ? 1u : 0u);
  }
}

TEST(DialogueMode, ReferenceWithoutAnswersFails) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  EXPECT_EQ(u.begin(kDialogueMode, "#|", "-"), 1);
  EXPECT_EQ(code(), 100003);
}

TEST(DialogueMode, DetectorFailureInSpeechKeepsTheUtterance) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kDialogueMode, "hello world", "-sxs-", {path_of({say("hello")}), path_of({say("world")})}), 0);
  EXPECT_EQ(u.feed_to(5), 1);
  EXPECT_EQ(code(), 200010);
  ASSERT_EQ(u.feed_more(2), 0);
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(words_of(u.result()),
            (std::vector<std::string>{"hello/hello_0 0 200-600 72.09 []", "world/world_1 0 600-1000 72.09 []"}));
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has no answers
// to choose from: neither the earlier reference's nor those parsed from the rejected text
// before its refusal. EndSession fails with 100003 and no document is left. A session
// that heard nothing keeps its no-speech document.
TEST(DialogueMode, RejectedReferenceIsNotEvaluated) {
  struct ref_case {
    const char* first;   // accepted, nullptr: none
    const char* second;  // rejected, nullptr: none
    int code;            // the rejection's
  };
  const ref_case cases[] = {
      {"the cat", "#|", 100003},
      // The third answer is past the limit of 2: the first two were parsed before the refusal.
      {"hello", "the cat|big dog|hello", 100111},
      {nullptr, "the cat|big dog|hello", 100111},
      {nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    const std::string name =
        std::string(c.first == nullptr ? "none" : c.first) + " / " + (c.second == nullptr ? "none" : c.second);
    utterance_rig u(false);
    u.rig.kit.keys["dyn_net.max_dyn_net_pron_num"] = "2";
    ASSERT_EQ(u.rig.init(), 0);
    ASSERT_EQ(u.begin(kDialogueMode, c.first, "-ss-", {path_of({say("the"), say("cat")})}), 0) << name;
    if (c.second != nullptr) {
      EXPECT_EQ(u.set_reference(c.second), 1) << name;
      EXPECT_EQ(code(), c.code) << name;
    }
    EXPECT_EQ(u.feed_to(4), 0) << name;
    log_capture log;
    EXPECT_EQ(u.end(), 1) << name;
    EXPECT_EQ(code(), 100003) << name;
    EXPECT_TRUE(log.contains("the session has no accepted reference")) << name << log.all();
    EXPECT_EQ(u.document(), "") << name;
  }
  // Nothing heard: the no-speech document, as with a reference.
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kDialogueMode, nullptr, "----"), 0);
  ASSERT_EQ(u.feed_to(4), 0);
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(head_of(u.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}

}  // namespace
