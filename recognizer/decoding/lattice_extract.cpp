// Lattice extraction and output: trace-back, epsilon removal, phone shifting and the
// conversion of the decoding lattice into word lattices.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recognizer/decoding/alphabet.h"
#include "base/decimal.h"
#include "recognizer/decoding/lattice.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/sr_report.h"

// Turns the recorded lattice into word lattices in two forms: a linked chain for the best path,
// read back through best_in, and an array form of what leads to the tail. The array form rewrites
// the lattice on the way: epsilon traces are bypassed, word boundaries move one phone later and
// the edges lose their phones, so the best path has to be taken first. Trace::index is the shared
// state: the trace-back sets it, the conversions read it to tell traced traces from the rest, and
// it must be -1 again before the next trace-back.
#define LATTICE_REPORT_AT(line, ...) SR_REPORT_AT("src/Lattice", (line), __VA_ARGS__)
#define LATTICE_REPORT(...) SR_REPORT("src/Lattice", __VA_ARGS__)

namespace DX_SR {
namespace {

// An edge still joining two traces; cut edges may stay in a list.
bool live(const Edge* e) { return e->from != nullptr && e->to != nullptr; }

// An unset result has label -1, so it does not count as epsilon.
bool is_eps(const Trace* t) { return t->result.label == 0; }

// A Result that was never set has net_index -1 and so gets null, which callers treat as "no name
// available".
const Alphabet* alphabet_at(const LatticeAlphabets& alphabets, int net_index) {
  if (net_index < 0 || static_cast<std::size_t>(net_index) >= alphabets.size()) return nullptr;
  return alphabets[static_cast<std::size_t>(net_index)];
}

// Copies text into a 128-byte field, cut at 127 bytes.
void copy_text(char (&field)[128], const std::string& text) {
  const std::size_t n = std::min(text.size(), sizeof(field) - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Without an alphabet the name keeps its default. The caller sets next and takes ownership by
// hanging the phone on an arc.
ILattice::PhoneTrace* new_phone(const Phoneme* p, const Alphabet* alphabet) {
  auto* phone = new ILattice::PhoneTrace();
  phone->label = static_cast<std::uint16_t>(p->label);
  if (alphabet != nullptr) copy_text(phone->name, alphabet->pron_of_index(p->label));
  phone->end_frame = p->frame;
  phone->score = p->score;
  phone->conf = p->conf;
  return phone;
}

// Both insertions go to the head, so arc lists run opposite to the order of linking.
void link_arc(ILattice::Arc* a, ILattice::State* from, ILattice::State* to) {
  a->from = from;
  a->to = to;
  a->next_out = from->out_arcs;
  from->out_arcs = a;
  a->next_in = to->in_arcs;
  to->in_arcs = a;
}

// Mirrors the numbering rule of GetDFTraceNode: the head and traces with an in-list get an index,
// others stay at -1. The trace-back's edge count and the arc filling in extract_lattice both use
// this test, which keeps the array size and the number of arcs in step.
bool counts_as_arc(const Trace* source, const Trace* head) {
  return source->in_edges != nullptr || source == head;
}

}  // namespace

// The count starts at 1 because index 0 is reserved for the head; the tail is visited first and
// therefore becomes 1. If the tail is the head itself, it takes 0 and the count stays 1. Indices
// left from an earlier trace-back must be reset first, or the tail looks visited and nothing is
// walked.
std::vector<Trace*> Lattice::DFTraceBack(int& extra_arcs, int& trace_count, int& edge_count,
                                         int& last_frame) {
  extra_arcs = 1;
  trace_count = 1;
  edge_count = 0;
  last_frame = 0;
  Trace* tail = convert_tail();
  if (tail == nullptr) return {};
  trace_cap = 500;
  std::vector<Trace*> traced(static_cast<std::size_t>(trace_cap), nullptr);
  // A tail that no path reaches has nothing to trace back.
  if (GetDFTraceNode(traced, tail, trace_count, edge_count, last_frame) < 0) return {};
  traced.resize(static_cast<std::size_t>(trace_count));
  return traced;
}

int Lattice::GetDFTraceNode(std::vector<Trace*>& traced, Trace* t, int& count, int& edge_count,
                            int& last_frame) {
  if (t == nullptr) return -1;
  // Numbers x on first arrival; true when its in-edges are to be walked.
  auto visit = [&](Trace* x) {
    // An index already set means the trace was reached over another path; its in-edges were
    // counted then and must not be counted twice.
    if (x->index >= 0) return false;
    last_frame = std::max(last_frame, x->frame);
    if (x == head_) {
      x->index = 0;
    } else if (x->in_edges == nullptr) {
      // A dead end stays at -1, so it may be visited again over another edge, with the same
      // result. It takes no number, but its frame has already entered last_frame.
      x->index = -1;
      return false;
    } else {
      // Room is added before the number is handed out: with a capacity of 500, the trace numbered
      // 499 raises it to 700.
      if (count >= trace_cap - 1) trace_cap += 200;
      x->index = count++;
    }
    if (traced.size() < static_cast<std::size_t>(std::max(trace_cap, x->index + 1)))
      traced.resize(static_cast<std::size_t>(std::max(trace_cap, x->index + 1)), nullptr);
    traced[static_cast<std::size_t>(x->index)] = x;
    // From here on merge_mark holds the trace's index; extract_lattice copies it into the state.
    x->merge_mark = x->index;
    for (const Edge* e = x->in_edges; e != nullptr; e = e->next_in)
      if (live(e) && counts_as_arc(e->from, head_)) ++edge_count;
    return true;
  };
  if (!visit(t)) return t->index;
  std::vector<Edge*> stack{t->in_edges};  // next in-edge to follow, per trace on the path
  while (!stack.empty()) {
    Edge* e = stack.back();
    if (e == nullptr) {
      stack.pop_back();
      continue;
    }
    // The cursor moves on before the push, which may reallocate the stack. When the deeper trace
    // is exhausted, the walk resumes here at the following in-edge.
    stack.back() = e->next_in;
    if (live(e) && visit(e->from)) stack.push_back(e->from->in_edges);
  }
  return t->index;
}

// Works in two passes over a first trace-back, bypassing epsilon traces and then cutting what
// still leaves them. A second trace-back finds what is still connected, and those traces get the
// phone shift. All indices it set are -1 at the end, as the caller's own trace-back needs.
void Lattice::erase_eps() {
  int extra = 0, count = 0, edges = 0, last = 0;
  std::vector<Trace*> traced = DFTraceBack(extra, count, edges, last);
  if (traced.empty()) {
    LATTICE_REPORT_AT(1399, "ptr_trace_array null in to_ilattice()");
    return;
  }
  for (Trace* s : traced) {
    // The head is a valid source even if its label is 0, since paths start there. Other epsilon
    // traces are passed through by DFEraseEps and get no edges of their own.
    if (s == nullptr || (s != head_ && is_eps(s))) continue;
    for (Edge* e = s->out_edges; e != nullptr;) {
      Edge* next = e->next_out;
      if (e->to != nullptr && e->to->index >= 0 && is_eps(e->to)) {
        std::vector<Edge*> path{e};
        // New edges enter at the head of the out-list of s, behind this walk, so they are not
        // visited again. The original edge can be cut once its bridges have copied its scores and
        // phones.
        DFEraseEps(s, e->to, path);
        e->from = nullptr;
        e->to = nullptr;
      }
      e = next;
    }
  }
  for (Trace* t : traced) {
    if (t == nullptr || t == head_ || is_eps(t)) continue;
    for (Edge* e = t->in_edges; e != nullptr; e = e->next_in) {
      // Without this cut the trace-back would still walk from word traces into epsilon traces.
      // Edges from the head are kept, as they may be the bridges just made.
      if (e->from != nullptr && e->from != head_ && is_eps(e->from)) {
        e->from = nullptr;
        e->to = nullptr;
      }
    }
  }
  // Numbers from the first trace-back would make the second stop at the tail.
  for (Trace* t : traced)
    if (t != nullptr) t->index = -1;
  traced = DFTraceBack(extra, count, edges, last);
  if (traced.empty()) {
    LATTICE_REPORT_AT(1446, "ptr_trace_array null in to_ilattice()");
    return;
  }
  // The tail (index 1) ends every path: its out-edges, if a hypothesis went on after it,
  // lead out of the lattice, and shifting them would cut the tail off its own paths.
  const Trace* tail = traced.size() > 1 ? traced[1] : nullptr;
  for (Trace* t : traced)
    if (t != nullptr && t != head_ && t != tail && !is_eps(t) && t->out_edges != nullptr) shift_one_phone(t);
  for (Trace* t : traced)
    if (t != nullptr) t->index = -1;
}

// Makes one direct edge per path, not per target: two epsilon traces in a row, each left by two
// parallel edges, give four edges from s. Traces with a negative index are skipped because they do
// not lead to the tail.
void Lattice::DFEraseEps(Trace* s, Trace* t, std::vector<Edge*>& edges) {
  auto bridge = [this, s, &edges](Trace* target) {
    Edge* e = create_edge();
    Phoneme* first = nullptr;
    Phoneme** tail = &first;
    // Going from the newest edge to the oldest and appending keeps the joined phone list newest
    // first. The phones are copied because they may be shared and their next pointers have to
    // change.
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
      e->am_score += (*it)->am_score;
      e->lm_score += (*it)->lm_score;
      for (const Phoneme* p = (*it)->phonemes; p != nullptr; p = p->next) {
        *tail = copy_phoneme(p, true);
        tail = &(*tail)->next;
      }
    }
    e->phonemes = first;
    link_trace(s, target, e);
  };
  if (!is_eps(t)) {
    bridge(t);
    return;
  }
  struct Frame {
    Trace* trace;
    Edge* next;
  };
  std::vector<Frame> stack{Frame{t, t->out_edges}};
  std::unordered_set<const Trace*> on_path{t};  // an epsilon loop must not be followed forever
  while (!stack.empty()) {
    Frame& f = stack.back();
    Edge* e = f.next;
    if (e == nullptr) {
      // Leaving the path frees the trace for other paths; just repeats within one path are
      // refused.
      on_path.erase(f.trace);
      stack.pop_back();
      // The bottom frame belongs to the edge the caller put into the path, so that one stays for
      // the caller to own.
      if (!stack.empty()) edges.pop_back();
      continue;
    }
    f.next = e->next_out;
    Trace* u = e->to;
    if (u == nullptr || u->index < 0) continue;
    edges.push_back(e);
    if (!is_eps(u)) {
      bridge(u);
      edges.pop_back();
    } else if (!on_path.insert(u).second) {
      edges.pop_back();
    } else {
      stack.push_back(Frame{u, u->out_edges});
    }
  }
}

// Moves the boundary at t one phone later and keeps path scores. With an in-edge of -50 and an
// out-edge of -30 whose first phone scores -8 and ends at frame 42, the new trace sits at frame 42
// between edges of -58 and -22; the sum stays -80. Out-edges with an equal first phone share one
// new trace.
void Lattice::shift_one_phone(Trace* t) {
  struct Group {
    Trace* trace;
    const Phoneme* phone;
  };
  std::vector<Group> groups;
  std::unordered_map<const Phoneme*, Trace*, PhonemeKey, PhonemeEqual> by_phone;
  bool every_edge_had_phones = true;
  for (Edge* e = t->out_edges; e != nullptr; e = e->next_out) {
    if (e->to == nullptr) continue;
    if (e->phonemes == nullptr) {
      // An edge without phones has nothing to give, so it keeps t as its source.
      every_edge_had_phones = false;
      continue;
    }
    const Phoneme* p = e->phonemes;
    while (p->next != nullptr) p = p->next;  // the phone right after t
    // Clearing one end is enough to cut the edge. It stays in both lists, and its phones are still
    // read below.
    e->from = nullptr;
    Trace*& n = by_phone[p];
    if (n == nullptr) {
      n = create_trace();
      *n = *t;
      // The copy brought along the links and numbering of t; the new trace must start with empty
      // edge lists and count as not traced.
      n->next = nullptr;
      n->in_edges = nullptr;
      n->out_edges = nullptr;
      n->index = -1;
      n->merge_mark = -1;
      n->frame = p->frame;
      groups.push_back(Group{n, p});
    }
    Edge* moved = create_edge();
    // The acoustic score of the phone leaves this edge here and is added to the in-edge copies
    // below. The LM score stays with its edge.
    moved->am_score = e->am_score - p->score;
    moved->lm_score = e->lm_score;
    Phoneme** tail = &moved->phonemes;
    for (const Phoneme* q = e->phonemes; q != p; q = q->next) {
      *tail = copy_phoneme(q, true);
      tail = &(*tail)->next;
    }
    link_trace(n, e->to, moved);
  }
  // Each new trace needs its own copy of every live in-edge, as the shifted phone differs between
  // groups. That phone is the newest one, so it goes to the front of the list.
  for (const Group& g : groups) {
    for (Edge* e1 = t->in_edges; e1 != nullptr; e1 = e1->next_in) {
      if (!live(e1)) continue;
      Edge* e = create_edge();
      e->am_score = e1->am_score + g.phone->score;
      e->lm_score = e1->lm_score;
      e->phonemes = copy_phoneme(g.phone, true);
      Phoneme** tail = &e->phonemes->next;
      for (const Phoneme* q = e1->phonemes; q != nullptr; q = q->next) {
        *tail = copy_phoneme(q, true);
        tail = &(*tail)->next;
      }
      link_trace(e1->from, g.trace, e);
    }
  }
  // With all out-edges moved, t has no further use and its in-edges are cut. If one had no phones,
  // t keeps its in-edges so that the path through it survives.
  if (every_edge_had_phones)
    for (Edge* e = t->in_edges; e != nullptr; e = e->next_in) e->to = nullptr;
}

// Walks best_in from the best final trace back to the start, making a state per trace with a
// nonzero label and an arc between neighbours. It reads the last closed list, so end_recog has to
// come first. The lattice itself is not changed, and on -1 ilat is left as it was.
int Lattice::extract_one_best(ILattice* ilat, const LatticeAlphabets& alphabets) {
  if (ilat == nullptr) {
    LATTICE_REPORT_AT(939, "error, ilatt null");
    return -1;
  }
  if (frames.empty()) return -1;
  const Alphabet* main = alphabet_at(alphabets, 0);
  if (main == nullptr) {
    LATTICE_REPORT("no alphabet for the one-best path");
    return -1;
  }
  Trace* best = nullptr;
  for (Trace* t = frames.back(); t != nullptr; t = t->next)
    if (t->is_final && (best == nullptr || t->score > best->score)) best = t;
  if (best == nullptr) return -1;

  ilat->clear_forms();
  const int sil = main->hmm_index(SILENCE_WORD);
  const int sp = main->hmm_index(SHORT_PAUSE_WORD);
  const Alphabet::Range words = main->word_label_range();
  auto silent = [sil, sp](const ILattice::PhoneTrace* p) {
    return (sil >= 0 && p->label == sil) || (sp >= 0 && p->label == sp);
  };

  // Edges over epsilon traces gather here until the next word trace is found, then become a single
  // arc with summed scores.
  std::vector<Edge*> pending;  // front = the latest edge (the walk goes back in time)
  ILattice::State* later = nullptr;  // L: the state made last (later in time)
  ILattice::Arc* later_arc = nullptr;  // A: the arc made last, leaving `later`
  std::unordered_set<const Trace*> seen;
  // The set ends the walk if the back-pointers form a loop.
  for (Trace* cur = best; cur != nullptr && seen.insert(cur).second;) {
    if (cur->result.label != 0) {
      auto* s = new ILattice::State();
      const int label = cur->result.label;
      s->frame = cur->frame;
      s->label = std::max(label, 0);
      s->net_index = cur->result.net_index;
      s->tag = cur->tag;
      s->aux1 = -1;
      s->aux2 = -1;
      copy_text(s->word, main->word_of_pron_index(label));
      s->is_special = (label >= words.first && label < words.second && label != 0 &&
                       label != start_label && label != end_label)
                          ? 0
                          : 1;
      if (later == nullptr) {
        pending.clear();  // label-0 edges after the last word have no word to join
      } else if (!pending.empty()) {
        auto* a = new ILattice::Arc();
        a->score = a->ac_score = a->lm_score = 0.0f;
        // Applies the one-phone shift of shift_one_phone to the chain. Phones of an arc are oldest
        // first, so the head of later_arc's list is the phone right after `later`. It must go into
        // the new arc before the pending phones, which are put in front of it.
        if (later_arc != nullptr) {
          ILattice::PhoneTrace* p = later_arc->phones;
          if (p != nullptr) {
            later_arc->phones = p->next;
            p->next = a->phones;
            a->phones = p;
            later_arc->ac_score -= p->score;
            later_arc->score -= p->score;
            // Only phones with a confidence were counted, so only those move a count.
            if (p->conf != 0.0f) {
              later_arc->conf_sum -= p->conf;
              later_arc->conf_count -= 1;
              a->conf_sum += p->conf;
              a->conf_count += 1;
            }
            // With no counted phone left, this removes the rounding residue of the subtraction.
            if (later_arc->conf_count < 1) later_arc->conf_sum = 0.0f;
            a->ac_score += p->score;
            a->score += p->score;
            later->aux2 = p->end_frame;
            later->frame = p->end_frame;
            const ILattice::PhoneTrace* q = later_arc->phones;
            const ILattice::PhoneTrace* run_end = nullptr;
            // aux1 of the following state gets the end of the leading silence, or of the first
            // phone if there is none. With phones left ending at 12 (short pause), 20 (silence)
            // and 27 (speech) it becomes 20; without the first two it would be 27.
            while (q != nullptr && silent(q)) {
              run_end = q;
              q = q->next;
            }
            if (run_end == nullptr) run_end = later_arc->phones;
            if (run_end != nullptr && later_arc->to != nullptr) later_arc->to->aux1 = run_end->end_frame;
          }
        } else {
          // The last word has no arc after it to take a phone from; it ends with the recording, at
          // the current frame counter.
          later->frame = frame;
        }
        for (const Edge* e : pending) {
          a->lm_score += e->lm_score;
          a->ac_score += e->am_score;
          a->score = a->ac_score + a->lm_score;
          // Edges come latest first and their phones newest first, so inserting at the front
          // leaves the arc's phones in time order.
          for (const Phoneme* ph = e->phonemes; ph != nullptr; ph = ph->next) {
            ILattice::PhoneTrace* phone = new_phone(ph, main);
            phone->next = a->phones;
            a->phones = phone;
            if (ph->conf != 0.0f) {
              a->conf_sum += ph->conf;
              a->conf_count += 1;
            }
          }
        }
        if (a->conf_count == 0) a->conf_sum = 0.0f;
        pending.clear();
        a->from = s;
        a->to = later;
        a->next_out = s->out_arcs;
        s->out_arcs = a;
        a->next_in = nullptr;
        later->in_arcs = a;
        later_arc = a;
      }
      later = s;  // every step leaves an edge pending, so s reaches the states made before
    }
    Edge* back = cur->best_in;
    if (back == nullptr || back->from == nullptr) break;
    pending.push_back(back);
    cur = back->from;
  }
  // The chain starts with an empty state and a zero-score arc. A path without words yields this
  // root alone.
  auto* root = new ILattice::State();
  if (later != nullptr) {
    auto* a = new ILattice::Arc();
    a->score = a->ac_score = a->lm_score = 0.0f;
    link_arc(a, root, later);
  }
  ilat->start = root;
  return 0;
}

// The order matters: extract_lattice cuts edges that best_in may point to and drains their phones,
// so the best path could not be read afterwards.
int Lattice::extract_with_best(ILattice* ilat, const LatticeAlphabets& alphabets, const char* source) {
  ILattice best;
  if (extract_one_best(&best, alphabets) != 0) {
    SR_REPORT(source, "error, no result in the last ");
    return -1;
  }
  const int status = extract_lattice(ilat, alphabets);
  if (status != 0) {
    SR_REPORT(source, "to ilatt eror");
    return status;
  }
  // The chain changes owner; clearing best.start keeps the scratch lattice from holding on to it.
  ilat->start = best.start;
  best.start = nullptr;
  return 0;
}

// Can be used once per recorded lattice, as it takes the phones off the edges. The target is
// emptied after a successful trace-back, so a later failure leaves it empty.
int Lattice::extract_lattice(ILattice* ilat, const LatticeAlphabets& alphabets) {
  if (ilat == nullptr) {
    LATTICE_REPORT_AT(1585, "ptr ilatt should not be null");
    return -1;
  }
  const Alphabet* main = alphabet_at(alphabets, 0);
  if (main == nullptr) {
    LATTICE_REPORT("no alphabet for the lattice");
    return -1;
  }
  erase_eps();
  int extra = 0, count = 0, edge_count = 0, last = 0;
  std::vector<Trace*> traced = DFTraceBack(extra, count, edge_count, last);
  if (traced.empty()) {
    LATTICE_REPORT_AT(1594, "ptr_trace_array null in to_ilattice()");
    return -1;
  }
  ilat->clear_forms();
  // One state and one arc are added for a common end. Head, one middle trace and tail joined by
  // two edges give count 3 and edge_count 2, hence 4 states and 3 arcs, the last arc leading from
  // the tail to state 3.
  const int n = count + 1;
  const int l = extra + edge_count;
  auto* states = new ILattice::State[static_cast<std::size_t>(n)];
  auto* arcs = new ILattice::Arc[static_cast<std::size_t>(l)];
  auto fail = [&](int line, const char* text) {
    SR_REPORT_AT("src/Lattice", line, "%s", text);
    for (Trace* t : traced)
      if (t != nullptr) t->index = -1;
    delete[] states;
    delete[] arcs;
    return -1;
  };
  const Alphabet::Range words = main->word_label_range();
  resort_out_arcs();

  int filled = 0;
  for (Trace* t : traced) {
    if (t == nullptr) continue;
    ILattice::State& st = states[t->index];
    st.frame = t->frame;
    st.label = t->result.label;
    st.net_index = t->result.net_index;
    st.tag = t->tag;
    st.merge_mark = t->merge_mark;
    st.index = t->index;
    const Alphabet* names = alphabet_at(alphabets, t->result.net_index);
    for (Edge* e = t->in_edges; e != nullptr; e = e->next_in) {
      if (!live(e) || !counts_as_arc(e->from, head_)) continue;
      const int from = e->from->index;
      // Keeps the slot of the end arc free and refuses sources that have no number or would hit
      // the end state.
      if (filled + extra >= l || from < 0 || from >= n - 1) return fail(1662, "arc_num not equaul");
      ILattice::Arc& a = arcs[filled++];
      link_arc(&a, &states[from], &st);
      a.ac_score = e->am_score;
      a.lm_score = e->lm_score;
      // Just the edge's pointer advances, so other edges sharing these phones still see them.
      // Reading newest first and inserting in front gives time order. Unlike the best path, phones
      // with zero confidence are counted too.
      while (e->phonemes != nullptr) {
        const Phoneme* p = e->phonemes;
        e->phonemes = p->next;
        ILattice::PhoneTrace* phone = new_phone(p, names);
        phone->next = a.phones;
        a.phones = phone;
        a.conf_count += 1;
        a.conf_sum += p->conf;
      }
    }
  }
  // Fewer arcs than counted would leave unlinked entries at the end of the array.
  if (filled + extra != l) return fail(1662, "arc_num not equaul");

  ILattice::State& end = states[n - 1];
  end.frame = last;
  end.label = -1;
  end.index = n - 1;
  // The tail (index 1, or the head when it is its own tail) is the one state left
  // without out-arcs; any other such state that arcs reach would need an arc of its own.
  const int tail = count > 1 ? 1 : 0;
  for (int i = 0; i + 1 < n; ++i) {
    if (i != tail && states[i].out_arcs == nullptr && states[i].in_arcs != nullptr)
      return fail(1662, "arc_num not equaul");
  }
  link_arc(&arcs[filled], &states[tail], &end);

  ilat->num_states = n;
  ilat->num_arcs = l;
  ilat->states = states;
  ilat->arcs = arcs;
  ilat->extra_arcs = extra;
  ilat->traced_states = count;
  ilat->traced_edges = edge_count;
  ilat->last_frame = last;
  ilat->version = 2.0f;
  ilat->log_base = 2.71828f;
  ilat->lm_scale = 1.0f;
  ilat->ac_scale = 1.0f;

  // Prefers the word start index and falls back to word_index; a negative result means the word is
  // absent, and the tests below then ignore it.
  auto word_label = [main](const char* name) {
    const int label = main->word_start_index(name);
    return label != INVALID_INDEX ? label : main->word_index(name);
  };
  const int sil = word_label(SILENCE_WORD);
  const int silence = word_label(CE_SILENCE_WORD);
  for (int i = 0; i < n; ++i) {
    ILattice::State& s = states[i];
    const Alphabet* own = alphabet_at(alphabets, s.net_index);
    const bool silent = (sil >= 0 && s.label == sil) || (silence >= 0 && s.label == silence);
    const bool special = own == nullptr || s.label == own->start_symbol() ||
                         s.label == own->end_symbol() || s.label < 1 || s.label < words.first ||
                         s.label >= words.second || silent;
    s.is_special = special ? 1 : 0;
    // Sentence start, sentence end and silence are special but still get their text; other special
    // states keep the default word.
    const bool named = !special || s.label == main->start_symbol() || s.label == main->end_symbol() || silent;
    if (named && own != nullptr) copy_text(s.word, own->word_of_pron_index(s.label));
  }
  for (Trace* t : traced)
    if (t != nullptr) t->index = -1;
  return 0;
}

// Numbers all nodes before writing arcs, so an arc can name a node of a later list. The number
// also replaces the frame stored in Trace::mark. Traces still in the current list are not written.
int Lattice::write_2_file(const char* path, const LatticeAlphabets& alphabets) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) return -1;
  std::fprintf(file, "VERSION=1.0\n");
  std::fprintf(file, "UTTERANCE=%s\n", "test");
  std::fprintf(file, "lmscale=1.00   wdpenalty=1.00  \n");
  std::fprintf(file, "acscale=1.00  \n");
  std::unordered_map<const Trace*, int> numbers;
  int number = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    for (Trace* t = frames[k]; t != nullptr; t = t->next) {
      t->mark = number;
      numbers.emplace(t, number);
      OutputIntField('I', number, false, "%-4d", file);
      // List k is stamped k / 100 seconds: list 250 becomes 2.500.
      OutputFloatField('t', static_cast<float>(static_cast<double>(k) / 100.0), false, "%-7.3f", file);
      ++number;
      if (t->index == -1) std::fprintf(file, " invalidate index ");
      const Alphabet* own = alphabet_at(alphabets, t->result.net_index);
      const std::string word = own != nullptr ? own->word_of_pron_index(t->result.label) : std::string();
      if (!word.empty())
        std::fprintf(file, "W=%-19s \n", word.c_str());
      else if (t->result.label == start_label)
        std::fprintf(file, "W=<s> \n");
      else if (t->result.label == end_label)
        std::fprintf(file, "W=</s> \n");
      else
        std::fprintf(file, "W=!NULL \n");
    }
  }
  int arc = 0;
  // The last list is left out as a source. Writing k + 1 on the left keeps the test valid for an
  // empty vector, where size() - 1 would wrap around.
  for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
    for (Trace* t = frames[k]; t != nullptr; t = t->next) {
      for (const Edge* e = t->out_edges; e != nullptr; e = e->next_out) {
        // Targets outside the frame lists have no node number.
        const auto to = e->to != nullptr ? numbers.find(e->to) : numbers.end();
        if (to == numbers.end()) continue;
        OutputIntField('J', arc++, false, "%-4d", file);
        OutputIntField('S', numbers[t], false, "%-4d", file);
        OutputIntField('E', to->second, false, "%-4d", file);
        OutputFloatField('a', e->am_score, false, "%-9.2f", file);
        OutputFloatField('l', e->lm_score, false, "%-7.3f", file);
        std::fprintf(file, "\n");
      }
    }
  }
  std::fclose(file);
  return 0;
}

// Follows the first in-edge, the one inserted last, rather than best_in, and prints from t
// backwards. A cut edge, a missing in-edge or a repeated trace ends the walk.
void print_a_path(const Trace* t, const Alphabet* alphabet) {
  std::string line;
  std::unordered_set<const Trace*> seen;
  char buf[64];
  for (const Trace* x = t; x != nullptr && seen.insert(x).second;
       x = x->in_edges != nullptr ? x->in_edges->from : nullptr) {
    if (x->result.label == -1) continue;
    std::snprintf(buf, sizeof(buf), " %d:", x->frame);
    line += buf;
    if (alphabet != nullptr) line += alphabet->word_of_pron_index(x->result.label);
    std::snprintf(buf, sizeof(buf), ":%f", static_cast<double>(x->score));
    line += buf;
  }
  SR_REPORT_AT("src/Lattice", 27, "Line:%s", line.c_str());
}

}  // namespace DX_SR
