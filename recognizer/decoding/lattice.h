#pragma once

// Decoding lattice: per frame, a list of traces (where word or phone hypotheses
// ended), linked by edges that carry acoustic and LM scores and the phone alignment
// between two traces. The grammar decoder only drives its frame clock (init,
// next_frame, end_recog); the other decoders record traces and edges here and turn
// them into a word lattice (DX_SR::ILattice) with extract_one_best or extract_lattice.
//
// Every trace, edge and phoneme comes from the lattice's pools and lives until the
// next init or the destruction. Cut edges (null from/to) may stay in a list; every
// walker skips them. Walks over the lattice use explicit stacks, so long recordings
// (chains of many thousand traces) do not reach the call stack.
// One lattice, one thread.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "recognizer/decoding/lattice_elements.h"
#include "recognizer/decoding/mem_pool.h"

namespace DX_SR {

class Alphabet;
class ILattice;

/// Alphabets indexed by a trace's network index; entry 0 is the main one. Null
/// entries and indices outside the vector count as absent.
using LatticeAlphabets = std::vector<const Alphabet*>;

class Lattice {
 public:
  /// Labels of the silence HMM and of the sentence start and end symbols.
  Lattice(int sil_label, int start_label, int end_label);
  ~Lattice() = default;
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // Frame clock.
  /// Drops everything of the previous utterance (the pools keep their memory for the
  /// next); frame -1; a head trace (frame 0)
  /// is the whole current list.
  void init();
  /// Closes the current list into `frames`; returns the new frame number.
  int next_frame();
  /// Closes the current (last) list into `frames`.
  void end_recog();

  // Recording.
  /// New trace of the current frame, put at the head of the current list.
  Trace* create_trace();
  Edge* create_edge();
  Phoneme* create_phoneme();
  Trace* head() const { return head_; }
  /// Every trace reached by an out-edge of the first list's first trace gets
  /// result (label, 0).
  void add_head_tail(const int& label, const int& unused);

  // Merging.
  /// Both alive, same result and frame, first phonemes of the first in-edges share the
  /// label, and two silence traces do not both follow silence. A trace without in-edge
  /// or phoneme is not mergeable.
  bool is_merge_ok(const Trace* a, const Trace* b) const;
  /// Moves every edge of the worse trace (a on a tie) onto the better and returns the
  /// better one; the worse keeps no edges and is no longer final.
  Trace* merge_trace(Trace* a, Trace* b);
  /// Merges mergeable traces of every list but the last, unlinks the merged ones and
  /// clears duplicate edges. Traces joined by an edge are never merged.
  void merge_into_lattice();
  /// Keeps one in-edge per source (with the best score's values); the others are cut.
  void clear_duplicate_edge(Trace* t);

  // List helpers.
  /// Edge before e in t's in-list / out-list; null when e is first or absent.
  Edge* last_in_edge(Trace* t, Edge* e) const;
  Edge* last_out_edge(Trace* t, Edge* e) const;
  /// Removes from t's in-list the edges whose source is other and returns them
  /// chained through next_in, the last removed first; first gets the first removed.
  Edge* erase_in_edges(Trace* t, Trace* other, Edge*& first);
  /// Same over t's out-list and targets (first is cleared before).
  Edge* erase_out_edges(Trace* t, Trace* other, Edge*& first);

  // Reshaping.
  /// Replaces t by edges from each source to each target (at most max_edges + 1 are
  /// made; further pairs are only cut). The cut edges leave t's lists. Returns t.
  Trace* erase_trace(Trace* t);
  /// Merges the final traces of the last list that has any into one and returns it;
  /// null when no list has a final trace.
  Trace* convert_tail();
  /// Drops every trace and edge that does not lead to the tail.
  void clear_useless();
  /// Sorts the out-edges of every traced trace by ascending score.
  void resort_out_arcs();
  /// Frees traces of the last 301 frame lists that are neither final nor marked in the
  /// current frame, and the edges left without both ends.
  void recycle_mem();
  /// Adds a final end trace to the last list and links every dangling trace to it.
  void debug_lattice();
  void print_lattice(const LatticeAlphabets& alphabets, int mode) const;
  void reset_reference() {}

  // Extraction (the word lattice must be empty or is emptied first).
  /// Numbers every trace that reaches the tail: head 0, tail 1, others depth-first.
  /// Returns the array indexed by trace index (entry 0 null when head is not reached),
  /// or an empty vector when there is no final trace. extra_arcs = 1.
  std::vector<Trace*> DFTraceBack(int& extra_arcs, int& trace_count, int& edge_count, int& last_frame);
  /// Traces back from t (explicit stack); returns t's index, -1 for a dead end.
  int GetDFTraceNode(std::vector<Trace*>& traced, Trace* t, int& count, int& edge_count, int& last_frame);
  /// Replaces paths through epsilon traces (label 0) by direct edges, then moves the
  /// first phone of every out-edge in front of its trace (shift_one_phone).
  void erase_eps();
  /// Links s to every non-epsilon trace reached from t over epsilon traces; edges is
  /// the path so far, newest edge at the back.
  void DFEraseEps(Trace* s, Trace* t, std::vector<Edge*>& edges);
  void shift_one_phone(Trace* t);
  /// Best path into a linked chain of word states. 0, or -1 (null lattice, no frame,
  /// no final trace in the last list, no main alphabet).
  int extract_one_best(ILattice* ilat, const LatticeAlphabets& alphabets);
  /// Whole lattice in array form (version 2.0). 0, or -1.
  int extract_lattice(ILattice* ilat, const LatticeAlphabets& alphabets);
  /// The whole lattice with its best path as the linked chain, as decoders hand it out.
  /// The whole-lattice extraction empties its target, so the best path is taken into a
  /// scratch lattice first. Failures are reported under `source`. 0, -1 without a best
  /// path, else extract_lattice's status.
  int extract_with_best(ILattice* ilat, const LatticeAlphabets& alphabets, const char* source);
  /// Text dump of the decoding lattice. 0, or -1 when the file cannot be opened.
  int write_2_file(const char* path, const LatticeAlphabets& alphabets);

  static constexpr int max_edges = 100000;  // bypass edges one erase_trace may make

  std::unordered_set<Edge*> recycle_edges;  // edges collected by recycle_mem
  int sil_label;
  int start_label;
  int end_label;
  int trace_cap = 0;   // capacity of the trace-back array
  int frame = -1;      // frame counter
  MemPool<Edge> edge_pool{0, 100000};
  MemPool<Trace> trace_pool{0, 100000};
  MemPool<Phoneme> phoneme_pool{0, 100000};
  std::vector<Trace*> frames;  // list k: traces created while frame was k - 1
  Trace* current = nullptr;    // list of the frame being decoded

 private:
  Phoneme* copy_phoneme(const Phoneme* p, bool with_conf);
  // Unlinks the traces of list k for which drop holds.
  template <class Pred>
  void unlink_traces(std::size_t k, Pred drop);

  Trace* head_ = nullptr;  // start trace, made by init
};

/// Links e from source to target at the head of both lists.
void link_trace(Trace* from, Trace* to, Edge* e);
/// Marks t and everything before it (traces and phonemes) with frame; returns the
/// number of traces newly marked. A trace marked at or after frame gets frame and
/// stops the walk there.
int mark_trace(Trace* t, const int& unused, const int& frame);
/// First edge of the list starting at first with the same target / source as e.
Edge* same_out_edge(const Edge* e, Edge* first);
Edge* same_in_edge(const Edge* e, Edge* first);
/// 0 when no out-edge of a leads to b and none of b leads to a; otherwise reports
/// and returns -1.
int assert_no_same(const Trace* a, const Trace* b);
/// Prints the back-pointer path (first in-edges) that ends at t.
void print_a_path(const Trace* t, const Alphabet* alphabet);

}  // namespace DX_SR
