#pragma once

// Builds best-path lattices for tests: states appended one after another, linked by arcs
// the way the recogniser links its best path.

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

}  // namespace yk_test
