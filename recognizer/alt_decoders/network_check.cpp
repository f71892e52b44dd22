/*
 * Vets a network in two passes: a scan over the arcs that looks up the state count of each HMM
 * they name, then a depth-first walk of the states that hunts for cycles among the arcs above
 * mono_start. The first problem found is reported and ends the check.
 */
#include "recognizer/alt_decoders/network_check.h"

#include <cstdint>
#include <vector>

#include "recognizer/frame/sr_report.h"

namespace DX_SR {

int check_decoder_network(const Juicer::WFSTNetwork& network, int mono_start,
                          const std::function<int(int)>& state_count) {
  const std::uint32_t n = network.state_table_size();
  // A null or empty state table counts as passing, with nothing looked at.
  if (network.states == nullptr || n == 0) return 0;
  const Juicer::WFSTTransition* arcs = network.transitions;
  for (std::uint32_t i = 0; i < network.nTransitions; ++i) {
    const int label = arcs[i].inLabel;
    // Input labels are one above the HMM index, so label 1 asks for HMM 0.
    if (label <= 0 || label >= mono_start) continue;
    const int states = state_count(label - 1);
    if (states < 3 || states > 15) {
      SR_REPORT("src/NetworkCheck", "hmm label %d has %d states; a decoder instance holds 3 to 15", label, states);
      return -1;
    }
  }
  // Iterative three-colour walk over the arcs that take no frame.
  std::vector<std::uint8_t> colour(n, 0);  // 0 new, 1 on the walk, 2 done
  struct Frame {
    std::uint32_t state;
    int next;
  };
  std::vector<Frame> stack;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (colour[root] != 0) continue;
    colour[root] = 1;
    stack.push_back(Frame{root, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const Juicer::WFSTState& st = network.states[f.state];
      if (f.next >= st.nTrans() || st.trans == 0xFFFFFFFFu) {
        colour[f.state] = 2;
        stack.pop_back();
        continue;
      }
      const Juicer::WFSTTransition& a = arcs[st.trans + static_cast<std::uint32_t>(f.next)];
      // Advanced before any push, because push_back may reallocate the stack and leave f dangling.
      ++f.next;
      if (a.inLabel <= mono_start || a.toState >= n) continue;
      // A self-loop is caught here too, as a state is coloured 1 before its arcs are taken.
      if (colour[a.toState] == 1) {
        SR_REPORT("src/NetworkCheck", "arcs without hmm form a cycle through state %u", a.toState);
        return -1;
      }
      if (colour[a.toState] == 0) {
        colour[a.toState] = 1;
        stack.push_back(Frame{a.toState, 0});
      }
    }
  }
  return 0;
}

}  // namespace DX_SR
