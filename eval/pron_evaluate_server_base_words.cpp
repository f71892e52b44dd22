// Reference-word services of the engine base: tokenising, pronunciations, Chinese
// user-defined words and the splitting of recognised Chinese phrases.
#include <cstdint>
#include <string>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_server_base.h"
#include "text/edit_distance.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
// Prepares reference words for the engine and brings recognised or scored words back to the form
// the user wrote. Reference text is cleaned and tokenised, then gets pronunciations. In Chinese,
// words of type 104 carry a pronunciation written by the user: they are checked, saved and swapped
// for words the dictionary can pronounce, and later restored by aligning the saved list with the
// new one. Saved lists must therefore be kept from the swap until the restore. The rest splits
// recognised phrases into characters, joins words, and compares pronunciations.
constexpr const char* kSource = "src/yk_asr_pron_eval_server_base";
// Accepted as success by the process_w2p overloads, so a caller can get 1 while some words still
// have no pronunciation.
constexpr int kW2pSomeOov = 200508;
constexpr int kPinyinModeId = 8;

using yk_asr_txt_pron_eval::EditDistance;
using yk_asr_txt_pron_eval::MatchStatus;

// The aligner's measure of two words looks at the text alone; type and pronunciations play no
// part.
float same_word(const word_t& a, const word_t& b) { return a.word == b.word ? 1.0f : 0.01f; }
float same_text(const std::string& a, const std::string& b) { return a == b ? 1.0f : 0.01f; }

bool ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(unsigned char c) { return ascii_letter(c) || (c >= '0' && c <= '9'); }

// Lower-cases the ASCII letters (only those: the second byte of a GBK character may carry
// a letter's code) and reads marks of typeset English text as their typed forms: a right
// single quote or a full-width apostrophe (Chinese keyboards) inside a word is its
// apostrophe (wasn't), and an en dash a hyphen. The reference grammar would split the
// word at the quote, and refuses the en dash as a character it cannot read.
std::string english_reference_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A byte in this range opens a two-byte character when another byte follows, and both are
    // consumed together. Taken singly, the second byte of A8 43 would be read as the letter C and
    // lower-cased. A lead byte at the very end is copied as it stands.
    if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      // Needs a letter or digit already written and a letter after the two bytes. In wasn't the
      // quote sits between n and t and becomes an apostrophe; in a closing quote after "dogs" a
      // space or the end follows, so its two bytes are kept.
      const bool inside_word = !out.empty() && ascii_alnum(static_cast<unsigned char>(out.back())) &&
                               i + 2 < text.size() && ascii_letter(static_cast<unsigned char>(text[i + 2]));
      const bool apostrophe = (c == 0xA1 && trail == 0xAF) || (c == 0xA3 && trail == 0xA7);
      if (apostrophe && inside_word) {
        out += '\'';
      } else if (c == 0xA8 && trail == 0x43) {
        out += '-';
      } else {
        out += text[i];
        out += text[i + 1];
      }
      // Skips the second byte, on top of the loop's own step.
      ++i;
    } else {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : text[i];
    }
  }
  return out;
}

// Lets the callers skip saving and aligning when no word has type 104.
bool has_user_word(const std::vector<word_t>& words) {
  for (const word_t& w : words)
    if (w.type == 104) return true;
  return false;
}
}  // namespace

#define BASE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

pron_eval_mode pron_evaluate_server_base::text_processing_mode(int mode_id) {
  switch (mode_id) {
    case 0: return PRON_EVAL_MODE_WORD;
    case 3: return PRON_EVAL_MODE_SENTENCE;
    case 4: return PRON_EVAL_MODE_PARAGRAPH;
    case 5: return PRON_EVAL_MODE_FREE_TALK;
    case 6: return PRON_EVAL_MODE_DIALOGUE;
    case 7: return PRON_EVAL_MODE_MULTI_SENTENCE;
    case 8: return PRON_EVAL_MODE_PINYIN;
    // Ids without a case, such as 1, 2 or a negative one, are tokenised as a sentence.
    default: return PRON_EVAL_MODE_SENTENCE;
  }
}

// ---------------------------------------------------------------------------------
// Reference text

int pron_evaluate_server_base::preprocess_reference_text_read_params(const char* text, std::size_t len,
                                                                     std::map<std::string, std::string>& params) {
  if (text == nullptr || len == 0) return 1;
  const std::string reference(text, len);
  // Text without the "::cmd" mark is not parsed; params keeps what it held and the call succeeds.
  if (reference.find("::cmd") == std::string::npos) return 1;
  if (m_reference_processor.ReadDynParams(reference, params) < 0) {
    BASE_LOG(3, "%s read params from reference text failed", "preprocess_reference_text_read_params");
    set_error_code(EC_REFERENCE_PREPROCESS, true);
    return 0;
  }
  return 1;
}

// Clears the list first, so null or empty text gives an empty list and success. Chinese text goes
// to the tokeniser as it came and has its user-written pronunciations checked at once; English
// text is normalised first and has no such check. A failure can leave tokens in the list.
int pron_evaluate_server_base::preprocess_reference_text(const char* text, std::size_t len,
                                                         std::vector<word_t>& words, int mode) {
  static const char* const kName = "preprocess_reference_text";
  words.clear();
  if (text == nullptr || len == 0) return 1;
  const pron_eval_mode text_mode = text_processing_mode(mode);
  const std::string reference(text, len);
  if (!is_english()) {
    if (m_reference_processor.Chinese2Token(reference, words, text_mode) < 0) {
      BASE_LOG(3, "%s convert str to chinese token failed", kName);
      set_error_code(EC_REFERENCE_PREPROCESS, true);
      return 0;
    }
    if (check_user_deine_pron(words) == 0) {
      BASE_LOG(3, "%s detect invalid chinese user define pron", kName);
      set_error_code(EC_INVALID_USER_PRON, true);
      return 0;
    }
    return 1;
  }
  if (m_reference_processor.English2Token(english_reference_text(reference), words, text_mode) < 0) {
    BASE_LOG(3, "%s convert str to english token failed", kName);
    set_error_code(EC_REFERENCE_PREPROCESS, true);
    return 0;
  }
  return 1;
}

int pron_evaluate_server_base::preprocess_reference_text(const char* text, std::size_t len,
                                                         std::vector<std::string>& texts, int mode) {
  texts.clear();
  std::vector<word_t> words;
  if (preprocess_reference_text(text, len, words, mode) == 0) return 0;
  // Only the texts survive here: types and user-written pronunciations are lost, so callers who
  // need them must use the word_t overload.
  for (const word_t& w : words) texts.push_back(w.word);
  return 1;
}

// ---------------------------------------------------------------------------------
// Pronunciations

int pron_evaluate_server_base::process_w2p(std::vector<word_t>& words) {
  const int result = m_w2p->process(words);
  if (result != 0 && result != kW2pSomeOov) {
    BASE_LOG(3, "w2p error! error code = %d", result);
    return 0;
  }
  return 1;
}

// The words hold pinyin as their text; process_user_define_word calls this to turn a written
// syllable into phones. Any mode other than 8 is refused.
int pron_evaluate_server_base::process_w2p(std::vector<word_t>& words, int mode) {
  if (mode != kPinyinModeId) {
    BASE_LOG(3, "w2p error! function not support");
    return 0;
  }
  const int result = m_w2p->process_pinyin(words);
  if (result != 0 && result != kW2pSomeOov) {
    BASE_LOG(3, "w2p error! error code = %d", result);
    return 0;
  }
  return 1;
}

// Looks all the words up first, then aligns them with user_words and lets the user's
// pronunciations overwrite the looked-up ones. The order matters, as the lookup works on the same
// list.
int pron_evaluate_server_base::process_w2p(std::vector<word_t>& words, const std::vector<word_t>& user_words) {
  static const char* const kName = "process_w2p";
  if (process_w2p(words) == 0) return 0;
  if (!has_user_word(user_words)) return 1;
  std::vector<std::string> refs, hyps;
  std::vector<MatchStatus> marks;
  EditDistance::Instance()->Process(words, user_words, &refs, &hyps, &marks, same_word);
  std::size_t i = 0, j = 0;
  for (std::size_t k = 0; k < marks.size() && i < words.size() && j < user_words.size(); ++k) {
    BASE_LOG(0, "%s, ref idx: %zu word: %s hyp idx: %zu word: %s", kName, i, words[i].word.c_str(), j,
             user_words[j].word.c_str());
    // Only an exact match takes over the user's pronunciation. If the word differs in the
    // alignment, the one from the lookup stays; assign_user_define_word is wider and accepts
    // substitutions too.
    if (marks[k] == yk_asr_txt_pron_eval::MS_MATCH && user_words[j].type == 104) {
      words[i].prons = user_words[j].prons;
      words[i].type = 104;
      BASE_LOG(0, "%s, assign user prons to idx: %zu word %s", kName, i, words[i].to_string().c_str());
    }
    // Moves i and j as the mark requires, so it must run on every pass, whether or not a word was
    // assigned.
    yk_asr_txt_pron_eval::advance_cursors(marks[k], i, j);
  }
  return 1;
}

// ---------------------------------------------------------------------------------
// User-defined words

// The pinyin the user wrote: the first phone of the first pronunciation, when present.
static const std::string* user_pinyin(const word_t& word) {
  if (word.prons.empty() || word.prons[0].phones.empty()) return nullptr;
  return &word.prons[0].phones[0].name;
}

// One unknown or missing syllable fails the whole list. Words of other types are not looked at.
int pron_evaluate_server_base::check_user_deine_pron(std::vector<word_t>& words) {
  if (is_english()) return 1;
  for (const word_t& word : words) {
    if (word.type != 104) continue;
    // A user word without a written syllable has nothing the table could know.
    if (user_pinyin(word) == nullptr || !check_user_pron(word)) return 0;
  }
  return 1;
}

// For each Chinese user word, turns the written syllable into phones and asks whether the
// dictionary gives the word that pronunciation. If so the text stays; if not, a sound-alike word
// takes its place. `saved` receives the original texts with the converted phones. It stays
// untouched when there is no user word, and `substituted` is only ever set to true, so the caller
// must initialise it. After a failure, earlier words are already rewritten.
int pron_evaluate_server_base::process_user_define_word(std::vector<word_t>& words, std::vector<word_t>& saved,
                                                        bool& substituted) {
  static const char* const kName = "process_user_define_word";
  if (is_english() || !has_user_word(words)) return 1;
  BASE_LOG(0, "%s, find user defind prons word, save ref words", kName);
  saved = words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    word_t& word = words[i];
    // A first byte below 0x80 means the text starts with ASCII; such a word is left alone even
    // with type 104.
    if (word.type != 104 || word.word.empty() || static_cast<unsigned char>(word.word[0]) < 0x80) continue;
    const std::string* pinyin = user_pinyin(word);
    std::vector<word_t> converted(1);
    // Copies the syllable out while the pointer is valid; the assignment to word.prons further
    // down ends its life.
    if (pinyin != nullptr) converted[0].word = *pinyin;
    if (pinyin == nullptr || process_w2p(converted, kPinyinModeId) == 0 || converted[0].prons.empty()) {
      BASE_LOG(3, "%s failed, process w2p error!", kName);
      return 0;
    }
    // Not empty, by the check above. The mark is set before the copies below, so the saved
    // pronunciations carry it too.
    converted[0].prons.back().type = 104;
    const std::vector<pron_t> as_written = word.prons;
    word.prons = converted[0].prons;
    saved[i].prons = converted[0].prons;

    word_t in_dict;
    in_dict.word = word.word;
    const bool found = m_w2p->find_in_dict(in_dict);
    if (!found) BASE_LOG(0, "%s, word %s does not find valid pron in base and expand dict", kName, word.word.c_str());
    // An entry in the dictionary is not enough: one of its pronunciations must equal the user's. A
    // character with two readings passes only if the written one is among them.
    if (!found || !word_pron_equal(converted[0], in_dict)) {
      // The substitution goes by the syllable the user wrote, but word.prons holds converted
      // phones by now, so the written form is put back first.
      word.prons = as_written;
      if (!substitute_word(word)) {
        BASE_LOG(3, "%s, process word: %s failed", kName, word.to_string().c_str());
        return 0;
      }
      substituted = true;
    }
    // Both branches end here: the word goes on as an ordinary one without pronunciations, and the
    // user's version lives only in `saved`.
    word.type = -1;
    word.prons.clear();
  }
  return 1;
}

int pron_evaluate_server_base::process_user_define_word(std::vector<std::vector<word_t>>& groups,
                                                        std::vector<std::vector<word_t>>& saved_groups,
                                                        bool& substituted) {
  if (is_english()) return 1;
  bool any = false;
  for (const auto& group : groups) any = any || has_user_word(group);
  if (!any) return 1;
  // Copies all groups up front. The call per group leaves its saved list alone when the group has
  // no user word, and restore_user_define_word later finds a group by its index, so every group
  // needs its entry.
  saved_groups = groups;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (process_user_define_word(groups[g], saved_groups[g], substituted) == 0) {
      BASE_LOG(3, "%s, process failed", "process_user_define_word");
      return 0;
    }
  }
  return 1;
}

// Appends text-only copies of the words to `out`, then gives back the user's pronunciations and
// type 104 to those that line up with a saved user word. Both `words` and the new part of `out`
// are updated. With English or an empty saved list only the copies are added.
int pron_evaluate_server_base::assign_user_define_word(std::vector<word_t>& saved, std::vector<word_t>& words,
                                                       std::vector<word_t>& out) {
  static const char* const kName = "assign_user_define_word";
  // What `out` held before is kept. With 3 entries there already, word j = 1 is written to out[4].
  const std::size_t offset = out.size();
  for (const word_t& w : words) {
    word_t plain;
    plain.word = w.word;
    out.push_back(std::move(plain));
  }
  if (is_english() || saved.empty()) return 1;
  const std::vector<word_t> fresh(out.begin() + static_cast<std::ptrdiff_t>(offset), out.end());
  std::vector<std::string> refs, hyps;
  std::vector<MatchStatus> marks;
  EditDistance::Instance()->Process(saved, fresh, &refs, &hyps, &marks, same_word);
  std::size_t i = 0, j = 0;
  for (std::size_t k = 0; k < marks.size() && i < saved.size() && j < fresh.size(); ++k) {
    BASE_LOG(0, "%s, ref idx: %zu word: %s hyp idx: %zu word: %s", kName, i, saved[i].word.c_str(), j,
             fresh[j].word.c_str());
    // A substitution counts as well as a match, because process_user_define_word may have replaced
    // the text by a sound-alike, which then differs from the saved word.
    if (saved[i].type == 104 &&
        (marks[k] == yk_asr_txt_pron_eval::MS_MATCH || marks[k] == yk_asr_txt_pron_eval::MS_SUBSTITUTION)) {
      words[j].prons = saved[i].prons;
      words[j].type = 104;
      out[offset + j].prons = saved[i].prons;
      out[offset + j].type = 104;
      BASE_LOG(0, "%s, assign user prons to word: %s", kName, out[offset + j].to_string().c_str());
    }
    yk_asr_txt_pron_eval::advance_cursors(marks[k], i, j);
  }
  return 1;
}

// Puts the user's own text back over sound-alike words in a result. Only the text changes; phones
// and scores stay as they were.
int pron_evaluate_server_base::restore_user_define_word(YKASR_PronEvalRes& result, std::vector<word_t>& saved) {
  static const char* const kName = "restore_user_define_word";
  if (is_english() || saved.empty()) return 1;
  // Inserted words keep their places; the others are aligned with the saved words and
  // written back in place, which keeps the order the rebuild would give.
  std::vector<std::size_t> kept;
  std::vector<std::string> hyp_texts;
  for (std::size_t p = 0; p < result.words.size(); ++p) {
    if (result.words[p].tag == WT_INSERT) continue;
    // Maps the alignment's index to the result's. If the second of three words is an insertion,
    // kept is {0, 2}, and j = 1 writes to result.words[2].
    kept.push_back(p);
    hyp_texts.push_back(result.words[p].word);
  }
  std::vector<std::string> ref_texts;
  for (const word_t& w : saved) ref_texts.push_back(w.word);
  std::vector<std::string> refs, hyps;
  std::vector<MatchStatus> marks;
  EditDistance::Instance()->Process2(ref_texts, hyp_texts, &refs, &hyps, &marks, same_text);
  std::size_t i = 0, j = 0;
  for (std::size_t k = 0; k < marks.size() && i < saved.size() && j < kept.size(); ++k) {
    BASE_LOG(0, "%s, ref idx: %zu word: %s hyp idx: %zu word: %s", kName, i, saved[i].word.c_str(), j,
             hyp_texts[j].c_str());
    // A match already shows the saved text, so only a substitution needs writing, and only where
    // the saved word is the user's. An ordinary misread word keeps what it has.
    if (marks[k] == yk_asr_txt_pron_eval::MS_SUBSTITUTION && saved[i].type == 104) {
      BASE_LOG(0, "word substitution hyp: %s to %s", hyp_texts[j].c_str(), saved[i].word.c_str());
      result.words[kept[j]].word = saved[i].word;
    }
    yk_asr_txt_pron_eval::advance_cursors(marks[k], i, j);
  }
  return 1;
}

int pron_evaluate_server_base::restore_user_define_word(YKASR_PronEvalRes& result,
                                                        std::vector<std::vector<word_t>>& saved_groups, int index) {
  // Empty groups mean nothing was saved, so this succeeds before the index is looked at. With
  // saved groups, an index outside them is a failure.
  if (is_english() || saved_groups.empty()) return 1;
  if (index < 0 || static_cast<std::size_t>(index) >= saved_groups.size()) {
    BASE_LOG(3, "%s failed, group index %d out of %zu groups", "restore_user_define_word", index,
             saved_groups.size());
    return 0;
  }
  return restore_user_define_word(result, saved_groups[static_cast<std::size_t>(index)]);
}

// ---------------------------------------------------------------------------------
// Recognised words

// "text: phone phone ..." of a run of phones, for the split's log line.
static std::string phrase_text(const std::string& text, const std::vector<phone_t>& phones, std::size_t first,
                               std::size_t count) {
  std::string out = text + ":";
  for (std::size_t k = first; k < first + count && k < phones.size(); ++k) out += " " + phones[k].name;
  return out;
}

// Cuts each phrase's phones into runs, one for each character, with lengths taken from the
// splitter's output. The phones themselves are copied from the recognised phrase, so they keep
// what recognition stored in them. Only text and phones are carried into the new words. `words` is
// replaced at the very end and is unchanged after a failure.
int pron_evaluate_server_base::process_chinese_phrase_to_word(std::vector<word_t>& words, bool strict) {
  static const char* const kName = "process_chinese_phrase_to_word";
  if (is_english()) return 1;
  std::vector<word_t> split;
  for (const word_t& phrase : words) {
    if (phrase.prons.size() != 1) {
      BASE_LOG(3, "%s faild,input chinese phrase pron size : %zu != 1", kName, phrase.prons.size());
      return 0;
    }
    std::vector<word_t> chars;
    if (!m_w2p->chinese_split(phrase, chars, strict)) {
      BASE_LOG(3, "%s failed,call chinese_phrase_spliter.process failed", kName);
      return 0;
    }
    // Without `strict`, a phrase that splits into nothing drops out of the list. With it, the
    // phrase goes on to the count check, which fails it if it has any phones.
    if (chars.empty() && !strict) continue;
    const std::vector<phone_t>& phones = phrase.prons[0].phones;
    std::size_t taken = 0;
    std::string pieces;
    for (const word_t& c : chars) {
      if (c.prons.size() != 1) {
        BASE_LOG(3, "%s failed,split output word pron size %zu != 1", kName, c.prons.size());
        return 0;
      }
      const std::size_t n = c.prons[0].phones.size();
      if (n == 0) {
        BASE_LOG(3, "%s failed, sub words: %s mono nums  == %zu", kName, c.to_string().c_str(), n);
        return 0;
      }
      // Keeps the copy below within the phrase. For 4 phones and characters wanting 3 and 2, the
      // first takes 3, the second would need 5, and the loop stops.
      if (taken + n > phones.size()) break;  // the count check below reports it
      word_t out;
      out.word = c.word;
      out.prons.emplace_back();
      out.prons[0].phones.assign(phones.begin() + static_cast<std::ptrdiff_t>(taken),
                                 phones.begin() + static_cast<std::ptrdiff_t>(taken + n));
      pieces += (pieces.empty() ? "" : " ") + phrase_text(c.word, phones, taken, n);
      split.push_back(std::move(out));
      taken += n;
    }
    std::size_t wanted = 0;
    // Counted anew over all characters, since the loop may have stopped early: in the case of 3
    // and 2 this gives 5 against 4, and the split is refused. Too few phones are caught as well.
    for (const word_t& c : chars) wanted += c.prons.empty() ? 0 : c.prons[0].phones.size();
    if (wanted != phones.size()) {
      BASE_LOG(3, "%s failed, sub words mono nums %zu != phrase mono nums: %zu", kName, wanted, phones.size());
      return 0;
    }
    BASE_LOG(0, "chinese phrase: %s -> %s", phrase_text(phrase.word, phones, 0, phones.size()).c_str(), pieces.c_str());
  }
  words = std::move(split);
  return 1;
}

// Joins all words into the first: texts are appended without a separator, and every pronunciation
// of one word is paired with every one of the next. Two words with 2 and 3 pronunciations give one
// word with 6.
int pron_evaluate_server_base::process_combine_word(std::vector<word_t>& words) {
  static const char* const kName = "process_combine_word";
  if (words.empty()) {
    BASE_LOG(1, "%s combine empty words or 1 words , nothhing doing...", kName);
    return 1;
  }
  std::string before;
  for (const word_t& w : words) before += (before.empty() ? "" : " ") + w.to_string();
  // Combinations multiply; the same cap as reference networks keeps them bounded.
  const std::uint64_t limit =
      m_param.dyn_net_max_dyn_net_pron_num < 0 ? 0 : static_cast<std::uint64_t>(m_param.dyn_net_max_dyn_net_pron_num);
  std::uint64_t product = words[0].prons.size();
  // The whole product is checked before anything is joined, so a refused list is unchanged. With a
  // limit of 10, counts of 4 and 3 give 12 and fail. A single word is not measured against the
  // limit.
  for (std::size_t k = 1; k < words.size(); ++k) {
    product *= words[k].prons.size();
    if (product > limit) {
      BASE_LOG(3, "%s failed reference words pron num: %llu  too more than thresh: %d", kName,
               static_cast<unsigned long long>(product), m_param.dyn_net_max_dyn_net_pron_num);
      set_error_code(EC_TOO_MANY_PRONS, true);
      return 0;
    }
  }
  word_t& first = words[0];
  for (std::size_t k = 1; k < words.size(); ++k) {
    first.word += words[k].word;
    std::vector<pron_t> combined;
    for (const pron_t& a : first.prons) {
      for (const pron_t& b : words[k].prons) {
        // Copies the left pronunciation whole, so its other fields carry over; from the right one
        // only the phones are added.
        pron_t p = a;
        p.phones.insert(p.phones.end(), b.phones.begin(), b.phones.end());
        combined.push_back(std::move(p));
      }
    }
    first.prons = std::move(combined);
  }
  words.resize(1);
  BASE_LOG(0, "%s : pre word: %s , combine word: %s", kName, before.c_str(), words[0].to_string().c_str());
  return 1;
}

// True when any pronunciation of one word has the same phone names in the same order as any of the
// other. Words without pronunciations, and pronunciations without phones, are never equal, so a
// failed lookup cannot pass as agreement.
bool pron_evaluate_server_base::word_pron_equal(const word_t& a, const word_t& b) {
  if (a.prons.empty() || b.prons.empty()) return false;
  for (const pron_t& pa : a.prons) {
    for (const pron_t& pb : b.prons) {
      if (pa.phones.empty() || pa.phones.size() != pb.phones.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < pa.phones.size() && same; ++k) same = pa.phones[k].name == pb.phones[k].name;
      if (same) return true;
    }
  }
  return false;
}

bool pron_evaluate_server_base::word_equal(const word_t& a, const word_t& b) {
  return a.word == b.word && word_pron_equal(a, b);
}

}  // namespace yk_asr_pronunciation_evaluate
