#pragma once

// The alphabet and lexicon tree files of a kit, read once per process and shared by
// every decoder, network builder and word-to-phone converter that names them (see
// base/shared_file_cache.h: the object goes with its last user, a failed read is
// retried by the next caller).

#include <memory>
#include <string>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"

namespace DX_SR {

/// The alphabet of a text-form file, verified; null (after a message on standard error)
/// when it cannot be opened or read or does not verify. With `unopened`, *unopened tells
/// whether a failure was the file not opening.
std::shared_ptr<const Alphabet> shared_alphabet(const std::string& path, bool* unopened = nullptr);

/// The lexicon tree of a binary file read against the alphabet of `alphabet_path` (as
/// LexiconTree::read_bin with that alphabet); null after a message when either fails.
/// With `unopened`, *unopened tells whether a failure was the tree file not opening.
std::shared_ptr<const LexiconTree> shared_lexicon_tree(const std::string& path, const std::string& alphabet_path,
                                                       bool* unopened = nullptr);

}  // namespace DX_SR
