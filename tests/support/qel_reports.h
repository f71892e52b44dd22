#pragma once

// Collects the SDK's evaluation reports (code, session id, a copy of the result, the
// reporting thread) and waits for them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/sdk/oral_score_host.h"

namespace yk_test {

struct qel_report {
  int code = -1;
  std::string session;
  YKASR_PronEvalRes result;
  bool null_result = false;
  std::thread::id thread;
};

class qel_reports {
public:
  /// The QELEvaluationCallBack; `user` is the qel_reports.
  static void callback(int code, const char* id, const YKASR_PronEvalRes* res, void* user) {
    auto* self = static_cast<qel_reports*>(user);
    qel_report r;
    r.code = code;
    r.session = id != nullptr ? id : "(null)";
    r.null_result = res == nullptr;
    if (res != nullptr) r.result = *res;
    r.thread = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> guard(self->m_lock);
      self->m_reports.push_back(std::move(r));
    }
    self->m_changed.notify_all();
  }

  /// Waits until at least `n` reports arrived or `limit` passed; all reports so far.
  std::vector<qel_report> wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, limit, [&] { return m_reports.size() >= n; });
    return m_reports;
  }
  std::vector<qel_report> all() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports;
  }
  std::vector<qel_report> of(const std::string& session) {
    std::vector<qel_report> out;
    for (auto& r : all())
      if (r.session == session) out.push_back(r);
    return out;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<qel_report> m_reports;
};

}  // namespace yk_test
