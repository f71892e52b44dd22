/*
 * Manages the memory of word lattices, turns their array form into text and back, and rescales,
 * orders and merges it. read_from builds the arrays from text and write_2_file prints them, while
 * copy_forms_to duplicates both forms by translating the links between states and arcs into the
 * new storage. clear_forms is the shared release path for the destructor, for the target of a copy
 * and for a failed read. States and arcs are tied by raw pointers and singly linked in and out
 * lists, so moving an arc means updating its list and its end pointer together. The graph walks
 * keep their own stacks, so a long chain cannot exhaust the call stack.
 */
#include "recognizer/frame/i_lattice.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <unordered_map>
#include <utility>

#include "recognizer/frame/sr_report.h"
#include "base/decimal.h"
#include "base/regular_file.h"

#define ILATTICE_REPORT_AT(line, ...) SR_REPORT_AT("src/ilattice", (line), __VA_ARGS__)
#define ILATTICE_REPORT(...) SR_REPORT("src/ilattice", __VA_ARGS__)

namespace DX_SR {
namespace {

// Limit for lines other than arc lines, without the newline; a '\r' before the newline counts,
// because the file is read in binary mode.
constexpr std::size_t kMaxLineLength = 1023;

// Blank-separated tokens of a line.
std::vector<std::string> split_blanks(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t first = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Blanks at the end of a line leave i equal to first; the test keeps that from adding an empty
    // token, so callers may read tokens[k][0].
    if (i > first) tokens.push_back(line.substr(first, i - first));
  }
  return tokens;
}

// Strict "K=<int>": the whole value must be a number within int range.
bool strict_int(const std::string& token, long& value) {
  // Only the text after the first '=' is judged, so the caller has to check the key itself. "N=12"
  // gives 12; "N", "N=" and "N=12x" are refused. value may already be overwritten when the result
  // is false.
  const std::size_t eq = token.find('=');
  if (eq == std::string::npos || eq + 1 >= token.size()) return false;
  const char* text = token.c_str() + eq + 1;
  char* end = nullptr;
  // strtol reports overflow through errno but never clears it, so an old error would otherwise
  // reject a good number.
  errno = 0;
  value = std::strtol(text, &end, 10);
  // long may be 64 bits wide: 3000000000 then parses without error, and only the range test stops
  // it before the callers narrow to int32.
  return errno == 0 && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX;
}

bool strict_float(const std::string& token, float& value) {
  const std::size_t eq = token.find('=');
  if (eq == std::string::npos || eq + 1 >= token.size()) return false;
  const char* text = token.c_str() + eq + 1;
  const char* end = nullptr;
  errno = 0;
  value = base_tools::read_float(text, &end);
  // Characters left after the number, as in "a=1.5x", fail the test on *end, so read_float has to
  // store its stopping point there.
  return errno == 0 && *end == '\0';
}

bool index_in(long value, std::int32_t count) { return value >= 0 && value < count; }

// Position of s in the array of n states, or -1 when it does not point into it.
long state_position(const ILattice::State* s, const ILattice::State* states, std::int32_t n) {
  if (s == nullptr || states == nullptr) return -1;
  // std::less orders pointers into unrelated objects, which the built-in < does not promise. The
  // subtraction below is defined only once s is known to lie inside the array.
  const std::less<const ILattice::State*> before;
  if (before(s, states) || !before(s, states + n)) return -1;
  return static_cast<long>(s - states);
}

}  // namespace

// Each arc frees its own list, so two arcs must never share a PhoneTrace chain; copies go through
// copy_phones for that reason.
ILattice::Arc::~Arc() {
  PhoneTrace* p = phones;
  while (p != nullptr) {
    PhoneTrace* next = p->next;
    delete p;
    p = next;
  }
  phones = nullptr;
}

ILattice::ILattice() = default;

ILattice::~ILattice() { clear_forms(); }

// Resetting the pointers and counts makes a second call harmless, which matters because the
// destructor runs this again after a failed read. delete[] on the arcs also frees their phone
// lists through ~Arc.
void ILattice::clear_forms() {
  delete[] states;
  states = nullptr;
  delete[] arcs;
  arcs = nullptr;
  // md deletes states and arcs one at a time, so start must lead only to objects from plain new,
  // never into the two arrays.
  md(start);
  start = nullptr;
  num_states = 0;
  num_arcs = 0;
}

// Depth-first release that relies on complete in-arc lists. If A and B both have an arc to C,
// entering C by A's arc clears the target of both; B's arc is later deleted without a second
// descent. A loop back to a state still on the stack is cut the same way.
void ILattice::md(State* s) {
  if (s == nullptr) return;
  // One frame per state on the walk: the state, its next out-arc to descend, and the
  // arc whose subgraph was just deleted (deleted on return, as after a recursive call).
  struct Frame {
    State* state;
    Arc* next;
    Arc* done;
  };
  std::vector<Frame> stack;
  auto enter = [&stack](State* t) {
    // Arcs reaching t from elsewhere must not delete it a second time.
    for (Arc* a = t->in_arcs; a != nullptr; a = a->next_in) a->to = nullptr;
    stack.push_back(Frame{t, t->out_arcs, nullptr});
  };
  enter(s);
  while (!stack.empty()) {
    Frame& f = stack.back();
    // The target's subgraph is finished by now. The arc had to live until then, since entering the
    // target writes to every arc in its in-list.
    if (f.done != nullptr) {
      delete f.done;
      f.done = nullptr;
    }
    // With no out-arc left and the last one deleted above, nothing on this walk needs the state
    // any more.
    if (f.next == nullptr) {
      delete f.state;
      stack.pop_back();
      continue;
    }
    Arc* a = f.next;
    // Both fields are saved before enter, because its push_back may move the stack and leave f
    // dangling; next_out must also be read before the arc is deleted.
    f.next = a->next_out;
    f.done = a;
    if (a->to != nullptr) enter(a->to);
  }
}

namespace {

ILattice::PhoneTrace* copy_phones(const ILattice::PhoneTrace* p) {
  ILattice::PhoneTrace* head = nullptr;
  // tail is the address of the pointer to fill next, which keeps the source order and needs no
  // special case for the first entry; an empty list gives null.
  ILattice::PhoneTrace** tail = &head;
  for (; p != nullptr; p = p->next) {
    *tail = new ILattice::PhoneTrace(*p);
    (*tail)->next = nullptr;
    tail = &(*tail)->next;
  }
  return head;
}

// The arc's values and phones; its links are set by the caller.
void copy_arc(const ILattice::Arc& from, ILattice::Arc& to) {
  to.score = from.score;
  to.ac_score = from.ac_score;
  to.lm_score = from.lm_score;
  to.conf_sum = from.conf_sum;
  to.conf_count = from.conf_count;
  to.aux_id = from.aux_id;
  // A deep copy, as both arcs will free their lists. The target should be a fresh arc: a list it
  // already held would be lost here.
  to.phones = copy_phones(from.phones);
}

// The state's values; its arc lists are set by the caller.
void copy_state(const ILattice::State& from, ILattice::State& to) {
  // The assignment brings over the word, history and scores, but also pointers into the source
  // lattice. These are cleared at once so that the copy never walks the source's arcs or its
  // N-best work list.
  to = from;
  to.in_arcs = nullptr;
  to.out_arcs = nullptr;
  to.paths = nullptr;
}

}  // namespace

void ILattice::copy_forms_to(ILattice& out) const {
  // Clearing out first would destroy the source if both were the same lattice.
  if (&out == this) return;
  out.clear_forms();
  // Array form: every link is re-pointed by its position in the arrays.
  if (states != nullptr || arcs != nullptr) {
    // A count without its array is taken as 0.
    const std::int32_t n = states != nullptr ? std::max(num_states, 0) : 0;
    const std::int32_t l = arcs != nullptr ? std::max(num_arcs, 0) : 0;
    // A count of 0 still gives a non-null array, so is_filled reports true for the copy even when
    // there are no entries.
    out.states = new State[static_cast<std::size_t>(n)];
    out.arcs = new Arc[static_cast<std::size_t>(l)];
    out.num_states = n;
    out.num_arcs = l;
    const std::less<const Arc*> before;
    // Pointer to entry 3 of the source becomes pointer to entry 3 of the copy. Null and pointers
    // outside the source array become null, so no link of the copy leads back into the source;
    // state_at applies the same rule to states.
    auto arc_at = [&](const Arc* a) -> Arc* {
      if (a == nullptr || arcs == nullptr || before(a, arcs) || !before(a, arcs + l)) return nullptr;
      return out.arcs + (a - arcs);
    };
    auto state_at = [&](const State* s) -> State* {
      const long at = state_position(s, states, n);
      return at < 0 ? nullptr : out.states + at;
    };
    for (std::int32_t i = 0; i < n; ++i) {
      copy_state(states[i], out.states[i]);
      out.states[i].in_arcs = arc_at(states[i].in_arcs);
      out.states[i].out_arcs = arc_at(states[i].out_arcs);
    }
    for (std::int32_t k = 0; k < l; ++k) {
      const Arc& a = arcs[k];
      Arc& b = out.arcs[k];
      copy_arc(a, b);
      b.next_out = arc_at(a.next_out);
      b.next_in = arc_at(a.next_in);
      b.from = state_at(a.from);
      b.to = state_at(a.to);
    }
  }
  // Linked form: the states reached from start over out-arcs, and their out-arcs.
  if (start != nullptr) {
    std::unordered_map<const State*, State*> state_copy;
    std::unordered_map<const Arc*, Arc*> arc_copy;
    // Doubles as the work queue: states are appended when first met and filled in when the loop
    // gets to them. The loop goes by index because push_back may invalidate iterators.
    std::vector<const State*> order{start};
    state_copy[start] = new State();
    for (std::size_t i = 0; i < order.size(); ++i) {
      const State* s = order[i];
      State* c = state_copy[s];
      copy_state(*s, *c);
      Arc** tail = &c->out_arcs;
      for (const Arc* a = s->out_arcs; a != nullptr; a = a->next_out) {
        Arc* b = new Arc();
        copy_arc(*a, *b);
        b->from = c;
        if (a->to != nullptr) {
          // When several arcs lead to one state, only the first emplace is fresh; the others find
          // the same copy. The copy may still be blank here, which is enough for linking.
          auto [it, fresh] = state_copy.emplace(a->to, nullptr);
          if (fresh) {
            it->second = new State();
            order.push_back(a->to);
          }
          b->to = it->second;
        }
        arc_copy[a] = b;
        *tail = b;
        tail = &b->next_out;
      }
    }
    // In-arc lists in their order, of the arcs copied.
    for (const State* s : order) {
      // This needs a second pass, since an in-arc may come from a state that was copied later than
      // its target.
      Arc** tail = &state_copy[s]->in_arcs;
      for (const Arc* a = s->in_arcs; a != nullptr; a = a->next_in) {
        const auto it = arc_copy.find(a);
        // In-arcs from states that start does not reach have no copy and drop out of the list.
        if (it == arc_copy.end()) continue;
        *tail = it->second;
        tail = &it->second->next_in;
      }
    }
    out.start = state_copy[start];
  }
  out.extra_arcs = extra_arcs;
  out.traced_states = traced_states;
  out.traced_edges = traced_edges;
  out.last_frame = last_frame;
  out.version = version;
  out.log_base = log_base;
  out.lm_scale = lm_scale;
  out.ac_scale = ac_scale;
}

int ILattice::write_2_file(const char* path, const char* utterance) const {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    ILATTICE_REPORT_AT(68, "file %s can not be opened", path);
    return -1;
  }
  std::fprintf(file, "VERSION=1.0\n");
  std::fprintf(file, "UTTERANCE=%s\n", utterance);
  std::fprintf(file, "lmscale=%-6s wdpenalty=%-6s\n", base_tools::format_fixed(lm_scale, 2).c_str(),
               base_tools::format_fixed(word_penalty, 2).c_str());
  std::fprintf(file, "acscale=%-6s\n", base_tools::format_fixed(ac_scale, 2).c_str());
  // Only the array form is printed; a lattice with a linked form alone has zero counts and yields
  // just the header lines.
  std::fprintf(file, "N=%-4d L=%-5d\n", num_states, num_arcs);
  for (std::int32_t i = 0; i < num_states; ++i) {
    const State& s = states[i];
    OutputIntField('I', i, false, "%-4d", file);
    // Frames of 10 ms become seconds: frame 123 is written as 1.23.
    OutputFloatField('t', static_cast<float>(s.frame * 0.01), false, "%-5.2f", file);
    std::fprintf(file, "W=%-19s \n", s.word[0] == '\0' ? "!NULL" : s.word);
  }
  // Numbers the arcs actually printed. If the middle one of three arcs is cut, the other two
  // become J=0 and J=1, without a gap.
  int written = 0;
  for (std::int32_t k = 0; k < num_arcs; ++k) {
    const Arc& a = arcs[k];
    const long from = state_position(a.from, states, num_states);
    const long to = state_position(a.to, states, num_states);
    // Arcs that are cut or point outside the array have no indices to write.
    if (from < 0 || to < 0) continue;
    // read_from takes the first five fields by position, so J, S, E, a and l must stay in this
    // order; later fields are free to change.
    OutputIntField('J', written++, false, "%-5d", file);
    OutputIntField('S', static_cast<int>(from), false, "%-4d", file);
    OutputIntField('E', static_cast<int>(to), false, "%-4d", file);
    OutputFloatField('a', a.ac_score, false, "%-9.2f", file);
    OutputFloatField('l', a.lm_score, false, "%-7.3f", file);
    OutputFloatField('C', a.conf_sum, false, "%-9.2f", file);
    // Each phone ends with a colon, giving for example "d=:a,12,-3.50:b,20,-1.25:".
    if (a.phones != nullptr) {
      std::fprintf(file, "d=:");
      for (const PhoneTrace* p = a.phones; p != nullptr; p = p->next)
        std::fprintf(file, "%s,%d,%s:", p->name, p->end_frame, base_tools::format_fixed(p->score, 2).c_str());
    }
    std::fprintf(file, "\n");
  }
  std::fclose(file);
  return 0;
}

std::int32_t ILattice::read_from(const char* path) {
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
  if (!in) {
    ILATTICE_REPORT_AT(200, "error open lattice file:%s", path);
    return -1;
  }
  // Refusing a filled lattice also means that fail can only throw away what this call has built.
  if (is_filled()) {
    ILATTICE_REPORT("lattice already filled, not reading %s", path);
    return -1;
  }
  // Every state and arc needs a line of its own ("I=0 x y", "J=0 S=0 E=0 a=0 l=0" and
  // a line end at the least), so the header cannot claim more than the file can hold;
  // the arrays are sized from it, and each state takes far more memory than its line.
  constexpr long long kMinNodeLine = 8;
  constexpr long long kMinArcLine = 20;
  in.seekg(0, std::ios::end);
  const std::streamoff file_size = in.tellg();
  in.seekg(0, std::ios::beg);

  auto fail = [this, path](long line_no, const char* why) {
    ILATTICE_REPORT("error lattice file %s line %ld: %s", path, line_no, why);
    clear_forms();
    return -1;
  };

  std::string line;
  long line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const std::vector<std::string> tokens = split_blanks(line);
    if (tokens.empty()) continue;
    // The first letter selects the branch. Lines such as VERSION or lmscale match none and are
    // skipped, so the scales in the text do not change the lattice's own.
    const char kind = tokens[0][0];
    // An arc's phone alignment ("d=") is not read and grows with the word, so
    // write_2_file makes arc lines of any length.
    if (line.size() > kMaxLineLength && kind != 'J') return fail(line_no, "line too long");
    if (kind == 'N') {
      long n = 0, l = 0;
      if (states != nullptr || arcs != nullptr) return fail(line_no, "second header");
      if (tokens.size() < 2 || !strict_int(tokens[0], n) || !strict_int(tokens[1], l) ||
          tokens[1][0] != 'L')
        return fail(line_no, "bad header");
      if (n < 0 || l < 0) return fail(line_no, "bad counts");
      // Computed in long long, where the largest int32 counts cannot overflow. N=3 L=2 needs at
      // least 3*8 + 2*20 = 64 bytes.
      if (n * kMinNodeLine + l * kMinArcLine > static_cast<long long>(file_size))
        return fail(line_no, "bad counts: more nodes and arcs than the file has lines for");
      num_states = static_cast<std::int32_t>(n);
      num_arcs = static_cast<std::int32_t>(l);
      // Even N=0 gives a non-null array, so a null states pointer reliably means that no header
      // has been seen.
      states = new State[num_states];
      arcs = new Arc[num_arcs];
    } else if (kind == 'I') {
      long i = 0;
      if (states == nullptr) return fail(line_no, "node before header");
      // The second token, the time, must be present but is not used.
      if (tokens.size() < 3 || !strict_int(tokens[0], i)) return fail(line_no, "bad node line");
      if (!index_in(i, num_states)) return fail(line_no, "node index out of range");
      const std::string word = get_string(tokens[2].c_str());
      // A word of 127 bytes is the longest that fits with its NUL.
      if (word.size() >= sizeof(State::word)) return fail(line_no, "word too long");
      State& s = states[i];
      if (word == "!NULL")
        s.word[0] = '\0';
      else
        std::memcpy(s.word, word.c_str(), word.size() + 1);
      s.label = -1;
      // SortNodes finds arc targets through this field. A state without a node line keeps -1 and
      // is passed over there.
      s.index = static_cast<std::int32_t>(i);
    } else if (kind == 'J') {
      long j = 0, from = 0, to = 0;
      float ac = 0.0f, lm = 0.0f;
      if (arcs == nullptr) return fail(line_no, "arc before header");
      if (tokens.size() < 5 || !strict_int(tokens[0], j) || !strict_int(tokens[1], from) ||
          !strict_int(tokens[2], to) || !strict_float(tokens[3], ac) || !strict_float(tokens[4], lm))
        return fail(line_no, "bad arc line");
      if (!index_in(j, num_arcs)) return fail(line_no, "arc index out of range");
      if (!index_in(from, num_states) || !index_in(to, num_states))
        return fail(line_no, "arc state out of range");
      Arc& a = arcs[j];
      // A second line for one arc would link it into the lists twice.
      if (a.from != nullptr) return fail(line_no, "arc given twice");
      a.from = &states[from];
      // Arcs go in at the head, so each list ends up in reverse file order: after J=0 and J=1 from
      // one state, its list is arc 1, then arc 0.
      a.next_out = a.from->out_arcs;
      a.from->out_arcs = &a;
      a.to = &states[to];
      a.next_in = a.to->in_arcs;
      a.to->in_arcs = &a;
      // The combined score is not set here and stays 0; set_lm_scale or merge_arcs can fill it in.
      a.ac_score = ac;
      a.lm_score = lm;
    }
  }
  // getline stops in the same way at the end of the file and on a device error; only bad() tells
  // them apart.
  if (in.bad()) return fail(line_no, "read error");
  version = 2.1f;
  return 0;
}

std::int32_t ILattice::set_lm_scale(float& s) {
  if (s == 0.0f) {
    ILATTICE_REPORT("lm scale 0 refused");
    return -1;
  }
  // Leaves the scores untouched as well, so a change of ac_scale alone is not taken up by this
  // call.
  if (lm_scale == s) return 0;
  for (std::int32_t k = 0; k < num_arcs; ++k) {
    Arc& a = arcs[k];
    // Keeps lm_score times scale constant: -6 at scale 2 becomes -3 at scale 4, and both products
    // are -12. The loop needs the old lm_scale, hence the assignment after it.
    a.lm_score = a.lm_score * lm_scale / s;
    a.score = a.ac_score * ac_scale + a.lm_score * s;
  }
  lm_scale = s;
  return 0;
}

std::int32_t ILattice::SortNodes(int* order) {
  if (num_states <= 0 || states == nullptr) return 0;
  std::vector<bool> visited(static_cast<std::size_t>(num_states), false);
  int count = 0;
  sortNodesRecursive(0, count, order, visited);
  // The walk lists a state after everything it leads to, and reversing puts it before. With arcs
  // 0-1, 0-2 and 1-2 the walk gives 2, 1, 0 and the result is 0, 1, 2. This holds only for a graph
  // without cycles.
  reverseArray(order, count);
  return count;
}

std::int32_t ILattice::sortNodesRecursive(int i, int& count, int* order, std::vector<bool>& visited) {
  if (i < 0 || i >= num_states || visited[i]) return count;
  struct Frame {
    int state;
    const Arc* next;
  };
  std::vector<Frame> stack;
  // Marking on push rather than on pop keeps a state from being stacked twice, so order receives
  // at most num_states entries.
  visited[i] = true;
  stack.push_back(Frame{i, states[i].out_arcs});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == nullptr) {
      order[count++] = f.state;
      stack.pop_back();
      continue;
    }
    const Arc* a = f.next;
    // Advanced before the push below, which may move the stack and invalidate f.
    f.next = a->next_out;
    if (a->to == nullptr) continue;
    // Relies on index being equal to the position in the array; a target with an index out of
    // range is skipped.
    const int t = a->to->index;
    if (t < 0 || t >= num_states || visited[t]) continue;
    visited[t] = true;
    stack.push_back(Frame{t, states[t].out_arcs});
  }
  return count;
}

void reverseArray(int* values, int n) {
  // For n = 5 this swaps 0 with 4 and 1 with 3 and leaves 2 alone; n below 2 changes nothing.
  for (int k = 0; k < n / 2; ++k) std::swap(values[k], values[n - 1 - k]);
}

namespace {

// Moves drop's list (chained through Next) in front of keep's, pointing each arc's End
// at keep.
template <ILattice::Arc* ILattice::Arc::*Next, ILattice::State* ILattice::Arc::*End>
void move_arcs(ILattice::Arc*& keep_list, ILattice::Arc*& drop_list, ILattice::State* keep) {
  if (drop_list == nullptr) return;
  ILattice::Arc* last = nullptr;
  for (ILattice::Arc* a = drop_list; a != nullptr; a = a->*Next) {
    a->*End = keep;
    last = a;
  }
  // Splices the lists: d1, d2 in front of k1 gives d1, d2, k1. Emptying drop's head afterwards
  // keeps an arc from being reachable through two states.
  last->*Next = keep_list;
  keep_list = drop_list;
  drop_list = nullptr;
}

}  // namespace

void dmnode(ILattice::State* keep, ILattice::State* drop) {
  // Joining a state to itself would splice its list onto its own head and make it circular.
  if (keep == nullptr || drop == nullptr || keep == drop) return;
  move_arcs<&ILattice::Arc::next_out, &ILattice::Arc::from>(keep->out_arcs, drop->out_arcs, keep);
  move_arcs<&ILattice::Arc::next_in, &ILattice::Arc::to>(keep->in_arcs, drop->in_arcs, keep);
}

void merge_node(ILattice& /*lattice*/, ILattice::State* s) {
  if (s == nullptr) return;
  for (ILattice::Arc* a1 = s->out_arcs; a1 != nullptr; a1 = a1->next_out) {
    for (ILattice::Arc* a2 = a1->next_out; a2 != nullptr; a2 = a2->next_out) {
      ILattice::State* t1 = a1->to;
      ILattice::State* t2 = a2->to;
      // After a join, a2 itself points at t1, so equal targets need no more work. States without a
      // word are never joined.
      if (t1 == nullptr || t2 == nullptr || t1 == t2 || t1->word[0] == '\0') continue;
      // Compares the whole buffer, bytes after the NUL included, so equal words match only if
      // their unused tails agree; a fresh State has them zeroed. Label and frame are not compared,
      // and t1 keeps its own.
      if (std::memcmp(t1->word, t2->word, sizeof(t1->word)) == 0) dmnode(t1, t2);
    }
  }
}

void merge_arcs(ILattice& /*lattice*/, ILattice::State* s) {
  if (s == nullptr) return;
  for (ILattice::Arc* a1 = s->out_arcs; a1 != nullptr; a1 = a1->next_out) {
    for (ILattice::Arc* a2 = a1->next_out; a2 != nullptr; a2 = a2->next_out) {
      if (a1->to == nullptr || a1->to != a2->to) continue;
      // This is the plain sum without the scales, and it replaces any weighted score the arc had.
      a1->score = a1->ac_score + a1->lm_score;
      a2->score = a2->ac_score + a2->lm_score;
      // On a tie the earlier arc loses.
      ILattice::Arc* loser = a1->score > a2->score ? a2 : a1;
      // The loser stays linked. If it is compared again, its sum overflows to minus infinity, so
      // it loses once more to any finite arc.
      loser->score = -FLT_MAX;
      loser->ac_score = -FLT_MAX;
      loser->lm_score = -FLT_MAX;
    }
  }
}

void merge(ILattice& lattice, ILattice::State* s) {
  merge_node(lattice, s);
  // Joining two targets can make arcs parallel at any state that led to both, not only at s, so
  // all states are checked.
  for (std::int32_t i = 0; i < lattice.num_states; ++i) merge_arcs(lattice, &lattice.states[i]);
}

void OutputIntField(char key, int value, bool /*unused*/, const char* format, FILE* file) {
  std::fprintf(file, "%c=", key);
  std::fprintf(file, format, value);
  std::fputc(' ', file);
}

void OutputFloatField(char key, float value, bool /*unused*/, const char* format, FILE* file) {
  // The format is "%-<width>.<precision>f"; the number is written with a point whatever
  // the host's locale, so that the lattice reads back.
  int width = 0;
  int precision = 6;
  // "%-9.2f" gives width 9 and precision 2, so -12.5 is padded from six characters to nine. A
  // format of another shape falls back to six decimals.
  if (std::sscanf(format, "%%-%d.%df", &width, &precision) != 2) precision = 6;
  std::fprintf(file, "%c=%-*s ", key, width, base_tools::format_fixed(value, precision).c_str());
}

// Lenient, unlike strict_int: text without a leading number gives 0 and trailing characters are
// ignored.
int get_int(const char* token) {
  const char* eq = std::strchr(token, '=');
  return eq == nullptr ? 0 : std::atoi(eq + 1);
}

float get_float(const char* token) {
  const char* eq = std::strchr(token, '=');
  return eq == nullptr ? 0.0f : static_cast<float>(base_tools::read_double(eq + 1));
}

std::string get_string(const char* token) {
  const char* eq = std::strchr(token, '=');
  return eq == nullptr ? std::string("!NULL") : std::string(eq + 1);
}

}  // namespace DX_SR
