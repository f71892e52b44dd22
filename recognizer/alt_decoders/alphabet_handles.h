#pragma once

// Alphabet pointers handed to callers as bytes (query command 0 of the lattice and
// CTC decoders). A command that takes such bytes back accepts only a pointer this
// process handed out, so caller bytes never become a pointer that is dereferenced.

#include <string>

namespace DX_SR {

class Alphabet;

/// Records the pointer and returns its bytes.
std::string alphabet_handle_bytes(const Alphabet* alphabet);
/// The pointer held in the leading bytes of data when it was handed out by
/// alphabet_handle_bytes; null otherwise (too short, unknown, or null).
Alphabet* alphabet_from_handle(const std::string& data);

}  // namespace DX_SR
