/*
 * Finds the best paths through a word lattice by depth-first search and keeps them in bounded
 * lists sorted by score. adjust_latt prepares the visit marks and labels that the search reads.
 * dfs and dfs_with_ref then extend paths arc by arc, taking each new path from the pool and
 * linking it to its predecessor through prev. A path at a state without out arcs is offered to the
 * final list; elsewhere the state's own list decides whether it goes on. completion_bound,
 * computed beforehand from the arcs, lets dfs drop branches that cannot enter the final list.
 */
#include "recognizer/decoding/top_n_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/ngram.h"
#include "recognizer/frame/sr_report.h"

#define ILATTICE_REPORT_AT(line, ...) SR_REPORT_AT("src/ilattice", (line), __VA_ARGS__)

namespace DX_SR {

path_pool::path_pool(int max_paths, int block_paths)
    : pool_(static_cast<int>(sizeof(latt_path)), block_paths, max_paths) {}

latt_path* path_pool::create_path() {
  void* elem = pool_.malloc();
  if (elem == nullptr) return nullptr;
  return new (elem) latt_path();
}

top_n_path::top_n_path(int cap) : capacity(cap), head(&sentinel) {}

// Frees only the list nodes, not the paths they point to. The sentinel is a member and is not
// deleted.
top_n_path::~top_n_path() {
  latt_path_list* node = head->next;
  while (node != nullptr) {
    latt_path_list* next = node->next;
    delete node;
    node = next;
  }
  head->next = nullptr;
}

// The list ascends, so head->next is the worst kept entry; until the list is full there is no
// threshold.
float top_n_path::get_thresh() const {
  if (head->next != nullptr && count >= capacity) return head->next->score;
  return -FLT_MAX;
}

// Compares labels from the last one back to the root; chains of different length differ, since one
// ends first.
bool top_n_path::same_list(const latt_path* a, const latt_path* b) {
  while (a != nullptr && b != nullptr) {
    if (a->label != b->label) return false;
    a = a->prev;
    b = b->prev;
  }
  return a == nullptr && b == nullptr;
}

// Returns the node before the match, because relinking in a singly linked list needs the
// predecessor.
top_n_path::latt_path_list* top_n_path::has_same(const latt_path* path) {
  for (latt_path_list* before = head; before->next != nullptr; before = before->next) {
    if (same_list(before->next->path, path)) return before;
  }
  return nullptr;
}

// Moves a node whose score has risen towards the better end. In 1, 5, 3, 4 the node 5 changes
// places with 3, then with 4, giving 1, 3, 4, 5.
void top_n_path::resort(latt_path_list* before, latt_path_list* node) {
  while (node->next != nullptr && node->next->score < node->score) {
    latt_path_list* next = node->next;
    before->next = next;
    node->next = next->next;
    next->next = node;
    before = next;
  }
}

namespace {

void take(top_n_path::latt_path_list* node, latt_path* path) {
  node->path = path;
  node->score = path->score;
  node->ac_score = path->ac_score;
  node->lm_score = path->lm_score;
}

}  // namespace

// Returns 0 only when a full list has no entry scoring at or below the path; a duplicate that is
// no better still gives 1. Among equal scores a new entry goes behind the others, towards the
// better end.
std::int32_t top_n_path::insert(latt_path* path, bool check_same) {
  const float s = path->score;
  const bool had_room = count < capacity;
  ++count;
  if (had_room) {
    if (check_same) {
      if (latt_path_list* before = has_same(path)) {
        latt_path_list* node = before->next;
        if (s > node->score) {
          take(node, path);
          resort(before, node);
        }
        --count;
        return 1;
      }
    }
    latt_path_list* pos = head;
    while (pos->next != nullptr && pos->next->score <= s) pos = pos->next;
    auto* node = new latt_path_list();
    take(node, path);
    node->next = pos->next;
    pos->next = node;
    return 1;
  }

  count = capacity;
  latt_path_list* pos = nullptr;
  for (latt_path_list* n = head->next; n != nullptr && n->score <= s; n = n->next) pos = n;
  if (pos == nullptr) return 0;
  if (check_same) {
    if (latt_path_list* before = has_same(path)) {
      latt_path_list* node = before->next;
      if (s > node->score) {
        take(node, path);
        resort(before, node);
      }
      return 1;
    }
  }
  // The worst node is reused for the new path. With capacity 3 and scores -9, -7, -5, a path of -6
  // leaves pos at -7; the -9 node takes the path and is relinked behind pos, giving -7, -6, -5.
  latt_path_list* worst = head->next;
  take(worst, path);
  if (pos != worst) {
    head->next = worst->next;
    worst->next = pos->next;
    pos->next = worst;
  }
  return 1;
}

void top_n_path::add_ref(latt_path* path) {
  for (latt_path* p = path; p != nullptr; p = p->prev) ++p->refs;
}

void top_n_path::de_ref(latt_path* path, path_pool* /*pool*/) {
  std::vector<latt_path*> chain;
  for (latt_path* p = path; p != nullptr; p = p->prev) chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) --(*it)->refs;
}

// When several states lack in arcs or out arcs, the last such state in the array is returned.
std::int32_t adjust_latt(ILattice* lattice, const Alphabet* alphabet, ILattice::State*& start,
                         ILattice::State*& end) {
  start = nullptr;
  end = nullptr;
  if (lattice->version < 2.0f) {
    ILATTICE_REPORT_AT(457, "lattice version error");
    return -1;
  }
  for (std::int32_t i = 0; i < lattice->num_states; ++i) {
    ILattice::State& s = lattice->states[i];
    // -1 means off the current path and 0 on it; the search takes an arc to a 0 for a circle.
    s.visit_mark = -1;
    s.merge_mark = 0;
    if (s.out_arcs == nullptr) end = &s;
    if (s.in_arcs == nullptr) start = &s;
    if (std::strcmp(s.word, "<s>") == 0 || std::strcmp(s.word, "</s>") == 0) {
      s.is_special = 1;
    } else if (s.word[0] == '\0') {
      s.is_special = 1;
      // A label of -1 also ends the history that lm_term collects.
      s.label = -1;
    } else if (alphabet != nullptr) {
      s.label = alphabet->word_start_index(s.word);
    }
  }
  return 0;
}

namespace {

// Arcs the search follows: to a state of the array, not a loop, not disabled.
bool followed(const ILattice::Arc* a, const ILattice::State* s) {
  return a->to != nullptr && a->to != s && a->ac_score != -FLT_MAX;
}

}  // namespace

// Works backwards from the states without out arcs. A state becomes ready once all its followed
// arcs are settled, so the values of its successors are final when they are used.
completion_bound::completion_bound(const ILattice& lattice, float lm_scale, float ac_scale)
    : states_(lattice.states), num_states_(lattice.num_states) {
  if (states_ == nullptr || num_states_ <= 0) return;
  const auto n = static_cast<std::size_t>(num_states_);
  best_.assign(n, -std::numeric_limits<double>::infinity());
  magnitude_.assign(n, 0.0);
  steps_.assign(n, 0);
  reaches_end_.assign(n, 0);
  // Reverse adjacency of the followed arcs, with each arc's two terms as the search forms them.
  struct Edge {
    std::size_t from;
    double term;
    double size;
  };
  std::vector<std::vector<Edge>> into(n);
  std::vector<int> pending(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ILattice::State* s = &states_[i];
    for (const ILattice::Arc* a = s->out_arcs; a != nullptr; a = a->next_out) {
      if (!followed(a, s)) {
        if (a->to == s) return;  // a loop: the search reports it on every visit
        continue;
      }
      const std::less<const ILattice::State*> before;
      if (before(a->to, states_) || !before(a->to, states_ + num_states_)) return;
      const float lm = a->lm_score * lm_scale;
      const float ac = a->ac_score * ac_scale;
      into[static_cast<std::size_t>(a->to - states_)].push_back(
          Edge{i, static_cast<double>(lm) + static_cast<double>(ac), std::fabs(static_cast<double>(lm)) + std::fabs(static_cast<double>(ac))});
      ++pending[i];
    }
  }
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < n; ++i) {
    if (states_[i].out_arcs == nullptr) reaches_end_[i] = 1, best_[i] = 0.0;
    // A state whose arcs are all cut is ready as well, but reaches_end_ stays 0 and it passes no
    // score back.
    if (pending[i] == 0) ready.push_back(i);
  }
  std::size_t done = 0;
  while (!ready.empty()) {
    const std::size_t j = ready.back();
    ready.pop_back();
    ++done;
    for (const Edge& e : into[j]) {
      if (reaches_end_[j] != 0) {
        reaches_end_[e.from] = 1;
        best_[e.from] = std::max(best_[e.from], e.term + best_[j]);
        magnitude_[e.from] = std::max(magnitude_[e.from], e.size + magnitude_[j]);
        // Two per arc, for the two additions by which run forms a score.
        steps_[e.from] = std::max(steps_[e.from], steps_[j] + 2);
      }
      if (--pending[e.from] == 0) ready.push_back(e.from);
    }
  }
  usable_ = done == n;  // otherwise a circle left states unfinished
}

bool completion_bound::cannot_enter(const ILattice::State* state, float score, const top_n_path& top) const {
  if (!usable_) return false;
  const std::less<const ILattice::State*> before;
  if (before(state, states_) || !before(state, states_ + num_states_)) return false;
  const auto i = static_cast<std::size_t>(state - states_);
  // No final state can be reached from here, so the branch is useless even while the final list
  // has room.
  if (reaches_end_[i] == 0) return true;
  if (top.first() == nullptr || top.count < top.capacity) return false;
  // Each float addition of the completion may round by half an ulp of a partial sum no
  // larger than |score| + magnitude; four times that bound is kept as slack, so a path is
  // dropped only when even its rounded best completion scores below the worst kept path.
  const double unit = std::ldexp(1.0, -24);
  const double slack = 4.0 * unit * static_cast<double>(steps_[i] + 2);
  // Five arcs make ten steps and a slack of about 0.0000029. With score -1000, best -200 and
  // magnitude 200, highest is about -1199.9966, and the branch is dropped only if the worst kept
  // path scores above that.
  if (!(slack < 0.25)) return false;
  const double s = static_cast<double>(score);
  const double highest = s + best_[i] + slack * (std::fabs(s) + magnitude_[i]);
  // Strict, because insert accepts a path equal to the worst kept one.
  return highest < static_cast<double>(top.first()->score);
}

namespace {

// Everything one search keeps besides the stack.
struct Search {
  path_pool* pool;
  top_n_path* top;
  const NGram* lm;
  float lm_scale;
  float ac_scale;
  const completion_bound* bound = nullptr;
  // Reference-spelling search only.
  bool with_ref = false;
  const std::string* ref = nullptr;
  const Alphabet* alphabet = nullptr;
};

struct Frame {
  latt_path* path;
  ILattice::Arc* next_arc;
  std::size_t pos;  // reference position of this path
};

// Steps 1-3 of a visit; true when the state's arcs are to be followed.
bool enter(const Search& search, latt_path* path) {
  ILattice::State* s = path->state;
  s->visit_mark = 0;
  if (s->out_arcs == nullptr) {
    search.top->insert(path, true);
    return false;
  }
  if (s->paths == nullptr) return false;  // a state the search did not prepare
  // An equal score passes. A path displaced from this list later is still followed if it is
  // already on the stack.
  if (s->paths->get_thresh() > path->score) return false;
  s->paths->insert(path, search.with_ref);
  return true;
}

// Collects the labels before the new one, newest first, at most order - 1. With order 3 and labels
// A, B, C on the path, the history for D is C, B.
float lm_term(const Search& search, const latt_path* prev, std::int32_t label) {
  std::vector<int> history;
  const int keep = search.lm->order() - 1;
  for (const latt_path* p = prev; p != nullptr && static_cast<int>(history.size()) < keep; p = p->prev) {
    if (p->label == -1) break;
    history.push_back(p->label);
  }
  return search.lm_scale * search.lm->word_prob(history, label);
}

bool is_boundary_word(const std::string& w) { return w == "<s>" || w == "</s>" || w == "sil"; }

// An explicit stack replaces recursion, so the depth of the lattice does not load the call stack;
// each frame remembers the arc to try next.
void run(const Search& search, latt_path* root, std::size_t root_pos) {
  std::vector<Frame> stack;
  if (enter(search, root)) stack.push_back(Frame{root, root->state->out_arcs, root_pos});
  const int circle_line = search.with_ref ? 1385 : 661;
  while (!stack.empty()) {
    Frame& f = stack.back();
    ILattice::Arc* a = f.next_arc;
    ILattice::State* s = f.path->state;
    if (a == nullptr) {
      // Leaving the state clears its mark, so that other paths may pass through it.
      s->visit_mark = -1;
      stack.pop_back();
      continue;
    }
    // Advanced before any continue; otherwise a skipped arc would be tried forever.
    f.next_arc = a->next_out;
    ILattice::State* t = a->to;
    if (t == nullptr) continue;  // cut arc
    if (t->visit_mark == 0 || t == s) {
      ILATTICE_REPORT_AT(circle_line, "has circles");
      ILATTICE_REPORT_AT(circle_line + 1, "%s:%s", s->word, t->word);
      ILATTICE_REPORT_AT(circle_line + 2, "%d:%d", s->frame, t->frame);
      continue;
    }
    if (a->ac_score == -FLT_MAX) continue;
    std::size_t pos = f.pos;
    if (search.with_ref && !search.ref->empty()) {
      const std::string word =
          (search.alphabet != nullptr && t->label >= 0) ? search.alphabet->word_of_pron_index(t->label) : "";
      // min keeps compare from throwing when pos lies past the end. With reference abcd and pos 2,
      // the word cd matches and moves pos to 4, while ce is skipped. An empty word matches and
      // moves nothing; boundary words pass either way and leave pos alone.
      const bool matches = search.ref->compare(std::min(pos, search.ref->size()), word.size(), word) == 0 &&
                           pos + word.size() <= search.ref->size();
      if (!matches) {
        if (!is_boundary_word(word)) continue;
      } else if (!is_boundary_word(word)) {
        pos += word.size();
      }
    }
    latt_path* path = f.path;
    const float ac = a->ac_score * search.ac_scale;
    const float lm = search.lm != nullptr ? lm_term(search, path, t->label) : a->lm_score * search.lm_scale;
    const float score = path->score + lm + ac;
    // Tested before create_path, so a dropped branch takes no pool element.
    if (search.bound != nullptr && search.bound->cannot_enter(t, score, *search.top)) continue;
    latt_path* np = search.pool->create_path();
    if (np == nullptr) {
      if (!search.with_ref) ILATTICE_REPORT_AT(673, "create path  failed");
      // f is invalid after the pop, but s was copied out and can still be marked. The state's
      // remaining arcs are given up; paths already listed stay.
      stack.pop_back();  // ends this state's visit; its parent clears its mark
      if (!stack.empty()) s->visit_mark = -1;
      continue;
    }
    np->prev = path;
    np->state = t;
    np->label = t->label;
    np->score = score;
    np->lm_score = path->lm_score + lm;
    np->ac_score = path->ac_score + ac;
    if (!search.with_ref) {
      np->conf_sum = a->conf_sum;
      np->conf_count = a->conf_count;
    }
    t->visit_mark = 0;
    if (enter(search, np)) {
      stack.push_back(Frame{np, t->out_arcs, pos});  // invalidates f
    } else {
      // A final or rejected state is not pushed, so no later pop would clear its mark and the next
      // path reaching it would look like a circle.
      t->visit_mark = -1;
    }
  }
}

}  // namespace

// The root path needs its state set, and a state with out arcs but no paths list ends its branch.
// The bound sums the arcs' own lm_score, so it fits a search with lm null over the same lattice
// and scales.
void dfs(latt_path* path, path_pool* pool, top_n_path* top, const NGram* lm, float lm_scale, float ac_scale,
         const completion_bound* bound) {
  Search search{pool, top, lm, lm_scale, ac_scale, bound != nullptr && bound->usable() ? bound : nullptr};
  run(search, path, 0);
}

// No bound is used here: the reference and the state lists alone cut branches. An empty ref lifts
// the spelling check.
void dfs_with_ref(latt_path* path, path_pool* pool, top_n_path* top, const NGram* lm, float lm_scale,
                  float ac_scale, const std::string& ref, std::size_t pos, const Alphabet* alphabet) {
  Search search{pool, top, lm, lm_scale, ac_scale};
  search.with_ref = true;
  search.ref = &ref;
  search.alphabet = alphabet;
  run(search, path, pos);
}

}  // namespace DX_SR
