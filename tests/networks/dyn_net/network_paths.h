#pragma once

// Label sequences accepted by a builder's arc list and by the network the channel's
// reader makes from the network text, for comparing the two. A short-pause label is
// never taken twice in a row, which leaves finitely many sequences (the pause loops are
// the only cycles).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/name_wfst.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/decoding/wfst_network_build.h"

namespace dyn_net_paths {

using Paths = std::set<std::vector<int>>;
constexpr std::size_t kMaxPaths = 200000;

/// Sequences of the arc list from state 0 to state 4 (final).
inline Paths arc_list_paths(const std::vector<DX_SR::NameWfst::Arc>& arcs, int sp) {
  Paths out;
  std::vector<int> path;
  std::function<void(int)> walk = [&](int state) {
    if (out.size() > kMaxPaths) return;
    if (state == 4) out.insert(path);
    for (const auto& a : arcs) {
      if (a.from != state || (a.label == sp && !path.empty() && path.back() == sp)) continue;
      path.push_back(a.label);
      walk(a.to);
      path.pop_back();
    }
  };
  walk(0);
  return out;
}

/// Options of network_paths.
struct Walk {
  int sp = -1;          // short-pause label
  int phi = -1;         // "#phi": reported as 0, the label the text held
  bool plain = false;   // no pauses; silence only as second label or into the final state
  int sil = -1;         // silence HMM label, for plain
};

/// Sequences of a built network from its start to its final state.
inline Paths network_paths(const Juicer::WFSTNetwork& net, const Walk& w) {
  Paths out;
  std::vector<int> path;
  std::function<void(const Juicer::WFSTTransition*)> walk = [&](const Juicer::WFSTTransition* from) {
    if (out.size() > kMaxPaths) return;
    const Juicer::WFSTTransition* first = nullptr;
    const int n = net.getTransitions(from, &first);
    for (int i = 0; i < n; ++i) {
      const Juicer::WFSTTransition* a = first + i;
      const int label = a->inLabel == w.phi ? 0 : a->inLabel;
      if (label == w.sp && (w.plain || (!path.empty() && path.back() == w.sp))) continue;
      const bool final = net.transGoesToFinalState(a);
      if (w.plain && label == w.sil && path.size() != 1 && !final) continue;
      path.push_back(label);
      if (final) out.insert(path);
      walk(a);
      path.pop_back();
    }
  };
  walk(nullptr);
  return out;
}

/// Checks the network text form: lines "a b c d \n" or "s \n", exactly one of the
/// latter. Returns the reader's network over alphabet (null on failure).
inline std::unique_ptr<Juicer::WFSTNetwork> read_network(const std::string& text, const DX_SR::Alphabet& alphabet) {
  std::istringstream lines(text);
  std::string line;
  int finals = 0;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::vector<long> v;
    long x = 0;
    while (f >> x) v.push_back(x);
    EXPECT_TRUE(v.size() == 4 || v.size() == 1) << line;
    EXPECT_FALSE(line.empty());
    if (!line.empty()) {
      EXPECT_EQ(line.back(), ' ') << "a blank ends every line: " << line;
    }
    finals += v.size() == 1 ? 1 : 0;
  }
  EXPECT_EQ(finals, 1) << text;
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  DX_SR::WFSTNetworkBuild build;
  return std::unique_ptr<Juicer::WFSTNetwork>(build.build_from_str(text, &alphabet, 1.0f, 0.0f));
}

}  // namespace dyn_net_paths
