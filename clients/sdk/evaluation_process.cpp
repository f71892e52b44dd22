#include "clients/sdk/evaluation_process.h"

#include <atomic>
#include <new>
#include <utility>

namespace yk_oral_score {

namespace {

constexpr int kParamScoreCoefficient = 11;
// The modes are the engine's parameter ids 0 to 8; the ids above them set other
// parameters, which the engine takes and then evaluates in the mode it already has.
constexpr std::int32_t kLastMode = 8;

std::atomic<std::int64_t> g_watchdog_ms{300 * 1000};

}  // namespace

std::chrono::milliseconds watchdog_period() { return std::chrono::milliseconds(g_watchdog_ms.load()); }

void set_watchdog_period(std::chrono::milliseconds period) { g_watchdog_ms = period.count(); }

const YKASR_PronEvalRes& empty_result() {
  static const YKASR_PronEvalRes empty;
  return empty;
}

EvaluationProcess::~EvaluationProcess() {
  // Before the bases go: neither Run nor OnTimer may start on a half-destroyed object.
  Shutdown();
  ReleaseHandle();
}

bool EvaluationProcess::Begin(const QELEvaluationParam& param, SessionCallBack callback) {
  m_session_id = param.session_id != nullptr ? param.session_id : "";
  m_callback = std::move(callback);
  if (param.mode < 0 || param.mode > kLastMode) return false;
  m_running = true;
  const bool ok = YK_VOICE_ASR_PronEval_GetHandle(&m_handle) == 0 &&
                  YK_VOICE_ASR_PronEval_SetParam(m_handle, param.mode, nullptr) == 0 &&
                  YK_VOICE_ASR_PronEval_BeginSession(m_handle) == 0 &&
                  YK_VOICE_ASR_PronEval_SetParam(m_handle, kParamScoreCoefficient, param.score_coefficient) == 0 &&
                  YK_VOICE_ASR_PronEval_SetReferenceText(m_handle, param.ref_text, param.ref_text_len, nullptr) == 0;
  if (!ok) {
    ReleaseHandle();
    m_running = false;
  }
  return ok;
}

bool EvaluationProcess::PushData(const QELEvaluationData& data) {
  if (data.length > kMaxChunkBytes || (data.audio == nullptr && data.length != 0)) return false;
  std::shared_ptr<chunk> copy;
  try {
    copy = std::make_shared<chunk>();
    copy->audio.assign(reinterpret_cast<const char*>(data.audio),
                       reinterpret_cast<const char*>(data.audio) + data.length);
    copy->is_end = data.is_end;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The watchdog goes first (outside the lock: stopping it waits for a tick in flight,
  // which takes the lock), so that a tick racing this chunk has posted its time-out
  // before the chunk withdraws it.
  const bool rearm = !IsStopped();
  if (rearm) EvaluationTimer::Stop();
  {
    std::lock_guard<CriticalLock> guard(m_lock);
    m_queue.push_back(std::move(copy));
    m_timed_out = false;
  }
  m_wake.notify_all();
  if (rearm) {
    SetPeriod(static_cast<std::uint32_t>(watchdog_period().count()));
    // No thread or memory for the watchdog: without it a session whose last chunk never
    // comes would hold its slot unreported for ever.
    try {
      Restart();
    } catch (...) {
      return false;
    }
  }
  return true;
}

void EvaluationProcess::RequestStop() {
  EvaluationTimer::Stop();
  AskToStop();
}

void EvaluationProcess::Interrupt() {
  // Taken once after the flag is set: a Run that tested it before is waiting by now
  // and gets the notice.
  { std::lock_guard<CriticalLock> guard(m_lock); }
  m_wake.notify_all();
}

void EvaluationProcess::Shutdown() {
  RequestStop();
  Join();
}

void EvaluationProcess::ConvertResult(const YKASR_PronEvalRes& src, YKASR_PronEvalRes& dst) {
  dst.words.clear();
  dst.words.reserve(src.words.size());
  for (const YK_ASR_PronEval_Word& w : src.words) dst.words.push_back(w);
  dst.pron_accuracy = src.pron_accuracy;
  dst.pron_fluency = src.pron_fluency;
  dst.pron_completion = src.pron_completion;
  dst.sentence_id = src.sentence_id;
  dst.reftext_id = src.reftext_id;
  dst.score = src.score;
  dst.keyword_hits = src.keyword_hits;
  dst.ukeyword_hits = src.ukeyword_hits;
}

void EvaluationProcess::Run() {
  for (;;) {
    std::shared_ptr<chunk> next;
    {
      std::unique_lock<CriticalLock> lock(m_lock);
      m_wake.wait(lock, [this] { return IsStopped() || !m_queue.empty() || m_timed_out; });
      if (IsStopped()) break;
      if (!m_queue.empty()) {
        next = std::move(m_queue.front());
        m_queue.pop_front();
      } else {
        m_timed_out = false;
      }
    }
    if (next) {
      const step_result r = ProcessOnce(*next);
      if (r == step_result::more) continue;
      if (r == step_result::failed) {
        ReleaseHandle();
        EvaluationTimer::Stop();
        Report(QEL_ENGINE_FAILED, &empty_result());
      }
      break;
    }
    // The watchdog: no chunk for a whole period, and every queued chunk is done.
    EvaluationTimer::Stop();
    const bool ok = Finish();
    ReleaseHandle();
    Report(ok ? QEL_OK : QEL_ENGINE_FAILED, ok ? &m_result : &empty_result());
    break;
  }
  // Stopped from outside, or ended: the handle goes on this thread, its only user.
  ReleaseHandle();
  m_running = false;
}

EvaluationProcess::step_result EvaluationProcess::ProcessOnce(const chunk& c) {
  const std::size_t even = c.audio.size() & ~static_cast<std::size_t>(1);
  if (even > 0 && YK_VOICE_ASR_PronEval_Process(m_handle, c.audio.data(), even) != 0) return step_result::failed;
  if (!c.is_end) return step_result::more;
  if (!Finish()) return step_result::failed;
  ReleaseHandle();
  EvaluationTimer::Stop();
  Report(QEL_OK, &m_result);
  return step_result::finished;
}

bool EvaluationProcess::Finish() {
  if (YK_VOICE_ASR_PronEval_EndSession(m_handle) != 0) return false;
  const YKASR_PronEvalRes* res = nullptr;
  std::size_t count = 0;
  if (YK_VOICE_ASR_PronEval_GetResult(m_handle, &res, &count) != 0) return false;
  // No memory for the copy fails the step: it is reported, where an exception would end
  // the step without a report and leave the session running.
  try {
    if (res != nullptr && count > 0)
      ConvertResult(*res, m_result);
    else
      m_result = YKASR_PronEvalRes{};
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void EvaluationProcess::ReleaseHandle() {
  if (m_handle != nullptr) YK_VOICE_ASR_PronEval_ReleaseHandle(&m_handle);
  // A handle the engine refuses to release is dropped all the same: nobody uses it again.
  m_handle = nullptr;
}

void EvaluationProcess::Report(int code, const YKASR_PronEvalRes* result) {
  m_running = false;
  if (m_callback && !IsStopped()) m_callback(m_session_id, code, result);
}

void EvaluationProcess::OnTimer() {
  {
    std::lock_guard<CriticalLock> guard(m_lock);
    m_timed_out = true;
  }
  m_wake.notify_all();
}

}  // namespace yk_oral_score
