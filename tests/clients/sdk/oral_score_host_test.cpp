// The SDK front over a scripted shim: sessions, refusals, failures at every step,
// the watchdog and QELDestroy. One report per session throughout.
#include "clients/sdk/oral_score_host.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clients/sdk/evaluation_process.h"
#include "tests/support/qel_reports.h"
#include "tests/support/scripted_shim.h"

using namespace std::chrono_literals;
using yk_test::qel_reports;
using yk_test::scripted_shim;

namespace {

// Long enough that a report which should not come would have come.
constexpr auto kQuiet = 300ms;

// Tests call init() themselves, so that the state before initialisation can be tested too. The
// fixture object outlives TearDown, so `reports` is still there while QELUnInitSDK stops the
// workers that write to it.
class OralScoreHostTest : public testing::Test {
protected:
  void SetUp() override {
    // The shim is one object shared by the whole program. Without the reset, handle counts and the
    // index in calls(0) would carry over from the test before.
    scripted_shim::get().reset();
    // Much longer than the sleeps in these tests, so a watchdog report shows only where a test
    // shortens the period.
    yk_oral_score::set_watchdog_period(60s);
    QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  }
  void TearDown() override {
    // Some tests leave sessions open on purpose, such as four of the five in
    // SixthSessionIsRefused. Those have to end before the handles are counted below.
    QELUnInitSDK();
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
    EXPECT_FALSE(scripted_shim::get().overlap_seen());
    // The period is held outside the fixture, so a short one set by a test would otherwise stay in
    // force after it.
    yk_oral_score::set_watchdog_period(300s);
  }
  void init() {
    QELEvaluationConfig cfg{"/some/eval.cfg"};
    QELInitSDK(&cfg);
  }
  // Several callers pass a literal, so the std::string made from it is gone once send returns,
  // while the worker may still have to process the chunk. The tests thus rely on the SDK copying
  // the audio during the call. The 11 is the length of "hello world".
  void send(const char* id, const std::string& audio, bool last) {
    QELEvaluationParam p{id, 3, "2", "hello world", 11};
    QELEvaluationData d{reinterpret_cast<const unsigned char*>(audio.data()), audio.size(), last};
    QELOralEvaluation(&p, &d);
  }
  qel_reports reports;
};

TEST_F(OralScoreHostTest, Version) { EXPECT_STREQ(QELGetVersion(), "0.0.2"); }

TEST_F(OralScoreHostTest, BeforeInitReportsFiveOnTheCallingThread) {
  send("s1", "abcd", true);
  // The refusal is made inside the call, so the report is there without waiting. The result
  // pointer is not null even here, but its record has no words.
  const auto got = reports.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 5);
  EXPECT_EQ(got[0].session, "s1");
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(got[0].null_result);
  EXPECT_TRUE(got[0].result.words.empty());
  EXPECT_EQ(scripted_shim::get().handles_made(), 0);
}

// The vector has no lock and the test does not wait for it: the codes are expected to be there
// when QELInitSDK returns.
struct init_seen {
  std::vector<int> codes;
  static void callback(int code, void* user) { static_cast<init_seen*>(user)->codes.push_back(code); }
};

TEST_F(OralScoreHostTest, InitPassesTheCategoryAndReportsItsOutcome) {
  init_seen seen;
  QELSetInitSDKCallBack(&init_seen::callback, &seen);
  // Three inits follow: the first fails in the engine and gives 5, the second succeeds with 0, and
  // the null configuration gives 5 again. The chunk sent after the failed one is refused with 5,
  // so a failed init leaves the SDK uninitialised.
  scripted_shim::get().fail("Init");
  init();
  scripted_shim::get().fail("Init", false);
  // Read before the second init, so these are the arguments of the failed call.
  EXPECT_EQ(scripted_shim::get().init_args(), (std::vector<std::string>{"/some/eval.cfg", "yk_voice_asr_pron_eval"}));
  send("s1", "abcd", true);
  init();
  QELInitSDK(nullptr);
  EXPECT_EQ(seen.codes, (std::vector<int>{5, 0, 5}));
  // Init outcomes go to their own callback, so the evaluation callback saw just the one refused
  // chunk.
  const auto got = reports.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 5);
}

TEST_F(OralScoreHostTest, OneChunkSessionReportsTheResultOnce) {
  init();
  send("one", "abcdef", true);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].session, "one");
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(got[0].result, scripted_shim::get().result());
  // The order matters as well as the calls: mode 3 is set with no value before BeginSession, while
  // parameter 11 and the reference text come after it. Process:6 carries the byte count of
  // "abcdef". The list is read right after the report, with no pause, so ReleaseHandle is expected
  // in it by then.
  EXPECT_EQ(scripted_shim::get().calls(0),
            (std::vector<std::string>{"GetHandle", "SetParam:3=(null)", "BeginSession", "SetParam:11=2",
                                      "SetReferenceText:hello world", "Process:6", "EndSession", "GetResult",
                                      "ReleaseHandle"}));
  // wait_for(1) can return before a wrong second report arrives, so the count is taken again after
  // a quiet time.
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.all().size(), 1u);
  // The ended id is not taken again.
  send("one", "ab", true);
  EXPECT_EQ(reports.all().back().code, 6);
}

TEST_F(OralScoreHostTest, ManyChunksGiveOneReportAtTheLast) {
  init();
  send("multi", "0123", false);
  send("multi", "4567", false);
  send("multi", "89", false);
  // An empty last chunk ends the session without adding audio: 4 + 4 + 2 bytes stay 10. One handle
  // in all shows that chunks with the same id join one session.
  send("multi", "", true);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(scripted_shim::get().audio(0), "0123456789");
  EXPECT_EQ(scripted_shim::get().handles_made(), 1);
}

TEST_F(OralScoreHostTest, OddChunkLosesItsLastByte) {
  init();
  // Of five bytes four go on and "e" is dropped, not kept for the next chunk. Keeping it would
  // give "abcdef" instead of "abcdfg".
  send("odd", "abcde", false);
  send("odd", "fg", true);
  ASSERT_EQ(reports.wait_for(1).size(), 1u);
  EXPECT_EQ(scripted_shim::get().audio(0), "abcdfg");
}

// Every field of the engine's record has a value of its own, so that a field copied from
// its neighbour shows.
TEST_F(OralScoreHostTest, EveryResultFieldReachesTheHost) {
  YKASR_PronEvalRes want;
  want.pron_accuracy = 81.5f;
  want.pron_fluency = 72.25f;
  want.pron_completion = 0.75f;
  want.sentence_id = 3;
  want.reftext_id = 5;
  want.score = 66.0f;
  // The two hit lists differ in length as well as in content, so a swap or a list cut short shows.
  want.keyword_hits = {1.0f, 0.0f};
  want.ukeyword_hits = {0.0f, 1.0f, 1.0f};
  YK_ASR_PronEval_Word ten;
  ten.mbtm = 120;
  ten.metm = 480;
  ten.pron_accuracy = 90.5f;
  ten.pron_fluency = 88.0f;
  ten.word = "ten";
  ten.rword = "tan";
  ten.tag = WT_SUBSTITUTE;
  ten.keyword_tag = 1;
  YK_ASR_PronEval_Phone t;
  t.phone = "T";
  t.rphone = "D";
  t.rletter = "t";
  t.mbtm = 120;
  t.metm = 200;
  t.pron_accuracy = 95.0f;
  // The two flags are opposite here and the other way round in the second phone, so swapping them,
  // or fixing either to a constant, fails the comparison.
  t.stress = false;
  t.stress_detected = true;
  t.tag = 3;
  YK_ASR_PronEval_Phone eh;
  eh.phone = "EH";
  eh.rphone = "AE";
  eh.rletter = "a";
  eh.mbtm = 200;
  eh.metm = 390;
  eh.pron_accuracy = 42.0f;
  eh.stress = true;
  eh.stress_detected = false;
  eh.tag = 1;
  ten.phones = {t, eh};
  YK_ASR_PronEval_Word clubs;
  clubs.mbtm = 700;
  clubs.metm = 1250;
  clubs.pron_accuracy = 12.0f;
  clubs.pron_fluency = 34.0f;
  clubs.word = "\xC4\xE3";  // GBK bytes pass as they are
  clubs.rword = "clubs";
  clubs.tag = WT_DELETE;
  clubs.keyword_tag = 2;
  // One word with two phones and one with none, so phones that leak from one word into the next
  // would show.
  want.words = {ten, clubs};
  init();
  scripted_shim::get().set_result(want);
  send("fields", "abcd", true);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].result, want);
}

TEST_F(OralScoreHostTest, NoResultFromTheEngineGivesAnEmptyRecord) {
  init();
  scripted_shim::get().set_empty_result(true);
  send("empty", "ab", true);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  // An engine without a result still counts as success: the host gets code 0 and a pointer to a
  // default record, not a null pointer.
  EXPECT_FALSE(got[0].null_result);
  EXPECT_EQ(got[0].result, YKASR_PronEvalRes{});
}

TEST_F(OralScoreHostTest, SixthSessionIsRefused) {
  init();
  // None of these is a last chunk and the watchdog is at 60 s, so all five sessions keep their
  // slots.
  for (const char* id : {"a", "b", "c", "d", "e"}) send(id, "ab", false);
  send("f", "ab", false);
  auto got = reports.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 8);
  EXPECT_EQ(got[0].session, "f");
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  // The sixth session was refused before a handle was asked for, or the count would be 6.
  EXPECT_EQ(scripted_shim::get().handles_made(), 5);
  // A slot frees when a session ends; "f" was never created, so it may come now.
  send("a", "", true);
  // The slot is freed by the worker, not by the send above. Without this wait "f" could come too
  // early and be refused with 8 again. The count of 2 is the refusal of "f" plus the result of
  // "a".
  ASSERT_EQ(reports.wait_for(2).size(), 2u);
  send("f", "ab", true);
  got = reports.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].code, 0);
  EXPECT_EQ(got[2].session, "f");
}

// A chunk that comes after the session's last one, while the worker is still ending
// the session: refused with 6 on the calling thread, and the session's result still
// arrives, made from the audio up to the last chunk.
TEST_F(OralScoreHostTest, ChunkAfterTheLastIsRefusedAndTheResultKept) {
  // The last two cases would be errors of another kind in an open session. A null pointer with
  // length 100, for one, gives 7 in ChunkThatCannotBeCopiedEndsTheSession. Here the ended session
  // has to be noticed first, so all five give 6.
  const struct {
    const char* what;
    const unsigned char* audio;
    std::uint64_t length;
    bool is_end;
    bool no_data;
  } cases[] = {
      {"more audio", reinterpret_cast<const unsigned char*>("wxyz"), 4, false, false},
      {"a second last chunk", reinterpret_cast<const unsigned char*>("wxyz"), 4, true, false},
      {"an empty last chunk", nullptr, 0, true, false},
      {"a chunk that cannot be copied", nullptr, 100, false, false},
      {"no chunk at all", nullptr, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A reset in each round makes audio(0) and handles_made() below refer to this case alone.
    scripted_shim::get().reset();
    qel_reports local;
    QELSetEvaluationCallBack(&qel_reports::callback, &local);
    init();
    // The hold has to be in place before the chunk is sent, or the worker could run through
    // EndSession and finish the session before the late chunk comes.
    scripted_shim::get().hold("EndSession");
    send("s", "abcd", true);
    const bool held = scripted_shim::get().wait_held("EndSession", 10s);
    QELEvaluationParam p{"s", 3, "2", "hello world", 11};
    QELEvaluationData d{c.audio, c.length, c.is_end};
    QELOralEvaluation(&p, c.no_data ? nullptr : &d);
    // Copied while the worker is still held, so the session's own result cannot be in it yet.
    const auto refused = local.all();
    scripted_shim::get().release("EndSession");
    // The check on `held` waits until after the release. A test that stopped while the shim still
    // held the worker would leave it stuck when TearDown ends the SDK.
    EXPECT_TRUE(held);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, 6);
    EXPECT_EQ(refused[0].session, "s");
    EXPECT_EQ(refused[0].thread, std::this_thread::get_id());
    const auto got = local.wait_for(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].code, 0);
    EXPECT_EQ(got[1].session, "s");
    EXPECT_EQ(got[1].result, scripted_shim::get().result());
    // Ends the workers before `local` goes out of scope, and clears the ended ids so that the next
    // case can use "s" again.
    QELUnInitSDK();
    EXPECT_EQ(scripted_shim::get().audio(0), "abcd");
    EXPECT_EQ(scripted_shim::get().handles_made(), 1);
    EXPECT_EQ(local.all().size(), 2u);
  }
}

TEST_F(OralScoreHostTest, DestroyedIdsAreRefused) {
  init();
  // Destroying an id that has no session still marks it as ended, so a later first chunk is
  // refused with 6 and no handle is made.
  QELDestroy("never-used");
  send("never-used", "ab", true);
  ASSERT_EQ(reports.all().size(), 1u);
  EXPECT_EQ(reports.all()[0].code, 6);
  EXPECT_EQ(scripted_shim::get().handles_made(), 0);
}

TEST_F(OralScoreHostTest, DestroyMidSessionReportsNothing) {
  init();
  // With 100 ms in Process and a destroy after about 20 ms, the destroy lands while the engine is
  // at work. The quiet time that follows outlasts the remaining 80 ms or so.
  scripted_shim::get().delay("Process", 100ms);
  send("mid", "abcd", false);
  std::this_thread::sleep_for(20ms);  // the worker is inside Process now
  QELDestroy("mid");
  std::this_thread::sleep_for(kQuiet);
  EXPECT_TRUE(reports.all().empty());
  EXPECT_EQ(scripted_shim::get().handles_open(), 0);
  send("mid", "ab", true);
  ASSERT_EQ(reports.all().size(), 1u);
  EXPECT_EQ(reports.all()[0].code, 6);
}

// Each engine step of a session made to fail: one report of 7 from the worker, the
// handle released, the id ended.
TEST_F(OralScoreHostTest, FailingEngineStepEndsTheSession) {
  for (const char* step : {"Process", "EndSession", "GetResult"}) {
    SCOPED_TRACE(step);
    scripted_shim::get().reset();
    qel_reports local;
    QELSetEvaluationCallBack(&qel_reports::callback, &local);
    init();
    scripted_shim::get().fail(step);
    send("s", "abcd", true);
    const auto got = local.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 7);
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(got[0].result.words.empty());
    // Gives the worker time to finish with the handle after its report, before the handle count
    // and the call list are read.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
    const auto calls = scripted_shim::get().calls(0);
    EXPECT_EQ(calls.back(), "ReleaseHandle");
    // After a failure on the worker the id is spent and gives 6, unlike a failed set-up step,
    // which leaves the id free.
    send("s", "ab", true);
    EXPECT_EQ(local.wait_for(2).back().code, 6);
    EXPECT_EQ(local.all().size(), 2u);
    QELUnInitSDK();
  }
}

// Each set-up step made to fail: 7 on the calling thread, no session, the id usable.
TEST_F(OralScoreHostTest, FailingBeginStepCreatesNoSession) {
  // The count includes the failing call itself. For SetParam:3 these are GetHandle and SetParam,
  // so 2, and with ReleaseHandle the list has 3 entries. SetParam is named with its argument
  // because a session calls it twice.
  const struct {
    const char* step;
    int calls_before_release;  // shim calls made before the handle is given back
  } cases[] = {{"GetHandle", 0},
              {"SetParam:3=(null)", 2},
              {"BeginSession", 3},
              {"SetParam:11=2", 4},
              {"SetReferenceText", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    scripted_shim::get().reset();
    qel_reports local;
    QELSetEvaluationCallBack(&qel_reports::callback, &local);
    init();
    scripted_shim::get().fail(c.step);
    send("s", "ab", true);
    auto got = local.all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 7);
    EXPECT_EQ(got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
    // When GetHandle fails there is no handle, so there is neither a call list to read nor
    // anything to release.
    if (c.calls_before_release > 0) {
      const auto calls = scripted_shim::get().calls(0);
      ASSERT_EQ(calls.size(), static_cast<std::size_t>(c.calls_before_release + 1));
      EXPECT_EQ(calls.back(), "ReleaseHandle");
    }
    scripted_shim::get().fail(c.step, false);
    send("s", "ab", true);
    got = local.wait_for(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].code, 0);
    QELUnInitSDK();
  }
}

// The engine takes the ids next to the modes (9 ignored, 10 reference merging, 12
// middle results) as parameters of their own and would evaluate in its default mode.
TEST_F(OralScoreHostTest, ModeOutsideZeroToEightCreatesNoSession) {
  init();
  // -1 and 9 lie just outside the two ends of the accepted range.
  for (std::int32_t mode : {-1, 9, 10, 12}) {
    SCOPED_TRACE(mode);
    const std::size_t before = reports.all().size();
    QELEvaluationParam p{"m", mode, "2", "hello world", 11};
    QELEvaluationData d{reinterpret_cast<const unsigned char*>("ab"), 2, true};
    QELOralEvaluation(&p, &d);
    const auto got = reports.wait_for(before + 1);
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back().code, 7);
    EXPECT_EQ(got.back().thread, std::this_thread::get_id());
    // The mode is checked before the engine is asked for anything, so no handle is made in any
    // round.
    EXPECT_EQ(scripted_shim::get().handles_made(), 0);
  }
  // The id stays usable.
  send("m", "ab", true);
  // Four refusals from the loop and this result make five.
  const auto got = reports.wait_for(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got.back().code, 0);
}

TEST_F(OralScoreHostTest, ChunkThatCannotBeCopiedEndsTheSession) {
  init();
  send("bad", "ab", false);
  QELEvaluationParam p{"bad", 3, "2", "hello world", 11};
  // 100 bytes are announced behind a null pointer. The open session ends with 7 on the calling
  // thread, not on its worker.
  QELEvaluationData d{nullptr, 100, false};
  QELOralEvaluation(&p, &d);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 7);
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  // Only two bytes stand behind this length, so it has to be refused from the number alone, before
  // the audio is read.
  QELEvaluationData huge{reinterpret_cast<const unsigned char*>("ab"), yk_oral_score::kMaxChunkBytes + 1, true};
  p.session_id = "huge";
  QELOralEvaluation(&p, &huge);
  EXPECT_EQ(reports.wait_for(2).back().code, 7);
  // Time for the worker of "bad" to add a wrong second report for the session that has already
  // ended.
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.all().size(), 2u);
}

TEST_F(OralScoreHostTest, WatchdogEndsASessionBetweenChunks) {
  init();
  yk_oral_score::set_watchdog_period(100ms);
  // Taken before the chunk is sent, so the time measured cannot come out shorter than the
  // watchdog's own wait.
  const auto start = std::chrono::steady_clock::now();
  send("idle", "abcd", false);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  // A session ended by the watchdog ends like one with a last chunk: EndSession and GetResult run,
  // and the host gets a full result with code 0.
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].result, scripted_shim::get().result());
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(scripted_shim::get().calls(0),
            (std::vector<std::string>{"GetHandle", "SetParam:3=(null)", "BeginSession", "SetParam:11=2",
                                      "SetReferenceText:hello world", "Process:4", "EndSession", "GetResult",
                                      "ReleaseHandle"}));
  send("idle", "ab", true);
  EXPECT_EQ(reports.wait_for(2).back().code, 6);
}

TEST_F(OralScoreHostTest, WatchdogDuringAChunkWaitsForIt) {
  init();
  yk_oral_score::set_watchdog_period(50ms);
  // The watchdog runs out at 50 ms, while Process still has about 200 ms to go.
  scripted_shim::get().delay("Process", 250ms);
  send("slow", "abcd", false);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  const auto calls = scripted_shim::get().calls(0);
  // Guards the index below: with fewer than four calls the unsigned subtraction would wrap round.
  ASSERT_GE(calls.size(), 4u);
  // The last four calls are Process:4, EndSession, GetResult and ReleaseHandle, so the chunk was
  // finished before the session was ended.
  EXPECT_EQ(calls[calls.size() - 4], "Process:4");
  EXPECT_EQ(calls[calls.size() - 3], "EndSession");
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.all().size(), 1u);
}

TEST_F(OralScoreHostTest, WatchdogFailingEndReportsSeven) {
  init();
  yk_oral_score::set_watchdog_period(50ms);
  scripted_shim::get().fail("EndSession");
  send("w7", "ab", false);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 7);
}

TEST_F(OralScoreHostTest, EveryChunkRearmsTheWatchdog) {
  init();
  yk_oral_score::set_watchdog_period(200ms);
  const auto start = std::chrono::steady_clock::now();
  // Eight chunks 60 ms apart take about 480 ms, more than twice the period. A watchdog armed only
  // by the first chunk would fire near 200 ms.
  for (int i = 0; i < 8; ++i) {
    send("busy", "ab", false);
    std::this_thread::sleep_for(60ms);
  }
  EXPECT_TRUE(reports.all().empty());
  const auto last = std::chrono::steady_clock::now();
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
  // `last` is taken about 60 ms after the final chunk, which leaves some 140 ms of the 200. From
  // the start it is 7 x 60 + 200 = 620 ms, so both limits leave a little room.
  EXPECT_GE(std::chrono::steady_clock::now() - last, 130ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 600ms);
  EXPECT_EQ(scripted_shim::get().audio(0), "abababababababab");
}

// A session reports to the callback and user set when its latest chunk came, not to the
// ones of its first chunk.
TEST_F(OralScoreHostTest, SessionReportsToTheCallbackOfItsLatestChunk) {
  init();
  qel_reports first, second;
  QELSetEvaluationCallBack(&qel_reports::callback, &first);
  send("switch", "ab", false);
  send("stays", "ab", false);
  QELSetEvaluationCallBack(&qel_reports::callback, &second);
  send("switch", "cd", true);
  const auto got = second.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].session, "switch");
  EXPECT_EQ(got[0].code, 0);
  // A session without a chunk since the change keeps the callback it had.
  yk_oral_score::set_watchdog_period(50ms);
  QELEvaluationParam p{"stays", 3, "2", "hello world", 11};
  QELEvaluationData d{reinterpret_cast<const unsigned char*>("ef"), 2, false};
  // The first callback is set for just this one chunk and then replaced. When the watchdog ends
  // "stays", the report has to go to `first`, although `second` is the one set by then.
  QELSetEvaluationCallBack(&qel_reports::callback, &first);
  QELOralEvaluation(&p, &d);
  QELSetEvaluationCallBack(&qel_reports::callback, &second);
  const auto timed_out = first.wait_for(1);
  ASSERT_EQ(timed_out.size(), 1u);
  EXPECT_EQ(timed_out[0].session, "stays");
  std::this_thread::sleep_for(kQuiet);
  // The one report is that of "switch". The fixture's own `reports` was replaced before a chunk
  // was sent, so it stays empty.
  EXPECT_EQ(second.all().size(), 1u);
  EXPECT_TRUE(reports.all().empty());
  QELUnInitSDK();  // before `first` and `second` go: a worker may still be returning from them
}

TEST_F(OralScoreHostTest, UnInitEndsEverySessionSilently) {
  init();
  scripted_shim::get().delay("Process", 50ms);
  for (const char* id : {"a", "b", "c"}) send(id, "abcd", false);
  QELUnInitSDK();
  // Checked with no pause, so QELUnInitSDK has to return only after the workers have given their
  // handles back, even those delayed in Process.
  EXPECT_EQ(scripted_shim::get().handles_open(), 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(reports.all().empty());
  // A fresh SDK: not initialised, no callback kept, no ended ids.
  QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  send("a", "ab", true);
  ASSERT_EQ(reports.all().size(), 1u);
  EXPECT_EQ(reports.all()[0].code, 5);
  init();
  // Id "a" had a session before QELUnInitSDK and works again, with code 0 as the second report.
  send("a", "ab", true);
  EXPECT_EQ(reports.wait_for(2).back().code, 0);
}

// A callback that starts the next session and destroys another from the worker.
TEST_F(OralScoreHostTest, CallbacksMayCallTheSdk) {
  init();
  struct chain {
    qel_reports* reports;
    static void callback(int code, const char* id, const YKASR_PronEvalRes* res, void* user) {
      auto* self = static_cast<chain*>(user);
      // The report is recorded before the SDK is called again, so "first" stands ahead of "second"
      // in the list.
      qel_reports::callback(code, id, res, self->reports);
      // Only the report of "first" starts another session; without the condition the report of
      // "second" would send again.
      if (std::string(id) == "first") {
        // This runs on the worker of "first", inside its callback. If the SDK held a lock here
        // that QELDestroy or QELOralEvaluation needs, the test would hang.
        QELDestroy("other");
        QELEvaluationParam p{"second", 3, "2", "x", 1};
        QELEvaluationData d{reinterpret_cast<const unsigned char*>("ab"), 2, true};
        QELOralEvaluation(&p, &d);
      }
    }
  } c{&reports};
  QELSetEvaluationCallBack(&chain::callback, &c);
  send("other", "ab", false);
  send("first", "ab", true);
  const auto got = reports.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].session, "first");
  EXPECT_EQ(got[1].session, "second");
  EXPECT_EQ(got[1].code, 0);
  // "other" was destroyed while open and has to stay silent; a third report would be its.
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.all().size(), 2u);
}

}  // namespace
