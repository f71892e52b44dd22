/*
 * Keeps the code in thread-local storage, so threads cannot overwrite each other's value.
 */
#include "networks/dyn_net/dyn_net_error.h"

namespace yk_asr_wfst_dyn_net {
namespace {

thread_local int t_code = 0;

}  // namespace

int dyn_net_error_code() { return t_code; }

void set_dyn_net_error_code(int code) { t_code = code; }

}  // namespace yk_asr_wfst_dyn_net
