#pragma once

// Word lattice handed out by every decoder.
//
// Two forms share the type. Linked form: `start` and every state and arc reached from
// it were allocated one by one and are owned here; the grammar decoder writes a chain
// (one state per word, the first out-arc leads to the next word). Array form:
// `states`/`arcs` arrays of `num_states`/`num_arcs` entries, the arcs pointing into
// the state array (lattice extraction, `read_from`). `version` tells the origin:
// 1.0 new or linked, 1.5 linked N-best, 2.0 extracted array form, 2.1 read from text.
//
// An arc whose `to` is null is a cut arc (a decoder may leave one on its newest
// state): every walker here stops at it. Frames are 10 ms frames; scores are natural
// logs, higher is better.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace DX_SR {

class NGram;
class Alphabet;
class top_n_path;

/// One N-best result of a word lattice.
struct DX_SR_RESULT {
  std::string text;         // words joined by the lattice's word_separator
  std::string tagged_text;  // texts of tagged states joined without separator
  float score = 0.0f;
  float ac_score = 0.0f;
  float lm_score = 0.0f;
  float conf = 0.0f;        // average phone confidence
};

class ILattice {
 public:
  struct Arc;

  /// One phone of an arc's alignment.
  struct PhoneTrace {
    PhoneTrace* next = nullptr;
    std::uint16_t label = 0;  // phone label
    char name[128] = {};      // phone text, NUL-terminated
    std::int32_t end_frame = 0;
    float score = 0.0f;
    float conf = 0.0f;        // phone confidence
  };

  struct State {
    Arc* in_arcs = nullptr;   // linked through Arc::next_in
    Arc* out_arcs = nullptr;  // linked through Arc::next_out
    char word[128] = {};      // empty: no word ("!NULL" in the text form)
    std::int32_t label = -1;
    std::int32_t net_index = -1;  // alphabet that `label` belongs to
    std::int32_t tag = 0;
    std::int32_t is_special = 0;  // 1: sentence start/end, silence, empty word, non-word label
    std::int32_t aux1 = -1;       // one-best extraction: end of a leading silence
    std::int32_t aux2 = -1;       // one-best extraction: shifted word boundary
    std::int32_t visit_mark = -1;
    std::int32_t frame = 0;       // last frame of the word; 0 for an artificial root
    std::int32_t merge_mark = 0;
    std::vector<std::int32_t> history;  // labels of the best path into this state
    float score = 0.0f;
    float score2 = 0.0f;
    top_n_path* paths = nullptr;  // N-best search work list, not owned here
    std::int32_t index = -1;      // position in `states`
  };

  struct Arc {
    Arc() = default;
    /// Frees the phone list.
    ~Arc();
    Arc(const Arc&) = delete;
    Arc& operator=(const Arc&) = delete;

    Arc* next_out = nullptr;
    Arc* next_in = nullptr;
    State* from = nullptr;
    State* to = nullptr;          // null: cut arc
    float score = 0.0f;           // ac_score * ac scale + lm_score * lm scale
    float ac_score = 0.0f;
    float lm_score = 0.0f;
    float conf_sum = 0.0f;
    std::int32_t conf_count = 0;
    PhoneTrace* phones = nullptr;  // owned
    std::int32_t aux_id = -1;
  };

  ILattice();
  /// Frees both forms.
  ~ILattice();
  ILattice(const ILattice&) = delete;
  ILattice& operator=(const ILattice&) = delete;

  /// Deletes the linked subgraph reachable from s (each state once, cut arcs
  /// skipped). Iterative: the depth of the chain does not reach the call stack.
  static void md(State* s);

  /// Frees both forms and resets the counts; settings (scales, bounds) stay.
  void clear_forms();
  /// Replaces out's forms by a copy of both forms (phone lists included), with the
  /// counts, version, scales and log base that come with them; out's other settings stay.
  void copy_forms_to(ILattice& out) const;
  /// True when either form holds something.
  bool is_filled() const { return start != nullptr || states != nullptr || arcs != nullptr; }

  /// Writes the array form as lattice text. 0, or -1 when the file cannot be opened.
  int write_2_file(const char* path, const char* utterance) const;
  /// Reads lattice text into the array form (version 2.1, frames 0). 0 on success;
  /// -1 when the file cannot be opened, when the lattice is already filled, or when
  /// the text is damaged (bad index, count, word or line); the lattice then stays empty.
  std::int32_t read_from(const char* path);
  /// Re-expresses the LM scores of the array form for scale s, keeping every arc's
  /// weighted LM part. 0; -1 (nothing changed) for s = 0.
  std::int32_t set_lm_scale(float& s);

  /// Topological order of the states reachable from state 0 (reversed post-order of a
  /// depth-first walk over out-arcs, by the targets' `index`). order needs room for
  /// num_states entries. Returns the number of states reached.
  std::int32_t SortNodes(int* order);
  /// Post-order walk from state i over unvisited states, appending to order at count.
  /// Uses an explicit stack; returns the new count.
  std::int32_t sortNodesRecursive(int i, int& count, int* order, std::vector<bool>& visited);

  // N-best searches (defined with the search pieces in the decoding folder). They
  // change the lattice: marks, labels and, where told, the scales.
  /// Best paths into out's linked form (one chain per path under an artificial root, the
  /// best first; version 1.5). Lists keep 20 x n paths. lm null: `default_lm`.
  /// 0, or -1 (no start/end state, version below 2.0, no path).
  std::int32_t decode_n_best(ILattice& out, int n, bool check_same, NGram* lm);
  /// Version 2.0 only: up to n results with distinct texts; sets both scales to 1.0.
  std::int32_t decode_n_best(std::vector<DX_SR_RESULT>& results, int n, bool check_same, NGram* lm);
  /// Texts and confidences (version 2.0) or chain scores (version 1.5).
  std::int32_t decode_n_best(std::vector<std::pair<std::string, float>>& results, int n, bool check_same,
                             NGram* lm);
  std::int32_t decode_n_best(std::vector<std::string>& results, int n, bool check_same, NGram* lm);
  /// Best path spelling `ref` (words joined without separator); empty when none.
  /// Sets `lm_scale` to 12.0.
  void decode_one_best_withref(std::string& out, NGram* lm, const std::string& ref);
  /// One best path by dynamic programming over the states state 0 reaches; needs lm
  /// (no result without it). n and check_same are not used.
  void test_decode(std::vector<std::string>& results, int n, bool check_same, NGram* lm);
  /// Prints up to n distinct texts: text, score, acoustic, LM score and key, tab-separated.
  void print_n_best(int n, const std::string& key, const std::string& separator, bool check_same, NGram* lm);

  char word_separator[32] = {};
  NGram* default_lm = nullptr;    // not owned
  float lm_scale = 1.0f;
  float ac_scale = 1.0f;
  float word_penalty = 0.0f;
  float log_base = 0.0f;
  std::int32_t num_states = 0;
  std::int32_t num_arcs = 0;
  float version = 1.0f;
  State* start = nullptr;         // linked form, owned
  State* states = nullptr;        // array form, owned (new[])
  Arc* arcs = nullptr;            // array form, owned (new[])
  std::int32_t extra_arcs = 0;
  std::int32_t traced_states = 0;
  std::int32_t traced_edges = 0;
  std::int32_t last_frame = 0;
  float nbest_min_conf = -1000.0f;
  float chain_min_conf = -1000.0f;
  float onebest_penalty = 0.0f;
  Alphabet* alphabet = nullptr;   // not owned
};

// Array-form merging.
/// merge_node on s, then merge_arcs on every state from index 0 up.
void merge(ILattice& lattice, ILattice::State* s);
/// Joins targets of s's out-arcs that carry the same non-empty word.
void merge_node(ILattice& lattice, ILattice::State* s);
/// Of parallel out-arcs of s, disables all but the best (scores set to -FLT_MAX).
void merge_arcs(ILattice& lattice, ILattice::State* s);
/// Moves every arc of drop onto keep; drop stays without arcs.
void dmnode(ILattice::State* keep, ILattice::State* drop);

/// Swaps entry k with entry n-1-k for every k below n/2.
void reverseArray(int* values, int n);

// Field writers and readers of the text form. Writers print key, '=', the value in
// `format` and one blank (the bool is not used).
void OutputIntField(char key, int value, bool unused, const char* format, FILE* file);
void OutputFloatField(char key, float value, bool unused, const char* format, FILE* file);
/// Number after the first '=' of a token; 0 without '='.
int get_int(const char* token);
float get_float(const char* token);
/// Text after the first '='; "!NULL" without '='.
std::string get_string(const char* token);

}  // namespace DX_SR
