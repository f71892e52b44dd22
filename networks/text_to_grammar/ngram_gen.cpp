/*
 * Builds a weighted network as text from an ARPA model, using a trie that maps word histories to
 * state numbers. start must come first, since it sets the alphabet and resets the numbering and
 * the output; then ngram_2_wfst adds the arcs and finish closes the text. ngram_2_wfst takes the
 * sections in rising order: parse_item turns a line into labels and weights, the query methods
 * find or create the states, and new_arc appends to out_. Empty labels mean that an item is
 * skipped, whereas a missing section mark throws.
 */
#include "networks/text_to_grammar/ngram_gen.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "base/decimal.h"
#include "recognizer/frame/sr_constants.h"

namespace DX_SR {
namespace {

const char* const kSource = "ngram_gen.cpp";

// Stream-form diagnostics: "<header>: <line>: <text>".
void report(int line, const std::string& text) {
  std::fprintf(stderr, "%s: %d: %s\n", "ngram_gen.h", line, text.c_str());
}

// ln 10 * value as a float; false when it does not fit (a float cast would be undefined).
bool scaled_log(double value, float& out) {
  // The range is checked on the double, before the cast. A log10 value of -1 becomes about
  // -2.302585.
  const double scaled = std::log(10.0) * value;
  if (!std::isfinite(scaled) || std::fabs(scaled) > FLT_MAX) return false;
  out = static_cast<float>(scaled);
  return true;
}

}  // namespace

int NgramGen::start(WFST_BUILD::Alphabet* alphabet) {
  if (alphabet == nullptr) return -1;
  next_state_ = 0;
  alphabet_ = alphabet;
  end_label_ = alphabet->end_symbol();
  start_label_ = alphabet->start_symbol();
  // States are numbered in the order of the new_state calls, so these two get 0 and 1.
  start_state_ = new_state();
  final_state_ = new_state();
  trie_.reset();
  out_.clear();
  return 0;
}

Trie<int, int>& NgramGen::root() {
  if (!trie_) trie_ = std::make_unique<Trie<int, int>>(0, 0);
  return *trie_;
}

void NgramGen::new_arc(int source, int target, int label, float weight) {
  const float w = -weight;
  // A weight of 0 is negated to -0.0f, which still compares equal to 0, so its cost is left out.
  if (w == 0.0f) {
    out_.printf("%d %d %d %d\n", source, target, label, label);
  } else {
    out_.printf("%d %d %d %d %s\n", source, target, label, label, base_tools::format_fixed(w).c_str());
  }
}

void NgramGen::check_seq(Labels& labels) const {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if ((labels[i] == end_label_ && i + 1 != labels.size()) || (labels[i] == start_label_ && i != 0)) {
      labels.clear();
      return;
    }
  }
}

void NgramGen::parse_item(MemFile& arpa, int order, Labels& labels, float& prob, float& back_off,
                          const float& offset) {
  labels.clear();
  prob = back_off = 0.0f;
  std::string line;
  // Blank lines between items are passed over and do not use up the announced count.
  do {
    if (arpa.getline(line) == 0) return;
  } while (line.empty());
  std::istringstream in(line);
  double p = 0.0;
  if (!(in >> p)) return;  // not an n-gram line (a section mark where an item was counted)
  std::string word;
  while (static_cast<int>(labels.size()) < order && in >> word) {
    const int label = alphabet_ != nullptr ? alphabet_->word_start_index(word) : -1;
    if (label < 0) {
      report(247, "Unfound word:" + word);
      labels.clear();
      return;
    }
    labels.push_back(label);
  }
  if (static_cast<int>(labels.size()) < order) {
    labels.clear();
    return;
  }
  double b = 0.0;
  // A line without a back-off, as in the highest order, counts as back-off 0; offset is still
  // added to it below.
  if (!(in >> b)) b = 0.0;
  float prob_ln = 0.0f, back_off_ln = 0.0f;
  if (!scaled_log(p, prob_ln) || !scaled_log(b, back_off_ln)) {
    report(__LINE__, "value out of range:" + line);
    labels.clear();
    return;
  }
  prob = prob_ln + offset;
  back_off = back_off_ln + offset;
  check_seq(labels);
}

std::string NgramGen::next_symbol(MemFile& arpa, const std::string& symbol) {
  std::string line;
  while (arpa.getline(line) != 0) {
    // Only the start of the line is compared, so for "ngram 1=" the line "ngram 1=5" gives "5".
    if (line.compare(0, symbol.size(), symbol) == 0) return line.substr(symbol.size());
  }
  throw std::runtime_error("error to find symbol:" + symbol);
}

std::pair<int, std::string> NgramGen::next_symbol(MemFile& arpa, const std::string& first,
                                                  const std::string& second) {
  std::string line;
  while (arpa.getline(line) != 0) {
    if (line.compare(0, first.size(), first) == 0) return {0, line.substr(first.size())};
    if (line.compare(0, second.size(), second) == 0) return {1, line.substr(second.size())};
  }
  throw std::runtime_error("error to find symbol:" + first);
}

NgramGen::LabelIt NgramGen::query_symbol(LabelIt begin, LabelIt end, std::uint32_t& state) {
  Trie<int, int>* node = &root();
  LabelIt it = begin;
  for (; it != end; ++it) {
    auto child = node->find(*it);
    if (child == node->end()) break;
    node = &child->second;
  }
  // state is written only after a full walk; callers must compare the returned position with end
  // before using it.
  if (it == end) state = begin == end ? unigram_state_ : static_cast<std::uint32_t>(node->value);
  return it;
}

std::uint32_t NgramGen::query_add_symbol(LabelIt begin, LabelIt end, bool& added) {
  added = false;
  if (begin == end) return unigram_state_;
  Trie<int, int>* node = &root();
  for (LabelIt it = begin; it != end; ++it) {
    auto child = node->find(*it);
    if (child == node->end()) {
      child = node->insert(*it);
      // Every node made on the way gets its own state, including those of shorter prefixes that
      // were missing.
      child->second.value = static_cast<int>(new_state());
      added = true;
    }
    node = &child->second;
  }
  return static_cast<std::uint32_t>(node->value);
}

std::uint32_t NgramGen::query_symbol_with_default_back(LabelIt begin, LabelIt end, bool& added) {
  added = false;
  if (begin == end) return unigram_state_;
  std::uint32_t state = 0;
  if (query_symbol(begin, end, state) == end) return state;
  added = true;
  bool shorter_added = false;
  // The shorter history is settled first, so the back-off arc has a target. If "a b" and "b" are
  // both missing, "b" is created with an arc to the empty history, then "a b" with an arc to "b".
  // Each call drops one label, so the recursion ends at the empty range.
  const std::uint32_t back = query_symbol_with_default_back(begin + 1, end, shorter_added);
  bool unused = false;
  state = query_add_symbol(begin, end, unused);
  new_arc(static_cast<int>(state), static_cast<int>(back), phi_label_, 0.0f);
  return state;
}

int NgramGen::ngram_2_wfst(const std::string& arpa_text, const std::string& start_word, const float& offset) {
  MemFile arpa(arpa_text);
  next_symbol(arpa, "\\data\\");
  // Index 0 is a filler so that counts[k] matches order k: announced counts of 5 and 9 give {0, 5,
  // 9} and order 2.
  std::vector<long long> counts(1, 0);  // counts[k]: announced k-grams
  for (int k = 1;; ++k) {
    const auto [kind, rest] = next_symbol(arpa, "ngram " + std::to_string(k) + "=", "\\1-grams:");
    if (kind == 1) break;
    const long long count = std::strtoll(rest.c_str(), nullptr, 10);
    counts.push_back(count > 0 ? count : 0);
  }
  const int order = static_cast<int>(counts.size()) - 1;
  if (order == 0) {
    report(405, " error, no ngram valid");
    return -1;
  }
  if (order > MAX_ORDER) {
    report(__LINE__, "order " + std::to_string(order) + " above " + std::to_string(MAX_ORDER));
    return -1;
  }
  if (alphabet_ == nullptr) {
    report(__LINE__, "no alphabet: start was not called");
    return -1;
  }
  const int start_label = alphabet_->word_start_index(start_word);
  const int bos_label = alphabet_->word_index(START_WORD);
  const int eos_label = alphabet_->word_index(END_WORD);
  phi_label_ = alphabet_->expand_index(BACK_OFF_WORD);
  const std::pair<const char*, int> needed[] = {
      {start_word.c_str(), start_label}, {START_WORD, bos_label}, {END_WORD, eos_label}, {BACK_OFF_WORD, phi_label_}};
  // All labels are checked before a state is created or an arc written, so a -1 here leaves the
  // network text as it was.
  for (const auto& [name, label] : needed) {
    if (label < 0) {
      report(__LINE__, std::string("symbol missing from the alphabet:") + name);
      return -1;
    }
  }

  trie_ = std::make_unique<Trie<int, int>>(0, 0);
  // The order of the calls down to unigram_state_ fixes the numbers 2 to 5 for a conversion that
  // follows start directly.
  const std::uint32_t s_start = new_state();
  new_arc(static_cast<int>(start_state_), static_cast<int>(s_start), start_label, 0.0f);
  bool added = false;
  const Labels bos{bos_label}, eos{eos_label};
  const std::uint32_t s_bos = query_add_symbol(bos.begin(), bos.end(), added);
  new_arc(static_cast<int>(s_start), static_cast<int>(s_bos), bos_label, 0.0f);
  const std::uint32_t s_eos = query_add_symbol(eos.begin(), eos.end(), added);
  unigram_state_ = new_state();
  std::fprintf(stderr, "[INFO ] %s:%d uTrueStar: %d\n", kSource, __LINE__, static_cast<int>(unigram_state_));
  if (order == 1) {
    report(505, "only unigram not supported");
    // Two arcs are already in out_ at this point; the next start clears them.
    throw std::runtime_error("only unigram not supported");
  }

  Labels labels;
  float prob = 0.0f, back_off = 0.0f;
  for (int k = 1; k < order; ++k) {
    std::fprintf(stderr, "[INFO ] %s:%d parsing: %d\n", kSource, __LINE__, k);
    // Dropped items use up the count too, and the eof test ends the loop when the header announces
    // more items than the text holds.
    for (long long i = 0; i < counts[static_cast<std::size_t>(k)] && !arpa.eof(); ++i) {
      parse_item(arpa, k, labels, prob, back_off, offset);
      if (labels.empty()) continue;
      const int word = labels.back();
      // The "<s>" arc was written above, so this unigram only supplies the back-off from history
      // "<s>" to the empty history.
      if (k == 1 && labels[0] == start_label_) {
        new_arc(static_cast<int>(s_bos), static_cast<int>(unigram_state_), phi_label_, back_off);
        continue;
      }
      // For the bigram "a b", from is the state of "a", back that of "b" and target that of "a b".
      // For a unigram, from and back are both the empty history.
      const std::uint32_t from = query_symbol_with_default_back(labels.begin(), labels.end() - 1, added);
      // Sentence ends share one state and get no back-off arc, as no word follows them.
      std::uint32_t target = s_eos;
      if (word != end_label_) {
        const std::uint32_t back = query_symbol_with_default_back(labels.begin() + 1, labels.end(), added);
        // The plain query is used because the next line writes the back-off arc with the weight
        // from the model; the default-back query would add another one with weight 0 for a new
        // state.
        target = query_add_symbol(labels.begin(), labels.end(), added);
        new_arc(static_cast<int>(target), static_cast<int>(back), phi_label_, back_off);
      }
      new_arc(static_cast<int>(from), static_cast<int>(target), word, prob);
    }
    // Also passes over lines beyond the announced count, and throws when the next section is
    // missing.
    next_symbol(arpa, "\\" + std::to_string(k + 1) + "-grams:");
  }
  std::fprintf(stderr, "[INFO ] %s:%d parsing: %d\n", kSource, __LINE__, order);
  for (long long i = 0; i < counts[static_cast<std::size_t>(order)] && !arpa.eof(); ++i) {
    parse_item(arpa, order, labels, prob, back_off, offset);
    if (labels.empty()) continue;
    const int word = labels.back();
    const std::uint32_t from = query_symbol_with_default_back(labels.begin(), labels.end() - 1, added);
    // The highest order creates no state for the full n-gram: the trigram "a b c" leads from "a b"
    // to "b c", so later words see only the last order - 1 words.
    const std::uint32_t target =
        word == end_label_ ? s_eos : query_symbol_with_default_back(labels.begin() + 1, labels.end(), added);
    new_arc(static_cast<int>(from), static_cast<int>(target), word, prob);
  }
  new_arc(static_cast<int>(s_eos), static_cast<int>(final_state_), 0, 0.0f);
  std::fprintf(stderr, "[INFO ] %s:%d ngram gen finish\n", kSource, __LINE__);
  return 0;
}

int NgramGen::finish(std::string& text) {
  // Each call appends a final-state line, so finish belongs once at the end of a conversion.
  out_.printf("%d\n", static_cast<int>(final_state_));
  text = out_.data();
  return 0;
}

}  // namespace DX_SR
