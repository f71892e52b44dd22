// Scoring rules the paragraph, free talk and dialogue modes share, driven through the
// exports over the real engine base and scripted fakes (see tests/support/utterance_rig.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/utterance_rig.h"

namespace {

using yk_test::path_of;
using yk_test::say;
using yk_test::utterance_rig;

// A fluency model without the phone "g": the sentence fluency stops at "big", whose
// fluency and that of every later word stay -1 (not computed). The overall fluency is the
// mean of the words that have one: "hello", four phones of 100 ms against a mean of
// 0.1 s, has 1.0; a mean taking the -1 markers in would give (1 - 1 - 1) / 3.
TEST(UtteranceScoring, OverallFluencyLeavesOutWordsWithoutFluency) {
  for (int mode : {yk_test::kParagraphMode, yk_test::kFreeTalkMode, yk_test::kDialogueMode}) {
    utterance_rig u(false);
    std::string fluency;
    for (const char* p : {"hh", "ax", "l", "ow", "w", "er", "d", "b", "ih"}) fluency += std::string(p) + " 0.1 0.05\n";
    u.rig.kit.resources["fluency"] = fluency;
    ASSERT_EQ(u.rig.init(), 0);
    ASSERT_EQ(u.run(mode, "hello big world", "-sss-", {path_of({say("hello"), say("big"), say("world")})}, 5), "")
        << mode;
    const nlohmann::json doc = u.result();
    ASSERT_TRUE(doc["words"].is_array()) << mode;
    std::vector<double> words;
    for (const auto& w : doc["words"]) words.push_back(w["pron_fluency"].get<double>());
    EXPECT_EQ(words, (std::vector<double>{1.0, -1.0, -1.0})) << mode;
    EXPECT_EQ(doc["pron_fluency"].get<double>(), 1.0) << mode;
  }
}

}  // namespace
