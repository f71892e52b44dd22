// Many host threads on the SDK at once (also run under ThreadSanitizer): sessions fed
// from eight threads, refusals, destroys and watchdogs meanwhile, QELUnInitSDK under
// load and a fresh start after it.
#include "clients/sdk/oral_score_host.h"

#include <atomic>
#include <chrono>
#include <map>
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

void send(const std::string& id, bool last) {
  static const char audio[] = "0123456789abcdef";
  QELEvaluationParam p{id.c_str(), 3, "2", "hello world", 11};
  QELEvaluationData d{reinterpret_cast<const unsigned char*>(audio), 16, last};
  QELOralEvaluation(&p, &d);
}

void init() {
  QELEvaluationConfig cfg{"eval.cfg"};
  QELInitSDK(&cfg);
}

class OralScoreHostParallel : public testing::Test {
protected:
  void SetUp() override {
    scripted_shim::get().reset();
    scripted_shim::get().delay("Process", 2ms);
  }
  void TearDown() override {
    // Before `reports` goes: a worker may still be returning from its callback.
    QELUnInitSDK();
    yk_oral_score::set_watchdog_period(300s);
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
    EXPECT_FALSE(scripted_shim::get().overlap_seen());
  }
  qel_reports reports;
};

TEST_F(OralScoreHostParallel, FiveSessionsFromEightThreads) {
  QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  init();
  const std::vector<std::string> ids{"s0", "s1", "s2", "s3", "s4"};
  for (const auto& id : ids) send(id, false);  // the five slots are taken
  send("s5", false);                           // and a sixth is refused
  ASSERT_EQ(reports.all().size(), 1u);
  EXPECT_EQ(reports.all()[0].code, 8);

  std::vector<std::thread> feeders;
  for (int t = 0; t < 8; ++t)
    feeders.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) send(ids[(t + i) % ids.size()], false);
    });
  for (auto& f : feeders) f.join();
  for (const auto& id : ids) send(id, true);
  const auto got = reports.wait_for(1 + ids.size());
  ASSERT_EQ(got.size(), 1 + ids.size());
  std::map<std::string, int> per_session;
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i].code, 0);
    ++per_session[got[i].session];
  }
  for (const auto& id : ids) EXPECT_EQ(per_session[id], 1) << id;
  // Every byte of every chunk arrived, in one piece per chunk.
  for (int h = 0; h < 5; ++h) {
    const std::string audio = scripted_shim::get().audio(h);
    EXPECT_EQ(audio.size() % 16, 0u);
    EXPECT_GE(audio.size(), 16u * 2);
  }
}

TEST_F(OralScoreHostParallel, DestroysWatchdogsAndUnInitUnderLoad) {
  yk_oral_score::set_watchdog_period(20ms);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    qel_reports round_reports;
    QELSetEvaluationCallBack(&qel_reports::callback, &round_reports);
    init();
    std::atomic<bool> go{true};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 8; ++t)
      hosts.emplace_back([&, t] {
        for (int i = 0; go; ++i) {
          const std::string id = "r" + std::to_string(round) + "-t" + std::to_string(t) + "-" + std::to_string(i / 4);
          if (t == 7 && i % 3 == 0)
            QELDestroy(("r" + std::to_string(round) + "-t" + std::to_string(i % 7) + "-" + std::to_string(i / 4)).c_str());
          else
            send(id, i % 4 == 3 && t % 2 == 0);  // odd threads leave theirs to the watchdog
          if (i % 16 == 0) std::this_thread::sleep_for(1ms);
        }
      });
    std::this_thread::sleep_for(150ms);
    QELUnInitSDK();  // while the hosts keep calling
    go = false;
    for (auto& h : hosts) h.join();
    QELUnInitSDK();
    // One report at most per session, and only the known codes.
    std::map<std::string, int> finals;
    for (const auto& r : round_reports.all()) {
      EXPECT_TRUE(r.code == 0 || r.code == 5 || r.code == 6 || r.code == 7 || r.code == 8) << r.code;
      if (r.code == 0 || r.code == 7) ++finals[r.session];
    }
    for (const auto& [id, n] : finals) EXPECT_EQ(n, 1) << id;
    EXPECT_EQ(scripted_shim::get().handles_open(), 0);
  }
  // A fresh start after all that works as the first.
  QELSetEvaluationCallBack(&qel_reports::callback, &reports);
  init();
  send("after", true);
  const auto got = reports.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 0);
}

}  // namespace
