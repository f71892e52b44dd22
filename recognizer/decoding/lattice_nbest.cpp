// N-best searches of the word lattice. They live here rather than beside the lattice
// because they need the n-gram model, the alphabet and the block pool.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/ngram.h"
#include "recognizer/decoding/top_n_path.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/sr_report.h"

#define ILATTICE_REPORT_AT(line, ...) SR_REPORT_AT("src/ilattice", (line), __VA_ARGS__)

namespace DX_SR {
namespace {

// capacity_for multiplies by 20, so a count capped here keeps the product inside int: 107374182 *
// 20 = 2147483640.
constexpr int kMaxN = INT_MAX / 20;

// Per-state lists and the global list of one search, freed on every way out.
class SearchLists {
 public:
  // The lists hang from the lattice's own states, so a lattice can serve one SearchLists at a
  // time: a second would overwrite the paths pointers of the first.
  SearchLists(ILattice& lattice, int capacity) : lattice_(lattice), top(capacity) {
    for (std::int32_t i = 0; i < lattice_.num_states; ++i) lattice_.states[i].paths = new top_n_path(capacity);
  }
  ~SearchLists() {
    for (std::int32_t i = 0; i < lattice_.num_states; ++i) {
      delete lattice_.states[i].paths;
      lattice_.states[i].paths = nullptr;
    }
  }
  SearchLists(const SearchLists&) = delete;
  SearchLists& operator=(const SearchLists&) = delete;

 private:
  ILattice& lattice_;

 public:
  // Declared before top and so destroyed after it, and after the destructor body has deleted the
  // per-state lists: the paths those lists point to outlive them.
  path_pool pool;
  top_n_path top;
};

latt_path* make_root(path_pool& pool, ILattice::State* start) {
  latt_path* root = pool.create_path();
  if (root == nullptr) return nullptr;
  root->state = start;
  root->label = start->label;
  root->refs = 1;
  start->visit_mark = 0;
  return root;
}

// Index of s in the array of n states, or -1.
long position_of(const ILattice::State* s, const ILattice::State* states, std::int32_t n) {
  if (s == nullptr || states == nullptr) return -1;
  // std::less orders unrelated pointers consistently, which the built-in < does not promise, so a
  // state allocated outside the array can be tested too.
  const std::less<const ILattice::State*> before;
  if (before(s, states) || !before(s, states + n)) return -1;
  return static_cast<long>(s - states);
}

// Each requested result gets 20 list places: n = 5 gives 100. Zero or a negative n gives 0, on
// which search returns without walking.
int capacity_for(int n) { return 20 * std::clamp(n, 0, kMaxN); }

// States of a path from the root to its last state.
std::vector<const latt_path*> path_states(const latt_path* last) {
  std::vector<const latt_path*> chain;
  for (const latt_path* p = last; p != nullptr; p = p->prev) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Puts the arc at the head of both lists, so arcs are later met in the reverse order of linking:
// after linking x and then y, out_arcs runs y, x.
void link(ILattice::State* from, ILattice::State* to, ILattice::Arc* a) {
  a->from = from;
  a->to = to;
  a->next_out = from->out_arcs;
  from->out_arcs = a;
  a->next_in = to->in_arcs;
  to->in_arcs = a;
}

struct Chain {
  DX_SR_RESULT result;
  std::int32_t conf_count = 0;
};

// Sums one chain that begins with arc `first`.
Chain read_chain(const ILattice& lattice, const ILattice::Arc* first) {
  Chain c;
  DX_SR_RESULT& r = c.result;
  // The first arc's scores seed the sums; the loop then follows the first outgoing arc of each
  // state, so side branches are ignored and a cycle would never end.
  r.score = first->score;
  r.ac_score = first->ac_score;
  r.lm_score = first->lm_score;
  float conf_sum = first->conf_sum;
  const ILattice::State* s = first->to;
  while (s != nullptr) {
    if (s->is_special == 0) {
      if (!r.text.empty()) r.text += lattice.word_separator;
      r.text += s->word;
      if (s->tag != 0) r.tagged_text += s->word;
    }
    const ILattice::Arc* a = s->out_arcs;
    if (a == nullptr) break;
    r.score += a->score;
    r.ac_score += a->ac_score;
    r.lm_score += a->lm_score;
    conf_sum += a->conf_sum;
    c.conf_count += a->conf_count;
    s = a->to;
  }
  // With no counts gathered the sum is kept as it is, which avoids dividing by zero; a sum of 1.8
  // over a count of 2 gives 0.9.
  r.conf = c.conf_count > 0 ? conf_sum / static_cast<float>(c.conf_count) : conf_sum;
  return c;
}

void collect(const ILattice& lattice, const ILattice::State* from, float bound, std::vector<DX_SR_RESULT>& out) {
  if (from == nullptr) return;
  for (const ILattice::Arc* a = from->out_arcs; a != nullptr; a = a->next_out) {
    if (a->to == nullptr) continue;
    Chain c = read_chain(lattice, a);
    // A chain without confidence counts has nothing to compare with the bound, so it is kept.
    if (c.conf_count > 0 && c.result.conf < bound) continue;
    out.push_back(std::move(c.result));
  }
}

// The search part shared by decode_n_best into a lattice and print_n_best; lists is
// filled when it returns 0.
int search(ILattice& lattice, int n, NGram*& lm, std::unique_ptr<SearchLists>& lists, int start_line) {
  // lm refers to the caller's own pointer, so the default model shows up there too; a caller that
  // must know whether it was given a model has to note that before the call.
  if (lm == nullptr) lm = lattice.default_lm;
  ILattice::State* start = nullptr;
  ILattice::State* end = nullptr;
  adjust_latt(&lattice, lm != nullptr ? lm->alphabet() : nullptr, start, end);
  if (start == nullptr || end == nullptr) {
    ILATTICE_REPORT_AT(start_line, "there should be start or end indices in the lattice");
    return -1;
  }
  lists = std::make_unique<SearchLists>(lattice, capacity_for(n));
  // Lists without room keep no path, and a list that never fills never prunes: the walk
  // would follow every path of the lattice (up to the pool's limit) to keep nothing.
  if (lists->top.capacity <= 0) return 0;
  latt_path* root = make_root(lists->pool, start);
  if (root == nullptr) return -1;
  if (lm == nullptr) {
    // Arc scores alone: paths that cannot reach the final list are dropped early.
    const completion_bound bound(lattice, lattice.lm_scale, lattice.ac_scale);
    dfs(root, &lists->pool, &lists->top, lm, lattice.lm_scale, lattice.ac_scale, &bound);
  } else {
    dfs(root, &lists->pool, &lists->top, lm, lattice.lm_scale, lattice.ac_scale);
  }
  return 0;
}

}  // namespace

// Rebuilds out as one separate chain per kept path under a new special start state. A failed
// search leaves out alone, but an empty list returns -1 after its old start has been dropped.
std::int32_t ILattice::decode_n_best(ILattice& out, int n, bool /*check_same*/, NGram* lm) {
  if (&out == this) return -1;  // the output replaces its own linked form
  std::unique_ptr<SearchLists> lists;
  if (search(*this, n, lm, lists, 1015) != 0) return -1;

  md(out.start);
  out.start = nullptr;
  out.version = 1.5f;
  for (auto* node = lists->top.first(); node != nullptr; node = node->next) {
    const std::vector<const latt_path*> chain = path_states(node->path);
    State* first = nullptr;
    State* prev_state = nullptr;
    const latt_path* prev_path = nullptr;
    for (const latt_path* p : chain) {
      auto* s = new State();
      s->frame = p->state->frame;
      s->label = p->state->label;
      std::memcpy(s->word, p->state->word, sizeof(s->word));
      s->is_special = p->state->is_special;
      if (prev_state == nullptr) {
        first = s;
      } else {
        auto* a = new Arc();
        // Path scores are running totals, so an arc gets the difference between neighbours: totals
        // 0, -4, -9 give arcs of -4 and -5, which read_chain can sum again. The confidence figures
        // are taken as they stand from the preceding path.
        a->score = p->score - prev_path->score;
        a->ac_score = p->ac_score - prev_path->ac_score;
        a->lm_score = p->lm_score - prev_path->lm_score;
        a->conf_sum = prev_path->conf_sum;
        a->conf_count = prev_path->conf_count;
        link(prev_state, s, a);
      }
      prev_state = s;
      prev_path = p;
    }
    if (first == nullptr) continue;
    if (out.start == nullptr) {
      out.start = new State();
      out.start->frame = 0;
      out.start->is_special = 1;
    }
    // link prepends, so a walk over the arcs of out.start meets the last list entry first.
    link(out.start, first, new Arc());
  }
  return (out.start != nullptr && out.start->out_arcs != nullptr) ? 0 : -1;
}

// Sets both scales to 1 and leaves them so on this lattice. New results are appended to those the
// caller passed in, which count towards n and the duplicate test: with n = 3 and one entry
// present, at most two are added.
std::int32_t ILattice::decode_n_best(std::vector<DX_SR_RESULT>& results, int n, bool check_same, NGram* lm) {
  if (version != 2.0f) return -1;
  ac_scale = 1.0f;
  lm_scale = 1.0f;
  ILattice tmp;
  if (decode_n_best(tmp, n, check_same, lm) != 0 || tmp.start == nullptr || tmp.start->out_arcs == nullptr) {
    return -1;
  }
  std::vector<DX_SR_RESULT> collected;
  // lm went to the search by value, so it is still null here if the caller gave no model, even
  // when the default one was used. The lattice's own chains go in first and so win over searched
  // ones of equal text.
  if (lm == nullptr) collect(*this, start, chain_min_conf, collected);
  collect(*this, tmp.start, nbest_min_conf, collected);
  for (DX_SR_RESULT& r : collected) {
    if (static_cast<int>(results.size()) >= n) break;
    const bool seen = std::any_of(results.begin(), results.end(),
                                  [&](const DX_SR_RESULT& taken) { return taken.text == r.text; });
    if (!seen) results.push_back(std::move(r));
  }
  return 0;
}

std::int32_t ILattice::decode_n_best(std::vector<std::pair<std::string, float>>& results, int n, bool check_same,
                                     NGram* lm) {
  if (version == 2.0f) {
    std::vector<DX_SR_RESULT> records;
    if (decode_n_best(records, n, check_same, lm) != 0) return -1;
    for (const DX_SR_RESULT& r : records) results.emplace_back(r.text, r.conf);
    return 0;
  }
  // A 1.5 lattice is what the lattice overload produces, so its chains are read out directly, with
  // no search, no limit of n and no duplicate test. The float is then the summed score, where
  // version 2.0 gives the confidence.
  if (version == 1.5f && start != nullptr && start->out_arcs != nullptr) {
    for (const Arc* a = start->out_arcs; a != nullptr; a = a->next_out) {
      if (a->to == nullptr) continue;
      const Chain c = read_chain(*this, a);
      results.emplace_back(c.result.text, c.result.score);
    }
    return 0;
  }
  return -1;
}

// Unlike the other two vector overloads it replaces results, and it treats an empty outcome as
// failure; on failure results is left as it was.
std::int32_t ILattice::decode_n_best(std::vector<std::string>& results, int n, bool check_same, NGram* lm) {
  std::vector<std::pair<std::string, float>> pairs;
  if (decode_n_best(pairs, n, check_same, lm) != 0 || pairs.empty()) return -1;
  results.clear();
  for (auto& p : pairs) results.push_back(std::move(p.first));
  return 0;
}

void ILattice::decode_one_best_withref(std::string& out, NGram* lm, const std::string& ref) {
  if (lm == nullptr) lm = default_lm;
  const Alphabet* words = lm != nullptr ? lm->alphabet() : alphabet;
  State* first = nullptr;
  State* last = nullptr;
  adjust_latt(this, lm != nullptr ? lm->alphabet() : nullptr, first, last);
  out.clear();
  if (first == nullptr) return;
  SearchLists lists(*this, 10);
  latt_path* root = make_root(lists.pool, first);
  if (root == nullptr) return;
  // This scale stays set on the lattice after the call.
  lm_scale = 12.0f;
  dfs_with_ref(root, &lists.pool, &lists.top, lm, lm_scale, ac_scale, ref, 0, words);
  for (auto* node = lists.top.first(); node != nullptr; node = node->next) {
    std::string text;
    for (const latt_path* p : path_states(node->path)) {
      if (p->state->is_special == 0) text += p->state->word;
    }
    ILATTICE_REPORT_AT(1500, "%s score %f %f %f", text.c_str(), node->score, node->ac_score, node->lm_score);
    // Each entry overwrites the one before, so the last entry of the list is the answer.
    out = text;
  }
}

// Finds one best path by dynamic programming: in sorted order each state keeps its best score and
// the labels that led to it, so no path lists are needed. An early return leaves results empty.
void ILattice::test_decode(std::vector<std::string>& results, int /*n*/, bool /*check_same*/, NGram* lm) {
  results.clear();
  if (lm == nullptr || num_states <= 0) return;  // without the model no word can be named
  const Alphabet* words = lm->alphabet();
  State* first = nullptr;
  State* last = nullptr;
  if (adjust_latt(this, words, first, last) != 0) return;
  std::vector<int> order(static_cast<std::size_t>(num_states));
  const std::int32_t reached = SortNodes(order.data());
  if (reached < num_states) ILATTICE_REPORT_AT(1286, "sort error");
  if (reached <= 0) return;
  State& tail = states[order[static_cast<std::size_t>(reached - 1)]];
  if (tail.out_arcs != nullptr) {
    ILATTICE_REPORT_AT(1280, "sort error the last node should be final %d", order[static_cast<std::size_t>(reached - 1)]);
    ILATTICE_REPORT_AT(1281, "node num is %d", num_states);
    return;
  }
  // Only states that state 0 reaches take part; the others keep the dead score.
  std::vector<bool> in_order(static_cast<std::size_t>(num_states), false);
  for (std::int32_t k = 0; k < reached; ++k) {
    State& s = states[order[static_cast<std::size_t>(k)]];
    in_order[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = true;
    s.history.clear();
    s.score = -FLT_MAX;
  }
  State& head = states[order[0]];
  head.score = 0.0f;
  if (head.label != -1) head.history.push_back(head.label);
  for (std::int32_t k = 1; k < reached; ++k) {
    State& s = states[order[static_cast<std::size_t>(k)]];
    const State* best_from = nullptr;
    float best = -FLT_MAX;
    for (const Arc* a = s.in_arcs; a != nullptr; a = a->next_in) {
      const State* p = a->from;
      const long at = position_of(p, states, num_states);
      if (at < 0 || !in_order[static_cast<std::size_t>(at)] || p->score == -FLT_MAX) continue;
      std::vector<int> history;
      // Newest label first, with the oldest left out: {4, 7, 9} is passed as {9, 7}.
      for (std::size_t i = p->history.size(); i > 1; --i) history.push_back(p->history[i - 1]);
      const float lm_term = lm->word_prob(history, s.label) * lm_scale + onebest_penalty;
      const float candidate = p->score + lm_term + a->ac_score * ac_scale;
      // The null test admits the first candidate whatever its score; after that a tie keeps the
      // earlier arc.
      if (best_from == nullptr || candidate > best) {
        best = candidate;
        best_from = p;
      }
    }
    // Without a live predecessor the state keeps the dead score, and its successors skip it in
    // turn.
    if (best_from == nullptr) continue;
    s.score = best;
    s.history = best_from->history;
    if (s.label != -1) s.history.push_back(s.label);
  }
  std::string text;
  if (words != nullptr) {
    for (int label : tail.history) {
      if (label == words->start_symbol() || label == words->end_symbol()) continue;
      text += words->word_of_pron_index(label);
    }
  }
  results.push_back(text);
}

void ILattice::print_n_best(int n, const std::string& key, const std::string& separator, bool /*check_same*/,
                            NGram* lm) {
  ILATTICE_REPORT_AT(1555, "lm scale is%f am_scale is:%f", lm_scale, ac_scale);
  const bool own_model = lm == nullptr;
  std::unique_ptr<SearchLists> lists;
  if (search(*this, n, lm, lists, 1535) != 0) return;
  std::vector<DX_SR_RESULT> records;
  if (own_model) collect(*this, start, chain_min_conf, records);
  for (auto* node = lists->top.first(); node != nullptr; node = node->next) {
    DX_SR_RESULT r;
    for (const latt_path* p : path_states(node->path)) {
      if (p->state->is_special == 0) r.text += std::string(p->state->word) + separator;
    }
    r.score = node->score;
    r.ac_score = node->ac_score;
    r.lm_score = node->lm_score;
    records.push_back(std::move(r));
  }
  std::vector<std::string> printed;
  // Read from the back, so the last list entry is printed first and the lattice's own chains come
  // last. Duplicates are skipped and do not count towards n.
  for (auto it = records.rbegin(); it != records.rend() && static_cast<int>(printed.size()) < n; ++it) {
    if (std::find(printed.begin(), printed.end(), it->text) != printed.end()) continue;
    std::printf("%s\t%f\t%f\t%f\t%s\n", it->text.c_str(), it->score, it->ac_score, it->lm_score, key.c_str());
    printed.push_back(it->text);
  }
  std::fflush(stdout);
}

}  // namespace DX_SR
