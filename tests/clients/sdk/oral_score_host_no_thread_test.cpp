// The SDK front when the system gives no more threads. This program defines
// pthread_create, so that every thread the C++ library starts goes through it and can
// be refused on demand.
#include "clients/sdk/oral_score_host.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "clients/sdk/evaluation_process.h"
#include "tests/support/qel_reports.h"
#include "tests/support/scripted_shim.h"

using yk_test::qel_reports;
using yk_test::scripted_shim;

namespace {
std::atomic<bool> g_refuse_threads{false};
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using create_fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
  if (g_refuse_threads.load() || real == nullptr) return EAGAIN;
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

}  // namespace
