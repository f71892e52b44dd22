#pragma once

// Records of the decoding lattice: traces (hypothesis end points), the edges between
// them and the phone alignment an edge carries. All of them live in the pools of one
// DX_SR::Lattice and are trivially destructible, so a pool purge frees them at once.
// Edge and phoneme lists are newest first. A null `from`/`to` marks a cut edge.

#include <cstddef>
#include <cstdint>

namespace DX_SR {

struct Edge;

/// Label of a trace; equal when both fields are.
struct Result {
  std::int32_t label = -1;
  std::int32_t net_index = -1;  // which alphabet (network) the label belongs to
  bool operator==(const Result& other) const {
    return label == other.label && net_index == other.net_index;
  }
};

struct Trace {
  Trace* next = nullptr;       // next trace of the same frame list
  Edge* in_edges = nullptr;    // linked through Edge::next_in
  Edge* out_edges = nullptr;   // linked through Edge::next_out
  Result result;               // label 0: epsilon trace
  std::int32_t tag = 0;
  std::int32_t frame = 0;      // frame in which the trace was created
  float score = 0.0f;          // path score here, higher is better
  Edge* best_in = nullptr;     // back-pointer of the best path
  std::int32_t index = -1;     // position in a trace-back array; -1 not traced
  std::int32_t merge_mark = -1;  // -1 alive, 0 merged into another trace
  bool is_final = false;
  std::int32_t mark = -1;      // last frame an active hypothesis referred to it

  /// Head insertions into the two edge lists.
  void insert_in_edge(Edge* e);
  void insert_out_edge(Edge* e);
  void set_final_node() { is_final = true; }
};

/// One phone of an edge's alignment.
struct Phoneme {
  Phoneme* next = nullptr;
  std::int32_t frame = 0;   // end frame
  std::int32_t label = 0;   // phone label
  float score = 0.0f;
  std::int32_t mark = -1;
  float conf = 0.0f;
};

struct Edge {
  Edge* next_out = nullptr;  // next edge of the source's out-list
  Edge* next_in = nullptr;   // next edge of the target's in-list
  Trace* from = nullptr;
  Trace* to = nullptr;
  float am_score = 0.0f;
  float lm_score = 0.0f;
  Phoneme* phonemes = nullptr;  // newest phone first; may be shared with other edges
  float score() const { return am_score + lm_score; }
};

inline void Trace::insert_in_edge(Edge* e) {
  e->next_in = in_edges;
  in_edges = e;
}

inline void Trace::insert_out_edge(Edge* e) {
  e->next_out = out_edges;
  out_edges = e;
}

/// Hash of a phoneme: frame + label * 7853.
struct PhonemeKey {
  std::size_t operator()(const Phoneme* p) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(p->frame) +
                                    static_cast<std::int64_t>(p->label) * 7853);
  }
};

/// Equal label, frame, score and confidence.
struct PhonemeEqual {
  bool operator()(const Phoneme* a, const Phoneme* b) const {
    return a->label == b->label && a->frame == b->frame && a->score == b->score && a->conf == b->conf;
  }
};

/// Orders edges by score, lower first.
struct EdgeCmp {
  bool operator()(const Edge* a, const Edge* b) const { return a->score() < b->score(); }
};

}  // namespace DX_SR
