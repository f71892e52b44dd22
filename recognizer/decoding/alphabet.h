#pragma once

// The recogniser's symbol table. Labels are dense ints in consecutive half-open
// ranges: epsilon (0), HMM models from 1, monophones, word pronunciations ("w_0",
// "w_1" with text "w"), classes, grammar symbols, expand symbols; expand words added
// at run time lie behind the last entry.
//
// Text form: ten "key value" lines (eps, start, end, short_pause_symbol and the six
// range ends), "entry_cnt N", then N "name text" lines; the label of an entry is its
// position. Names and texts are byte strings (GBK passes through).
//
// A table read or built whole keeps its entries in one shared, read-only block; copies
// share that block and hold only what is added to them later (run-time expand words),
// so a decoder's copy of a network set's alphabet costs next to nothing. The block is
// flat (names and texts in one buffer, an open-addressing index of the names), so an
// engine reads its kit's two hundred thousand entries without a heap node per entry.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_util.h"

namespace DX_SR {

class Alphabet {
 public:
  using Range = std::pair<int, int>;  // [first, end)

  enum ParseType { kHmmNamesFromModel = 0, kHmmNamesFromList = 1 };

  /// Table holding only "<eps>" at label 0; every other field -1.
  Alphabet();
  /// Copies share the read-only block of entries and copy the rest.
  Alphabet(const Alphabet&) = default;
  Alphabet& operator=(const Alphabet&) = default;
  Alphabet(Alphabet&&) = default;
  Alphabet& operator=(Alphabet&&) = default;

  /// Label of name within range, appending a new entry when absent; the text is
  /// recorded unless the label already has one.
  int add_entry(const std::string& name, const std::string& text, const Range& range);

  /// Adds "name text" lines (lines whose text is empty are skipped) within [first, count).
  int read_word(std::istream& in, int first);
  /// Adds the first token of every line, as name and text, within [first, count).
  int read_list(std::istream& in, int first);
  /// Builds the word part of a table whose HMM and monophone ranges are set.
  /// -1 when the stream is already failed.
  int parse_words(std::istream& in);
  /// HMM names of a model file, one per line, into names. The recogniser's model
  /// files carry no name list, so names is left empty (type 0 of parse_resource
  /// keeps an empty HMM range). Returns 0.
  int read_hmm_name(const char* path, std::string& names) const;
  /// Builds a whole table from up to six list files (null paths allowed).
  /// -1 for an invalid type or an unreadable HMM list with type 1.
  int parse_resource(int type, const char* hmm, const char* mono, const char* word, const char* cls,
                     const char* grammar, const char* expand, bool partial);
  /// Builds a whole table for triphone models: the HMM names are the first fields of
  /// the state-map lines that have a second field, then "sp"; then the monophone,
  /// word, class, grammar and expand lists as parse_resource (a null path or an
  /// unreadable list leaves its range empty) and "#phi". hmm is not read. -1 when
  /// state_map is null or cannot be opened.
  int parse_triphone_resource(const char* hmm, const char* state_map, const char* mono, const char* word,
                              const char* cls, const char* grammar, const char* expand);
  /// Recomputes eps, start, end and short_pause_symbol from the entries.
  int reset_symbols();

  /// Checks that the range ends rise in order from 1, lie within the entries and that
  /// the file's expand range ends at the last entry (expand words are numbered from
  /// there). Returns 0, or -1 after a message on standard error. Every range width of
  /// a table that passes fits an int.
  int verify() const;

  // Look-ups; -1 when absent. A name found twice within a range gives its lowest label.
  int index_of_pron(const std::string& name, const Range& range) const;
  int hmm_index(const std::string& name) const { return index_of_pron(name, hmm_label_range()); }
  int mono_index(const std::string& name) const { return index_of_pron(name, mono_label_range()); }
  int expand_index(const std::string& name) const { return index_of_pron(name, expand_label_range()); }
  /// Words, classes, grammar and file expand symbols (not run-time expand words).
  int word_index(const std::string& name) const;
  /// Label of "word_0" ("<s>" and "</s>" as they are).
  int word_start_index(const std::string& word) const;
  /// As above; count gets the number of consecutive pronunciations "word_0", "word_1", ...
  int word_start_index(const std::string& word, int& count) const;
  /// Labels from word_start_index on whose text is word; (-1, -1) when absent.
  Range word_range(const std::string& word) const;
  /// Entry name of a label; "" outside the entries.
  std::string pron_of_index(int label) const;
  /// Entry text of a label; "" outside the entries or without text.
  std::string word_of_pron_index(int label) const;

  int eps_symbol() const { return eps_; }
  int start_symbol() const { return start_; }
  int end_symbol() const { return end_; }
  int short_pause_symbol() const { return short_pause_symbol_; }
  bool is_hmm_label(int label) const { return label > 0 && label < hmm_end_; }
  bool is_mono_label(int label) const { return label >= hmm_end_ && label < mono_end_; }
  /// Word pronunciations and everything from the end of the expand range on.
  bool is_word_label(int label) const {
    return (label >= mono_end_ && label < word_end_) || label >= expand_end_;
  }

  Range hmm_label_range() const { return {1, hmm_end_}; }
  Range mono_label_range() const { return {hmm_end_, mono_end_}; }
  /// Ends at the entry count, so it grows with run-time expand words.
  Range word_label_range() const { return {mono_end_, entry_count()}; }
  Range grammar_label_range() const { return {class_end_, grammar_end_}; }
  Range expand_label_range() const { return {grammar_end_, expand_end_}; }
  Range whole_label_range() const { return {1, entry_count()}; }

  // The stored range ends as written in the text form.
  int hmm_label_end() const { return hmm_end_; }
  int mono_label_end() const { return mono_end_; }
  int word_label_end() const { return word_end_; }
  int class_label_end() const { return class_end_; }
  int grammar_label_end() const { return grammar_end_; }
  int expand_label_end() const { return expand_end_; }
  int entry_count() const;
  /// True when both tables share their read-only block of entries.
  bool shares_entries_with(const Alphabet& other) const {
    return frozen_ != nullptr && frozen_ == other.frozen_;
  }

  /// Adds the blank-separated words of text behind the last entry (a word added since
  /// the last removal keeps its label).
  void add_expand_words(const std::string& text);
  /// Removes every entry at or beyond the expand range end.
  void remove_expand_words();
  /// Not supported on the recogniser's alphabet: reports "error , forbid using " and
  /// returns -1, leaving the alphabet as it was.
  int erase_words();

  /// map gets a new int[from->entry_count()] (caller frees with delete[]) mapping each
  /// label of from to the label of the same name in to, range by range. map must be
  /// null on entry. Returns 0 or -1.
  static int gen_alphabet_map(const Alphabet* from, const Alphabet* to, int*& map);
  static int map_range(const Alphabet* from, const Alphabet* to, const Range& from_range,
                       const Range& to_range, int* map);

  /// Reads the text form. A table whose ranges do not pass verify() (its message goes
  /// to standard error) sets failbit on the stream; what was read stays. So does one
  /// past 2 GiB of names and texts, read up to there.
  friend std::istream& operator>>(std::istream& in, Alphabet& alphabet);
  friend std::ostream& operator<<(std::ostream& out, const Alphabet& alphabet);

 private:
  struct Tables {
    std::unordered_map<int, std::string> texts;                  // label -> text
    std::unordered_multimap<std::string, int, str_hash> labels;  // name -> labels
    std::vector<std::string> entries;                            // label - first -> name
  };
  struct Block;  // the read-only entries (alphabet.cpp)

  void clear_tables();
  /// Moves the entries into the read-only block (once a table is whole).
  void freeze();
  /// Takes the read-only block back into own tables (before a change inside it).
  void unshare();
  int frozen_count() const;  // entries of frozen_ (0 without)
  std::string_view name_of(int label) const;                 // label within the entries
  std::optional<std::string_view> text_of(int label) const;  // none without text
  /// The monophone to expand ranges of parse_resource, behind the HMM range.
  int read_range_lists(const char* mono, const char* word, const char* cls, const char* grammar,
                       const char* expand, bool partial);

  int eps_ = INVALID_INDEX;                 // label of "<eps>"
  int start_ = INVALID_INDEX;               // label of "<s>"
  int end_ = INVALID_INDEX;                 // label of "</s>"
  int short_pause_symbol_ = INVALID_INDEX;  // label of "sp"
  int hmm_end_ = INVALID_INDEX;             // end of the HMM range
  int mono_end_ = INVALID_INDEX;            // end of the monophone range
  int word_end_ = INVALID_INDEX;            // end of the word range
  int class_end_ = INVALID_INDEX;           // end of the class range
  int grammar_end_ = INVALID_INDEX;         // end of the grammar range
  int expand_end_ = INVALID_INDEX;          // end of the expand range
  std::shared_ptr<const Block> frozen_;     // labels [0, frozen_count()): never written, shared by copies
  Tables own_;                              // labels from frozen_count() on (and texts added to frozen labels)
};

std::istream& operator>>(std::istream& in, Alphabet& alphabet);
std::ostream& operator<<(std::ostream& out, const Alphabet& alphabet);

}  // namespace DX_SR
