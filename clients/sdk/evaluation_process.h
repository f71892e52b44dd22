#pragma once

// One evaluation session: its engine handle, its queue of audio chunks, its worker
// thread (every engine call after Begin runs there) and its watchdog timer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clients/sdk/critical_lock.h"
#include "clients/sdk/evaluation_thread.h"
#include "clients/sdk/evaluation_timer.h"
#include "clients/sdk/oral_score_host.h"
#include "clients/shim/yk_asr_pron_eval_shim.h"

namespace yk_oral_score {

/// Callback codes.
enum qel_code : int {
  QEL_OK = 0,
  QEL_NOT_INITIALISED = 5,
  QEL_SESSION_ENDED = 6,
  QEL_ENGINE_FAILED = 7,
  QEL_TOO_MANY_SESSIONS = 8,
};

/// Longest chunk taken, in bytes (far above any mode's audio limit).
constexpr std::uint64_t kMaxChunkBytes = 64ull << 20;

/// The watchdog's period: 300 s unless a test shortens it. Not exported.
std::chrono::milliseconds watchdog_period();
void set_watchdog_period(std::chrono::milliseconds period);

/// The empty record given with every code but a result.
const YKASR_PronEvalRes& empty_result();

class EvaluationProcess : public EvaluationThread, public EvaluationTimer {
public:
  /// (session id, code, result) — called once per session, on its worker.
  using SessionCallBack = std::function<void(const std::string&, int, const YKASR_PronEvalRes*)>;

  EvaluationProcess() = default;
  /// Shuts down; never call on the session's own worker.
  ~EvaluationProcess() override;

  /// On the caller's thread: opens a handle and sets the session up (mode, session
  /// start, score coefficient, reference text). False for a mode outside 0 to 8 (no
  /// handle opened) and at the first failing step, with the handle released again and
  /// nothing reported.
  bool Begin(const QELEvaluationParam& param, SessionCallBack callback);

  /// Copies a chunk into the queue, wakes the worker and re-arms the watchdog. False
  /// when the chunk cannot be copied (null audio with a length, longer than
  /// kMaxChunkBytes, no memory) or the watchdog cannot be armed (no thread or memory for
  /// it); the caller then ends the session.
  bool PushData(const QELEvaluationData& data);

  /// Stops the watchdog and the worker without a report and waits for the worker
  /// (which releases the handle) unless called on it.
  void Shutdown();

  /// Stops the watchdog (waiting for a tick in flight) and asks the worker to leave
  /// without waiting for its step: safe under the manager's lock. A step in progress
  /// may still report; WaitForStep waits for it, once the lock is let go.
  void RequestStop();

  const std::string& session_id() const { return m_session_id; }

  /// dst becomes a copy of src.
  static void ConvertResult(const YKASR_PronEvalRes& src, YKASR_PronEvalRes& dst);

protected:
  void Run() override;
  void OnTimer() override;
  void Interrupt() override;

private:
  struct chunk {
    std::vector<char> audio;
    bool is_end = false;
  };
  enum class step_result { more, failed, finished };

  step_result ProcessOnce(const chunk& c);
  /// EndSession and GetResult into m_result; false when either fails or the result
  /// cannot be copied.
  bool Finish();
  void ReleaseHandle();
  void Report(int code, const YKASR_PronEvalRes* result);

  YK_ASR_PronEval_Handle* m_handle = nullptr;   // worker's after Begin
  std::deque<std::shared_ptr<chunk>> m_queue;   // chunks not yet processed
  CriticalLock m_lock;                          // guards m_queue, m_timed_out
  std::condition_variable_any m_wake;           // queue, time-out or stop changed
  bool m_timed_out = false;                     // watchdog fired since the last chunk
  std::atomic<bool> m_running{false};           // between Begin and the end
  std::string m_session_id;
  SessionCallBack m_callback;
  YKASR_PronEvalRes m_result;                   // handed to the report
};

}  // namespace yk_oral_score
