/*
 * Supplies what the comparers share: empty functions for comparisons a subclass does not offer,
 * the numbering of strings and the pronunciation test. Calling an empty function throws
 * std::bad_function_call, so callers must test it first.
 */
#include "text/ed_comparer.h"

namespace yk_asr_txt_pron_eval {

ED_Comparer::~ED_Comparer() = default;

int ED_Comparer::Init() { return 0; }

ED_Comparer::word_comp_fun ED_Comparer::Comp2() { return {}; }

ED_Comparer::str_comp_fun ED_Comparer::CompPinyin() { return {}; }

ED_Comparer::str_comp_fun ED_Comparer::CompPinyinStrict() { return {}; }

int ED_Comparer::Word2ID(std::unordered_map<std::string, int>& ids, const std::string& key) {
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    // The size is a unique id only while no key is erased on its own.
    const int id = static_cast<int>(ids.size());
    ids.emplace(key, id);
    return id;
}

bool ED_Comparer::share_pronunciation(const yk_asr_pronunciation_evaluate::word_t& a,
                                      const yk_asr_pronunciation_evaluate::word_t& b) {
    for (const auto& pa : a.prons) {
        // Two empty phone lists would otherwise skip the name loop and count as equal.
        if (pa.phones.empty()) continue;
        for (const auto& pb : b.prons) {
            if (pa.phones.size() != pb.phones.size()) continue;
            bool same = true;
            for (size_t k = 0; k < pa.phones.size() && same; ++k)
                same = pa.phones[k].name == pb.phones[k].name;
            if (same) return true;
        }
    }
    return false;
}

}  // namespace yk_asr_txt_pron_eval
