#pragma once

// Failure of the transducer library on malformed input (bad compiler text, an empty
// transducer to determinise, unequal pending output labels, a division by zero).
// The message is also written to standard error where it arises; callers turn the
// exception into their own failure status.

#include <stdexcept>
#include <string>

namespace wfst {

class WfstError : public std::runtime_error {
 public:
  explicit WfstError(const std::string& message) : std::runtime_error(message) {}
};

/// Writes message to standard error and throws it as a WfstError.
[[noreturn]] void fail(const std::string& message);

}  // namespace wfst
