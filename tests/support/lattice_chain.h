#pragma once

// Builds best-path lattices for tests: states appended one after another, linked by arcs
// the way the recogniser links its best path.

#include <string>
#include <utility>
#include <vector>

#include "recognizer/frame/i_lattice.h"

namespace yk_test {

/// Appends `s` after `last` (or makes it the start when `last` is null); `last` becomes
/// `s`. The lattice owns the state and the arc.
inline void append_to_chain(DX_SR::ILattice& lattice, DX_SR::ILattice::State*& last, DX_SR::ILattice::State* s) {
    if (last == nullptr) {
        lattice.start = s;
    } else {
        auto* a = new DX_SR::ILattice::Arc();
        a->from = last;
        a->to = s;
        last->out_arcs = a;
        s->in_arcs = a;
    }
    last = s;
}

/// Words of a lattice's best chain (from its start along the first out arc) with the
/// frames they end in.
inline std::vector<std::pair<std::string, int>> chain_ends(const DX_SR::ILattice& lattice) {
    std::vector<std::pair<std::string, int>> out;
    for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr;
         s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
        if (s->is_special == 0 && s->word[0] != '\0') out.emplace_back(s->word, s->frame);
    return out;
}

}  // namespace yk_test
