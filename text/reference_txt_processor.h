#pragma once

#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/sorted_words.h"
#include "eval/word_t.h"
#include "eval/pron_eval_mode.h"
#include "text/reference_grammar.h"

namespace yk_asr_txt_pron_eval {

using yk_asr_pronunciation_evaluate::pron_eval_mode;
using yk_asr_pronunciation_evaluate::word_t;

/// Turns reference texts into reference words (one `word_t` per spoken word, with
/// user-given pronunciations, candidate groups and out-of-vocabulary marks) and reads
/// their command blocks. The word sets are process-wide, filled once by `init_str` under
/// the server's initialisation lock and only read afterwards; one tokeniser (with its
/// grammar) is used by one thread at a time.
class reference_txt_processor {
public:
    /// Most alternatives (pronunciations or candidate groups) one item may carry. Later
    /// stages multiply alternatives out, so a hostile text must not bring thousands.
    static constexpr size_t kMaxAlternatives = 128;
    /// Longest number item (digits, decimal, digit groups, time) read out digit by digit.
    /// Every spoken word carries the item's text in its key, so an item of n bytes costs
    /// about n * n bytes: a hostile run of digits must not exhaust memory.
    static constexpr size_t kMaxSpelledLength = 64;

    reference_txt_processor();
    virtual ~reference_txt_processor();
    reference_txt_processor(const reference_txt_processor&) = delete;
    reference_txt_processor& operator=(const reference_txt_processor&) = delete;

    /// Loads the five resource texts (base words, expanded words, punctuation, word map,
    /// pinyin syllables). 1 loaded, 0 failed.
    /// Forgets every loaded word, mark and syllable set (a new initialisation).
    static void clear_tables();
    static int init_str(const std::string& base, const std::string& expand,
                        const std::string& punctuation, const std::string& word_map,
                        const std::string& pinyin);
    /// The same over streams. A stream in a failed state is unreadable: fatal for the
    /// base words, logged and skipped for the others. An empty stream is readable and
    /// loads nothing, so an empty punctuation or pinyin text empties its set.
    static int init(std::istream& base, std::istream& expand, std::istream& punctuation,
                    std::istream& word_map, std::istream& pinyin);

    /// Number of words made; 0 for a blank text; -1 on a grammar failure, a placeholder
    /// outside the dialogue mode, an item with more than kMaxAlternatives alternatives,
    /// or a number item longer than kMaxSpelledLength that would be read out.
    int English2Token(const std::string& text, std::vector<word_t>& out, pron_eval_mode mode);
    /// As English2Token; also -1 for a character pronunciation of several syllables.
    int Chinese2Token(const std::string& text, std::vector<word_t>& out, pron_eval_mode mode);
    int Chinese2Token(const std::string& text, std::vector<std::string>& out,
                      pron_eval_mode mode);

    /// Reads the command items of the first reference of the text (texts with several
    /// are separated by "|" or "#" between GBK characters) into `params`. Returns the
    /// number of entries in params; 0 for a blank text or one made only of separators;
    /// -1 on failure.
    int ReadDynParams(const std::string& text, std::map<std::string, std::string>& params);

    /// "text_index".
    static std::string word_to_keyword(const std::string& text, int index);

    static bool is_number(const std::string& text);
    static bool has_alphabet(const std::string& text);
    static bool has_alt_char(const std::string& text);
    static int remove_duplicate_alt_char(std::string& text);

    // Spoken forms: each appends words with the given key and type -1.

    /// Two digits not starting with "0" are read as a number, anything else digit by
    /// digit. Bytes that are not digits are skipped.
    static int pro_number_int(const std::string& digits, std::vector<word_t>& out,
                              const std::string& key);
    /// Every digit one by one, "point" for the dot.
    static int pro_number_float(const std::string& number, std::vector<word_t>& out,
                                const std::string& key);
    /// The digits of every hyphen-separated group one by one.
    static int pro_comb_digit(const std::string& text, std::vector<word_t>& out,
                              const std::string& key);
    /// Clock time (hour <= 24, minute < 60); 0 with nothing appended when invalid.
    static int pro_time_digit(const std::string& text, std::vector<word_t>& out,
                              const std::string& key);
    /// The hyphen-separated parts.
    static int pro_alphabet_with_alt_char(const std::string& text, std::vector<word_t>& out,
                                          const std::string& key);
    /// Clears `out`; one word per character, dropping blanks and listed punctuation; no
    /// key. 0 when the text ends in a lone lead byte.
    static int pro_num_letter_chinese(const std::string& text, std::vector<word_t>& out);

    static base_tools::sorted_words m_base_word_dict;  ///< base lexicon words
    static base_tools::sorted_words m_exp_word_dict;   ///< expanded dictionary words
    static std::set<std::string> m_punctuation_set;   ///< one- or two-byte marks
    static std::set<std::string> m_pinyin_set;        ///< valid pinyin syllables

private:
    /// Strips the text and parses it into items: 1 parsed, 0 nothing but blanks,
    /// -1 a syntax error (logged under `caller`).
    int parse_items(const std::string& text, const char* caller,
                    std::vector<yk_asr_pron_eval_txt_grammar::grammar_word_info_t>& items);

    std::unique_ptr<yk_asr_pron_eval_txt_grammar::reference_grammar> m_grammar;
};

}  // namespace yk_asr_txt_pron_eval
