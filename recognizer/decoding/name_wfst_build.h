#pragma once

// Turns a list of names (words written without blanks, e.g. Chinese personal names)
// into the arc-line text of a small determinised network: every pronunciation of every
// name as tied triphone HMM labels with the word labels of its parts in between. The
// network's first arc carries "<NAME>_0"; the alphabet must hold "<NAME>_0" and "sil".

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/name_wfst.h"

namespace DX_SR {

class Alphabet;
class LexiconTree;

class NameWfstBuild {
 public:
  static constexpr std::size_t MAX_NAME_SIZE = 24;  // bytes
  static constexpr const char* NAME_WORD = "<NAME>_0";

  /// Takes the alphabet and lexicon tree of the settings' first network set (neither
  /// owned). Throws std::runtime_error " error, building the namelist need a
  /// lexicon_tree" when that set has none (or there is no set).
  explicit NameWfstBuild(const DecoderConfigFactory::Decoder_config& settings);
  /// Over an alphabet and a lexicon tree directly (neither owned, both non-null).
  NameWfstBuild(const Alphabet* alphabet, const LexiconTree* lexicon);

  /// 0 for "<eps>"; the label of name anywhere in the alphabet; -1 after
  /// "error, invalid label: <name>" on standard error.
  int labelID(const std::string& name) const;
  /// Segmentation := "<s>", the parts found greedily (longest known word first from
  /// each byte; an unknown byte is skipped), "</s>".
  void wordSegment(const std::string& name);
  /// Label range of every pronunciation of each segment.
  void getWordRange();
  /// The fixed arcs around the chains: 0 -<NAME>_0-> 1, 1 -0/sil-> 2, 3 -0/sil-> 4.
  void addStartAndEndArc();
  /// Adds one chain from 2 to 3 per combination of pronunciations of segments k on.
  void addMainArc(std::vector<int>& path, std::map<int, int>& marks, std::size_t k);
  /// The network text of the names into out; nothing when no name gives a path.
  /// Throws wfst::WfstError when compiling or determinising fails.
  void buildName(const std::vector<std::string>& names, std::ostringstream& out);

  const std::vector<std::string>& segments() const { return segments_; }
  const std::vector<std::pair<int, int>>& ranges() const { return ranges_; }
  const NameWfst& network() const { return wfst_; }

 private:
  const Alphabet* alphabet_;                   // not owned
  const LexiconTree* lexicon_;                 // not owned
  NameWfst wfst_;                              // arcs of the names being built
  std::vector<std::string> segments_;          // current name's segmentation
  std::vector<std::pair<int, int>> ranges_;    // per segment: [first, end) labels
};

}  // namespace DX_SR
