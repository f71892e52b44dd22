#pragma once

// The process's sessions: creation at a session's first chunk, chunk delivery, the
// one report per session, and the reaper thread that joins and destroys ended
// sessions away from the lock and from their own threads.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "clients/sdk/critical_lock.h"
#include "clients/sdk/evaluation_process.h"
#include "clients/sdk/oral_score_host.h"

namespace yk_oral_score {

/// A running session with the host callback its reports go to.
struct ProcessInfo {
  std::shared_ptr<EvaluationProcess> process;
  QELEvaluationCallBack callback = nullptr;
  void* user = nullptr;
};

class EvaluationManager {
public:
  EvaluationManager();
  /// Ends every session (no reports) and joins the reaper.
  ~EvaluationManager();
  EvaluationManager(const EvaluationManager&) = delete;
  EvaluationManager& operator=(const EvaluationManager&) = delete;

  /// The process's manager, created on first use. Callers keep the pointer for
  /// the length of one call.
  static std::shared_ptr<EvaluationManager> Instance();
  /// Ends the current manager's sessions, waits for their workers and its reaper,
  /// forgets it (the next Instance creates a new one) and ends the timer thread when no
  /// timer is left; a call while another runs returns after that one. On a session's
  /// thread (inside a callback) it does nothing: it would wait for that very thread.
  static void Release();
  /// QELDestroy: Destroy on the current manager, and on the one a running Release is
  /// ending, so that a report of the session in progress there is waited for too.
  static void DestroySession(const char* session_id);

  void SetInitCallBack(QELInitSDKCallBack callback, void* user);
  void SetEvaluationCallBack(QELEvaluationCallBack callback, void* user);
  void Init(const QELEvaluationConfig* config);
  void OralEvaluation(const QELEvaluationParam* param, const QELEvaluationData* data);
  /// Ends the session: it is refused from now on, and once this returns none of its
  /// reports is running or starts. On a session's thread (inside a callback) it does
  /// not wait: a report of the destroyed session already running goes on to its end.
  void Destroy(const char* session_id);
  /// Every session's report: forwarded once to the session's host callback; the
  /// session then ends. Nothing for a session already ended.
  void OnProcessCallBack(const std::string& session_id, int code, const YKASR_PronEvalRes* result);

  /// Sessions running now.
  std::size_t running_sessions();

  static constexpr std::int32_t kSessionLimit = 5;

private:
  /// Ends every session and the reaper; the manager refuses everything afterwards.
  void shutdown();
  /// Under m_lock: the session leaves the map, its id is ended, the reaper gets it
  /// (and starts with the first one).
  void end_locked(std::map<std::string, std::shared_ptr<ProcessInfo>>::iterator it);
  /// With `lock` held on m_lock: joins and destroys the first ended session, letting
  /// go of the lock meanwhile.
  void reap_one(std::unique_lock<CriticalLock>& lock);
  void reap_loop();

  bool m_initialised = false;
  bool m_closed = false;                        // shut down: everything refused
  QELInitSDKCallBack m_init_callback = nullptr;
  void* m_init_user = nullptr;
  QELEvaluationCallBack m_eval_callback = nullptr;
  void* m_eval_user = nullptr;
  std::unordered_set<std::string> m_ended_ids;  // never reused until the manager goes
  std::map<std::string, std::shared_ptr<ProcessInfo>> m_sessions;  // running, by id
  CriticalLock m_lock;                          // guards all of the above and below
  // Ended sessions until they are joined and destroyed, by id (ids are never reused).
  std::map<std::string, std::shared_ptr<ProcessInfo>> m_ending;
  std::deque<std::string> m_reap;               // ids in m_ending, oldest first
  bool m_reaper_quit = false;
  std::condition_variable_any m_reap_wake;
  std::thread m_reaper;                         // started by the first ended session
};

}  // namespace yk_oral_score
