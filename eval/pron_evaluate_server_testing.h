#pragma once

// Test hooks of the server. Not part of any deliverable's interface.

#include <cstdint>
#include <functional>
#include <memory>

#include "eval/modes/pron_evaluate_mode.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server;

/// Makes the mode object at `index` of the mode table (0-9) for a new server.
using pron_evaluate_mode_factory = std::function<std::unique_ptr<pron_evaluate_mode_api>(
    int index, pron_evaluate_server_base* base)>;
/// Starts the recogniser as TSInit does: directory, configuration file name, stream key;
/// 0 success.
using recognizer_start_fn =
    std::function<int(const char* dir, const char* conf_file, std::uint64_t key)>;

/// Servers created from now on take their modes from `factory`; null restores the mode
/// classes. The object must outlive its use.
void set_mode_factory(const pron_evaluate_mode_factory* factory);
/// Initialisation starts the recogniser through `start`; null restores TSInit.
void set_recognizer_start(const recognizer_start_fn* start);
/// The server behind an open handle of the exports; null for null or an unknown handle.
pron_evaluate_server* server_of_handle(void* handle);

}  // namespace yk_asr_pronunciation_evaluate
