/*
 * Keeps two process-wide factory slots behind one mutex and opens front ends through the installed
 * factory, or through the default one while the first slot is empty.
 */
#include "text/text_front_end.h"

#include <mutex>
#include <utility>

#include "base/logger.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

std::mutex g_factory_lock;
text_front_end_factory g_factory;          // guarded by g_factory_lock
text_front_end_factory g_default_factory;  // guarded by g_factory_lock

}  // namespace

void set_text_front_end_factory(text_front_end_factory factory) {
  std::lock_guard<std::mutex> guard(g_factory_lock);
  g_factory = std::move(factory);
}

void set_default_text_front_end_factory(text_front_end_factory factory) {
  std::lock_guard<std::mutex> guard(g_factory_lock);
  g_default_factory = std::move(factory);
}

std::unique_ptr<text_front_end> open_text_front_end(const std::string& directory) {
  text_front_end_factory factory;
  {
    // The lock covers only the choice and the copy. The factory runs after release, so a slow one
    // doesn't hold up other threads and one that calls a setter here doesn't deadlock.
    std::lock_guard<std::mutex> guard(g_factory_lock);
    factory = g_factory ? g_factory : g_default_factory;
  }
  if (!factory) {
    YK_RICH_LOG(3, "src/yk_asr_pron_eval_w2p", "open_text_front_end", __LINE__,
                "the text front end is not available in this build");
    return nullptr;
  }
  return factory(directory);
}

}  // namespace yk_asr_pronunciation_evaluate
