/*
 * Forwards the C exports, apart from the version query, to the session manager; they return void,
 * so a caught exception leaves the caller no sign.
 */
#include "clients/sdk/oral_score_host.h"

#include "clients/sdk/evaluation_manager.h"

using yk_oral_score::EvaluationManager;

extern "C" {

// A string literal: the pointer stays valid while the library is loaded, and the caller must not
// free it.
const char* QELGetVersion() { return "0.0.2"; }

// Out of memory or threads: nothing may cross into the host, so each export ends its
// call quietly.

void QELSetInitSDKCallBack(QELInitSDKCallBack callback, void* user) {
  try {
    // Instance() is inside the try too, so a throw while obtaining the manager is also caught.
    EvaluationManager::Instance()->SetInitCallBack(callback, user);
  } catch (...) {
  }
}

void QELSetEvaluationCallBack(QELEvaluationCallBack callback, void* user) {
  try {
    EvaluationManager::Instance()->SetEvaluationCallBack(callback, user);
  } catch (...) {
  }
}

void QELInitSDK(const QELEvaluationConfig* config) {
  try {
    EvaluationManager::Instance()->Init(config);
  } catch (...) {
  }
}

void QELOralEvaluation(const QELEvaluationParam* param, const QELEvaluationData* data) {
  try {
    EvaluationManager::Instance()->OralEvaluation(param, data);
  } catch (...) {
  }
}

void QELDestroy(const char* session_id) {
  try {
    EvaluationManager::DestroySession(session_id);
  } catch (...) {
  }
}

void QELUnInitSDK() {
  try {
    EvaluationManager::Release();
  } catch (...) {
  }
}

}  // extern "C"
