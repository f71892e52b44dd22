// A session begun on a handle after an earlier one, when BeginSession fails half-way:
// nothing of the earlier session is lent or evaluated. Through the exports over the
// scripted fakes; the earlier sessions' figures are worked as in the modes' own tests
// (word modes: 100 atan(w x conf) / (pi / 2) with w 2.8333, or 1.4167 for the word
// mode's first pass; sentence-family modes: w 2.1333, conf 1.0 -> 72.09).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/utterance_rig.h"

namespace {

using yk_test::head_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::utterance_rig;

int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

const std::string kEmpty = "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1";

// The channel reset of BeginSession fails (a network cannot be detached): the call fails
// with 200006, and the handle holds no earlier result, speech or reference. GetResult
// lends nothing of the earlier session, and EndSession finds no speech.
TEST(ModeSessions, FailedBeginSessionForgetsTheEarlierSession) {
  struct Case {
    const char* name;
    int mode;
    const char* reference;
    const char* script;         // detector script of the earlier session ("" speech throughout)
    std::string earlier;        // the earlier session's result
    std::string after_failure;  // the document GetResult gives after the failed BeginSession
  };
  const Case cases[] = {
      // First pass only (factor 0.5): the reference alignment reads an empty path.
      {"word", 0, "cat", "", "acc=60.87 flu=1.00 comp=1.00 score=60.87 sid=-1 rid=-1", kEmpty},
      {"word realtime", 2, "cat|dog", "", "acc=78.40 flu=1.00 comp=0.50 score=78.40 sid=-1 rid=-1", kEmpty},
      {"dialogue", yk_test::kDialogueMode, "the cat|big dog", "-ss-",
       "acc=72.09 flu=1.00 comp=1.00 score=0.72 sid=-1 rid=0", "no document"},
      {"multi-sentence", 7, "hello world|the cat", "", "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=1 rid=1",
       kEmpty},
      {"sentence", 3, "the cat", "", "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1", kEmpty},
      {"paragraph", 4, "the cat", "", "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=0", "no document"},
      {"free talk", 5, "", "", "acc=72.09 flu=1.00 comp=-1.00 score=72.09 sid=-1 rid=-1", "no document"},
  };
  for (const Case& c : cases) {
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.begin(c.mode, c.reference, c.script, {path_of({say("the"), say("cat")})}), 0) << c.name;
    ASSERT_EQ(u.feed_to(4), 0) << c.name << " code " << code();
    ASSERT_EQ(u.end(), 0) << c.name << " code " << code();
    ASSERT_EQ(head_of(u.result()), c.earlier) << c.name;

    u.rig.fakes.channels.rc["child"] = 1;
    EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_BeginSession(u.h), 0) << c.name;
    EXPECT_EQ(code(), 200006) << c.name;
    u.rig.fakes.channels.rc.erase("child");
    const auto doc = u.result();
    EXPECT_EQ(doc.is_null() ? std::string("no document") : head_of(doc), c.after_failure) << c.name;
    EXPECT_EQ(u.end(), 0) << c.name << " code " << code();
    EXPECT_EQ(head_of(u.result()), kEmpty) << c.name;
  }
}

}  // namespace
