#pragma once

// The word-to-pronunciation service's view of the text front end: the
// grapheme-to-phoneme fallback for English words that no lexicon holds.
//
// The front end lives in a folder above this one, so it reaches the service through a
// process-wide factory that it installs (`set_text_front_end_factory`). Until one is
// installed, opening reports that the front end is not available and gives null.
// One front end object per service, used by that service's thread only; destroying it
// releases the front end's per-handle data and must leave its process-wide tables.

#include <functional>
#include <memory>
#include <string>

namespace yk_asr_pronunciation_evaluate {

class text_front_end {
 public:
  virtual ~text_front_end() = default;
  /// The phones of one English word, separated by blanks: those of every piece the
  /// front end's analysis cuts the word into, in order. False when the front end fails,
  /// gives no piece, or cannot give phones for every piece.
  virtual bool prepare(const std::string& word, std::string& phones) = 0;
};

/// Opens a front end over its data directory; null when it cannot (after a message).
using text_front_end_factory = std::function<std::unique_ptr<text_front_end>(const std::string& directory)>;

/// Installs the factory that `open_text_front_end` uses; an empty one restores the
/// default. Safe from any thread.
void set_text_front_end_factory(text_front_end_factory factory);

/// Sets the default factory, used while no factory is installed (at first none: not
/// available). The engine's initialisation sets the real front end here, so a factory
/// installed by a test still wins. Safe from any thread.
void set_default_text_front_end_factory(text_front_end_factory factory);

/// A front end over `directory`, or null (logged) when none is available or it fails.
std::unique_ptr<text_front_end> open_text_front_end(const std::string& directory);

}  // namespace yk_asr_pronunciation_evaluate
