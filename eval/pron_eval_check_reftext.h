#pragma once

// Answers CheckReferenceText: whether a reference text can be evaluated in a mode, and
// which of its words cannot. One checker per handle, used by the handle's one thread.
//
// Verdicts (the record's `tag`): 0 usable (also every free-talk check), 1 not valid
// GBK, 2 no word, 3 a word out of vocabulary (that word tagged 3), 4 a reference longer
// than the mode allows (1 word in modes 0-2; "sentence.max_words_num" in 3, 7 and 8, and
// "pinyin.max_tonedet_words_nums" when a pinyin text asks for tone detection;
// "paragrapha.max_words_num" per sentence in 4; no limit in 5 and 6) or more sentences
// than a paragraph or multi-sentence reference may hold, or more answers than a dialogue
// takes ("dyn_net.max_dyn_net_pron_num"). A Chinese paragraph of several sentences fails
// the check with 100109, as it fails SetReferenceText.

#include <cstddef>
#include <string>
#include <vector>

#include "eval/pron_eval_check_res.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

class pron_eval_check_reftext {
public:
    /// Keeps the handle's engine base (not owned).
    explicit pron_eval_check_reftext(pron_evaluate_server_base* base);

    /// 1 when the check reached a verdict: the verdict is the record's tag and `*out`
    /// points to the record (valid until the next check or the checker's end). 0 when it
    /// did not (`*out` untouched): 100108 for a mode the language refuses, 100109 for a
    /// pinyin text of characters without tone detection or of characters and syllables;
    /// tokenising failures keep their codes. `lang`: "eval_lang_type" (0 English).
    int check_reference_text(const char* text, std::size_t len, int lang, int mode,
                             const YK_ASR_PronEval_CheckRes** out);

    /// Chinese refuses modes 1 and 6, English mode 8 ("function not support", 100108).
    bool check_evaluation_mode(int lang, int mode);
    /// Every byte from 0x80 up is a lead byte 0x81-0xFE followed by a trail byte
    /// 0x40-0xFE other than 0x7F. The empty text is valid.
    static bool check_reftxt_encoding(const std::string& text);
    /// One reference per piece for modes 2, 4, 6 and 7 (cut at "#" and "|"), else the
    /// whole text as one; each tokenised with the engine base.
    bool check_preprocess_reftxt(const std::string& text, int mode,
                                 std::vector<std::vector<word_t>>& references);
    /// 1 when every reference respects the mode's word limit, a paragraph or
    /// multi-sentence text holds no more sentences and a dialogue no more answers than the
    /// modes take, else 0.
    int check_word_limit(std::vector<std::vector<word_t>>& references, int mode);
    /// Chinese, modes other than 1, 5, 6 and 8: the base's user-defined word processing.
    bool process_chinese_user_define_word(std::vector<word_t>& words, std::vector<word_t>& saved,
                                          bool& substituted, int lang, int mode);
    /// When `substituted`, the check words show the texts the user wrote again.
    void process_chinese_restore_user_define_word(YK_ASR_PronEval_CheckRes& res,
                                                  std::vector<word_t>& saved, bool substituted);

private:
    int verdict(int tag, const YK_ASR_PronEval_CheckRes** out);
    /// Whether a pinyin text's command block asks for tone detection ("f_tdet=true").
    bool asks_tone_detection(const std::string& text);

    pron_evaluate_server_base* m_base;     // the handle's engine base, not owned
    YK_ASR_PronEval_CheckRes m_check_res;  // the last check's record, lent by check_reference_text
};

}  // namespace yk_asr_pronunciation_evaluate
