/*
 * Turns network text into a packed binary network in one pass over the lines and one over the
 * sorted arcs. parse_line classifies each line, and build collects arcs and final states, scaling
 * weights and relabelling back-off arcs on the way. Sorting by source then makes the arcs of a
 * state contiguous, so a state record needs only a first index and a count. All checks come before
 * the body is written, so a rejected text leaves the output alone.
 */
#include "networks/text_to_grammar/gram_wfst_build.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <vector>

#include "base/decimal.h"
#include "networks/text_to_grammar/mem_file.h"
#include "recognizer/frame/sr_constants.h"

namespace WFST_BUILD {
namespace {

constexpr std::uint32_t kLabelMask = 0xFFFFFFu;
// State numbers allowed beyond two per arc (hand-written texts need not be dense).
constexpr std::uint64_t kStateSlack = 4096;

void report(int line, const char* text) { std::fprintf(stderr, "%s: %d: %s\n", "gram_wfst_build.cpp", line, text); }

// A whole token as an unsigned 32-bit number.
bool parse_u32(const std::string& token, unsigned& value) {
  // The digit test refuses signs and leading blanks, which strtoull would accept; "-1" would
  // otherwise wrap to a huge number.
  if (token.empty() || token[0] < '0' || token[0] > '9') return false;
  char* end = nullptr;
  // strtoull sets errno only on overflow, so an old ERANGE has to be cleared first.
  errno = 0;
  const unsigned long long v = std::strtoull(token.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull) return false;
  value = static_cast<unsigned>(v);
  return true;
}

// The label read as a signed 24-bit number.
int signed_label(std::uint32_t label) { return static_cast<int>(label ^ 0x800000u) - 0x800000; }

}  // namespace

// Reads up to six fields so that a sixth one is noticed and refused. "0 1 7 9 2.5" gives source 0,
// target 1, label 9 and weight -2.5; the input label 7 must be a number but is otherwise dropped.
// A line of blanks gives 0. The line is cleared only for an arc, so build can still quote a
// malformed one.
int GramWfstBuild::parse_line(std::string& line, unsigned& source, unsigned& target, unsigned& label,
                              float& weight) {
  weight = 0.0f;
  source = target = 0xFFFFFFFFu;
  std::string fields[6];
  std::size_t n = 0;
  std::istringstream in(line);
  while (n < 6 && in >> fields[n]) ++n;
  if (n == 1) return parse_u32(fields[0], source) ? 1 : 0;
  if (n != 4 && n != 5) return 0;
  unsigned input = 0;
  if (!parse_u32(fields[0], source) || !parse_u32(fields[1], target) || !parse_u32(fields[2], input) ||
      !parse_u32(fields[3], label)) {
    return 0;
  }
  if (n == 5) {
    const char* begin = fields[4].c_str();
    const char* end = nullptr;
    const float cost = base_tools::read_float(begin, &end);
    // The cost must use up the whole field, so "2.5x" is malformed.
    if (end == begin || *end != '\0') return 0;
    weight = -cost;
  }
  line.clear();
  return 2;
}

int GramWfstBuild::build(const std::string& text, std::string& out, Alphabet* alphabet, float lm_scale,
                         float ins_penalty) {
  if (text.empty()) return -1;
  // A negative index means there is no back-off label, and every arc is then treated as a word
  // arc.
  const int phi = alphabet != nullptr ? alphabet->expand_index(BACK_OFF_WORD) : -1;

  std::vector<BuildTrans> arcs;
  std::vector<BuildFinalState> finals;
  arcs.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  DX_SR::MemFile file(text);
  std::string line;
  while (file.getline(line) != 0) {
    if (line.empty()) continue;
    unsigned source = 0, target = 0, label = 0;
    float weight = 0.0f;
    const int kind = parse_line(line, source, target, label, weight);
    if (kind == 1) {
      finals.push_back({source, 0.0f});
    } else if (kind == 2) {
      // The scale applies to every arc, the penalty only to word arcs: cost 2.5 with scale 10 and
      // penalty -1 gives -26 for a word and -25 for a back-off arc. Bits above the low 24 of a
      // label are dropped before the checks.
      BuildTrans arc{source, target, weight * lm_scale, label & kLabelMask};
      // The reader expects arcs sorted by unsigned label; the two orders agree only
      // below 2^23, far above any alphabet.
      if (signed_label(arc.label) < 0) {
        report(__LINE__, ("label above 2^23 - 1: " + std::to_string(arc.label)).c_str());
        return -1;
      }
      if (phi >= 0 && signed_label(arc.label) == phi) {
        arc.label = 0;
      } else {
        arc.weight += ins_penalty;
      }
      // Tested after scaling, because a finite cost can still overflow a float: 1e38 times 10 is
      // infinite.
      if (!std::isfinite(arc.weight)) {
        report(__LINE__, "arc weight not finite");
        return -1;
      }
      arcs.push_back(arc);
      if (arcs.size() % 5000000 == 0) std::fprintf(stderr, "%s: %d: %s%zu\n", "gram_wfst_build.cpp", 89, " transes size:", arcs.size());
    } else {
      report(__LINE__, ("malformed line: " + line).c_str());
      return -1;
    }
  }
  if (arcs.empty() || finals.size() != 1) {
    report(__LINE__, "the text needs arc lines and exactly one final-state line");
    return -1;
  }
  if (arcs.size() >= 0xFFFFFFFFull) {
    report(__LINE__, "too many arcs");
    return -1;
  }

  // The first arc line in the text names the initial state, so it must be read before the sort
  // reorders the arcs.
  const std::uint32_t initial = arcs.front().source;
  // No label is negative here, so back-off arcs, now labelled 0, come ahead of the higher word
  // labels of their state.
  std::stable_sort(arcs.begin(), arcs.end(), [](const BuildTrans& a, const BuildTrans& b) {
    if (a.source != b.source) return a.source < b.source;
    return signed_label(a.label) < signed_label(b.label);
  });
  const std::uint64_t largest = arcs.back().source;
  // Dense numbering gives at most two new states per arc; a much larger number would
  // only make a state table out of proportion to the text.
  if (largest > 2 * static_cast<std::uint64_t>(arcs.size()) + kStateSlack) {
    report(__LINE__, "state number too large for the number of arcs");
    return -1;
  }
  const std::uint32_t n_states = static_cast<std::uint32_t>(largest + 1);
  const std::uint32_t final_state = finals.front().state;
  // The table reaches only to the largest source, so a final state numbered above every source is
  // refused.
  if (final_state >= n_states) {
    report(__LINE__, "final state outside the state table");
    return -1;
  }

  GramWfstNetwork net;
  net.initState = initial;
  net.maxState = static_cast<std::uint32_t>(largest);
  net.nStates = net.nStatesAlloc = n_states;
  net.states = new DX_SR::GramWfstState[n_states];
  // Numbers that no arc leaves from are skipped by the loop below and keep this empty range.
  for (std::uint32_t s = 0; s < n_states; ++s) net.states[s].set(0, 0, 0);
  net.nTransitions = net.nTransitionsAlloc = static_cast<std::uint32_t>(arcs.size());
  net.transitions = new DX_SR::GramWfstTrans[arcs.size()];
  std::uint32_t max_out = 0;
  // Each round handles the run of arcs of one source. Sources 0, 0, 2 give state 0 first 0 and
  // count 2, and state 2 first 2 and count 1.
  for (std::size_t first = 0; first < arcs.size();) {
    std::size_t last = first;
    while (last < arcs.size() && arcs[last].source == arcs[first].source) {
      const BuildTrans& arc = arcs[last];
      // Targets can be checked only now, since the table size depends on the largest source of the
      // whole text.
      if (arc.target >= n_states) {
        report(__LINE__, "arc target outside the state table");
        return -1;
      }
      DX_SR::GramWfstTrans& packed = net.transitions[last];
      packed.toState = arc.target;
      packed.weight = arc.weight;
      packed.labelWord = arc.label;
      ++last;
    }
    const std::size_t count = last - first;
    // Checked before the count is packed into the state record, which holds no more than
    // kMaxTrans.
    if (count > DX_SR::GramWfstState::kMaxTrans) {
      report(__LINE__, "too many arcs leave one state");
      return -1;
    }
    net.states[arcs[first].source].set(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count),
                                       DX_SR::GramWfstState::kNotFinal);
    max_out = std::max(max_out, static_cast<std::uint32_t>(count));
    first = last;
  }
  net.maxOutTransitions = max_out;
  net.nFinalStates = net.nFinalStatesAlloc = 1;
  net.finalStates = new DX_SR::GramWfstFinal[1];
  net.finalStates[0] = {final_state, 0.0f};
  // The final state's own arcs, if any, are no longer reachable.
  net.states[final_state].set(0, 0, 0);
  net.lmScale = lm_scale;
  net.insPenalty = ins_penalty;
  return net.write_stream(out);
}

}  // namespace WFST_BUILD
