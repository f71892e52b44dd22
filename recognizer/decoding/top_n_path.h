#pragma once

// Pieces of the N-best search over a word lattice: partial paths from a block pool,
// bounded best-path lists, and the depth-first searches. Scores are natural logs,
// higher is better. The searches change the lattice's marks and labels, so one lattice
// is searched by one thread at a time.

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/decoding/block_mem_pool.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class NGram;
class Alphabet;

/// One partial path; paths share their prefixes through `prev`.
struct latt_path {
  latt_path* prev = nullptr;          // one state shorter; null for the root path
  ILattice::State* state = nullptr;   // last state of the path
  float score = 0.0f;                 // weighted acoustic plus language-model terms
  float lm_score = 0.0f;              // weighted language-model terms
  float ac_score = 0.0f;              // weighted acoustic terms
  float conf_sum = 0.0f;              // confidence sum of the arc that entered `state`
  std::int32_t conf_count = 0;        // confidence count of that arc
  std::int32_t label = -1;            // label of `state`
  std::int32_t refs = 0;
};

/// Paths of one search, freed all together with the pool.
class path_pool {
 public:
  static constexpr int kMaxPaths = 20000000;
  // Small blocks: a search that needs few paths must not take a gigabyte up front.
  static constexpr int kBlockPaths = 65536;

  explicit path_pool(int max_paths = kMaxPaths, int block_paths = kBlockPaths);
  path_pool(const path_pool&) = delete;
  path_pool& operator=(const path_pool&) = delete;

  /// A fresh path (scores 0, label -1, links null), or null when the limit is reached.
  latt_path* create_path();
  /// Paths handed out so far.
  int used() const { return pool_.used_count(); }

 private:
  Juicer::BlockMemPool pool_;  // elements of sizeof(latt_path)
};

/// Bounded list of the best paths in ascending score order (the first real node is the
/// worst kept path). Does not own the paths.
class top_n_path {
 public:
  struct latt_path_list {
    latt_path_list* next = nullptr;
    latt_path* path = nullptr;
    float score = -FLT_MAX;
    float ac_score = -FLT_MAX;
    float lm_score = -FLT_MAX;
  };

  explicit top_n_path(int capacity);
  ~top_n_path();
  top_n_path(const top_n_path&) = delete;
  top_n_path& operator=(const top_n_path&) = delete;

  /// Score of the worst kept path once the list is full; the lowest float before.
  float get_thresh() const;
  /// 1 when the path was taken or merged into a path with the same labels, 0 when
  /// refused (below the worst kept path of a full list).
  std::int32_t insert(latt_path* path, bool check_same);
  /// The node before the first node whose path has the same labels, or null.
  latt_path_list* has_same(const latt_path* path);
  /// Same number of states and the same label at each, compared from the end.
  static bool same_list(const latt_path* a, const latt_path* b);
  /// Moves `node` (after `before`) towards the end while its successor scores lower.
  void resort(latt_path_list* before, latt_path_list* node);

  static void add_ref(latt_path* path);
  /// Subtracts one reference along the chain, oldest first; frees nothing.
  static void de_ref(latt_path* path, path_pool* pool);

  /// First real node (worst kept), or null.
  latt_path_list* first() const { return head->next; }

  std::int32_t capacity;
  std::int32_t count = 0;     // insertions minus merges
  latt_path_list* head;       // always &sentinel
  latt_path_list sentinel;
};

/// Prepares an array-form lattice: marks, specials and labels; start = the last state
/// without in-arcs, end = the last without out-arcs (null when none). 0, or -1 for a
/// version below 2.0.
std::int32_t adjust_latt(ILattice* lattice, const Alphabet* alphabet, ILattice::State*& start,
                         ILattice::State*& end);

/// Best score with which each state of an acyclic lattice can still reach a final state,
/// from one backward pass over the arcs the search follows. A partial path whose score
/// plus that best completion stays below the worst path of a full global list can never
/// enter it, and neither can any path it would have pushed out of a state's list, so
/// dropping it leaves the search's result unchanged. Only for arc scores (a model's terms
/// depend on the history); a lattice with circles gets no bound.
class completion_bound {
 public:
  completion_bound(const ILattice& lattice, float lm_scale, float ac_scale);

  bool usable() const { return usable_; }
  /// True when no completion of a path with `score` at `state` can enter `top`, or when
  /// the state reaches no final state at all.
  bool cannot_enter(const ILattice::State* state, float score, const top_n_path& top) const;

 private:
  const ILattice::State* states_ = nullptr;
  std::int32_t num_states_ = 0;
  bool usable_ = false;
  std::vector<double> best_;       // best sum of the remaining terms
  std::vector<double> magnitude_;  // largest sum of |terms| over the completions
  std::vector<int> steps_;         // most float additions of a completion
  std::vector<char> reaches_end_;
};

/// Depth-first search from `path`, keeping complete paths in `top` and pruning with the
/// states' own lists. Iterative; visits in the order of the recursive search.
/// With `bound`, partial paths that cannot enter `top` are dropped (same result, less work).
void dfs(latt_path* path, path_pool* pool, top_n_path* top, const NGram* lm, float lm_scale, float ac_scale,
         const completion_bound* bound = nullptr);
/// dfs restricted to words that spell `ref` from byte position `pos`.
void dfs_with_ref(latt_path* path, path_pool* pool, top_n_path* top, const NGram* lm, float lm_scale,
                  float ac_scale, const std::string& ref, std::size_t pos, const Alphabet* alphabet);

}  // namespace DX_SR
