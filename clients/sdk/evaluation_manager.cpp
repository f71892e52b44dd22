#include "clients/sdk/evaluation_manager.h"

#include <mutex>
#include <utility>
#include <vector>

namespace yk_oral_score {

namespace {

constexpr const char* kCategory = "yk_voice_asr_pron_eval";

// Never destroyed: sessions must be ended by QELUnInitSDK, not by exit.
struct manager_slot {
  std::mutex lock;
  std::shared_ptr<EvaluationManager> manager;
};

manager_slot& slot() {
  static manager_slot* s = new manager_slot;
  return *s;
}

void report(QELEvaluationCallBack callback, void* user, int code, const char* id) {
  if (callback != nullptr) callback(code, id, &empty_result(), user);
}

}  // namespace

EvaluationManager::EvaluationManager() : m_reaper([this] { reap_loop(); }) {}

EvaluationManager::~EvaluationManager() { shutdown(); }

std::shared_ptr<EvaluationManager> EvaluationManager::Instance() {
  manager_slot& s = slot();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.manager) s.manager = std::make_shared<EvaluationManager>();
  return s.manager;
}

void EvaluationManager::Release() {
  std::shared_ptr<EvaluationManager> old;
  {
    manager_slot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    old = std::move(s.manager);
  }
  // Other threads may still hold it for a moment; they find it closed.
  if (old) old->shutdown();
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
      }
      if (refusal == QEL_OK) {
        if (data == nullptr || !it->second->process->PushData(*data)) {
          // A chunk that cannot be taken ends its session, reported here once.
          callback = it->second->callback;
          user = it->second->user;
          end_locked(it);
          refusal = QEL_ENGINE_FAILED;
        }
      }
    }
  }
  if (refusal != QEL_OK) report(callback, user, refusal, id.c_str());
}

void EvaluationManager::Destroy(const char* session_id) {
  if (session_id == nullptr) return;
  std::lock_guard<CriticalLock> guard(m_lock);
  if (m_closed) return;
  const std::string id = session_id;
  auto it = m_sessions.find(id);
  if (it != m_sessions.end())
    end_locked(it);
  else
    m_ended_ids.insert(id);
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
  std::shared_ptr<ProcessInfo> info = std::move(it->second);
  m_ended_ids.insert(it->first);
  m_sessions.erase(it);
  // Only asks: the worker may be waiting for this very lock.
  info->process->RequestStop();
  m_reap.push_back(std::move(info));
  m_reap_wake.notify_all();
}

void EvaluationManager::reap_loop() {
  std::unique_lock<CriticalLock> lock(m_lock);
  for (;;) {
    m_reap_wake.wait(lock, [this] { return m_reaper_quit || !m_reap.empty(); });
    if (m_reap.empty()) return;
    std::shared_ptr<ProcessInfo> info = std::move(m_reap.front());
    m_reap.pop_front();
    lock.unlock();
    info->process->Shutdown();
    info.reset();
    lock.lock();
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
}

}  // namespace yk_oral_score
