// The periodic timer over the shared timer thread.
#include "clients/sdk/evaluation_timer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "clients/sdk/timer_service.h"

using namespace std::chrono_literals;
using yk_oral_score::EvaluationTimer;
using yk_oral_score::timer_service;

namespace {

class counting_timer : public EvaluationTimer {
public:
  ~counting_timer() override { Stop(); }
  std::atomic<int> ticks{0};
  std::atomic<bool> in_handler{false};
  std::atomic<bool> slow{false};         // each tick takes 100 ms
  std::atomic<bool> kill_inside{false};  // the first tick kills its own timer
  std::atomic<bool> after_handler_ran_late{false};
  std::atomic<bool> stopped{false};

protected:
  void OnTimer() override {
    if (stopped) after_handler_ran_late = true;
    in_handler = true;
    ++ticks;
    if (kill_inside) Kill();
    if (slow) std::this_thread::sleep_for(100ms);
    if (stopped) after_handler_ran_late = true;
    in_handler = false;
  }
};

bool wait_until(const std::atomic<int>& value, int at_least, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (value < at_least) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(EvaluationTimer, TicksPeriodicallyWhileActive) {
  counting_timer t;
  EXPECT_FALSE(t.IsActive());
  t.Start(10);
  EXPECT_TRUE(t.IsActive());
  EXPECT_TRUE(wait_until(t.ticks, 3));
  t.Stop();
  EXPECT_FALSE(t.IsActive());
  const int seen = t.ticks;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(t.ticks, seen);
}

TEST(EvaluationTimer, StartOnARunningTimerReplacesIt) {
  const std::size_t before = timer_service::instance().size();
  counting_timer t;
  t.Start(1000);
  t.Start(1000);
  t.Start(1000);
  EXPECT_EQ(timer_service::instance().size(), before + 1);
  t.Stop();
  EXPECT_EQ(timer_service::instance().size(), before);
}

TEST(EvaluationTimer, SetSecondsThenRestartUsesThePeriod) {
  const std::size_t before = timer_service::instance().size();
  counting_timer t;
  t.SetSeconds(2);
  t.Restart();
  EXPECT_TRUE(t.IsActive());
  EXPECT_EQ(timer_service::instance().size(), before + 1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.ticks, 0);  // first tick two seconds away
  t.Stop();
}

// A tick already running when Stop is called: Stop returns after it, and none follows.
TEST(EvaluationTimer, NoHandlerAfterStopReturns) {
  counting_timer t;
  t.slow = true;
  t.Start(5);
  while (!t.in_handler) std::this_thread::sleep_for(1ms);
  t.Stop();
  t.stopped = true;
  EXPECT_FALSE(t.in_handler);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(t.after_handler_ran_late);
}

// The handler killed its own timer and is still running: a Stop from outside waits
// for it all the same.
TEST(EvaluationTimer, StopWaitsForAHandlerWhoseTimerIsGone) {
  counting_timer t;
  t.kill_inside = true;
  t.slow = true;
  t.Start(5);
  ASSERT_TRUE(wait_until(t.ticks, 1));
  t.Stop();
  t.stopped = true;
  EXPECT_FALSE(t.in_handler);
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(t.after_handler_ran_late);
  EXPECT_EQ(t.ticks, 1);
}

TEST(EvaluationTimer, KillFromTheHandlerReturns) {
  counting_timer t;
  t.kill_inside = true;
  t.Start(5);
  ASSERT_TRUE(wait_until(t.ticks, 1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.ticks, 1);
  // Active still (only Stop clears it), but no timer remains.
  EXPECT_TRUE(t.IsActive());
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The timer thread ends once no timer is left, and the next timer starts a new one.
TEST(TimerService, IdleThreadEndsAndTheNextTimerStartsAnother) {
  counting_timer t;
  t.Start(1000);
  EXPECT_FALSE(timer_service::stop_idle_thread());  // a timer exists
  t.Stop();
  const std::size_t with_thread = thread_count();
  EXPECT_TRUE(timer_service::stop_idle_thread());
  // A joined thread can stay listed for a moment.
  for (int i = 0; i < 200 && thread_count() != with_thread - 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(thread_count(), with_thread - 1);
  EXPECT_TRUE(timer_service::stop_idle_thread());  // nothing left to end
  t.Start(5);
  EXPECT_TRUE(wait_until(t.ticks, 3));
  EXPECT_EQ(thread_count(), with_thread);
  t.Stop();
  EXPECT_TRUE(timer_service::stop_idle_thread());
}

}  // namespace
