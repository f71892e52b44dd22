/*
 * Scores two strings as 1.0 or 0.01 by exact byte equality, so letter case counts, through
 * functions bound to one shared instance.
 */
#include "text/char_comparer.h"

namespace yk_asr_txt_pron_eval {

Char_Comparer* Char_Comparer::Instance() {
    static Char_Comparer instance;
    return &instance;
}

ED_Comparer::str_comp_fun Char_Comparer::Comp() {
    return [this](const std::string& a, const std::string& b) { return CharSim(a, b); };
}

float Char_Comparer::CharSim(const std::string& a, const std::string& b) const {
    return a == b ? word_sim_level_0 : word_sim_level_3;
}

}  // namespace yk_asr_txt_pron_eval
