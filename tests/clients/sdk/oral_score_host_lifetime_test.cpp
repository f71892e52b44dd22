// When host callbacks may run: once QELDestroy or QELUnInitSDK has returned, no
// callback of the ended session is running or starts; the same calls made from inside
// a callback return instead of waiting for themselves.
#include "clients/sdk/oral_score_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "clients/sdk/evaluation_process.h"
#include "tests/support/qel_reports.h"
#include "tests/support/scripted_shim.h"

using namespace std::chrono_literals;
using yk_test::qel_reports;
using yk_test::scripted_shim;

namespace {

void init() {
  QELEvaluationConfig cfg{"eval.cfg"};
  QELInitSDK(&cfg);
}

void send(const char* id, bool last) {
  QELEvaluationParam p{id, 3, "2", "hello world", 11};
  QELEvaluationData d{reinterpret_cast<const unsigned char*>("abcd"), 4, last};
  QELOralEvaluation(&p, &d);
}

// Waits for a flag another thread sets, up to a limit.
bool wait_flag(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!flag) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A callback that takes its time and notes whether it was still running, or began,
// after the test's stopping call had returned.
struct slow_host {
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  std::atomic<bool> stop_returned{false};
  std::atomic<bool> ran_after_stop{false};
  std::atomic<int> calls{0};
  std::atomic<int> last_code{-1};

  static void callback(int code, const char*, const YKASR_PronEvalRes*, void* user) {
    auto* self = static_cast<slow_host*>(user);
    if (self->stop_returned) self->ran_after_stop = true;
    ++self->calls;
    self->last_code = code;
    self->entered = true;
    std::this_thread::sleep_for(200ms);
    if (self->stop_returned) self->ran_after_stop = true;
    self->left = true;
  }
};

class OralScoreHostLifetime : public testing::Test {
protected:
  void SetUp() override {
    scripted_shim::get().reset();
    yk_oral_score::set_watchdog_period(60s);
  }
  void TearDown() override {
    QELUnInitSDK();
    yk_oral_score::set_watchdog_period(300s);
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
  }
};

// Each way a session reports, stopped by each ending call while its report runs.
TEST_F(OralScoreHostLifetime, NoCallbackRunsOnceTheEndingCallReturned) {
  enum class report_kind { last_chunk, watchdog, failed_step };
  const struct {
    const char* what;
    report_kind kind;
    int code;
  } reports[] = {{"last chunk", report_kind::last_chunk, 0},
                 {"watchdog", report_kind::watchdog, 0},
                 {"failed step", report_kind::failed_step, 7}};
  for (const bool uninit : {false, true}) {
    for (const auto& r : reports) {
      SCOPED_TRACE(std::string(uninit ? "QELUnInitSDK, " : "QELDestroy, ") + r.what);
      scripted_shim::get().reset();
      yk_oral_score::set_watchdog_period(r.kind == report_kind::watchdog ? 30ms : 60s);
      if (r.kind == report_kind::failed_step) scripted_shim::get().fail("Process");
      slow_host host;
      QELSetEvaluationCallBack(&slow_host::callback, &host);
      init();
      send("s", r.kind != report_kind::watchdog);
      ASSERT_TRUE(wait_flag(host.entered));
      if (uninit)
        QELUnInitSDK();
      else
        QELDestroy("s");
      host.stop_returned = true;
      EXPECT_TRUE(host.left);
      ASSERT_TRUE(wait_flag(host.left));
      std::this_thread::sleep_for(100ms);
      EXPECT_FALSE(host.ran_after_stop);
      EXPECT_EQ(host.calls, 1);
      EXPECT_EQ(host.last_code, r.code);
      QELUnInitSDK();
    }
  }
}

// A second ending call made on another thread while QELUnInitSDK already waits for a
// running report: it too returns only once that report has left.
TEST_F(OralScoreHostLifetime, EndingCallDuringUnInitWaitsForTheReport) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "QELDestroy" : "second QELUnInitSDK");
    scripted_shim::get().reset();
    slow_host host;
    QELSetEvaluationCallBack(&slow_host::callback, &host);
    init();
    send("s", true);
    ASSERT_TRUE(wait_flag(host.entered));
    std::thread first([] { QELUnInitSDK(); });
    std::this_thread::sleep_for(50ms);  // the first call is waiting for the report now
    if (destroy)
      QELDestroy("s");
    else
      QELUnInitSDK();
    host.stop_returned = true;
    EXPECT_TRUE(host.left);
    first.join();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(host.ran_after_stop);
    EXPECT_EQ(host.calls, 1);
    QELUnInitSDK();
  }
}

// Destroyed while its engine step runs: the call waits for the step, and the session
// never reports.
TEST_F(OralScoreHostLifetime, DestroyDuringAnEngineStepWaitsAndNothingIsReported) {
  scripted_shim::get().hold("EndSession");
  slow_host host;
  QELSetEvaluationCallBack(&slow_host::callback, &host);
  init();
  send("s", true);
  ASSERT_TRUE(scripted_shim::get().wait_held("EndSession", 10s));
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    QELDestroy("s");
    destroyed = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(destroyed);  // still inside the step
  scripted_shim::get().release("EndSession");
  destroyer.join();
  host.stop_returned = true;
  // The step went on to its end before the call returned.
  const auto calls = scripted_shim::get().calls(0);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 3], "EndSession");
  EXPECT_EQ(calls[calls.size() - 2], "GetResult");
  EXPECT_EQ(calls[calls.size() - 1], "ReleaseHandle");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host.calls, 0);
  EXPECT_FALSE(host.ran_after_stop);
}

// The ending calls made from inside a callback, on the session's own thread.
struct calling_host {
  std::string call;  // "destroy own", "destroy other" or "uninit"
  std::atomic<int> entered{0};
  std::atomic<int> returned{0};
  qel_reports reports;

  static void callback(int code, const char* id, const YKASR_PronEvalRes* res, void* user) {
    auto* self = static_cast<calling_host*>(user);
    qel_reports::callback(code, id, res, &self->reports);
    const std::string me = id;
    // Only the session reports, on the sessions' threads (not the refusals).
    if (code != 0 || me == "after") return;
    ++self->entered;
    if (self->call == "destroy own") {
      QELDestroy(id);
    } else if (self->call == "uninit") {
      QELUnInitSDK();
    } else {
      // Both callbacks run at once, and each ends the other's session.
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (self->entered < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
      QELDestroy(me == "a" ? "b" : "a");
    }
    ++self->returned;
  }
};

TEST_F(OralScoreHostLifetime, EndingCallsFromInsideACallbackReturn) {
  for (const char* call : {"destroy own", "destroy other", "uninit"}) {
    SCOPED_TRACE(call);
    scripted_shim::get().reset();
    calling_host host;
    host.call = call;
    QELSetEvaluationCallBack(&calling_host::callback, &host);
    init();
    const bool pair = host.call == "destroy other";
    send("a", true);
    if (pair) send("b", true);
    const int expected = pair ? 2 : 1;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (host.returned < expected && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(host.returned, expected) << "a callback did not return";
    for (const auto& r : host.reports.all()) EXPECT_EQ(r.code, 0) << r.session;
    // The ended ids stay refused, and the SDK goes on (QELUnInitSDK from a callback
    // has no effect: it would have to wait for the thread it runs on).
    send("a", true);
    EXPECT_EQ(host.reports.all().back().code, 6);
    send("after", true);
    const auto got = host.reports.wait_for(static_cast<std::size_t>(expected) + 2);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(expected) + 2);
    EXPECT_EQ(got.back().session, "after");
    EXPECT_EQ(got.back().code, 0);
    QELUnInitSDK();
  }
}

}  // namespace
