// The free talk mode through the exports over the real engine base and scripted fakes.
// Accuracies worked by hand as in the paragraph test: conf 1.0 -> 72.09, 0.5 -> 52.05.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/utterance_rig.h"

namespace {

using yk_test::head_of;
using yk_test::kFreeTalkMode;
using yk_test::path_of;
using yk_test::say;
using yk_test::utterance_rig;
using yk_test::words_of;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

// The first case's accuracy is the mean over its three words, (72.09 + 52.05 + 72.09) / 3 = 65.41.
// With completion at -1 the score equals that accuracy. A read that yields an empty path ends in
// the same document as no speech at all.
TEST(FreeTalkMode, GoldenDocuments) {
  struct golden_case {
    const char* name;
    const char* script;
    std::size_t blocks;
    // One path per utterance, in order: "-ss-s" has two runs of speech, and the second is still
    // open when the audio ends.
    std::vector<yk_test::best_path> paths;
    std::string head;
    // Each entry reads word/reference key, tag, begin-end, accuracy, [phones]; here the key is
    // empty and both times are -1, hence "-1--1".
    std::vector<std::string> words;
  };
  const golden_case cases[] = {
      {"two utterances: every word matched, no times, no phones",
       "-ss-s",
       5,
       {path_of({say("hello"), say("big", 0.5f)}), path_of({say("world")})},
       "acc=65.41 flu=1.00 comp=-1.00 score=65.41 sid=-1 rid=-1",
       {"hello/ 0 -1--1 72.09 []", "big/ 0 -1--1 52.05 []", "world/ 0 -1--1 72.09 []"}},
      {"no speech", "----", 4, {}, "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1", {}},
      {"speech without words", "-ss-", 4, {{}}, "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.run(kFreeTalkMode, "any text at all", c.script, c.paths, c.blocks), "");
    const nlohmann::json doc = u.result();
    ASSERT_FALSE(doc.is_null());
    EXPECT_EQ(head_of(doc), c.head);
    EXPECT_EQ(words_of(doc), c.words);
  }
}

TEST(FreeTalkMode, AnyReferenceIsAccepted) {
  // The paragraph mode refuses a reference without words, such as "" or "#|", with 100003.
  for (const char* text : {"", "#|#", "hello world"}) {
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    EXPECT_EQ(u.begin(kFreeTalkMode, text, "-"), 0) << text;
    EXPECT_EQ(code(), 0);
  }
}

TEST(FreeTalkMode, MiddleResultDropsTheLastTwoWords) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  ASSERT_EQ(u.begin(kFreeTalkMode, nullptr, "-sss", {}, "", true), 0);
  // Each read returns the same three words, so holding back two leaves "hello" alone. Were "big"
  // counted too, the accuracy would be (72.09 + 52.05) / 2 = 62.07.
  u.rig.fakes.channels.path_source = [](const std::string&) {
    return path_of({say("hello"), say("big", 0.5f), say("world")});
  };
  EXPECT_EQ(u.document(), "");
  ASSERT_EQ(u.feed_to(3), 0);
  const nlohmann::json doc = u.result();
  ASSERT_FALSE(doc.is_null());
  EXPECT_EQ(head_of(doc), "acc=72.09 flu=-1.00 comp=-1.00 score=-1.00 sid=0 rid=-1");
  EXPECT_EQ(words_of(doc), (std::vector<std::string>{"hello/ 0 -1--1 72.09 []"}));
}

TEST(FreeTalkMode, DetectorFailureInSpeechKeepsTheUtterance) {
  utterance_rig u;
  ASSERT_TRUE(u.initialised);
  // Block 0 is silence, block 1 speech, and the detector fails on block 2.
  ASSERT_EQ(u.begin(kFreeTalkMode, nullptr, "-sx", {path_of({say("hello")})}), 0);
  EXPECT_EQ(u.feed_to(3), 1);
  EXPECT_EQ(code(), 200010);
  // The session still ends normally after the failed call, and the word heard is scored.
  ASSERT_EQ(u.end(), 0);
  EXPECT_EQ(words_of(u.result()), (std::vector<std::string>{"hello/ 0 -1--1 72.09 []"}));
}

}  // namespace
