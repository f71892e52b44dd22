// The SDK front when the system gives no more threads or memory. This program defines
// pthread_create and operator new, so that a thread or an allocation of a chosen size
// can be refused on demand.
#include "clients/sdk/oral_score_host.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "clients/sdk/evaluation_process.h"
#include "tests/support/qel_reports.h"
#include "tests/support/scripted_shim.h"

using yk_test::qel_reports;
using yk_test::scripted_shim;

namespace {
std::atomic<bool> g_refuse_threads{false};
// Thread creations are counted; the one numbered g_refused_thread_at (1 first) is
// refused. 0: none.
std::atomic<int> g_threads_seen{0};
std::atomic<int> g_refused_thread_at{0};
// Allocations of exactly this many bytes are counted; the one numbered g_refused_at
// (1 first) is refused. 0: none.
std::atomic<std::size_t> g_refused_size{0};
std::atomic<int> g_seen{0};
std::atomic<int> g_refused_at{0};
}  // namespace

void* operator new(std::size_t size) {
  if (size != 0 && size == g_refused_size.load() && ++g_seen == g_refused_at.load()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using create_fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
  const bool refused_one = g_refused_thread_at.load() != 0 && ++g_threads_seen == g_refused_thread_at.load();
  if (g_refuse_threads.load() || refused_one || real == nullptr) return EAGAIN;
  return real(thread, attr, start, arg);
}

namespace {

void send(const char* id, bool last) {
  QELEvaluationParam p{id, 3, "2", "hello world", 11};
  QELEvaluationData d{reinterpret_cast<const unsigned char*>("abcd"), 4, last};
  QELOralEvaluation(&p, &d);
}

// A session whose worker cannot start is a failing set-up: 7 on the calling thread, its
// handle given back, its id still usable once threads come again.
TEST(OralScoreHostNoThread, SessionWithoutAWorkerIsRefusedWithSeven) {
  scripted_shim::get().reset();
  qel_reports reports;
  QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  QELEvaluationConfig cfg{"/some/eval.cfg"};
  QELInitSDK(&cfg);

  g_refuse_threads = true;
  send("s", true);
  g_refuse_threads = false;
  auto got = reports.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 7);
  EXPECT_EQ(got[0].session, "s");
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(scripted_shim::get().handles_made(), 1);
  EXPECT_EQ(scripted_shim::get().handles_open(), 0);

  send("s", true);
  got = reports.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].code, 0);
  EXPECT_EQ(got[1].session, "s");
  QELUnInitSDK();
  EXPECT_EQ(scripted_shim::get().handles_open(), 0);
}

// The session's worker starts but the timer thread, which the first watchdog starts,
// does not: a session without a watchdog would wait for its last chunk for ever, so it
// is ended at once with 7 on the calling thread, its handle given back.
TEST(OralScoreHostNoThread, SessionWithoutAWatchdogIsEndedWithSeven) {
  QELUnInitSDK();  // no timer thread left from before
  scripted_shim::get().reset();
  qel_reports reports;
  QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  QELEvaluationConfig cfg{"/some/eval.cfg"};
  QELInitSDK(&cfg);

  // The first thread is the session's worker, the second the timer thread.
  g_threads_seen = 0;
  g_refused_thread_at = 2;
  send("w", false);
  g_refused_thread_at = 0;
  EXPECT_GE(g_threads_seen.load(), 2);
  auto got = reports.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 7);
  EXPECT_EQ(got[0].session, "w");
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  send("w", true);
  got = reports.all();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].code, 6);

  // With threads again the next session has its watchdog and its result.
  send("next", true);
  got = reports.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].code, 0);
  EXPECT_EQ(got[2].session, "next");
  QELUnInitSDK();
  EXPECT_EQ(reports.all().size(), 3u);
  EXPECT_EQ(scripted_shim::get().handles_open(), 0);
}

// No memory for the SDK's copy of the engine's result: the session still ends with a
// report (7 and the empty record), and its handle and its slot are given back.
TEST(OralScoreHostNoMemory, ResultThatCannotBeCopiedIsReportedAsSeven) {
  scripted_shim::get().reset();
  YKASR_PronEvalRes big = scripted_shim::get().result();
  big.words.resize(613);  // a size nothing else here allocates
  scripted_shim::get().set_result(big);
  qel_reports reports;
  QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  QELEvaluationConfig cfg{"/some/eval.cfg"};
  QELInitSDK(&cfg);

  // The first list of that size is the engine's copy in the shim, the second the SDK's.
  g_seen = 0;
  g_refused_at = 2;
  g_refused_size = big.words.size() * sizeof(YK_ASR_PronEval_Word);
  send("big", true);
  const auto got = reports.wait_for(1, std::chrono::seconds(3));
  g_refused_size = 0;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 7);
  EXPECT_EQ(got[0].session, "big");
  EXPECT_TRUE(got[0].result.words.empty());
  EXPECT_EQ(g_seen.load(), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(scripted_shim::get().handles_open(), 0);
  QELUnInitSDK();
}

}  // namespace
