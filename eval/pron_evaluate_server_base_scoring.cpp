// The engine base's wrappers of the shared scoring services.
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

bool pron_evaluate_server_base::init_stress() { return true; }

bool pron_evaluate_server_base::check_user_pron(const word_t&) { return false; }

bool pron_evaluate_server_base::substitute_word(word_t&) { return false; }

}  // namespace yk_asr_pronunciation_evaluate
