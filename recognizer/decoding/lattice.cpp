/*
 * Keeps the word lattice of an utterance: traces are nodes, held in one list per frame, and each
 * edge sits both in the out list of its source and in the in list of its target. init starts an
 * utterance, next_frame files the current list and end_recog files the last one. While decoding,
 * mark_trace marks what is still reachable and recycle_mem frees the rest of the recent frames.
 * Afterwards the lattice can be merged, pruned and sorted. Several steps cut an edge by nulling
 * one end and leave it in the list at its other end, so code that walks edges must expect null
 * ends.
 */
#include "recognizer/decoding/lattice.h"

#include <algorithm>
#include <unordered_map>

#include "recognizer/frame/sr_report.h"

#define LATTICE_REPORT_AT(line, ...) SR_REPORT_AT("src/Lattice", (line), __VA_ARGS__)

namespace DX_SR {
namespace {

// Traces whose `frame` is -1 were made before the first frame and take no bypass.
bool frame_set(const Trace* t) { return t != nullptr && t->frame != -1; }

// Searching the out lists alone is enough, since link_trace enters an edge in both lists.
bool linked_either_way(const Trace* a, const Trace* b) {
  for (const Edge* e = a->out_edges; e != nullptr; e = e->next_out)
    if (e->to == b) return true;
  for (const Edge* e = b->out_edges; e != nullptr; e = e->next_out)
    if (e->to == a) return true;
  return false;
}

// Puts list in front of the list at head, re-pointing its edges with set.
template <class Next, class Set>
void prepend_edges(Edge*& head, Edge* list, Next next, Set set) {
  // The walk gives each edge its new owner and finds the tail, to which the old list is attached:
  // C, D put before A, B gives C, D, A, B. next must return a reference, as the tail's link is
  // assigned through it.
  if (list == nullptr) return;
  Edge* last = nullptr;
  for (Edge* e = list; e != nullptr; e = next(e)) {
    set(e);
    last = e;
  }
  next(last) = head;
  head = list;
}

}  // namespace

Lattice::Lattice(int sil, int start, int end) : sil_label(sil), start_label(start), end_label(end) {}

// Has to run before the first utterance too, as the constructor only stores labels. Recycling the
// pools ends the use of every trace, edge and phoneme handed out before, which is why frames,
// recycle_edges and current are emptied with them.
void Lattice::init() {
  // The blocks stay for the next utterance, which needs about as many.
  edge_pool.recycle();
  trace_pool.recycle();
  phoneme_pool.recycle();
  frame = -1;
  frames.clear();
  recycle_edges.clear();
  current = nullptr;
  head_ = create_trace();
  // create_trace stamped the head with -1, which erase_trace takes as a reason to build no bypass.
  // With 0, paths that start at the head can be bypassed.
  head_->frame = 0;
}

// The list filed first holds the traces made before any frame, so frames[k] holds those stamped k
// - 1 for k above 0. The head is the exception: it lies in frames[0] with frame 0.
int Lattice::next_frame() {
  frames.push_back(current);
  current = nullptr;
  return ++frame;
}

// Files the last list without advancing frame or clearing current. A second call would file the
// same list again.
void Lattice::end_recog() { frames.push_back(current); }

Trace* Lattice::create_trace() {
  Trace* t = trace_pool.malloc(true);
  t->frame = frame;
  t->next = current;
  current = t;
  return t;
}

Edge* Lattice::create_edge() { return edge_pool.malloc(true); }

Phoneme* Lattice::create_phoneme() { return phoneme_pool.malloc(true); }

// The copy is not chained to anything: the caller sets next. Without with_conf the source's conf
// is not carried over.
Phoneme* Lattice::copy_phoneme(const Phoneme* p, bool with_conf) {
  Phoneme* c = create_phoneme();
  c->frame = p->frame;
  c->label = p->label;
  c->score = p->score;
  if (with_conf) c->conf = p->conf;
  return c;
}

void link_trace(Trace* from, Trace* to, Edge* e) {
  e->from = from;
  e->to = to;
  from->insert_out_edge(e);
  to->insert_in_edge(e);
}

void Lattice::add_head_tail(const int& label, const int& /*unused*/) {
  if (frames.empty() || frames[0] == nullptr) return;
  for (Edge* e = frames[0]->out_edges; e != nullptr; e = e->next_out) {
    if (e->to == nullptr) continue;
    e->to->result.label = label;
    e->to->result.net_index = 0;
  }
}

// Returns how many traces were newly marked, t included, or 0 when t already carries this mark.
// Called with the current frame number before recycle_mem, it decides what survives there. An
// explicit stack holds the walk, so a long utterance does not deepen the call stack.
int mark_trace(Trace* t, const int& /*unused*/, const int& frame) {
  if (t == nullptr) return 0;
  if (t->mark >= frame) {
    t->mark = frame;
    return 0;
  }
  // Depth-first over sources in in-list order, as the phonemes shared between
  // edges stop the phoneme walk at the first one already marked.
  struct Frame {
    Edge* next;
  };
  int count = 0;
  std::vector<Frame> stack;
  t->mark = frame;
  ++count;
  stack.push_back(Frame{t->in_edges});
  while (!stack.empty()) {
    Frame& f = stack.back();
    Edge* e = f.next;
    if (e == nullptr) {
      stack.pop_back();
      continue;
    }
    // Advanced before the push below, which may reallocate the stack and leave f dangling.
    f.next = e->next_in;
    for (Phoneme* p = e->phonemes; p != nullptr && p->mark != frame; p = p->next) p->mark = frame;
    Trace* s = e->from;
    if (s == nullptr) continue;
    if (s->mark >= frame) {
      s->mark = frame;
      continue;
    }
    s->mark = frame;
    ++count;
    stack.push_back(Frame{s->in_edges});
  }
  return count;
}

// Two traces may merge when result and frame agree and their first in-edges begin with the same
// phoneme label. Phoneme chains run from latest to earliest, so that label is the one just before
// the trace. Only the first in-edge of each is looked at. A silence trace whose first predecessor
// is also silence is refused.
bool Lattice::is_merge_ok(const Trace* a, const Trace* b) const {
  if (a == nullptr || b == nullptr) return false;
  if (a->merge_mark != -1 || b->merge_mark != -1) return false;
  if (!(a->result == b->result) || a->frame != b->frame) return false;
  const Edge* ea = a->in_edges;
  const Edge* eb = b->in_edges;
  if (ea == nullptr || eb == nullptr || ea->phonemes == nullptr || eb->phonemes == nullptr) return false;
  if (ea->phonemes->label != eb->phonemes->label) return false;
  if (a->result.label == sil_label) {
    if (ea->from != nullptr && ea->from->result.label == sil_label) return false;
    if (eb->from != nullptr && eb->from->result.label == sil_label) return false;
  }
  return true;
}

// The higher score survives, and on a tie b does. The dropped trace loses its edges and its final
// flag but stays in its frame list, so the caller unlinks it or must tolerate it there.
Trace* Lattice::merge_trace(Trace* a, Trace* b) {
  Trace* kept = a->score > b->score ? a : b;
  Trace* dropped = kept == a ? b : a;
  prepend_edges(
      kept->in_edges, dropped->in_edges, [](Edge* e) -> Edge*& { return e->next_in; },
      [kept](Edge* e) { e->to = kept; });
  prepend_edges(
      kept->out_edges, dropped->out_edges, [](Edge* e) -> Edge*& { return e->next_out; },
      [kept](Edge* e) { e->from = kept; });
  dropped->in_edges = nullptr;
  dropped->out_edges = nullptr;
  dropped->is_final = false;
  return kept;
}

// Only takes traces out of the list; their memory stays with the pool, so pointers to them can
// still be read.
template <class Pred>
void Lattice::unlink_traces(std::size_t k, Pred drop) {
  Trace** link = &frames[k];
  while (*link != nullptr) {
    Trace* t = *link;
    if (drop(t))
      *link = t->next;
    else
      link = &t->next;
  }
}

// Frames go oldest first: once frame k is reached, sources in earlier frames are already merged,
// so in-edges that came from two merged traces now show the same source and clear_duplicate_edge
// can join them. A merge_mark of 0 flags a dropped trace, which is_merge_ok then refuses for the
// rest of the pass. The last list is left alone.
void Lattice::merge_into_lattice() {
  if (frames.size() < 2) return;
  for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
    for (Trace* a = frames[k]; a != nullptr; a = a->next) {
      for (Trace* b = a->next; b != nullptr; b = b->next) {
        // Merging traces joined by an edge would leave an edge from a trace to itself.
        if (!is_merge_ok(a, b) || linked_either_way(a, b)) continue;
        Trace* kept = merge_trace(a, b);
        (kept == a ? b : a)->merge_mark = 0;
      }
    }
    unlink_traces(k, [](const Trace* t) { return t->merge_mark == 0; });
    for (Trace* t = frames[k]; t != nullptr; t = t->next) clear_duplicate_edge(t);
  }
}

// Keeps one in-edge per source. The first one met stays in place and takes over the scores and
// phonemes of a better duplicate.
void Lattice::clear_duplicate_edge(Trace* t) {
  std::unordered_map<const Trace*, Edge*> first_from;
  for (Edge* e = t->in_edges; e != nullptr; e = e->next_in) {
    auto [it, fresh] = first_from.emplace(e->from, e);
    if (fresh) continue;
    Edge* kept = it->second;
    if (e->score() > kept->score()) {
      kept->am_score = e->am_score;
      kept->lm_score = e->lm_score;
      kept->phonemes = e->phonemes;
    }
    // Null phonemes are the mark for removal in the loop below, so an edge that carried none from
    // the start is removed as well.
    e->phonemes = nullptr;
  }
  Edge** link = &t->in_edges;
  while (*link != nullptr) {
    Edge* e = *link;
    if (e->phonemes == nullptr) {
      *link = e->next_in;
      e->next_in = nullptr;
      e->from = nullptr;
      e->to = nullptr;
    } else {
      link = &e->next_in;
    }
  }
  if (head_ != nullptr) {
    head_->index = -1;
    head_->merge_mark = -1;
  }
}

// Finds the edge just before e; null when e is null, comes first or is not in the list.
Edge* Lattice::last_in_edge(Trace* t, Edge* e) const {
  for (Edge* x = t->in_edges; x != nullptr; x = x->next_in)
    if (x->next_in == e) return e == nullptr ? nullptr : x;
  return nullptr;
}

Edge* Lattice::last_out_edge(Trace* t, Edge* e) const {
  for (Edge* x = t->out_edges; x != nullptr; x = x->next_out)
    if (x->next_out == e) return e == nullptr ? nullptr : x;
  return nullptr;
}

Edge* same_out_edge(const Edge* e, Edge* first) {
  for (Edge* x = first; x != nullptr; x = x->next_out)
    if (x->to == e->to) return x;
  return nullptr;
}

Edge* same_in_edge(const Edge* e, Edge* first) {
  for (Edge* x = first; x != nullptr; x = x->next_in)
    if (x->from == e->from) return x;
  return nullptr;
}

namespace {

// Unlinks from the list at head (chained through Next) the edges whose End is other;
// returns them chained the same way, the last removed first, and sets first to the
// first removed.
template <Edge* Edge::*Next, Trace* Edge::*End>
Edge* unlink_edges(Edge** head, const Trace* other, Edge*& first) {
  // The result is in reverse order of removal: taking out e1 and then e3 returns e3, e1 with first
  // = e1, the tail of the returned chain. first is not written when nothing matches. The edges
  // keep their ends and stay in the other trace's list.
  Edge* removed = nullptr;
  Edge** link = head;
  while (*link != nullptr) {
    Edge* e = *link;
    if (e->*End == other) {
      *link = e->*Next;
      if (removed == nullptr) first = e;
      e->*Next = removed;
      removed = e;
    } else {
      link = &(e->*Next);
    }
  }
  return removed;
}

}  // namespace

Edge* Lattice::erase_in_edges(Trace* t, Trace* other, Edge*& first) {
  return unlink_edges<&Edge::next_in, &Edge::from>(&t->in_edges, other, first);
}

Edge* Lattice::erase_out_edges(Trace* t, Trace* other, Edge*& first) {
  first = nullptr;
  return unlink_edges<&Edge::next_out, &Edge::to>(&t->out_edges, other, first);
}

// Reports and returns -1 when an edge joins the two traces in either direction; it does not stop
// the program.
int assert_no_same(const Trace* a, const Trace* b) {
  for (const Edge* e = a->out_edges; e != nullptr; e = e->next_out) {
    if (e->to == b) {
      LATTICE_REPORT_AT(191, "edge->to != b");
      return -1;
    }
  }
  for (const Edge* e = b->out_edges; e != nullptr; e = e->next_out) {
    if (e->to == a) {
      LATTICE_REPORT_AT(194, "edge->to != a");
      return -1;
    }
  }
  return 0;
}

// Bridges t by joining each usable in-edge with each usable out-edge: 2 in and 3 out give 6
// bypasses, with scores added, as long as the limit allows. t is returned still in its frame list,
// without the edges that were cut. If one side has no usable edge, nothing is cut.
Trace* Lattice::erase_trace(Trace* t) {
  int made = 0;
  std::vector<Edge*> cut_in, cut_out;
  for (Edge* e1 = t->in_edges; e1 != nullptr; e1 = e1->next_in) {
    if (!frame_set(e1->from)) continue;
    for (Edge* e2 = t->out_edges; e2 != nullptr; e2 = e2->next_out) {
      if (!frame_set(e2->to)) continue;
      // An edge takes part in several pairs; the null test records it for cutting only once.
      if (e1->to != nullptr) cut_in.push_back(e1);
      if (e2->from != nullptr) cut_out.push_back(e2);
      e1->to = nullptr;
      e2->from = nullptr;
      // Past the limit no more bypasses are made, but the remaining pairs are still cut.
      if (made >= max_edges + 1) continue;
      Edge* bypass = create_edge();
      bypass->am_score = e1->am_score + e2->am_score;
      bypass->lm_score = e1->lm_score + e2->lm_score;
      Phoneme* first = nullptr;
      Phoneme** tail = &first;
      // The out-edge's phonemes are copied because each bypass continues them with a different
      // tail. The in-edge's chain is shared, not copied.
      for (const Phoneme* p = e2->phonemes; p != nullptr; p = p->next) {
        *tail = copy_phoneme(p, false);
        tail = &(*tail)->next;
      }
      *tail = e1->phonemes;
      bypass->phonemes = first;
      link_trace(e1->from, e2->to, bypass);
      ++made;
    }
  }
  // Cut edges leave t's lists, so no list keeps an edge that recycling may free.
  for (Edge* e : cut_in) {
    Edge** link = &t->in_edges;
    while (*link != nullptr && *link != e) link = &(*link)->next_in;
    if (*link == e) *link = e->next_in;
    e->next_in = nullptr;
  }
  for (Edge* e : cut_out) {
    Edge** link = &t->out_edges;
    while (*link != nullptr && *link != e) link = &(*link)->next_out;
    if (*link == e) *link = e->next_out;
    e->next_out = nullptr;
  }
  return t;
}

// Searches back from the last list and merges all final traces of the first list that has one.
// Null means no trace is final.
Trace* Lattice::convert_tail() {
  for (std::size_t k = frames.size(); k-- > 0;) {
    Trace* merged = nullptr;
    for (Trace* t = frames[k]; t != nullptr; t = t->next) {
      if (!t->is_final) continue;
      merged = merged == nullptr ? t : merge_trace(merged, t);
    }
    if (merged != nullptr) return merged;
  }
  return nullptr;
}

// Traces whose index is still negative after DFTraceBack are unlinked, together with the edges
// that touch them. When nothing was traced the lattice is left as it was.
void Lattice::clear_useless() {
  int extra = 0, traced_count = 0, edge_count = 0, last = 0;
  std::vector<Trace*> traced = DFTraceBack(extra, traced_count, edge_count, last);
  if (traced.empty()) return;
  for (std::size_t k = 0; k < frames.size(); ++k)
    unlink_traces(k, [](const Trace* t) { return t->index < 0; });
  // Reads the index of traces already unlinked, which works because none has gone back to the
  // pool.
  auto dead = [](const Trace* t) { return t == nullptr || t->index < 0; };
  for (Trace* first : frames) {
    for (Trace* t = first; t != nullptr; t = t->next) {
      Edge** link = &t->out_edges;
      while (*link != nullptr) {
        if (dead((*link)->to))
          *link = (*link)->next_out;
        else
          link = &(*link)->next_out;
      }
      link = &t->in_edges;
      while (*link != nullptr) {
        if (dead((*link)->from))
          *link = (*link)->next_in;
        else
          link = &(*link)->next_in;
      }
    }
  }
  // Back to -1 for the next trace-back. resort_out_arcs skips traces with index -1, so it does
  // nothing for these until they are numbered again.
  for (Trace* t : traced)
    if (t != nullptr) t->index = -1;
}

void Lattice::resort_out_arcs() {
  std::vector<Edge*> edges;
  for (Trace* first : frames) {
    for (Trace* t = first; t != nullptr; t = t->next) {
      if (t->index == -1) continue;
      edges.clear();
      for (Edge* e = t->out_edges; e != nullptr; e = e->next_out) edges.push_back(e);
      std::stable_sort(edges.begin(), edges.end(), EdgeCmp());
      t->out_edges = nullptr;
      for (auto it = edges.rbegin(); it != edges.rend(); ++it) t->insert_out_edge(*it);
    }
  }
}

// Frees traces that are not final, not the head and not marked with the current frame, so
// mark_trace has to run from every live trace first. Traces still in current are not in frames and
// are not touched.
void Lattice::recycle_mem() {
  // Limits the sweep to recent lists: at frame 1000 it starts with frames[700]. frames[0] is never
  // swept.
  const std::size_t first = static_cast<std::size_t>(std::max(0, frame - 301)) + 1;
  for (std::size_t k = first; k < frames.size(); ++k) {
    Trace** link = &frames[k];
    while (*link != nullptr) {
      Trace* t = *link;
      if (t->is_final || t->mark == frame || t == head_) {
        link = &t->next;
        continue;
      }
      for (Edge* e = t->in_edges; e != nullptr; e = e->next_in) {
        e->to = nullptr;
        // An edge between two freed traces is entered from both ends; the set holds it once, so it
        // is freed once.
        recycle_edges.insert(e);
      }
      for (Edge* e = t->out_edges; e != nullptr; e = e->next_out) {
        e->from = nullptr;
        recycle_edges.insert(e);
      }
      *link = t->next;
      trace_pool.free(t);
    }
  }
  // Surviving traces still list edges whose far end was freed; these are unlinked before any edge
  // returns to the pool.
  for (std::size_t k = first; k < frames.size(); ++k) {
    for (Trace* t = frames[k]; t != nullptr; t = t->next) {
      Edge** link = &t->out_edges;
      while (*link != nullptr) {
        if ((*link)->to == nullptr)
          *link = (*link)->next_out;
        else
          link = &(*link)->next_out;
      }
      link = &t->in_edges;
      while (*link != nullptr) {
        if ((*link)->from == nullptr)
          *link = (*link)->next_in;
        else
          link = &(*link)->next_in;
      }
    }
  }
  // An edge with one end left may still hang in a list outside the sweep, so it is not freed.
  for (Edge* e : recycle_edges)
    if (e->from == nullptr && e->to == nullptr) edge_pool.free(e);
  recycle_edges.clear();
}

// Adds an end trace behind the last list and links to it each trace of the earlier lists that has
// in-edges but no out-edges. It takes the trace straight from the pool because create_trace would
// put it in front of current instead.
void Lattice::debug_lattice() {
  if (frames.empty()) return;
  Trace* last = nullptr;
  for (Trace* t = frames.back(); t != nullptr; t = t->next) last = t;
  Trace* end = trace_pool.malloc(true);
  end->result.label = end_label;
  end->result.net_index = 0;
  end->frame = last != nullptr ? last->frame : frame;
  end->is_final = true;
  if (last != nullptr)
    last->next = end;
  else
    frames.back() = end;
  for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
    for (Trace* t = frames[k]; t != nullptr; t = t->next) {
      if (t->in_edges == nullptr || t->out_edges != nullptr) continue;
      link_trace(t, end, create_edge());
    }
  }
}

void Lattice::print_lattice(const LatticeAlphabets& /*alphabets*/, int /*mode*/) const {
  // Kept for the interface: the walk prints nothing.
}

}  // namespace DX_SR
