#pragma once

// Word-to-pronunciation service: gives every reference word its pronunciations and a
// word type saying where they came from (104 user, 101 expanded or pinyin dictionary,
// 100 base lexicon, 102 grapheme-to-phoneme, 1033 none).
//
//   pron_evaluate_w2p w2p;
//   if (w2p.init(alphabet_path, lextree_path, expand_rid, segmenter_dict, g2p_dir, 0)) {
//     int code = w2p.process(words);  // 0, or 200508 with the unknown words at 1033
//   }
//
// English words are looked up in the user's pronunciation, the expanded dictionary, the
// base lexicon and the text front end, in that order. Chinese text (GBK) is segmented
// into dictionary words whose pronunciations are cut into one word per character.
// Results of `process`/`process_pinyin`: 0, 200501 invalid user pronunciation,
// 200504 character split failed, 200505 segmentation failed, 200506 pinyin look-up lost
// words, 200508 some words out of vocabulary.
//
// Dictionaries come from the process-wide resource package; the alphabet and lexicon
// tree from files. One object per evaluation handle, used by one thread at a time; call
// `init` once.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "eval/pron_t.h"
#include "eval/word_t.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "text/text_front_end.h"

class TextToWfst;

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_w2p {
 public:
  static constexpr int kInvalidUserPron = 200501;
  static constexpr int kChineseSplitFailed = 200504;
  static constexpr int kChineseSegFailed = 200505;
  static constexpr int kPinyinLostWords = 200506;
  static constexpr int kOutOfVocabulary = 200508;
  /// find_monos' answer when nothing matches.
  static constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};

  pron_evaluate_w2p();
  ~pron_evaluate_w2p();
  pron_evaluate_w2p(const pron_evaluate_w2p&) = delete;
  pron_evaluate_w2p& operator=(const pron_evaluate_w2p&) = delete;

  /// English form (lang_type 0; 1 builds the segmenter). Every argument but the front
  /// end directory is required. False when an argument is missing, the alphabet or
  /// lexicon tree cannot be read or do not fit each other, the language is neither 0
  /// nor 1, or the segmenter or a named front end cannot be opened.
  bool init(const std::string& alphabet, const std::string& lexicon, const std::string& expand_rid,
            const std::string& seg_dict, const std::string& g2p_dir, int lang_type);
  /// Chinese form: as above, then the pinyin dictionary (pinyin_rid may be empty).
  bool init(const std::string& alphabet, const std::string& lexicon, const std::string& expand_rid,
            const std::string& pinyin_rid, const std::string& seg_dict, const std::string& g2p_dir,
            int lang_type);
  /// Configuration-file form: resource ids from the keys "PROP_RES_ALPHABET_ENG|CH",
  /// "PROP_RES_LEXICON_ENG|CH", "PROP_RES_EXPAND_ENG|CH", "ID_RES_MONO2SYLLABLE_DICT_CH"
  /// of the category; seg_alphabet is the segmenter's alphabet file. unused is ignored.
  bool init(const std::string& cfg_file, const std::string& category, const std::string& seg_alphabet,
            const std::string& seg_dict, const std::string& g2p_dir, int lang_type, int unused);

  /// Alphabet (text form) and lexicon tree (binary) from the resource package.
  bool load_base_res(const std::string& alphabet_rid, const std::string& lexicon_rid);
  /// "word ph-ph-ph" lines; a missing resource is no failure. Always true.
  bool load_expand_dict(const std::string& rid);
  /// Four-field "key x ph-ph y" lines; a missing resource is no failure. Always true.
  bool load_pinyin_dict(const std::string& rid);

  /// English or Chinese by the language type; see the result codes above. Chinese
  /// replaces the list with one word per character.
  int process(std::vector<word_t>& words);
  int process_english(std::vector<word_t>& words);
  int process_chinese(std::vector<word_t>& words);
  /// Pinyin syllables ("a|b" alternatives) to pronunciations; 0, 200501 or 200506
  /// (the list then untouched).
  int process_pinyin(std::vector<word_t>& words);

  /// Expanded dictionary, else base lexicon.
  bool find_in_dict(word_t& w);
  bool find_in_expand_dict(word_t& w);
  bool find_in_base_dict(word_t& w);
  bool find_in_pinyin_dict(word_t& w);
  bool find_in_g2p(word_t& w);
  /// Base-lexicon pronunciations of text as blank-joined phone strings appended to
  /// out; with fallback, a text the lexicon lacks takes its expanded strings instead.
  bool find_in_base_str(const std::string& text, std::vector<std::string>& out, bool fallback);

  bool check_user_pron(const word_t& w) const;
  bool check_mono(const std::string& phone) const;
  static bool is_pron_same(const pron_t& a, const pron_t& b);

  /// One word per character of the phrase, each with its part of every pronunciation
  /// of the phrase. With strict false a failure gives true and no characters.
  bool chinese_split(const word_t& phrase, std::vector<word_t>& chars, bool strict);
  /// Cuts phone string S (tone digits kept) into one piece per character.
  bool split_phones_sequence(const std::vector<std::string>& chars, const std::string& S,
                             std::vector<std::string>& out);
  /// Cuts S before every syllable initial and after every "ng"/"nn"; true when that
  /// gives one piece per character.
  bool hard_split(const std::vector<std::string>& chars, const std::string& S, std::vector<std::string>& out);
  /// Position in the toneless T, at or after from, of the longest toneless dictionary
  /// pronunciation of ch ending at a blank or the end; kNoPosition when none.
  std::uint64_t find_monos(const std::string& T, const std::string& ch, std::string& best, std::uint64_t from);
  /// GBK characters; a run of ASCII bytes is one entry. False on a lone lead byte.
  static bool word2char(const std::string& text, std::vector<std::string>& out);
  /// Tone offsets of S (see the source). Always true.
  static bool find_diao(const std::string& S, std::vector<int>& out);
  /// Number of the tone digits '1'..'4' in s.
  static int count_diao(const std::string& s);

  int lang_type() const { return m_lang_type; }
  bool g2p_ready() const { return m_g2p_ready; }

 private:
  bool init_common(const std::string& alphabet, const std::string& lexicon, const std::string& expand_rid,
                   const std::string& seg_dict, int lang_type);
  bool init_segmenter(const std::string& seg_dict, const std::string& alphabet);
  bool init_g2p(const std::string& g2p_dir, bool config_form);
  void fill_phone_set();
  void clear_base();

  int m_lang_type = -1;                  // 0 English, 1 Chinese; -1 before init
  bool m_g2p_ready = false;              // the front end can be asked
  std::unique_ptr<text_front_end> m_g2p; // grapheme-to-phoneme front end, may be null
  std::unique_ptr<TextToWfst> m_seg;     // Chinese segmenter, null until init makes it
  DX_SR::Alphabet m_alphabet;            // labels of phones and word pronunciations
  std::shared_ptr<const DX_SR::Alphabet> m_file_alphabet;  // the shared file table m_alphabet copies, if any
  // Phone records of every word pronunciation; never null (an empty tree before init).
  std::shared_ptr<const DX_SR::LexiconTree> m_lexicon = std::make_shared<const DX_SR::LexiconTree>();
  std::set<std::string> m_initials;      // the 27 syllable-initial phones
  std::set<std::string> m_phone_set;     // texts of the alphabet's monophone labels
  std::unordered_map<std::string, std::vector<std::vector<std::string>>> m_expand_phones;
  std::unordered_map<std::string, std::vector<std::string>> m_expand_strs;  // same, blank-joined
  std::unordered_map<std::string, std::vector<std::string>> m_pinyin;       // key -> phone strings
};

}  // namespace yk_asr_pronunciation_evaluate
