/*
 * Turns word lists with their pronunciation variants into an arc list and then into determinised
 * network text. Each build checks a list, makes one iterator per word, walks the combinations of
 * variants and writes each as a chain of arcs between fixed states 2 and 3. The steps communicate
 * through members: words_ and iters_ run in parallel by index, the expand map carries labels from
 * the iterator step to the arc step, and path_failed_ reports a missing triphone. Init must have
 * succeeded before a build is accepted.
 */
#include "networks/dyn_net/dyn_net_builder.h"

#include <exception>
#include <fstream>
#include <sstream>

#include "base/logger.h"
#include "networks/dyn_net/dyn_net_error.h"
#include "networks/dyn_net/wfst_text.h"
#include "recognizer/decoding/wfst_determinize.h"
#include "recognizer/frame/sr_constants.h"
#include "base/regular_file.h"

#define DYN_LOG(level, ...) YK_RICH_LOG(level, __FILE__, __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_wfst_dyn_net {
namespace {

// Product of the pronunciation counts, saturating at limit + 1.
unsigned long long path_count(const std::vector<word_t>& words, unsigned long long limit) {
  unsigned long long n = 1;
  for (const word_t& w : words) {
    n *= w.prons.size();
    if (n > limit) return limit + 1;
  }
  return n;
}

// The network text marks as final only the state without arcs. When one candidate
// list ends where another goes on through its silence path (the last phone of both
// has silence as right context), determinisation leaves a final state with arcs, and
// the shorter list's trailing silence would be lost. Such a state's incoming arcs also
// get a copy into the state without arcs.
void keep_final_paths(wfst::Fst<wfst::LogWeight>& det) {
  const int n = det.num_states();
  std::vector<bool> final_with_arcs(static_cast<std::size_t>(n), false);
  int end = -1;
  bool any = false;
  for (int s = 0; s < n; ++s) {
    const bool final = !(det.get_weight(s) == wfst::LogWeight::Zero());
    if (det.get_arcs(s).empty()) {
      end = s;
    } else if (final) {
      final_with_arcs[static_cast<std::size_t>(s)] = true;
      any = true;
    }
  }
  if (!any || end < 0) return;
  for (int s = 0; s < n; ++s) {
    // Collected first, because adding to a state's arcs while walking them could invalidate the
    // walk. If state 5 leads to final state 7 with label 12 and state 9 has no arcs, 5 gains a
    // second arc with label 12, to 9.
    std::vector<wfst::Arc<wfst::LogWeight>> copies;
    for (const auto& a : det.get_arcs(s)) {
      if (final_with_arcs[static_cast<std::size_t>(a.nextstate)]) {
        copies.emplace_back(a.ilabel, a.olabel, a.weight, end);
      }
    }
    for (const auto& a : copies) det.add_arc(s, a);
  }
}

bool debug_enabled() { return yk_corvath_logger::logger::instance()->get_logger_leve() <= 0; }

}  // namespace

DynNetBuilder::DynNetBuilder() = default;

DynNetBuilder::~DynNetBuilder() { clear_word_range(); }

int DynNetBuilder::Init(const char* alphabet_path, const char* lexicon_path) {
  // Dropped first, so a failed second Init leaves the builder refusing builds even if the first
  // one succeeded.
  ready_ = false;
  auto fail = [] {
    set_dyn_net_error_code(kDynNetInitFailed);
    return 0;
  };
  // Without an alphabet every later build would fail, or write labels the channel
  // cannot place: refuse at once.
  if (alphabet_path == nullptr) {
    DYN_LOG(3, "DynNetBuilder::Init failed: no alphabet path");
    return fail();
  }
  DYN_LOG(0, "DynNetBuilder load alphabet: %s", alphabet_path);
  // Read once per process; the copy shares its entries and holds only what this
  // builder adds.
  bool unopened = false;
  std::shared_ptr<const Alphabet> alphabet = DX_SR::shared_alphabet(alphabet_path, &unopened);
  if (unopened) {
    DYN_LOG(3, "DynNetBuilder::Init failed: cannot open alphabet %s", alphabet_path);
    return fail();
  }
  if (alphabet == nullptr || alphabet->entry_count() < 2) {
    DYN_LOG(3, "DynNetBuilder::Init failed: alphabet read failed: %s", alphabet_path);
    return fail();
  }
  alphabet_ = *alphabet;
  file_alphabet_ = std::move(alphabet);

  sil_hmm_ = alphabet_.hmm_index(SILENCE_WORD);
  sp_hmm_ = alphabet_.hmm_index(SHORT_PAUSE_WORD);
  sil_mono_ = alphabet_.mono_index(SILENCE_WORD);
  const struct {
    const char* symbol;
    int label;
  } fixed[] = {{"HMM sil", sil_hmm_}, {"HMM sp", sp_hmm_}, {"monophone sil", sil_mono_}};
  for (const auto& f : fixed) {
    if (f.label == INVALID_INDEX) {
      DYN_LOG(3, "DynNetBuilder::Init failed: alphabet lacks %s", f.symbol);
      return fail();
    }
  }
  eps_label_ = 0;
  start_label_ = alphabet_.word_start_index(START_WORD);
  end_label_ = alphabet_.word_start_index(END_WORD);
  name_label_ = alphabet_.index_of_pron(LVCSR_WORD, Alphabet::Range(1, alphabet_.expand_label_end()));
  // "<s>" and "</s>" are compared with the labels word_pron_build finds for them.
  const struct {
    const char* symbol;
    int label;
  } words[] = {{LVCSR_WORD, name_label_}, {START_WORD, start_label_}, {END_WORD, end_label_}};
  for (const auto& w : words) {
    if (w.label == INVALID_INDEX || labelID(w.symbol) != w.label) {
      DYN_LOG(3, "DynNetBuilder::Init failed: alphabet lacks word %s", w.symbol);
      return fail();
    }
  }

  lexicon_ = lexicon_path == nullptr ? nullptr : DX_SR::shared_lexicon_tree(lexicon_path, alphabet_path);
  if (lexicon_ == nullptr) {
    DYN_LOG(3, "DynNetBuilder::Init failed: LexTree read_bin failed");
    return fail();
  }
  // read_bin took the silence monophone from the alphabet's "sil".
  expand_start_ = alphabet_.expand_label_range().second;
  ready_ = true;
  return 1;
}

int DynNetBuilder::labelID(const std::string& symbol) const {
  if (symbol == EPS_WORD) return eps_label_;
  int label = INVALID_INDEX;
  if (symbol == SILENCE_WORD) {
    label = alphabet_.hmm_index(symbol);
  } else {
    label = alphabet_.index_of_pron(symbol, Alphabet::Range(1, alphabet_.expand_label_end()));
  }
  if (label == INVALID_INDEX) DYN_LOG(3, "labelID error, invalid label: %s ", symbol.c_str());
  return label;
}

// Expand labels start where the alphabet's own expand range ends, so this build's set is asked as
// well; otherwise emit_path could take such a label for a phone.
bool DynNetBuilder::IsWord(int label) const {
  return alphabet_.is_word_label(label) || expand_labels_.count(label) != 0;
}

int DynNetBuilder::add_expend_word(const std::string& text) {
  const auto it = expand_map_.find(text);
  if (it != expand_map_.end()) return it->second;
  // The map size is the next free offset, read before the insertion: with E = 5000 the first text
  // gets 5000, the second 5001, and a repeat of the first has already returned 5000 above.
  const int label = expand_start_ + static_cast<int>(expand_map_.size());
  expand_map_.emplace(text, label);
  expand_labels_.insert(label);
  if (!expand_words_.empty()) expand_words_ += ' ';
  expand_words_ += text;
  return label;
}

// All three go together: labels are counted from the map's size, and the channel derives the same
// numbers from the order of the texts in the string.
void DynNetBuilder::clear_expend_word() {
  expand_map_.clear();
  expand_words_.clear();
  expand_labels_.clear();
}

int DynNetBuilder::clear_word_range() {
  iters_.clear();
  return 1;
}

int DynNetBuilder::check_pron(const std::vector<std::string>& phones) {
  for (const std::string& p : phones) {
    if (alphabet_.mono_index(p) == INVALID_INDEX) {
      DYN_LOG(3, "%s failed,find word pron mono size == 0", "check_pron");
      return 0;
    }
  }
  return 1;
}

int DynNetBuilder::check_pron(const std::vector<word_t>& words) {
  for (const word_t& w : words) {
    if (w.prons.empty()) {
      DYN_LOG(3, "%s failed,find word: %s pron size == 0", "check_pron", w.word.c_str());
      return 0;
    }
    for (const auto& pron : w.prons) {
      if (pron.phones.empty()) {
        DYN_LOG(3, "%s failed,find word: %s pron mono size == 0", "check_pron", w.word.c_str());
        return 0;
      }
      for (const auto& phone : pron.phones) {
        if (alphabet_.mono_index(phone.name) == INVALID_INDEX) {
          DYN_LOG(3, "%s failed,word: %s pron mono: %s invalid ", "check_pron", w.word.c_str(), phone.name.c_str());
          return 0;
        }
      }
    }
  }
  DYN_LOG(0, "build dynet pron num: %llu", path_count(words, ~0ULL - 1));
  return 1;
}

int DynNetBuilder::word_pron_build(const std::vector<word_t>& words) {
  words_ = words;
  clear_word_range();
  word_t start, end;
  start.word = START_WORD;
  end.word = END_WORD;
  start.type = end.type = 100;
  // One silence phone each, so the first and last real phones find a silence neighbour at the ends
  // of the path.
  start.prons.resize(1);
  start.prons[0].phones.resize(1);
  start.prons[0].phones[0].name = SILENCE_WORD;
  end.prons = start.prons;
  words_.insert(words_.begin(), std::move(start));
  words_.push_back(std::move(end));

  for (const word_t& w : words_) {
    if (w.type == kTypeOov) {
      DYN_LOG(0, "%s failed, find word: %s is oov", "word_pron_build", w.word.c_str());
      return 0;
    }
    int label = INVALID_INDEX;
    if (w.type == kTypeExpandedDict || w.type == kTypeG2p || w.type == kTypeUserPron) {
      label = add_expend_word(w.word);
    } else {
      label = alphabet_.word_start_index(w.word);
    }
    if (label == INVALID_INDEX) {
      DYN_LOG(3, "%s failed, find invalid word: %s that not in base word dict", "word_pron_build", w.word.c_str());
      return 0;
    }
    auto it = std::make_unique<word_pron_iterator_t>();
    if (!it->init(alphabet_, w, label)) return 0;
    iters_.push_back(std::move(it));
  }
  return 1;
}

// The parallel epsilon and silence arcs make silence optional at each end. Called once per build,
// since all lists share these states; a second call would add the arcs again.
void DynNetBuilder::addStartAndEndArc() {
  wfst_.newArc(START_STATE, NAME_START_STATE, name_label_, eps_label_, DEFAULT_WEIGHT);
  wfst_.newArc(NAME_START_STATE, EPS_START_STATE, eps_label_, eps_label_, DEFAULT_WEIGHT);
  wfst_.newArc(NAME_START_STATE, EPS_START_STATE, sil_hmm_, eps_label_, DEFAULT_WEIGHT);
  wfst_.newArc(EPS_END_STATE, END_STATE, eps_label_, eps_label_, DEFAULT_WEIGHT);
  wfst_.newArc(EPS_END_STATE, END_STATE, sil_hmm_, eps_label_, DEFAULT_WEIGHT);
}

// The last word's variant changes fastest: two words with 2 and 3 variants give 6 paths, the first
// word's first variant with all three of the second, then its second variant likewise.
void DynNetBuilder::addMainArc(std::vector<int>& path, int n) {
  if (path_failed_) return;
  const int total = static_cast<int>(words_.size());
  if (n >= total) {
    emit_path(path);
    return;
  }
  // Depth-first over the words with a stack of our own: one nested call per word would
  // let a long reference overflow the caller's stack.
  struct level {
    std::size_t mark;  // path length before this word's variant
    int count;         // variants met so far
  };
  std::vector<level> levels{{path.size(), 0}};
  while (!levels.empty()) {
    const int k = n + static_cast<int>(levels.size()) - 1;
    level& at = levels.back();
    path.resize(at.mark);
    const word_t& word = words_[static_cast<std::size_t>(k)];
    // Walk every variant even after a failure, so the iterator ends rewound.
    const dynet_word_pron_t* v = iters_[static_cast<std::size_t>(k)]->next();
    if (v == nullptr) {
      DYN_LOG(0, "Word: %s PronNum: %d", word.word.c_str(), at.count);
      if (at.count == 0) DYN_LOG(3, "Find OOV Word: %s", word.word.c_str());
      // The iterator rewound itself on returning null, so this word starts from its first variant
      // when the word before it moves on.
      levels.pop_back();
      continue;
    }
    ++at.count;
    if (path_failed_) continue;
    // fill_pron_mono_id refuses empty variants, so there is a last phone to hold back while the
    // word label goes in. Phones k ae t become k ae W t; a single phone t becomes W t.
    path.insert(path.end(), v->monos.begin(), v->monos.end() - 1);
    // Found by text, so a word whose text has an expand label gets it even where its own type led
    // to an alphabet label.
    const auto ex = expand_map_.find(word.word);
    const int label = ex != expand_map_.end() ? ex->second : v->word_label;
    if (label != start_label_ && label != end_label_) {
      path.push_back(label);
      path.push_back(v->monos.back());
    } else {
      path.push_back(sil_mono_);
    }
    if (k + 1 >= total) {
      emit_path(path);
    } else {
      // This may move the levels, so the reference at must not be used after it.
      levels.push_back({path.size(), 0});
    }
  }
}

// The lexicon counts monophones from 0, the alphabet from the start of its monophone range: with a
// range starting at 10, label 12 goes in as 2.
int DynNetBuilder::triphone(int left, int centre, int right) {
  const int first = alphabet_.mono_label_range().first;
  const int label = lexicon_->hmm_label(left - first, centre - first, right - first);
  // Label 0 would reach the channel as "#phi" and silently drop the phone.
  if (label <= 0) {
    DYN_LOG(3, "%s failed, no HMM for triphone %s-%s+%s", "addMainArc", alphabet_.pron_of_index(left).c_str(),
            alphabet_.pron_of_index(centre).c_str(), alphabet_.pron_of_index(right).c_str());
    // Stops emit_path's loop and makes add_list_arcs fail, so the arc its caller still writes with
    // label 0 never gets to finish.
    path_failed_ = true;
    return 0;
  }
  return label;
}

// For one word with phones k ae t the path is sil k ae W t sil. The loop leaves out both outer
// silences, since the fixed arcs provide them, and writes four arcs: sil-k+ae, k-ae+t, the label W
// and ae-t+sil, from state 2 through three new states to state 3.
void DynNetBuilder::emit_path(const std::vector<int>& path) {
  const int len = static_cast<int>(path.size());
  if (debug_enabled()) {
    for (const int label : path) DYN_LOG(0, "Mone: %d: %s ", label, alphabet_.word_of_pron_index(label).c_str());
  }
  int prev = EPS_START_STATE;
  int pending = -1;  // end of the silence path into the next word, when there is one
  int left = sil_mono_;
  bool after_word = false;
  for (int i = 1; i <= len - 2 && !path_failed_; ++i) {
    const int to = i == len - 2 ? EPS_END_STATE : wfst_.newState();
    const int x = path[static_cast<std::size_t>(i)];
    if (IsWord(x)) {
      wfst_.newArc(prev, to, x, eps_label_, DEFAULT_WEIGHT);
      after_word = true;
      // A one-phone word puts its label right after the previous word, so the silence path needs
      // its own copy of that label before it can rejoin at the phone.
      if (pending != -1) {
        const int s = wfst_.newState();
        wfst_.newArc(pending, s, x, eps_label_, DEFAULT_WEIGHT);
        pending = s;
      }
    } else {
      // A word label always precedes a phone, so i + 2 stays inside the path.
      int r = path[static_cast<std::size_t>(i + 1)];
      if (IsWord(r)) r = path[static_cast<std::size_t>(i + 2)];
      if (x == sil_mono_) {
        wfst_.newArc(prev, to, sil_hmm_, eps_label_, DEFAULT_WEIGHT);
      } else {
        wfst_.newArc(prev, to, triphone(left, x, r), eps_label_, DEFAULT_WEIGHT);
        // The silence path rejoins here, with silence instead of the previous phone as left
        // context. This has to come before the block below, which may set pending anew for this
        // same phone.
        if (pending != -1) {
          wfst_.newArc(pending, to, triphone(sil_mono_, x, r), eps_label_, DEFAULT_WEIGHT);
          pending = -1;
        }
        // after_word marks a word's last phone, as the label stands just before it. Where ae t
        // ends one word and d starts the next, the direct arc is ae-t+d with a pause loop on its
        // target, and the branch is ae-t+sil followed by silence. The path's final phone is left
        // out: its target is shared, and the closing arcs already offer silence.
        if (after_word && to != EPS_END_STATE && r != sil_mono_) {
          wfst_.newArc(to, to, sp_hmm_, eps_label_, DEFAULT_WEIGHT);
          const int s1 = wfst_.newState();
          const int s2 = wfst_.newState();
          wfst_.newArc(prev, s1, triphone(left, x, sil_mono_), eps_label_, DEFAULT_WEIGHT);
          wfst_.newArc(s1, s2, sil_hmm_, eps_label_, DEFAULT_WEIGHT);
          pending = s2;
        }
      }
      // Set only by phones, so a word label between two phones does not break the context.
      left = x;
      after_word = false;
    }
    prev = to;
  }
}

// Only the empty list sets a thread code here. check_pron has to run before path_count, since a
// word without variants would make the product 0 and slip under the limit.
bool DynNetBuilder::prepare_list(const std::vector<word_t>& words, std::vector<std::string>& special, bool multi) {
  if (words.empty()) {
    DYN_LOG(0, "%s failed empty words list input", "build_net");
    set_dyn_net_error_code(kDynNetEmptyWords);
    return false;
  }
  if (check_pron(words) == 0) {
    DYN_LOG(3, "%s failed, word check failed", "build_net");
    return false;
  }
  std::string sentence;
  for (const word_t& w : words) sentence += (multi ? w.to_string() : w.word) + " ";
  DYN_LOG(0, "Build Sentence : %s ", sentence.c_str());
  // The whole list is looked at before refusing, so special names every out-of-vocabulary word in
  // it, not just the first.
  bool oov = false;
  for (const word_t& w : words) {
    if (w.type == kTypeOov) {
      DYN_LOG(3, "%s failed find oov word : %s", "build_net", w.word.c_str());
      special.push_back(w.word);
      oov = true;
    } else if (w.type == kTypeG2p) {
      special.push_back(w.word);
    }
  }
  if (oov) {
    DYN_LOG(0, "%s failed find oov word in input txt", "build_net");
    return false;
  }
  // Counted per list and before its iterators are made: fifteen words with two variants each give
  // 32768 and pass, sixteen give 65536 and are refused.
  const unsigned long long paths = path_count(words, kMaxPronPaths);
  if (paths > kMaxPronPaths) {
    DYN_LOG(3, "%s failed, more than %llu pronunciation paths", "build_net", kMaxPronPaths);
    return false;
  }
  if (word_pron_build(words) == 0) {
    DYN_LOG(3, "%s failed", "build_net");
    return false;
  }
  return true;
}

bool DynNetBuilder::add_list_arcs() {
  // Cleared for each list, as addMainArc returns at once while the flag is set.
  path_failed_ = false;
  std::vector<int> path;
  addMainArc(path, 0);
  return !path_failed_;
}

int DynNetBuilder::finish(std::string& net, std::string& expand) {
  // Only the five fixed states exist, so no path was added, for instance because no list was
  // given.
  if (wfst_.stateCount() == 5) {
    DYN_LOG(3, "Empty wfst output");
    set_dyn_net_error_code(kDynNetEmptyOutput);
    return 0;
  }
  DYN_LOG(0, "exp alphabet: %s ", expand_words_.c_str());
  try {
    std::ostringstream arcs;
    wfst_.wfst_print(arcs);
    wfst::Fst<wfst::LogWeight> compiled, det;
    wfst::compile(compiled, arcs.str());
    wfst::determinize(compiled, det);
    keep_final_paths(det);
    // Every path ends in the one state without arcs; the channel refuses anything else.
    int finals = 0;
    for (int s = 0; s < det.num_states(); ++s) finals += det.get_arcs(s).empty() ? 1 : 0;
    if (finals != 1) {
      DYN_LOG(3, "%s failed, determinized network has %d final states", "build_net", finals);
      return 0;
    }
    if (wfst::print_name_wfst(det, net) != 0) return 0;
  } catch (const std::exception& e) {
    net.clear();
    DYN_LOG(3, "%s failed, determinize failed: %s", "build_net", e.what());
    return 0;
  }
  // Done last, so a failure above leaves the caller's string alone. The old text swapped in here
  // is dropped by the next begin_build.
  expand.swap(expand_words_);
  return 1;
}

bool DynNetBuilder::begin_build(std::string& net, std::vector<std::string>& special) {
  net.clear();
  special.clear();
  clear_expend_word();
  clear_word_range();
  if (!ready_) {
    DYN_LOG(3, "%s failed, builder not initialised", "build_net");
    return false;
  }
  return true;
}

int DynNetBuilder::build_net(const std::vector<word_t>& words, std::string& net, std::string& expand,
                             std::vector<std::string>& special) {
  if (!begin_build(net, special)) return 0;
  if (!prepare_list(words, special, false)) return 0;
  wfst_.reset();
  addStartAndEndArc();
  if (!add_list_arcs()) return 0;
  return finish(net, expand);
}

// Arcs and expand labels gather over all lists, while words_ and iters_ are replaced for each. An
// empty outer vector gets through to finish and fails there as an empty network; an empty inner
// list fails at once.
int DynNetBuilder::build_net(const std::vector<std::vector<word_t>>& lists, std::string& net, std::string& expand,
                             std::vector<std::string>& special) {
  if (!begin_build(net, special)) return 0;
  wfst_.reset();
  addStartAndEndArc();
  for (const auto& words : lists) {
    if (!prepare_list(words, special, true)) return 0;
    if (!add_list_arcs()) return 0;
  }
  return finish(net, expand);
}

}  // namespace yk_asr_wfst_dyn_net
