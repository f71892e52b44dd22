/*
 * Turns text arc lines into a Juicer::WFSTNetwork. The entry points wrap a stream or a string in a
 * line-reading callable and pass it to build_lines, which first reads and checks the whole text
 * into temporary vectors, so the network's tables are allocated after the text has been accepted.
 * It then sorts the arcs by source and copies them so that the arcs of one state lie side by side,
 * with the state holding the index of the first and their count.
 */
#include "recognizer/decoding/wfst_network_build.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <new>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/tokenizer.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"
#include "base/decimal.h"
#include "base/regular_file.h"

#define BUILD_REPORT(line, ...) SR_REPORT_AT("src/WFSTNetworkTools", (line), __VA_ARGS__)

namespace DX_SR {
namespace {

constexpr std::uint32_t kNoState = 0xFFFFFFFFu;
constexpr std::uint32_t kLabelLimit = 1u << 23;       // 24-bit labels taken as signed
constexpr std::uint32_t kStateLimit = 0x7FFFFFFFu;    // states are numbered as int32
// Sparse state numbers are valid, but a hostile text must not size the state table:
// states beyond these spare ones must be paid for by arcs.
constexpr std::uint64_t kSpareStates = 1u << 16;
constexpr std::uint64_t kStatesPerArc = 16;
// Shortest arc line, "0 1 2 3" and its line end: bounds the arcs a text can hold.
constexpr std::size_t kMinArcLineBytes = 8;
constexpr std::uint32_t kMaxOutTransitions = (1u << 21) - 1;

// Accepts plain decimal digits and leaves v alone on failure. Ten characters hold at most
// 9,999,999,999, so the 64-bit sum can't overflow, and the range test afterwards refuses values
// such as 4294967296.
bool parse_u32(const std::string& s, std::uint32_t& v) {
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + static_cast<unsigned>(c - '0');
  }
  if (x > 0xFFFFFFFFull) return false;
  v = static_cast<std::uint32_t>(x);
  return true;
}

bool parse_float(const std::string& s, float& v) {
  errno = 0;
  const char* end = nullptr;
  const double d = base_tools::read_double(s.c_str(), &end);
  // The field must be consumed to its end. The magnitude limit lies below the largest float, about
  // 3.4e38, so the cast can't yield infinity.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
  v = static_cast<float>(d);
  return true;
}

}  // namespace

// The number of fields decides the kind: one is a final line, four an arc without cost, five an
// arc with one. After kBadLine the outputs may be partly filled.
int WFSTNetworkBuild::parse_line(std::string& line, std::uint32_t& from, std::uint32_t& to, int& in_label,
                                 int& out_label, float& weight) {
  weight = 0.0f;
  from = to = kNoState;
  std::string fields[6];
  int n = 0;
  tokenizer tok(line.data(), line.size(), " \t\r\n");
  std::string token;
  while (tok.next(token)) {
    if (n == 6) return kBadLine;
    fields[n++] = token;
  }
  if (n == 0) return kEmptyLine;
  if (n == 2 || n == 3 || n == 6) return kBadLine;
  if (!parse_u32(fields[0], from)) return kBadLine;
  if (n == 1) return kFinalLine;
  std::uint32_t in = 0, out = 0;
  if (!parse_u32(fields[1], to) || !parse_u32(fields[2], in) || !parse_u32(fields[3], out)) return kBadLine;
  if (n == 5 && !parse_float(fields[4], weight)) return kBadLine;
  // Tested before the label limit, so the labels of such a line have to be numbers but may be of
  // any 32-bit size.
  if (to == kNoState) {
    weight = 0.0f;
    return kFinalLine;
  }
  if (in >= kLabelLimit || out >= kLabelLimit) return kBadLine;
  in_label = static_cast<int>(in);
  out_label = static_cast<int>(out);
  weight = -weight;
  line.clear();
  return kArcLine;
}

// next_line fills its argument and returns false at the end. final_line and arcs_line are the
// numbers printed with two of the messages; text_bytes is 0 when the length is unknown.
template <class NextLine>
Juicer::WFSTNetwork* WFSTNetworkBuild::build_lines(NextLine next_line, const Alphabet* alphabet, float lm_scale,
                                                   float ins_penalty, int final_line, int arcs_line,
                                                   std::size_t text_bytes) {
  if (alphabet == nullptr) {
    BUILD_REPORT(__LINE__, "no alphabet");
    return nullptr;
  }
  monoStart = alphabet->mono_label_range().first;
  const int phi = alphabet->expand_index(BACK_OFF_WORD);
  const int label_count = alphabet->entry_count();
  if (monoStart < 1) {
    BUILD_REPORT(__LINE__, "alphabet without a monophone range");
    return nullptr;
  }
  if (!std::isfinite(lm_scale) || lm_scale == 0.0f || !std::isfinite(ins_penalty)) {
    BUILD_REPORT(__LINE__, "bad lm scale %g or insertion penalty %g", lm_scale, ins_penalty);
    return nullptr;
  }

  std::vector<BuildTrans> arcs;
  std::vector<BuildFinalState> finals;
  std::uint32_t max_state = 0;
  std::string line;
  int line_no = 0;
  try {
    // Reserves for the most arcs the text can hold, 101 for 800 bytes. It sits inside the try
    // because the reservation itself may run out of memory.
    if (text_bytes > 0) arcs.reserve(text_bytes / kMinArcLineBytes + 1);
    while (next_line(line)) {
      ++line_no;
      BuildTrans t;
      const int kind = parse_line(line, t.from, t.to, t.inLabel, t.outLabel, t.weight);
      if (kind == kEmptyLine) continue;
      if (kind == kBadLine || t.from >= kStateLimit || (kind == kArcLine && t.to >= kStateLimit)) {
        BUILD_REPORT(__LINE__, "bad network line %d", line_no);
        return nullptr;
      }
      if (kind == kFinalLine) {
        finals.push_back({t.from, 0.0f});
        // The final state counts too, since the state table is indexed with it even when no arc
        // touches it.
        max_state = std::max(max_state, t.from);
        continue;
      }
      if (t.inLabel == 0) {
        if (phi < 0) {
          BUILD_REPORT(__LINE__, "line %d: input label 0 but the alphabet has no %s", line_no, BACK_OFF_WORD);
          return nullptr;
        }
        t.inLabel = phi;
      }
      if (t.inLabel >= label_count) {
        BUILD_REPORT(__LINE__, "line %d: input label %d outside the alphabet", line_no, t.inLabel);
        return nullptr;
      }
      // Has to precede the penalty test below: an output of phi counts as no output and must not
      // be charged the insertion penalty.
      if (phi >= 0 && t.outLabel == phi) t.outLabel = 0;
      // With a cost of 2.5, lm_scale 10 and ins_penalty -1, the parsed -2.5 becomes -25, then -26
      // if the arc has an output label.
      t.weight *= lm_scale;
      if (t.outLabel != 0) t.weight += ins_penalty;
      arcs.push_back(t);
      max_state = std::max({max_state, t.from, t.to});
    }
  } catch (const std::bad_alloc&) {
    BUILD_REPORT(__LINE__, "out of memory at line %d", line_no);
    return nullptr;
  }
  // Counts lines, not distinct states: naming the same final state twice is refused as well.
  if (finals.size() != 1) {
    BUILD_REPORT(final_line, "finals.size() == 1");
    return nullptr;
  }
  // No arc leaves no start state to name.
  if (arcs.empty()) {
    BUILD_REPORT(__LINE__, "network without arcs");
    return nullptr;
  }
  const std::uint64_t n_states = static_cast<std::uint64_t>(max_state) + 1;
  // 1,000 arcs allow 65,536 + 16,000 = 81,536 states, so 81,535 is then the highest state number
  // accepted.
  const std::uint64_t state_limit = kSpareStates + kStatesPerArc * arcs.size();
  if (n_states > state_limit) {
    BUILD_REPORT(__LINE__, "state %u out of proportion to %zu arcs (at most %llu states)", max_state, arcs.size(),
                 static_cast<unsigned long long>(state_limit));
    return nullptr;
  }

  std::unique_ptr<Juicer::WFSTNetwork> net(new (std::nothrow) Juicer::WFSTNetwork());
  if (!net) return nullptr;
  // The start state is the source of the first arc in the text, so it must be read before the sort
  // changes the order.
  net->initState = static_cast<std::int32_t>(arcs.front().from);
  std::stable_sort(arcs.begin(), arcs.end(), TransFromCmp());
  const std::uint32_t final_state = finals.front().state;
  net->maxState = static_cast<std::int32_t>(max_state);
  net->nStates = net->nStatesAlloc = static_cast<std::uint32_t>(n_states);
  net->stateTableSize_ = net->nStates;
  net->nTransitions = net->nTransitionsAlloc = static_cast<std::uint32_t>(arcs.size());
  net->states = new (std::nothrow) Juicer::WFSTState[n_states];
  net->transitions = new (std::nothrow) Juicer::WFSTTransition[arcs.size()];
  net->finalStates = new (std::nothrow) Juicer::WFSTFinalState[1];
  if (net->states == nullptr || net->transitions == nullptr || net->finalStates == nullptr) return nullptr;
  // Sparse numbering leaves states without arcs, which the copy loop below doesn't visit, so the
  // whole table starts with counts of 0.
  for (std::uint64_t s = 0; s < n_states; ++s) net->states[s].set_n_trans(-1, 0);
  net->maxOutTransitions = 0;

  std::size_t copied = 0;
  for (auto run = arcs.begin(); run != arcs.end();) {
    const std::uint32_t from = run->from;
    auto run_end = run;
    while (run_end != arcs.end() && run_end->from == from) ++run_end;
    // Works because the run is sorted by input label; without a label at or above monoStart the
    // boundary is run_end.
    auto boundary = std::find_if(run, run_end, [&](const BuildTrans& t) { return t.inLabel >= monoStart; });
    auto last_zero = run_end;
    for (auto it = run; it != run_end; ++it)
      if (it->inLabel == 0) last_zero = it;
    // Moves arcs with input label 0 behind the other arcs below monoStart and pulls the boundary
    // back, so they are sorted with the upper part. With monoStart 10, labels 0 3 5 40 become 3 5
    // 0 40 and the boundary drops from index 3 to 2.
    if (last_zero != run_end && last_zero < boundary) {
      const auto moved = (last_zero + 1) - run;
      std::rotate(run, last_zero + 1, boundary);
      boundary -= moved;
    }
    std::stable_sort(run, boundary, TransWeightCmp());
    std::stable_sort(boundary, run_end, TransWeightReverseCmp());
    const auto count = static_cast<std::uint32_t>(run_end - run);
    if (count > kMaxOutTransitions) {
      BUILD_REPORT(arcs_line, "network->maxOutTransitions < (1 << 21)");
      return nullptr;
    }
    Juicer::WFSTState& state = net->states[from];
    state.trans = static_cast<std::uint32_t>(copied);
    state.set_n_trans(-1, static_cast<int>(count));
    net->maxOutTransitions = std::max(net->maxOutTransitions, count);
    for (auto it = run; it != run_end; ++it) {
      Juicer::WFSTTransition& arc = net->transitions[copied++];
      arc.toState = it->to;
      arc.weight = it->weight;
      arc.inLabel = it->inLabel;
      arc.outLabel = it->outLabel;
    }
    run = run_end;
  }

  net->nFinalStates = net->nFinalStatesAlloc = 1;
  net->finalStates[0] = {final_state, 0.0f};
  // Must follow the copy loop, whose entry for this state it replaces: the final state ends with a
  // count of 0 even if the text gave it arcs.
  net->states[final_state].trans = 0;
  net->states[final_state].set_n_trans(0, 0);
  net->lmScale = lm_scale;
  net->insPenalty = ins_penalty;
  // No alphabet is passed, as the input labels were checked against it while reading. Until this
  // succeeds net keeps ownership, so an early return deletes the network object.
  if (net->verify(nullptr) != 0) return nullptr;
  return net.release();
}

Juicer::WFSTNetwork* WFSTNetworkBuild::build_from_stream(std::istream& in, const Alphabet* alphabet, float lm_scale,
                                                         float ins_penalty) {
  if (!in) {
    BUILD_REPORT(57, "error, can not open the istream");
    return nullptr;
  }
  auto next_line = [&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
  return build_lines(next_line, alphabet, lm_scale, ins_penalty, 129, 227, 0);
}

Juicer::WFSTNetwork* WFSTNetworkBuild::build_from_str(const std::string& text, const Alphabet* alphabet,
                                                      float lm_scale, float ins_penalty) {
  if (text.empty()) return nullptr;
  tokenizer lines;
  lines.set_strs(text, "\r\n");
  auto next_line = [&lines](std::string& line) { return lines.next(line); };
  return build_lines(next_line, alphabet, lm_scale, ins_penalty, 324, 422, text.size());
}

Juicer::WFSTNetwork* WFSTNetworkBuild::build(const char* path, const Alphabet* alphabet, float lm_scale,
                                             float ins_penalty) {
  if (path == nullptr) return nullptr;
  // The open isn't tested here; build_from_stream finds a failed stream and reports it.
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
  return build_from_stream(in, alphabet, lm_scale, ins_penalty);
}

}  // namespace DX_SR
