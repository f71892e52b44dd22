#include "clients/sdk/evaluation_manager.h"

#include <mutex>
#include <utility>
#include <vector>

#include "clients/sdk/timer_service.h"

namespace yk_oral_score {

namespace {

constexpr const char* kCategory = "yk_voice_asr_pron_eval";

// The process's manager. Constant-initialised, so that it is there before any other
// static object can call in.
struct manager_slot {
  std::mutex lock;
  std::shared_ptr<EvaluationManager> manager;
  // The manager that Release took away, until its sessions have ended.
  std::shared_ptr<EvaluationManager> closing;
  std::mutex release;  // one Release at a time

  // At exit or unload. A manager still here was never released (no QELUnInitSDK):
  // its sessions may still be running, so it is kept (reachable) rather than ended
  // from an exit handler.
  ~manager_slot() {
    if (manager) kept = new std::shared_ptr<EvaluationManager>(std::move(manager));
  }
  static inline std::shared_ptr<EvaluationManager>* kept = nullptr;
};

constinit manager_slot g_slot;

manager_slot& slot() { return g_slot; }

void report(QELEvaluationCallBack callback, void* user, int code, const char* id) {
  if (callback != nullptr) callback(code, id, &empty_result(), user);
}

}  // namespace

EvaluationManager::EvaluationManager() = default;

EvaluationManager::~EvaluationManager() { shutdown(); }

std::shared_ptr<EvaluationManager> EvaluationManager::Instance() {
  manager_slot& s = slot();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.manager) s.manager = std::make_shared<EvaluationManager>();
  return s.manager;
}

void EvaluationManager::Release() {
  // From a session's own thread the wait below would wait for itself.
  if (EvaluationThread::OnAnyWorker()) return;
  manager_slot& s = slot();
  // A second call finds the slot empty: it must not return before the first has ended
  // everything.
  std::lock_guard<std::mutex> one_at_a_time(s.release);
  std::shared_ptr<EvaluationManager> old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    old = std::move(s.manager);
    s.closing = old;
  }
  // Other threads may still hold it for a moment; they find it closed.
  if (old) old->shutdown();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.closing.reset();
  }
  // Every session's timer is gone with its session: the timer thread may end too.
  timer_service::stop_idle_thread();
}

void EvaluationManager::DestroySession(const char* session_id) {
  Instance()->Destroy(session_id);
  // Read after Instance: a manager taken away before that may still be ending this
  // session, and its report must be waited for all the same.
  std::shared_ptr<EvaluationManager> closing;
  {
    manager_slot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    closing = s.closing;
  }
  if (closing) closing->Destroy(session_id);
}

void EvaluationManager::SetInitCallBack(QELInitSDKCallBack callback, void* user) {
  std::lock_guard<CriticalLock> guard(m_lock);
  m_init_callback = callback;
  m_init_user = user;
}

void EvaluationManager::SetEvaluationCallBack(QELEvaluationCallBack callback, void* user) {
  std::lock_guard<CriticalLock> guard(m_lock);
  m_eval_callback = callback;
  m_eval_user = user;
}

void EvaluationManager::Init(const QELEvaluationConfig* config) {
  const char* path = config != nullptr ? config->cfg_path : nullptr;
  const bool ok = path != nullptr && YK_VOICE_ASR_PronEval_Init(path, kCategory) == 0;
  QELInitSDKCallBack callback = nullptr;
  void* user = nullptr;
  {
    std::lock_guard<CriticalLock> guard(m_lock);
    if (!m_closed) m_initialised = ok;
    callback = m_init_callback;
    user = m_init_user;
  }
  if (callback != nullptr) callback(ok ? QEL_OK : QEL_NOT_INITIALISED, user);
}

void EvaluationManager::OralEvaluation(const QELEvaluationParam* param, const QELEvaluationData* data) {
  // Without an id there is nobody to report to.
  if (param == nullptr || param->session_id == nullptr) return;
  const std::string id = param->session_id;
  QELEvaluationCallBack callback = nullptr;
  void* user = nullptr;
  int refusal = QEL_OK;
  {
    std::unique_lock<CriticalLock> lock(m_lock);
    callback = m_eval_callback;
    user = m_eval_user;
    if (!m_initialised || m_closed) {
      refusal = QEL_NOT_INITIALISED;
    } else if (m_ended_ids.count(id) != 0) {
      refusal = QEL_SESSION_ENDED;
    } else {
      auto it = m_sessions.find(id);
      if (it != m_sessions.end()) {
        it->second->callback = callback;
        it->second->user = user;
      } else if (m_sessions.size() >= static_cast<std::size_t>(kSessionLimit)) {
        refusal = QEL_TOO_MANY_SESSIONS;
      } else {
        // No memory or no thread for the session is a failing set-up like any other: it
        // is reported, and the half-made session (its handle, a started worker) goes
        // with `info`.
        try {
          auto info = std::make_shared<ProcessInfo>();
          info->process = std::make_shared<EvaluationProcess>();
          info->callback = callback;
          info->user = user;
          EvaluationManager* self = this;
          const bool begun = info->process->Begin(
              *param, [self](const std::string& sid, int code, const YKASR_PronEvalRes* res) {
                self->OnProcessCallBack(sid, code, res);
              });
          if (!begun) {
            refusal = QEL_ENGINE_FAILED;
          } else {
            info->process->EvaluationThread::Start();
            it = m_sessions.emplace(id, std::move(info)).first;
          }
        } catch (...) {
          refusal = QEL_ENGINE_FAILED;
        }
      }
      if (refusal == QEL_OK) {
        if (data == nullptr || !it->second->process->PushData(*data)) {
          // A chunk that cannot be taken ends its session, reported here once.
          callback = it->second->callback;
          user = it->second->user;
          end_locked(it);
          refusal = QEL_ENGINE_FAILED;
        } else if (data->is_end) {
          // The session has its last chunk: a later chunk would never be processed
          // (or, unreadable, would end the session and lose its result), so it is
          // refused as one of an ended session however far the worker has got.
          m_ended_ids.insert(id);
        }
      }
    }
  }
  if (refusal != QEL_OK) report(callback, user, refusal, id.c_str());
}

void EvaluationManager::Destroy(const char* session_id) {
  if (session_id == nullptr) return;
  std::shared_ptr<ProcessInfo> ending;
  {
    std::lock_guard<CriticalLock> guard(m_lock);
    const std::string id = session_id;
    // Closed: QELUnInitSDK has ended every session, but one may still be reporting.
    if (!m_closed) {
      auto it = m_sessions.find(id);
      if (it != m_sessions.end())
        end_locked(it);
      else
        m_ended_ids.insert(id);
    }
    // Also a session that ended by itself and may be reporting right now.
    auto e = m_ending.find(id);
    if (e != m_ending.end()) ending = e->second;
  }
  // Outside the lock, which a report in progress takes. On a session's thread (inside
  // a callback) there is no wait: two callbacks destroying each other's sessions would
  // wait for each other.
  if (ending && !EvaluationThread::OnAnyWorker()) ending->process->WaitForStep();
}

void EvaluationManager::OnProcessCallBack(const std::string& session_id, int code, const YKASR_PronEvalRes* result) {
  QELEvaluationCallBack callback = nullptr;
  void* user = nullptr;
  {
    std::lock_guard<CriticalLock> guard(m_lock);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end()) return;
    callback = it->second->callback;
    user = it->second->user;
    end_locked(it);
  }
  // The reaper joins this worker before it destroys the session, so `result` stays
  // valid for the whole call.
  if (callback != nullptr) callback(code, session_id.c_str(), result, user);
}

std::size_t EvaluationManager::running_sessions() {
  std::lock_guard<CriticalLock> guard(m_lock);
  return m_sessions.size();
}

void EvaluationManager::end_locked(std::map<std::string, std::shared_ptr<ProcessInfo>>::iterator it) {
  const std::string id = it->first;
  std::shared_ptr<ProcessInfo> info = std::move(it->second);
  m_ended_ids.insert(id);
  m_sessions.erase(it);
  // Only asks: the worker may be waiting for this very lock.
  info->process->RequestStop();
  m_ending[id] = std::move(info);
  m_reap.push_back(id);
  if (!m_reaper.joinable() && !m_reaper_quit) {
    try {
      m_reaper = std::thread([this] { reap_loop(); });
    } catch (...) {
      // No thread to spare: shutdown reaps on its caller's thread.
    }
  }
  m_reap_wake.notify_all();
}

void EvaluationManager::reap_one(std::unique_lock<CriticalLock>& lock) {
  const std::string id = std::move(m_reap.front());
  m_reap.pop_front();
  std::shared_ptr<ProcessInfo> info = m_ending[id];
  lock.unlock();
  if (info) info->process->Shutdown();
  lock.lock();
  // Gone from m_ending only now: a Destroy that found it there has its own reference.
  m_ending.erase(id);
  lock.unlock();
  info.reset();
  lock.lock();
}

void EvaluationManager::reap_loop() {
  std::unique_lock<CriticalLock> lock(m_lock);
  for (;;) {
    m_reap_wake.wait(lock, [this] { return m_reaper_quit || !m_reap.empty(); });
    if (m_reap.empty()) return;
    reap_one(lock);
  }
}

void EvaluationManager::shutdown() {
  std::vector<std::shared_ptr<ProcessInfo>> running;
  {
    std::lock_guard<CriticalLock> guard(m_lock);
    if (m_closed) return;
    m_closed = true;
    m_initialised = false;
    while (!m_sessions.empty()) end_locked(m_sessions.begin());
    m_reaper_quit = true;
  }
  m_reap_wake.notify_all();
  // The reaper empties its queue before it leaves.
  if (m_reaper.joinable() && m_reaper.get_id() != std::this_thread::get_id()) m_reaper.join();
  // What a reaper that could not be started left behind.
  std::unique_lock<CriticalLock> lock(m_lock);
  while (!m_reap.empty()) reap_one(lock);
}

}  // namespace yk_oral_score
