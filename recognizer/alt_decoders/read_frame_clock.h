#pragma once

// The decoding lattice's frame clock for decoders whose results may be read more than
// once, and while an utterance runs. A read closes the frame decoded last, so that its
// final traces are found, but a frame is closed once only, and the next decoded frame
// goes on with the number the read gave it: a read moves no word time. Extraction
// rewrites the decoding lattice's empty-word paths, so a second extraction from it
// would lose paths and phones: until the next decoded frame, later reads get a copy of
// what the first one handed out.

#include <memory>

#include "recognizer/decoding/lattice.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class ReadFrameClock {
 public:
  /// For each decoded frame: the lattice's number of the new frame.
  int next_frame(Lattice& lattice) {
    kept_.reset();
    if (closed_by_read_) {
      closed_by_read_ = false;
      return lattice.frame;
    }
    return lattice.next_frame();
  }

  /// For a read of the results: the lattice's frame number after the close.
  int close_for_read(Lattice& lattice) {
    if (closed_by_read_) return lattice.frame;
    closed_by_read_ = true;
    return lattice.next_frame();
  }

  /// With Lattice::init, when an utterance starts.
  void reset() {
    closed_by_read_ = false;
    kept_.reset();
  }

  /// A read of the lattice into `out`: closes the last frame (once), then hands out the
  /// first read's copy or extracts and keeps one. The extraction's status.
  int read(Lattice& lattice, ILattice* out, const LatticeAlphabets& alphabets, const char* source) {
    close_for_read(lattice);
    if (kept_) {
      kept_->copy_forms_to(*out);
      return 0;
    }
    const int status = lattice.extract_with_best(out, alphabets, source);
    if (status != 0) return status;
    kept_ = std::make_unique<ILattice>();
    out->copy_forms_to(*kept_);
    return 0;
  }

 private:
  bool closed_by_read_ = false;   // the last frame is closed and nothing was decoded since
  std::unique_ptr<ILattice> kept_;  // what the first read since then handed out
};

}  // namespace DX_SR
