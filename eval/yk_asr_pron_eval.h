/*
 * Pronunciation evaluation engine: the C interface of libyoskal_asr_pron_eval_core.so.
 *
 * Usage (error handling shortened):
 *
 *   if (MINGW_YK_VOICE_ASR_PronEval_Init("eval.cfg", "yk_voice_asr_pron_eval") != 0)
 *       printf("Init failed: %d\n", MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
 *   void* h = NULL;
 *   MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h);
 *   MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MODE_SENTENCE, NULL);
 *   MINGW_YK_VOICE_ASR_PronEval_BeginSession(h);
 *   MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_SCORE_COEFFICIENT, "2");
 *   const char* words; uint64_t words_len;
 *   MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, text, text_len, &words, &words_len);
 *   while (more audio)   16-bit little-endian mono PCM at 16 kHz, e.g. 100 ms a call
 *       MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm, bytes);
 *   MINGW_YK_VOICE_ASR_PronEval_EndSession(h);
 *   const char* json; uint64_t json_len;
 *   MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &json_len);
 *   MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
 *   MINGW_YK_VOICE_ASR_PronEval_UnInit();
 *
 * Threads: Init and UnInit are serialised by the engine; call Init before opening
 * handles. One handle is used by one thread at a time; different handles may be used
 * on different threads at once. The error code is per thread: read ErrorCode on the
 * thread that made the failing call, before that thread calls anything else.
 *
 * Ownership: a handle belongs to the caller from GetHandle until ReleaseHandle, which
 * frees it and nulls the caller's variable. A handle is an opaque value, not an address
 * to read through; a released handle's value is not given out again, so a call with it
 * fails with 100002. Every text pointer the engine returns
 * (result, check and reference-word documents) is owned by the handle and stays valid
 * until the next call of the same kind on that handle or until the handle is released;
 * never free it. Input texts and audio stay the caller's; the engine copies what it
 * keeps.
 *
 * Texts: reference texts are GBK bytes with an explicit length (no terminator needed).
 * Returned documents are UTF-8 JSON, not terminated by the length (a terminator follows
 * them all the same).
 *
 * Results: every function except ErrorCode returns 0 for success and 1 for failure and
 * leaves a six-digit code (0 for none) for ErrorCode.
 */
#ifndef YK_ASR_PRON_EVAL_H
#define YK_ASR_PRON_EVAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define YK_PRON_EVAL_API __attribute__((visibility("default")))
#else
#define YK_PRON_EVAL_API
#endif

/* SetParam identifiers. */
typedef int32_t YKASR_ParamID;
enum {
  YKASR_PARAM_MODE_WORD = 0,            /* one word */
  YKASR_PARAM_MODE_WORD_DEBUG = 1,      /* one word, debug scores (English) */
  YKASR_PARAM_MODE_WORD_REALTIME = 2,   /* candidate words, evaluated while streaming */
  YKASR_PARAM_MODE_SENTENCE = 3,        /* one sentence (the default) */
  YKASR_PARAM_MODE_PARAGRAPH = 4,       /* sentences separated by '#' or '|' */
  YKASR_PARAM_MODE_FREETALK = 5,        /* no reference */
  YKASR_PARAM_MODE_DIALOGUE = 6,        /* candidate answers (English) */
  YKASR_PARAM_MODE_MULTI_SENTENCE = 7,  /* candidate sentences */
  YKASR_PARAM_MODE_PINYIN = 8,          /* characters or pinyin (Chinese) */
  YKASR_PARAM_IGNORED = 9,              /* accepted, does nothing */
  YKASR_PARAM_MERGE_REFERENCE = 10,     /* "true"/"1"/"false"/"0"; NULL is true */
  YKASR_PARAM_SCORE_COEFFICIENT = 11,   /* number from 1 to "score.age.section.num" */
  YKASR_PARAM_OUTPUT_MIDDLE_RESULT = 12 /* as 10 */
};

/* Initialises the engine once per process from a configuration file and the category
 * whose keys to read. A second call after success returns 0 and reads nothing. Fails
 * with 100000 (200001 when the recogniser cannot start), and with 100000 when handles
 * from before an UnInit are still open. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category);
/* Ends the engine's initialised state; open handles stay usable until released. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_UnInit(void);
/* Opens a handle into *handle: 100002 for a NULL pointer, 100016 before Init (*handle
 * left as it was), or the code of the failing part (*handle NULL). A call made while
 * Init or UnInit runs on another thread waits for it. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_GetHandle(void** handle);
/* Frees the handle and sets *handle to NULL; 100002 for a NULL or unknown handle. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(void** handle);
/* Sets a parameter (YKASR_ParamID); value may be NULL. 100010 unknown id, 100011 bad
 * value. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_SetParam(void* handle, YKASR_ParamID id, const char* value);
/* Starts a session in the current mode. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_BeginSession(void* handle);
/* Sets the session's reference text; *json receives a JSON array of the words whose
 * pronunciation was guessed (handle-owned). Fails with 100015 when a sentence has more
 * words than the mode allows, and when a paragraph (4) or multi-sentence (7) reference
 * holds more than 200 sentences ('#' or '|' separated pieces that yield words). */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(void* handle, const char* text, uint64_t len,
                                                                  const char** json, uint64_t* json_len);
/* Key phrases of the paragraph and dialogue modes (English); ignored elsewhere. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(void* handle, const char* text, uint64_t len);
/* Checks a reference text for the current mode; *json receives the check document
 * (handle-owned) or NULL with length 0. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(void* handle, const char* text, uint64_t len,
                                                                    const char** json, uint64_t* json_len);
/* Feeds audio: 16-bit PCM at an even address with an even byte count (else 100106). */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_Process(void* handle, const char* audio, uint64_t bytes);
/* Ends the session and evaluates it. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_EndSession(void* handle);
/* The result document (handle-owned), or NULL with length 0 when there is none. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_GetResult(void* handle, const char** json, uint64_t* json_len);
/* The calling thread's code of its last call (0: none). Does not reset it. */
YK_PRON_EVAL_API int MINGW_YK_VOICE_ASR_PronEval_ErrorCode(void);

#ifdef __cplusplus
}
#endif

#endif /* YK_ASR_PRON_EVAL_H */
