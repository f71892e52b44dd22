#pragma once

// Pronunciation network of a tokenised reference (or of several candidate references)
// for the grammar decoder. Every combination of the words' pronunciation variants is
// one path of context-dependent HMM labels, the word's label standing before its last
// phone, with optional silence at both ends and, between words, the cross-word
// triphone with optional short pauses or a silence path. The arc list is compiled,
// determinised and printed as the network text the decoding channel loads.
//
// Network text: "src dst ilabel olabel \n" per arc and "state \n" for the single state
// without arcs (the final one); states dense from 0 (the start); no weights. Words of
// types 101, 102 and 104 get labels E + i from the end E of the alphabet's expand
// range; their texts, in order of first appearance and separated by blanks, form the
// expand-word string from which the channel gives them the same labels.
//
// One builder is used by one thread at a time.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eval/word_t.h"
#include "networks/dyn_net/word_pron_iterator.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/shared_tables.h"
#include "recognizer/decoding/name_wfst.h"

namespace yk_asr_wfst_dyn_net {

using LexiconTree = DX_SR::LexiconTree;
using NameWfst = DX_SR::NameWfst;

class DynNetBuilder {
 public:
  static constexpr int START_STATE = NameWfst::START_STATE;
  static constexpr int NAME_START_STATE = NameWfst::NAME_START_STATE;
  static constexpr int EPS_START_STATE = NameWfst::EPS_START_STATE;
  static constexpr int EPS_END_STATE = NameWfst::EPS_END_STATE;
  static constexpr int END_STATE = NameWfst::END_STATE;
  static constexpr float DEFAULT_WEIGHT = 0.0f;
  /// Word types the builder tells apart.
  static constexpr int kTypeOov = 1033;
  static constexpr int kTypeExpandedDict = 101;
  static constexpr int kTypeG2p = 102;
  static constexpr int kTypeUserPron = 104;
  /// Most paths one word list may make. Callers keep far below it (500 by default);
  /// it only stops a runaway list before its arcs fill the memory.
  static constexpr unsigned long long kMaxPronPaths = 50000;

  DynNetBuilder();
  ~DynNetBuilder();
  DynNetBuilder(const DynNetBuilder&) = delete;
  DynNetBuilder& operator=(const DynNetBuilder&) = delete;

  /// Reads the alphabet text file and the lexicon tree binary file. 1, or 0 with thread
  /// code 100000 when a file cannot be read, the alphabet lacks "LVCSR_0", "<s>",
  /// "</s>", the HMMs "sil" and "sp" or the monophone "sil", or the tree does not fit
  /// the alphabet.
  int Init(const char* alphabet_path, const char* lexicon_path);

  /// Builds the network of one word list. net is cleared first and receives the network
  /// text on success; expand receives the expand-word string on success and is left
  /// as it was on failure; special is cleared and collects the texts of the words of
  /// type 1033 and 102 up to where the build stops. 1, or 0: thread code 100003 for an
  /// empty list, 100006 for a network without paths, else left as it was.
  int build_net(const std::vector<word_t>& words, std::string& net, std::string& expand,
                std::vector<std::string>& special);
  /// As above for several candidate lists in one network (their paths join at the
  /// fixed states; expand labels are shared). The first list that fails fails the build.
  int build_net(const std::vector<std::vector<word_t>>& lists, std::string& net, std::string& expand,
                std::vector<std::string>& special);

  /// Takes a copy of words between "<s>" and "</s>" and makes one pronunciation
  /// iterator per word. 0 for an out-of-vocabulary word, a word missing from the
  /// alphabet or a phone that is no monophone.
  int word_pron_build(const std::vector<word_t>& words);
  /// 1 when every word has pronunciations, each with phones that are monophones.
  int check_pron(const std::vector<word_t>& words);
  /// 1 when every phone is a monophone of the alphabet.
  int check_pron(const std::vector<std::string>& phones);
  /// Expand label of a word text, given out on first use.
  int add_expend_word(const std::string& text);
  /// The five fixed arcs: 0-1 "LVCSR_0"; 1-2 epsilon or "sil"; 3-4 epsilon or "sil".
  void addStartAndEndArc();
  /// Adds the arcs of every pronunciation combination of the words from n on, path
  /// holding the labels of words 0 .. n-1 (restored on return).
  void addMainArc(std::vector<int>& path, int n);
  /// Label of a symbol: "<eps>" 0, "sil" its HMM, else searched over [1, expand end).
  /// -1 (after an error message) when absent.
  int labelID(const std::string& symbol) const;
  /// A word label of the alphabet, or an expand label of this build.
  bool IsWord(int label) const;
  bool IsMono(int label) const { return alphabet_.is_mono_label(label); }
  void clear_expend_word();
  /// Deletes the iterators; 1.
  int clear_word_range();
  void clear_word_list() { words_.clear(); }

  // For tests: what the last build left.
  /// The arc list before determinisation.
  const NameWfst& name_wfst() const { return wfst_; }
  const Alphabet& alphabet() const { return alphabet_; }
  /// E, the first expand label.
  int expand_start() const { return expand_start_; }

 private:
  /// Clears the outputs and per-build state; false when Init has not succeeded.
  bool begin_build(std::string& net, std::vector<std::string>& special);
  /// Steps of one list before its arcs: empty list, pronunciation check, special words,
  /// iterators. multi selects the log form of the candidate build.
  bool prepare_list(const std::vector<word_t>& words, std::vector<std::string>& special, bool multi);
  /// Arcs of the prepared list; false when a triphone has no model.
  bool add_list_arcs();
  /// Emits one complete path as arcs.
  void emit_path(const std::vector<int>& path);
  /// Tied HMM of a triphone of monophone labels; 0 after an error when it has none.
  int triphone(int left, int centre, int right);
  /// Empty-network check, determinisation, outputs.
  int finish(std::string& net, std::string& expand);

  Alphabet alphabet_;                                          // the recogniser's symbol table
  std::shared_ptr<const Alphabet> file_alphabet_;              // the shared file table alphabet_ copies (kept loaded)
  std::shared_ptr<const LexiconTree> lexicon_;                 // triphone -> tied HMM (shared, read-only)
  NameWfst wfst_;                                              // arcs of the current build
  std::vector<word_t> words_;                                  // list being built, "<s>" and "</s>" added
  std::vector<std::unique_ptr<word_pron_iterator_t>> iters_;   // one per entry of words_
  int expand_start_ = -1;                                      // E: end of the expand range
  std::string expand_words_;                                   // expand-word string of this build
  std::map<std::string, int> expand_map_;                      // expand word text -> label
  std::set<int> expand_labels_;                                // labels given out this build
  int sil_hmm_ = -1;                                           // HMM label of "sil"
  int sp_hmm_ = -1;                                            // HMM label of "sp"
  int sil_mono_ = -1;                                          // monophone label of "sil"
  int start_label_ = -1;                                       // label of "<s>"
  int end_label_ = -1;                                         // label of "</s>"
  int eps_label_ = 0;                                          // label of "<eps>"
  int name_label_ = -1;                                        // label of "LVCSR_0"
  bool ready_ = false;                                         // Init succeeded
  bool path_failed_ = false;                                   // a triphone without model was met
};

}  // namespace yk_asr_wfst_dyn_net
