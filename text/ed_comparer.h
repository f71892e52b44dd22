#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "eval/word_t.h"

namespace yk_asr_txt_pron_eval {

/// Base of the process-wide comparers. A comparison scores a reference item (first
/// argument) against a recognised one (second): 1.0 identical, 0.01 unrelated; the
/// comparisons are not symmetric. The function objects handed out are bound to the
/// instance, which must outlive them (the comparers are process-wide singletons).
class ED_Comparer {
public:
    using str_comp_fun = std::function<float(const std::string&, const std::string&)>;
    using word_comp_fun = std::function<float(const yk_asr_pronunciation_evaluate::word_t&,
                                              const yk_asr_pronunciation_evaluate::word_t&)>;

    static constexpr float word_sim_level_0 = 1.0f;   ///< identical
    static constexpr float word_sim_level_2 = 0.23f;  ///< Chinese readings differing in tone only
    static constexpr float word_sim_level_3 = 0.01f;  ///< different

    virtual ~ED_Comparer();
    /// Returns 0; nothing to set up.
    virtual int Init();
    /// The item comparison.
    virtual str_comp_fun Comp() = 0;
    /// The word comparison; empty for comparers that only compare items.
    virtual word_comp_fun Comp2();
    /// 0 English, 1 Chinese, 2 phone, 3 letter.
    virtual int Type() = 0;
    /// Pinyin comparisons of the Chinese comparer; empty functions elsewhere.
    virtual str_comp_fun CompPinyin();
    virtual str_comp_fun CompPinyinStrict();

    /// The id of `key` in `ids`; an unseen key first gets the map's size, so ids run
    /// 0, 1, 2 ... in order of first sight.
    static int Word2ID(std::unordered_map<std::string, int>& ids, const std::string& key);

protected:
    /// Some pronunciation of a and some of b have the same number of phones, at least
    /// one, and the same phone names in order.
    static bool share_pronunciation(const yk_asr_pronunciation_evaluate::word_t& a,
                                    const yk_asr_pronunciation_evaluate::word_t& b);
};

}  // namespace yk_asr_txt_pron_eval
