#pragma once

#include "text/ed_comparer.h"

namespace yk_asr_txt_pron_eval {

/// Compares single letters (one-byte strings) for the English word comparer.
class Char_Comparer : public ED_Comparer {
public:
    /// The process-wide instance (never null).
    static Char_Comparer* Instance();

    str_comp_fun Comp() override;
    int Type() override { return 3; }

    /// 1.0 when a equals b, otherwise 0.01.
    float CharSim(const std::string& a, const std::string& b) const;
};

}  // namespace yk_asr_txt_pron_eval
