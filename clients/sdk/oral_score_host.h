/*
 * Oral evaluation SDK: the C interface of libOralScoreHost.so. Each session runs on a
 * worker thread of its own and reports through a callback.
 *
 * Usage (a host feeding one session in 100 ms chunks):
 *
 *   void on_result(int code, const char* id, const YKASR_PronEvalRes* res, void* user) {
 *       if (code == 0 && !res->words.empty()) show(res->score);
 *   }
 *   QELSetEvaluationCallBack(on_result, nullptr);
 *   QELEvaluationConfig cfg{"eval.cfg"};
 *   QELInitSDK(&cfg);
 *   QELEvaluationParam p{"session-1", 3, "2", text, strlen(text)};   // sentence mode
 *   for (each chunk) {
 *       QELEvaluationData d{pcm, bytes, last};
 *       QELOralEvaluation(&p, &d);      // returns at once; the chunk is copied
 *   }
 *   ...                                 // on_result arrives once for the session
 *   QELUnInitSDK();
 *
 * Reports: every session is reported exactly once, on its last chunk (0 and the
 * result), at its first failing engine step (7), or when no chunk came for 300
 * seconds (0 and the result so far, or 7). Chunks before the last are not reported.
 * Refusals are reported on the calling thread: 5 (SDK not initialised), 6 (the id
 * belongs to an ended session, or to one whose last chunk has come; ids are never
 * reused), 7 (a failing session set-up;
 * the id stays usable), 8 (five sessions already run). QELDestroy reports nothing.
 *
 * Threads: every export may be called from any thread. Session reports run on the
 * session's worker thread; refusals on the calling thread. Once QELDestroy returns,
 * no callback of that session is running or starts (it waits for a report in
 * progress, so do not call it while holding a lock your callback takes). Once
 * QELUnInitSDK returns, no session callback is running or starts, and every thread
 * the library started has ended: the library may then be unloaded (a later call
 * starts threads again).
 *
 * Calls from inside a callback: QELOralEvaluation works as anywhere. QELDestroy ends
 * the session but does not wait, since it would wait for the callback it is called
 * from (or, for another session, for a callback that may be waiting for this one): a
 * report of the destroyed session that is already running goes on to its end; none
 * starts after. QELUnInitSDK from inside a session report does nothing (it would have
 * to wait for the thread it runs on); call it from a thread of the host's own.
 *
 * Ownership: the configuration, parameters and chunks stay the caller's (chunks are
 * copied). The result record belongs to the SDK and is valid only during the
 * callback; it is never null (empty for every code but 0).
 */
#ifndef YK_ORAL_SCORE_HOST_H
#define YK_ORAL_SCORE_HOST_H

#include <cstdint>

#include "eval/pron_eval_res.h"

#if defined(__GNUC__)
#define YK_QEL_API __attribute__((visibility("default")))
#else
#define YK_QEL_API
#endif

/// Start-up settings.
struct QELEvaluationConfig {
  const char* cfg_path;  // the evaluator configuration file
};

/// One session's settings, given with every chunk; read at the session's first chunk.
struct QELEvaluationParam {
  const char* session_id;        // names the session (NUL-terminated)
  std::int32_t mode;             // evaluation mode 0 to 8 (3: sentence); others refused (7)
  const char* score_coefficient; // text of the score coefficient
  const char* ref_text;          // reference text, GBK
  std::uint64_t ref_text_len;    // its length in bytes
};

/// One audio chunk: 16-bit PCM at 16 kHz. An odd last byte is dropped.
struct QELEvaluationData {
  const unsigned char* audio;
  std::uint64_t length;  // bytes
  bool is_end;           // the session's last chunk
};

typedef void (*QELInitSDKCallBack)(int code, void* user);
typedef void (*QELEvaluationCallBack)(int code, const char* session_id, const YKASR_PronEvalRes* result,
                                      void* user);

extern "C" {

/// "0.0.2".
YK_QEL_API const char* QELGetVersion();
/// The init callback: 0 when QELInitSDK initialised the engine, 5 when not.
YK_QEL_API void QELSetInitSDKCallBack(QELInitSDKCallBack callback, void* user);
/// The evaluation callback; sessions use the one set when their next chunk arrives.
YK_QEL_API void QELSetEvaluationCallBack(QELEvaluationCallBack callback, void* user);
/// Initialises the engine with the category "yk_voice_asr_pron_eval".
YK_QEL_API void QELInitSDK(const QELEvaluationConfig* config);
/// Hands one chunk of a session over (starting the session at its first chunk).
YK_QEL_API void QELOralEvaluation(const QELEvaluationParam* param, const QELEvaluationData* data);
/// Ends a session without a report; its id (also one never used) is refused from now.
/// Returns when no callback of the session is running (see Threads above).
YK_QEL_API void QELDestroy(const char* session_id);
/// Ends every session and forgets the SDK's state (callbacks, ended ids); the engine
/// stays initialised. The next call starts from an uninitialised SDK. Returns when
/// every thread of the library has ended; does nothing inside a session report.
YK_QEL_API void QELUnInitSDK();

}  // extern "C"

#endif
