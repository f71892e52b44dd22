// libOralScoreHost.so loaded, used and unloaded again and again, as a host that loads
// the SDK on demand does: after QELUnInitSDK no thread of the library is left, so the
// library can go. The engine calls reach the scripted shim this program exports,
// which comes first in the symbol lookup of a library loaded later.
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "clients/sdk/oral_score_host.h"
#include "tests/support/qel_reports.h"
#include "tests/support/scripted_shim.h"

using namespace std::chrono_literals;
using yk_test::qel_reports;
using yk_test::scripted_shim;

namespace {

const std::string kSdk = std::string(YK_TEST_BINARY_DIR) + "/lib/libOralScoreHost.so";
const std::string kCore = std::string(YK_TEST_BINARY_DIR) + "/lib/libyoskal_asr_pron_eval_core.so";

template <class F>
F symbol(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

// Threads of this process, as the kernel lists them.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A joined thread can stay listed for a moment after the join returned.
std::size_t settled_thread_count(std::size_t want) {
  std::size_t n = thread_count();
  for (int i = 0; i < 200 && n != want; ++i) {
    std::this_thread::sleep_for(10ms);
    n = thread_count();
  }
  return n;
}

TEST(OralScoreHostUnload, FiftyLoadEvaluateUnloadCycles) {
  scripted_shim::get().reset();
  // The engine's core stays loaded all along, as in a host that keeps the engine and
  // loads the SDK on demand (the core makes its logger once per load and keeps it).
  void* core = dlopen(kCore.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(core, nullptr) << dlerror();
  // A sanitizer runtime starts a helper thread with the program's first thread: that
  // one comes before the count.
  std::thread([] {}).join();
  const std::size_t threads_before = settled_thread_count(thread_count());
  for (int cycle = 0; cycle < 50; ++cycle) {
    SCOPED_TRACE(cycle);
    void* sdk = dlopen(kSdk.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdk, nullptr) << dlerror();
    auto set_eval = symbol<void (*)(QELEvaluationCallBack, void*)>(sdk, "QELSetEvaluationCallBack");
    auto init_sdk = symbol<void (*)(const QELEvaluationConfig*)>(sdk, "QELInitSDK");
    auto evaluate = symbol<void (*)(const QELEvaluationParam*, const QELEvaluationData*)>(sdk, "QELOralEvaluation");
    auto uninit_sdk = symbol<void (*)()>(sdk, "QELUnInitSDK");
    ASSERT_TRUE(set_eval && init_sdk && evaluate && uninit_sdk);

    qel_reports reports;
    set_eval(&qel_reports::callback, &reports);
    QELEvaluationConfig cfg{"eval.cfg"};
    init_sdk(&cfg);
    const int handles_before = scripted_shim::get().handles_made();
    // One session to its end, and one left open with its worker and watchdog running.
    const char audio[] = "0123456789abcdef";
    QELEvaluationParam done{"done", 3, "2", "hello world", 11};
    QELEvaluationData whole{reinterpret_cast<const unsigned char*>(audio), 16, true};
    evaluate(&done, &whole);
    QELEvaluationParam open{"open", 3, "2", "hello world", 11};
    QELEvaluationData part{reinterpret_cast<const unsigned char*>(audio), 16, false};
    evaluate(&open, &part);
    const auto got = reports.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].session, "done");
    EXPECT_EQ(got[0].code, 0);
    EXPECT_EQ(got[0].result, scripted_shim::get().result());
    EXPECT_EQ(scripted_shim::get().handles_made(), handles_before + 2);
    EXPECT_GT(thread_count(), threads_before);

    uninit_sdk();
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
    EXPECT_EQ(settled_thread_count(threads_before), threads_before);
    ASSERT_EQ(dlclose(sdk), 0) << dlerror();
    EXPECT_EQ(dlopen(kSdk.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    EXPECT_EQ(reports.all().size(), 1u);
  }
  EXPECT_EQ(settled_thread_count(threads_before), threads_before);
}

}  // namespace
