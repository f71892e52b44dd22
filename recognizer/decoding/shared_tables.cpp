/*
 * Loads an alphabet or a lexicon tree through the process-wide file cache, so that callers naming
 * the same file share one read-only object. Each function hands the cache a loader that opens the
 * file, parses it and returns null on failure. A tree is read against an alphabet, so its function
 * obtains that first and puts the identity of the alphabet file into its own cache key.
 */
#include "recognizer/decoding/shared_tables.h"

#include <fstream>

#include "base/regular_file.h"
#include "base/shared_file_cache.h"
#include "recognizer/frame/sr_report.h"

#define SHARED_REPORT(...) SR_REPORT("src/shared_tables", __VA_ARGS__)

namespace DX_SR {

std::shared_ptr<const Alphabet> shared_alphabet(const std::string& path, bool* unopened) {
  // Cleared before the lookup: only the loader sets it to true, and the loader does not run for an
  // object already held.
  if (unopened != nullptr) *unopened = false;
  return base_tools::shared_file_cache<Alphabet>::get(path, "text", [unopened](const std::string& file) {
    std::unique_ptr<Alphabet> alphabet;
    std::ifstream in = base_tools::ifstream_regular(file, std::ios::binary);
    if (!in) {
      SHARED_REPORT("cannot open alphabet %s", file.c_str());
      if (unopened != nullptr) *unopened = true;
      return alphabet;
    }
    alphabet = std::make_unique<Alphabet>();
    in >> *alphabet;
    // Reading to the end of the text can set fail together with eof, so only a failure short of
    // the end counts as damage; verify judges the rest.
    if ((in.fail() && !in.eof()) || alphabet->verify() != 0) {
      SHARED_REPORT("damaged alphabet %s", file.c_str());
      alphabet.reset();
    }
    return alphabet;
  });
}

std::shared_ptr<const LexiconTree> shared_lexicon_tree(const std::string& path, const std::string& alphabet_path,
                                                       bool* unopened) {
  if (unopened != nullptr) *unopened = false;
  // The flag is not passed on, so an alphabet that does not open leaves *unopened false.
  std::shared_ptr<const Alphabet> alphabet = shared_alphabet(alphabet_path);
  if (alphabet == nullptr) return nullptr;
  // The tree depends on the alphabet it was checked against: that file's identity is
  // part of the key.
  const base_tools::file_identity id = base_tools::identify_file(alphabet_path);
  const std::string tag = "binary\n" + id.canonical_path + ':' + std::to_string(id.inode) + ':' +
                          std::to_string(id.size) + ':' + std::to_string(id.mtime_ns);
  return base_tools::shared_file_cache<LexiconTree>::get(path, tag.c_str(), [&](const std::string& file) {
    std::unique_ptr<LexiconTree> tree;
    std::ifstream in = base_tools::ifstream_regular(file, std::ios::binary);
    if (!in) {
      SHARED_REPORT("cannot open lexicon tree %s", file.c_str());
      if (unopened != nullptr) *unopened = true;
      return tree;
    }
    tree = std::make_unique<LexiconTree>();
    if (tree->read_bin(in, alphabet.get()) != 0) tree.reset();
    return tree;
  });
}

}  // namespace DX_SR
