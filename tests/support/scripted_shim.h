#pragma once

// A scripted shim for tests of the SDK front: defines the YK_VOICE_ASR_PronEval_
// functions (include this header in exactly one source of a test program). Calls are
// recorded per handle; any step can be made to fail or to take time; a handle used by
// two threads at once is noted.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clients/shim/yk_asr_pron_eval_shim.h"

namespace yk_test {

class scripted_shim {
public:
  static scripted_shim& get() {
    // A function-local static, because the C functions carry no context pointer and must reach the
    // same object the test scripts.
    static scripted_shim shim;
    return shim;
  }

  /// Back to a shim where everything succeeds at once.
  void reset() {
    reset_locked();
    m_changed.notify_all();
  }
  // Takes m_lock itself, whatever the name suggests. The mutex is not recursive, so calling this
  // with the lock held would deadlock.
  void reset_locked() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fail.clear();
    m_delay.clear();
    m_held.clear();
    m_waiting.clear();
    m_calls.clear();
    m_audio.clear();
    m_open.clear();
    m_handles_made = 0;
    m_overlap = false;
    m_init_args.clear();
    m_result = YKASR_PronEvalRes{};
    m_result.score = 77.5f;
    m_result.pron_accuracy = 80.0f;
    // The default result holds one word with one phone, so a test that sets no result still gets a
    // filled structure.
    YK_ASR_PronEval_Word w;
    w.word = "hello";
    w.rword = "hello";
    w.mbtm = 100;
    w.metm = 400;
    YK_ASR_PronEval_Phone p;
    p.phone = "HH";
    w.phones.push_back(p);
    m_result.words.push_back(w);
    m_result.keyword_hits = {1.0f};
    m_empty_result = false;
  }

  // Handle calls that go through step() match either the bare name or "name:detail": "SetParam"
  // fails every SetParam, "SetParam:10=false" only that id and value. Init, GetHandle and
  // ReleaseHandle look up the bare name alone.
  void fail(const std::string& step, bool on = true) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (on)
      m_fail.insert(step);
    else
      m_fail.erase(step);
  }
  // Looked up by bare name in step() only, so a delay set for Init, GetHandle or ReleaseHandle has
  // no effect.
  void delay(const std::string& step, std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_delay[step] = d;
  }
  /// Makes every later call of `step` wait, once recorded, until release(step).
  void hold(const std::string& step) {
    // Like delays, holds match the bare name and act only in step().
    std::lock_guard<std::mutex> guard(m_lock);
    m_held.insert(step);
  }
  void release(const std::string& step) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_held.erase(step);
    }
    m_changed.notify_all();
  }
  /// Waits until a call of a held `step` is waiting; false after `limit`.
  bool wait_held(const std::string& step, std::chrono::milliseconds limit) {
    // Returns at once if such a call is already waiting, so it does not matter whether the test or
    // the calling thread gets there first.
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] { return m_waiting.count(step) != 0; });
  }
  // Affects later GetResult calls only; a result already handed out is a separate copy inside its
  // handle.
  void set_result(const YKASR_PronEvalRes& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_result = r;
  }
  void set_empty_result(bool empty) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_empty_result = empty;
  }
  YKASR_PronEvalRes result() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_result;
  }

  /// Calls on the handle made `index`-th (0 first), "Name" or "Name:detail".
  std::vector<std::string> calls(int index) {
    // Keyed by index and not by pointer, so the record can still be read after the handle is
    // released. An index with no calls gives an empty list.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls[index];
  }
  /// Audio given to Process on that handle, concatenated.
  std::string audio(int index) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_audio[index];
  }
  int handles_made() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_handles_made;
  }
  int handles_open() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_open.size());
  }
  bool overlap_seen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_overlap;
  }
  std::vector<std::string> init_args() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_init_args;
  }

  struct fake_handle {
    YK_ASR_PronEval_Handle handle;  // first: the address is the shim handle
    int index = 0;
    // Calls of step() now under way on this handle; atomic because it is changed without m_lock.
    std::atomic<int> inside{0};
  };

  // --- the functions' bodies ---
  int init(const char* path, const char* category) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Stored before the failure check, so the arguments of a failing Init can be inspected too.
    // Each call replaces the previous pair.
    m_init_args = {path != nullptr ? path : "(null)", category != nullptr ? category : "(null)"};
    return m_fail.count("Init") ? 1 : 0;
  }
  int get_handle(YK_ASR_PronEval_Handle** place) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A scripted failure leaves *place untouched, records nothing and uses up no index, so the
    // next successful handle gets the number this one would have had.
    if (m_fail.count("GetHandle")) return 1;
    auto* h = new fake_handle;
    h->index = m_handles_made++;
    m_calls[h->index].push_back("GetHandle");
    m_open.insert(h);
    *place = &h->handle;
    return 0;
  }
  int release(YK_ASR_PronEval_Handle** place) {
    if (place == nullptr || *place == nullptr) return 1;
    auto* h = reinterpret_cast<fake_handle*>(*place);
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls[h->index].push_back("ReleaseHandle");
    // The attempt is already recorded, but the handle stays open and *place keeps its value, so
    // the caller can release it again later.
    if (m_fail.count("ReleaseHandle")) return 1;
    m_open.erase(h);
    delete h;
    *place = nullptr;
    return 0;
  }
  /// Records the call, sleeps its delay outside the lock; false when it is to fail.
  bool step(YK_ASR_PronEval_Handle* handle, const std::string& name, const std::string& detail = "") {
    auto* h = reinterpret_cast<fake_handle*>(handle);
    if (h == nullptr) return false;
    // fetch_add returns the count before this call: 0 for a lone caller, 1 when another thread is
    // still inside. Holds and delays lengthen the stay, which makes an overlap easier to provoke.
    if (h->inside.fetch_add(1) != 0) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_overlap = true;
    }
    std::chrono::milliseconds d{0};
    bool failing = false;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_calls[h->index].push_back(detail.empty() ? name : name + ":" + detail);
      auto it = m_delay.find(name);
      if (it != m_delay.end()) d = it->second;
      // A failure is scripted by name or by "name:detail".
      failing = m_fail.count(name) != 0 || (!detail.empty() && m_fail.count(name + ":" + detail) != 0);
    }
    {
      std::unique_lock<std::mutex> guard(m_lock);
      if (m_held.count(name) != 0) {
        m_waiting.insert(name);
        // Wakes wait_held(), which shares this condition variable with the held calls.
        m_changed.notify_all();
        // Waiting gives up m_lock, so the test can still script, inspect and release.
        m_changed.wait(guard, [&] { return m_held.count(name) == 0; });
        // Erasing through an iterator removes one entry; erasing by value would also drop other
        // handles waiting on the same step.
        m_waiting.erase(m_waiting.find(name));
      }
    }
    // Sleeping without m_lock lets delayed calls on different handles run side by side.
    if (d.count() > 0) std::this_thread::sleep_for(d);
    h->inside.fetch_sub(1);
    return !failing;
  }
  int process(YK_ASR_PronEval_Handle* handle, const char* audio, size_t bytes) {
    // A null handle also ends here, since step() returns false for it. Audio of a failed call is
    // not kept, though the call and its byte count are recorded.
    if (!step(handle, "Process", std::to_string(bytes))) return 1;
    auto* h = reinterpret_cast<fake_handle*>(handle);
    std::lock_guard<std::mutex> guard(m_lock);
    m_audio[h->index].append(audio, bytes);
    return 0;
  }
  int get_result(YK_ASR_PronEval_Handle* handle, const YKASR_PronEvalRes** res, size_t* count) {
    if (!step(handle, "GetResult")) return 1;
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty result is still a success: return value 0 with a null pointer and a count of 0.
    if (m_empty_result) {
      *res = nullptr;
      *count = 0;
      return 0;
    }
    // The copy lives in the handle, so the pointer given out stays valid until the handle is
    // released, and the next non-empty GetResult on it overwrites the contents.
    handle->result = m_result;
    *res = &handle->result;
    *count = 1;
    return 0;
  }

private:
  scripted_shim() { reset(); }

  // Guards the members below; fake_handle::inside is the exception.
  std::mutex m_lock;
  std::set<std::string> m_fail;
  std::map<std::string, std::chrono::milliseconds> m_delay;
  std::condition_variable m_changed;
  std::set<std::string> m_held;     // steps whose calls wait for release()
  std::multiset<std::string> m_waiting;  // held steps with a call waiting now
  std::map<int, std::vector<std::string>> m_calls;
  std::map<int, std::string> m_audio;
  std::set<fake_handle*> m_open;
  int m_handles_made = 0;
  bool m_overlap = false;
  std::vector<std::string> m_init_args;
  YKASR_PronEvalRes m_result;
  bool m_empty_result = false;
};

}  // namespace yk_test

extern "C" {
int YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category) {
  return yk_test::scripted_shim::get().init(cfg_path, category);
}
int YK_VOICE_ASR_PronEval_UnInit() { return 0; }
int YK_VOICE_ASR_PronEval_ErrorCode() { return 0; }
int YK_VOICE_ASR_PronEval_GetHandle(YK_ASR_PronEval_Handle** handle) {
  return yk_test::scripted_shim::get().get_handle(handle);
}
int YK_VOICE_ASR_PronEval_ReleaseHandle(YK_ASR_PronEval_Handle** handle) {
  return yk_test::scripted_shim::get().release(handle);
}
int YK_VOICE_ASR_PronEval_SetParam(YK_ASR_PronEval_Handle* handle, int id, const char* value) {
  // The detail is "id=value", so id 8 with a null value is recorded as "SetParam:8=(null)".
  return yk_test::scripted_shim::get().step(handle, "SetParam",
                                            std::to_string(id) + "=" + (value != nullptr ? value : "(null)"))
             ? 0
             : 1;
}
int YK_VOICE_ASR_PronEval_BeginSession(YK_ASR_PronEval_Handle* handle) {
  return yk_test::scripted_shim::get().step(handle, "BeginSession") ? 0 : 1;
}
int YK_VOICE_ASR_PronEval_EndSession(YK_ASR_PronEval_Handle* handle) {
  return yk_test::scripted_shim::get().step(handle, "EndSession") ? 0 : 1;
}
int YK_VOICE_ASR_PronEval_Process(YK_ASR_PronEval_Handle* handle, const char* audio, size_t bytes) {
  return yk_test::scripted_shim::get().process(handle, audio, bytes);
}
int YK_VOICE_ASR_PronEval_SetKeyWordText(YK_ASR_PronEval_Handle* handle, const char*, size_t) {
  return yk_test::scripted_shim::get().step(handle, "SetKeyWordText") ? 0 : 1;
}
int YK_VOICE_ASR_PronEval_CheckReferenceText(YK_ASR_PronEval_Handle* handle, const char*, size_t,
                                             const YK_ASR_PronEval_CheckRes**) {
  return yk_test::scripted_shim::get().step(handle, "CheckReferenceText") ? 0 : 1;
}
int YK_VOICE_ASR_PronEval_SetReferenceText(YK_ASR_PronEval_Handle* handle, const char* text, size_t length,
                                           std::vector<std::string>* list) {
  // The detail is the first `length` bytes of the text, plus "+list" when a list is passed:
  // "hello" with a list is recorded as "SetReferenceText:hello+list". A null text counts as empty,
  // and without a list the bare name is recorded. The list itself is not filled.
  return yk_test::scripted_shim::get().step(handle, "SetReferenceText",
                                            std::string(text != nullptr ? text : "", text != nullptr ? length : 0) +
                                                (list != nullptr ? "+list" : ""))
             ? 0
             : 1;
}
int YK_VOICE_ASR_PronEval_GetResult(YK_ASR_PronEval_Handle* handle, const YKASR_PronEvalRes** result,
                                    size_t* count) {
  return yk_test::scripted_shim::get().get_result(handle, result, count);
}
}  // extern "C"
