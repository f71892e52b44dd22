/*
 * Maps names to integer labels and back, with an optional text per label, and splits the labels
 * into consecutive ranges by keeping the end of each. Loading appends entries to the alphabet's
 * own tables range by range, looks up the special symbols and then packs everything into one
 * read-only indexed block. Entries added later go into the own tables again, numbered on from the
 * block's last label, so lookups try the block first and the own tables second. Ranges must be
 * loaded in rising order, because each one starts where the one before it ended.
 */
#include "recognizer/decoding/alphabet.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>

#include "recognizer/frame/sr_report.h"
#include "base/big_block.h"
#include "base/regular_file.h"

#define ALPHABET_REPORT(...) SR_REPORT("src/alphabet", __VA_ARGS__)

namespace DX_SR {
namespace {

// Compares against fixed characters, so the locale plays no part and bytes of 0x80 and above, as
// in UTF-8 names, count as name bytes.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// First two whitespace-separated tokens of a line (as `>> a >> b` splits them, without
// building a stream per line: alphabets have a hundred thousand lines).
void two_tokens(std::string_view line, std::string_view& a, std::string_view& b) {
  // A missing token comes out as an empty view, and anything behind the second token is ignored: "
  // a_0 a x" gives "a_0" and "a". Both views point into line and last only as long as its buffer
  // does.
  std::size_t at = 0;
  for (std::string_view* out : {&a, &b}) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    *out = line.substr(start, at - start);
  }
}

// Copies the tokens, so the results outlive the next read into line.
void two_tokens(const std::string& line, std::string& a, std::string& b) {
  std::string_view first, second;
  two_tokens(line, first, second);
  a.assign(first);
  b.assign(second);
}

// Eight bytes at a time, then mixed so that both halves depend on every byte: the low
// bits pick a name's slot, the high ones its tag.
std::uint64_t name_hash(std::string_view name) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  // Starting from the size keeps names apart that differ only in trailing zero bytes, since the
  // last partial word is padded with zeros.
  std::uint64_t h = name.size() * kOdd;
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word;
    // memcpy reads the word at any alignment. The value depends on the byte order of the machine,
    // which is fine for an index that is built in memory and not written out.
    std::memcpy(&word, name.data() + at, 8);
    h = (h ^ word) * kOdd;
    h ^= h >> 29;
  }
  if (at < name.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, name.size() - at);
    h = (h ^ word) * kOdd;
  }
  // Multiplication carries only towards the high bits, so the high half is folded down before and
  // after it. Without this the low bits, which pick the slot, would miss much of the input.
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// Entries a text claims before its lines back the claim; more grow as they are read.
constexpr long long kTrustedEntryCount = 1 << 18;
// Average bytes of a name and its text in the recogniser's alphabets, with room.
constexpr std::size_t kBytesPerEntry = 16;

}  // namespace

// Names and texts of labels [0, size()) in one buffer, and an open-addressing index
// of every label by name (linear probing). Labels go into the index in rising order, so
// the labels of one name lie along its probe sequence in rising order too: the first in
// range is the lowest. A slot packs the label (plus one; 0 is a free slot) in its low
// label_bits and top bits of the name's hash above, which settle most mismatches
// without reading the name. Offsets are 32-bit: a block holds at most 2 GiB of names
// and texts.
struct Alphabet::Block {
  // With name "hello_0" and text "hello" the text is just the size 5 and takes no bytes of its
  // own. With name "a" and text "bc" the bytes hold "abc" and text is kTextBehind | 2, so the
  // name's length is 3 - 0 - 2 = 1.
  struct Entry {
    std::uint32_t at;    // first byte of the name; the name ends where the next entry (or its text) starts
    std::uint32_t text;  // kNoText, a size within the name's bytes, or kTextBehind | size
  };
  static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
  static constexpr std::uint32_t kTextBehind = 0x80000000u;  // text stored right behind the name

  std::string bytes;                              // names, each followed by its text unless that begins the name
  std::vector<Entry> entries{Entry{0, kNoText}};  // by label, then one whose at ends the bytes
  base_tools::big_array<std::uint32_t> slots;     // power-of-two count, at most half used
  std::size_t slot_mask = 0;                      // slot count - 1
  int label_bits = 1;                             // 1 << label_bits > size()

  int size() const { return static_cast<int>(entries.size()) - 1; }
  // kNoText has the kTextBehind bit set too, so it has to be ruled out before that bit is tested.
  static std::uint32_t behind_size(const Entry& e) {
    return e.text != kNoText && (e.text & kTextBehind) != 0 ? e.text & ~kTextBehind : 0;
  }
  // The label must lie in [0, size()). Reading e[1] is valid even for the last label because of
  // the closing entry.
  std::string_view name(int label) const {
    const Entry* e = &entries[static_cast<std::size_t>(label)];
    return std::string_view(bytes.data() + e->at, e[1].at - e->at - behind_size(*e));
  }
  // An empty text differs from no text: it is stored as size 0 and comes back as an empty view,
  // not nullopt.
  std::optional<std::string_view> text(int label) const {
    const Entry* e = &entries[static_cast<std::size_t>(label)];
    if (e->text == kNoText) return std::nullopt;
    if ((e->text & kTextBehind) == 0) return std::string_view(bytes.data() + e->at, e->text);
    const std::uint32_t size = e->text & ~kTextBehind;
    return std::string_view(bytes.data() + e[1].at - size, size);
  }

  /// Appends the next label; false (nothing appended) past 2 GiB of bytes or INT_MAX labels.
  bool append(std::string_view name, std::optional<std::string_view> text) {
    // The bytes never grow past INT32_MAX, so this subtraction cannot wrap. The same limit keeps
    // every text size below bit 31, which marks a text stored behind its name.
    const std::size_t room = static_cast<std::size_t>(INT32_MAX) - bytes.size();
    if (entries.size() >= static_cast<std::size_t>(INT_MAX) || name.size() > room ||
        (text && text->size() > room - name.size())) {
      return false;
    }
    // The closing entry already holds the start of this name and becomes its entry; only the text
    // is filled in. The reference must not be used after the push_back below, which may move the
    // entries.
    Entry& e = entries.back();
    bytes.append(name);
    if (text) {
      e.text = static_cast<std::uint32_t>(text->size());
      if (name.substr(0, text->size()) != *text) {
        bytes.append(*text);
        e.text |= kTextBehind;
      }
    }
    entries.push_back(Entry{static_cast<std::uint32_t>(bytes.size()), kNoText});
    return true;
  }

  std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & slot_mask; }
  // Keeps the top 32 - label_bits bits of the hash and puts them above the label. With label_bits
  // 17 the shift by 49 leaves 15 bits, which land in bits 17 to 31. Since size() stays below
  // INT_MAX, label_bits is at most 31 and the shift at most 63.
  std::uint32_t tag(std::uint64_t hash) const {
    return static_cast<std::uint32_t>(hash >> (32 + label_bits)) << label_bits;
  }

  /// Builds the index once every entry is in.
  void build_index() {
    // Label plus one must fit, so the loop looks for the first power of two above size(). For 5
    // labels that is 8, so label_bits is 3; the slot count below doubles from 2 until it reaches
    // at least 10, which gives 16.
    label_bits = 1;
    while ((std::size_t{1} << label_bits) <= static_cast<std::size_t>(size())) ++label_bits;
    std::size_t count = 2;
    while (count < 2 * static_cast<std::size_t>(size())) count *= 2;
    // Zero-filled: a large table comes as fresh pages, without a pass over them.
    slots = base_tools::make_big_array<std::uint32_t>(count);
    if (slots == nullptr) throw std::bad_alloc();
    // The count is a power of two, so masking replaces the remainder when a probe wraps around.
    slot_mask = count - 1;
    // The hashes run a few labels ahead, so the slot each lands on is in cache by then.
    constexpr int kAhead = 8;
    // A ring: the hash of label sits at label % kAhead, and once it is read, its place is taken by
    // the hash of label + kAhead, which has the same remainder.
    std::uint64_t hashes[kAhead];
    const int n = size();
    for (int label = 0; label < n && label < kAhead; ++label) {
      hashes[label] = name_hash(name(label));
      __builtin_prefetch(&slots[home(hashes[label])], 1);
    }
    for (int label = 0; label < n; ++label) {
      const std::uint64_t hash = hashes[label % kAhead];
      if (label + kAhead < n) {
        const std::uint64_t next = name_hash(name(label + kAhead));
        hashes[label % kAhead] = next;
        __builtin_prefetch(&slots[home(next)], 1);
      }
      std::size_t at = home(hash);
      while (slots[at] != 0) at = (at + 1) & slot_mask;
      // Equal names are not merged. Each label takes its own slot, which is what lets find serve a
      // name that occurs in several ranges.
      slots[at] = tag(hash) | static_cast<std::uint32_t>(label + 1);
    }
  }

  /// Lowest label of key within range; -1 when absent.
  int find(std::string_view key, const Range& range) const {
    // Needs build_index to have run. The search ends because at most half of the slots are used,
    // so each probe sequence reaches a free one.
    const std::uint64_t hash = name_hash(key);
    const std::uint32_t want = tag(hash);
    const std::uint32_t label_mask = (std::uint32_t{1} << label_bits) - 1;
    for (std::size_t at = home(hash);; at = (at + 1) & slot_mask) {
      const std::uint32_t slot = slots[at];
      if (slot == 0) return INVALID_INDEX;
      if ((slot & ~label_mask) != want) continue;
      const int label = static_cast<int>(slot & label_mask) - 1;
      // Labels below the range are skipped, not taken as a miss, since a higher label of the same
      // name may follow. With "a" at labels 1 and 40, the range [10, 50) gives 40.
      if (label < range.first || name(label) != key) continue;
      // This is the lowest label of the name at or above range.first. If it is past the end, so
      // are the later ones: with "a" at 1 and 40, the range [10, 30) gives INVALID_INDEX.
      return label < range.second ? label : INVALID_INDEX;
    }
  }
};

// The table is still empty, so the epsilon word gets label 0. The HMM labels are read in from 1
// on.
Alphabet::Alphabet() { eps_ = add_entry(EPS_WORD, EPS_WORD, Range(0, 1)); }

// Also the label of the first entry in the own tables.
int Alphabet::frozen_count() const { return frozen_ == nullptr ? 0 : frozen_->size(); }

int Alphabet::entry_count() const { return frozen_count() + static_cast<int>(own_.entries.size()); }

void Alphabet::clear_tables() {
  frozen_.reset();
  own_ = Tables();
}

// Packs the block and own entries into one new block with the same labels. A later call with
// nothing added returns at once.
void Alphabet::freeze() {
  if (own_.entries.empty() && own_.texts.empty()) return;
  // A block is not extended in place, so its entries first come back into the own tables. From
  // here on the index into own_.entries is the label itself.
  if (frozen_ != nullptr) unshare();
  auto block = std::make_shared<Block>();
  block->entries.reserve(own_.entries.size() + 1);
  for (std::size_t i = 0; i < own_.entries.size(); ++i) {
    const auto text = own_.texts.find(static_cast<int>(i));
    // A table too large for one block stays in the own tables, unshared.
    if (!block->append(own_.entries[i], text == own_.texts.end() ? std::nullopt
                                                                 : std::optional<std::string_view>(text->second))) {
      return;
    }
  }
  block->build_index();
  frozen_ = std::move(block);
  own_ = Tables();
}

// Labels do not change: the block's entries go first, and the own labels and texts are already
// keyed by absolute label, so they move over as they are.
void Alphabet::unshare() {
  if (frozen_ == nullptr) return;
  const Block& block = *frozen_;
  Tables whole;
  whole.entries.reserve(static_cast<std::size_t>(block.size()) + own_.entries.size());
  for (int label = 0; label < block.size(); ++label) {
    whole.entries.emplace_back(block.name(label));
    whole.labels.emplace(whole.entries.back(), label);
    if (const auto text = block.text(label)) whole.texts.emplace(label, *text);
  }
  for (std::size_t i = 0; i < own_.entries.size(); ++i) whole.entries.push_back(std::move(own_.entries[i]));
  whole.labels.insert(own_.labels.begin(), own_.labels.end());
  for (auto& [label, text] : own_.texts) whole.texts.emplace(label, std::move(text));
  // Only now may the block go, since block refers to it and the names and texts above were read
  // from it.
  frozen_.reset();
  own_ = std::move(whole);
}

// The label must lie in [0, entry_count()); callers check. The view points into the tables, so do
// not hold it across a change to them.
std::string_view Alphabet::name_of(int label) const {
  const int first = frozen_count();
  return label < first ? frozen_->name(label) : own_.entries[static_cast<std::size_t>(label - first)];
}

// A block label without a text may have got one later through add_entry, which stores it in the
// own texts. That is why a miss in the block still goes on to the own tables.
std::optional<std::string_view> Alphabet::text_of(int label) const {
  if (label < frozen_count()) {
    if (const auto text = frozen_->text(label)) return text;
  }
  const auto it = own_.texts.find(label);
  if (it == own_.texts.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Only range is searched, so a name that exists elsewhere gets a second label here. This is how
// one spelling can be both a phone and a word.
int Alphabet::add_entry(const std::string& name, const std::string& text, const Range& range) {
  int label = index_of_pron(name, range);
  if (label == INVALID_INDEX) {
    label = entry_count();
    own_.entries.push_back(name);
    own_.labels.emplace(name, label);
  }
  if (!text_of(label)) own_.texts.emplace(label, text);  // an existing text stays
  return label;
}

int Alphabet::read_word(std::istream& in, int first) {
  std::string line, name, text;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    two_tokens(line, name, text);
    // The range end is taken anew for each line, so a name repeated within one list finds its
    // first entry. Lines with a single token are skipped.
    if (!text.empty()) add_entry(name, text, Range(first, entry_count()));
  }
  return 0;
}

int Alphabet::read_list(std::istream& in, int first) {
  std::string line, name, unused;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    two_tokens(line, name, unused);
    // Each name is its own text, which takes no extra bytes once the entry is packed into a block.
    if (!name.empty()) add_entry(name, name, Range(first, entry_count()));
  }
  return 0;
}

int Alphabet::parse_words(std::istream& in) {
  if (in.fail()) {
    ALPHABET_REPORT("error opeing the input streams");
    return -1;
  }
  read_word(in, mono_end_);
  // The class and grammar ranges stay empty here, so three ends coincide, and the back-off word
  // read next falls into the expand range.
  word_end_ = entry_count();
  class_end_ = entry_count();
  grammar_end_ = entry_count();
  std::istringstream phi(BACK_OFF_WORD);
  read_list(phi, word_end_);
  expand_end_ = entry_count();
  reset_symbols();
  freeze();
  return 0;
}

int Alphabet::read_hmm_name(const char* /*path*/, std::string& names) const {
  names.clear();
  return 0;
}

int Alphabet::parse_resource(int type, const char* hmm, const char* mono, const char* word, const char* cls,
                             const char* grammar, const char* expand, bool partial) {
  if (type == kHmmNamesFromModel) {
    std::string names;
    read_hmm_name(hmm, names);
    std::istringstream list(names);
    read_list(list, 1);
  } else if (type == kHmmNamesFromList) {
    if (hmm != nullptr) {
      std::ifstream in = base_tools::ifstream_regular(hmm);
      if (!in) return -1;
      std::string names, line, a, b;
      while (std::getline(in, line)) {
        if (line.empty()) continue;
        two_tokens(line, a, b);
        if (a.empty()) continue;
        // The first line with a second token ends the list; the names before it are kept.
        if (!b.empty()) break;
        names += a;
        names += '\n';
      }
      std::istringstream list(names);
      read_list(list, 1);
    }
  } else {
    ALPHABET_REPORT("error, invalid parse type in alphabet");
    return -1;
  }
  if (hmm == nullptr) {
    // A partial load stops here, with the range ends as they were and before the symbols are
    // looked up and the table is packed.
    if (partial) return 0;
    // An empty HMM range: label 0 is the epsilon, so the range ends at 1.
    hmm_end_ = 1;
  } else {
    hmm_end_ = entry_count();
  }
  return read_range_lists(mono, word, cls, grammar, expand, partial);
}

int Alphabet::parse_triphone_resource(const char* /*hmm*/, const char* state_map, const char* mono,
                                      const char* word, const char* cls, const char* grammar,
                                      const char* expand) {
  if (state_map == nullptr) {
    ALPHABET_REPORT("state map read error");
    return -1;
  }
  std::ifstream in = base_tools::ifstream_regular(state_map);
  if (!in) {
    ALPHABET_REPORT("read state map failed %s", state_map);
    return -1;
  }
  std::string names, line, a, b;
  while (std::getline(in, line)) {
    two_tokens(line, a, b);
    // Only the first column of two-column lines is taken. Repeated names collapse later, in
    // add_entry.
    if (b.empty()) continue;
    names += a;
    names += '\n';
  }
  // Added last so that the short pause lies in the HMM range, where reset_symbols looks for it.
  // Each name before it ends in a newline, so it gets a line of its own.
  names += SHORT_PAUSE_WORD;
  std::istringstream list(names);
  read_list(list, 1);
  hmm_end_ = entry_count();
  return read_range_lists(mono, word, cls, grammar, expand, false);
}

// Reads the lists in label order. If hmm_end_ is 100 and the mono list adds 40 new names,
// mono_end_ becomes 140 and the words start there. A null path gives an empty range, or ends the
// load when partial is set.
int Alphabet::read_range_lists(const char* mono, const char* word, const char* cls, const char* grammar,
                               const char* expand, bool partial) {
  struct Step {
    const char* path;
    int* end;
    bool list;
  };
  const Step steps[] = {{mono, &mono_end_, true}, {word, &word_end_, false},
                        {cls, &class_end_, false}, {grammar, &grammar_end_, false}};
  int previous_end = hmm_end_;
  for (const Step& step : steps) {
    if (step.path == nullptr) {
      if (partial) return 0;
      *step.end = previous_end;
    } else {
      std::ifstream in = base_tools::ifstream_regular(step.path);
      if (in) {
        if (step.list) {
          read_list(in, previous_end);
        } else {
          read_word(in, previous_end);
        }
      }
      *step.end = entry_count();
    }
    // The next list searches for duplicates from here only, so a name in an earlier range does not
    // swallow an entry of this one.
    previous_end = *step.end;
  }
  if (expand != nullptr) {
    std::ifstream in = base_tools::ifstream_regular(expand);
    if (in) read_word(in, grammar_end_);
  }
  std::istringstream phi(BACK_OFF_WORD);
  read_list(phi, grammar_end_);
  expand_end_ = entry_count();
  // Needs the range ends set above, since the symbols are searched for within their ranges.
  reset_symbols();
  freeze();
  return 0;
}

// A symbol that is absent becomes INVALID_INDEX and is not treated as an error.
int Alphabet::reset_symbols() {
  eps_ = index_of_pron(EPS_WORD, Range(0, 1));
  start_ = index_of_pron(START_WORD, word_label_range());
  end_ = index_of_pron(END_WORD, word_label_range());
  short_pause_symbol_ = index_of_pron(SHORT_PAUSE_WORD, hmm_label_range());
  return 0;
}

// Equal neighbouring ends are allowed and mean an empty range. The first end is 1 because label 0
// belongs to the epsilon.
int Alphabet::verify() const {
  const int ends[] = {1, hmm_end_, mono_end_, word_end_, class_end_, grammar_end_, expand_end_};
  for (std::size_t i = 1; i < sizeof ends / sizeof ends[0]; ++i) {
    if (ends[i] < ends[i - 1]) {
      ALPHABET_REPORT("range ends out of order: %d before %d", ends[i - 1], ends[i]);
      return -1;
    }
  }
  // Words from add_expand_words lie past expand_end_, so the table does not verify while they are
  // in it.
  if (expand_end_ != entry_count()) {
    ALPHABET_REPORT("expand range ends at %d but the table holds %d entries", expand_end_, entry_count());
    return -1;
  }
  return 0;
}

int Alphabet::index_of_pron(const std::string& name, const Range& range) const {
  // Own labels all lie behind the block's, so one found in the block is the lowest.
  if (frozen_ != nullptr && range.first < frozen_count()) {
    const int label = frozen_->find(name, range);
    if (label != INVALID_INDEX) return label;
  }
  int found = INVALID_INDEX;
  if (own_.labels.empty()) return found;
  // One name can have several labels here, and the loop keeps the lowest one in range so that the
  // result agrees with the block's find.
  const auto span = own_.labels.equal_range(name);
  for (auto it = span.first; it != span.second; ++it) {
    const int label = it->second;
    if (label >= range.first && label < range.second && (found == INVALID_INDEX || label < found)) found = label;
  }
  return found;
}

// Searches from the words to the end of the expand range. A phone of the same spelling is not
// found, and neither are words from add_expand_words, which lie past expand_end_.
int Alphabet::word_index(const std::string& name) const {
  return index_of_pron(name, Range(mono_end_, expand_end_));
}

// Pronunciations of a word are named with a numbered suffix, so "hello" is looked up as "hello_0".
// The start and end words carry no suffix.
int Alphabet::word_start_index(const std::string& word) const {
  if (word == START_WORD || word == END_WORD) return word_index(word);
  return word_index(word + "_0");
}

int Alphabet::word_start_index(const std::string& word, int& count) const {
  if (word == START_WORD || word == END_WORD) {
    const int label = word_index(word);
    count = label == INVALID_INDEX ? 0 : 1;
    return label;
  }
  const int label = word_index(word + "_0");
  count = 0;
  if (label == INVALID_INDEX) return label;
  // Counts upward until a number is missing: with "_0", "_1" and "_2" present the count is 3. A
  // gap in the numbering ends the count.
  count = 1;
  while (word_index(word + "_" + std::to_string(count)) != INVALID_INDEX) ++count;
  return label;
}

Alphabet::Range Alphabet::word_range(const std::string& word) const {
  const int first = word_start_index(word);
  int end = first;
  if (first == INVALID_INDEX) return Range(first, end);
  // Goes by the text, not by the numbered names: the range runs on while neighbouring labels have
  // word as their text. An unknown word has returned above with INVALID_INDEX at both ends, an
  // empty range.
  while (end < entry_count()) {
    const auto text = text_of(end);
    if (!text || *text != word) break;
    ++end;
  }
  return Range(first, end);
}

std::string Alphabet::pron_of_index(int label) const {
  if (label < 0 || label >= entry_count()) return std::string();
  return std::string(name_of(label));
}

// An empty string stands for a label out of range as well as for a label without a text.
std::string Alphabet::word_of_pron_index(int label) const {
  if (label < 0 || label >= entry_count()) return std::string();
  const auto text = text_of(label);
  return text ? std::string(*text) : std::string();
}

void Alphabet::add_expand_words(const std::string& text) {
  if (text.empty()) return;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t b = text.find_first_not_of(" \t\r\n", p);
    if (b == std::string::npos) break;
    std::size_t e = text.find_first_of(" \t\r\n", b);
    if (e == std::string::npos) e = text.size();
    const std::string token = text.substr(b, e - b);
    // Searching only from expand_end_ adds each new word once, even if the table already has it at
    // a lower label. expand_end_ itself does not move, which is how remove_expand_words knows
    // where to cut.
    add_entry(token, token, Range(expand_end_, entry_count()));
    p = e;
  }
}

void Alphabet::remove_expand_words() {
  if (expand_end_ < 0 || entry_count() <= expand_end_) return;
  // Expand words lie behind the read-only block unless the table was built oddly.
  if (expand_end_ < frozen_count()) unshare();
  // Has to be read after unshare, which brings the count down to 0.
  const int first = frozen_count();
  for (int label = expand_end_; label < entry_count(); ++label) {
    const auto span = own_.labels.equal_range(own_.entries[static_cast<std::size_t>(label - first)]);
    for (auto it = span.first; it != span.second;) {
      // The same name may also have a label below expand_end_, and that one must stay, so the
      // labels are checked one by one.
      it = it->second >= expand_end_ ? own_.labels.erase(it) : std::next(it);
    }
    own_.texts.erase(label);
  }
  // Comes last, because the loop reads the names from these entries and entry_count() depends on
  // their number.
  own_.entries.resize(static_cast<std::size_t>(expand_end_ - first));
}

int Alphabet::erase_words() {
  ALPHABET_REPORT("error , forbid using ");
  return -1;
}

// Fills map so that map[label in from] is the label of the same name in to. The caller passes a
// null pointer and owns the array from then on, also when a later check returns -1.
int Alphabet::gen_alphabet_map(const Alphabet* from, const Alphabet* to, int*& map) {
  if (map != nullptr) {
    ALPHABET_REPORT("3rd param should be null");
    return -1;
  }
  if (from == nullptr || to == nullptr || from->entry_count() == 0) {
    ALPHABET_REPORT("from alphabet should contain labels");
    return -1;
  }
  map = new int[static_cast<std::size_t>(from->entry_count())]();
  if (to->entry_count() < from->entry_count()) {
    ALPHABET_REPORT("to alphabet should contain more labels than from");
    return -1;
  }
  map[0] = 0;
  // Phones and words are mapped range by range, so a spelling used for both keeps its kind. The
  // last call spans everything behind the phones, including expand words.
  int rc = map_range(from, to, from->hmm_label_range(), to->hmm_label_range(), map);
  if (rc == 0) rc = map_range(from, to, from->mono_label_range(), to->mono_label_range(), map);
  if (rc == 0) {
    rc = map_range(from, to, Range(from->mono_end_, from->entry_count()), Range(to->mono_end_, to->entry_count()),
                   map);
  }
  return rc;
}

int Alphabet::map_range(const Alphabet* from, const Alphabet* to, const Range& from_range, const Range& to_range,
                        int* map) {
  // Clamped to the labels that exist, since a range end may be unset or lie past the table.
  const int first = from_range.first < 0 ? 0 : from_range.first;
  const int end = from_range.second > from->entry_count() ? from->entry_count() : from_range.second;
  for (int i = first; i < end; ++i) {
    const std::string name(from->name_of(i));
    const int label = to->index_of_pron(name, to_range);
    if (label == INVALID_INDEX) {
      ALPHABET_REPORT("error, can not find:%s", name.c_str());
      // The first missing name stops the mapping; elements written before it keep their values.
      return -1;
    }
    map[i] = label;
  }
  return 0;
}

std::istream& operator>>(std::istream& in, Alphabet& alphabet) {
  std::string key;
  int* const fields[] = {&alphabet.eps_,         &alphabet.start_,       &alphabet.end_,
                         &alphabet.short_pause_symbol_, &alphabet.hmm_end_, &alphabet.mono_end_,
                         &alphabet.word_end_,    &alphabet.class_end_,   &alphabet.grammar_end_,
                         &alphabet.expand_end_};
  // The keys are read and dropped, so the fields count by position and must keep the order in
  // which operator<< writes them.
  for (int* field : fields) in >> key >> *field;
  long long count = 0;
  in >> key >> count;
  alphabet.clear_tables();
  auto block = std::make_shared<Alphabet::Block>();
  if (!in.fail() && count > 0) {
    // A damaged count must not claim memory before lines back it up.
    const auto first = static_cast<std::size_t>(std::min(count, kTrustedEntryCount));
    block->entries.reserve(first + 1);
    block->bytes.reserve(first * kBytesPerEntry);
  }
  std::string line;
  std::string_view name, text;
  while (!in.fail() && block->size() < count) {
    if (!std::getline(in, line)) break;
    two_tokens(line, name, text);
    // Also skips the rest of the count's own line, which the first getline returns. Skipped lines
    // do not count towards count.
    if (text.empty()) continue;
    // Names are appended without a search for duplicates, so labels follow the order of the lines.
    if (!block->append(name, text)) {
      ALPHABET_REPORT("more than 2 GiB of names and texts");
      in.setstate(std::ios::failbit);
      break;
    }
  }
  if (block->size() > 0) {
    block->build_index();
    alphabet.frozen_ = std::move(block);
  }
  // Range widths of a table that does not verify can overflow in its users.
  if (alphabet.verify() != 0) in.setstate(std::ios::failbit);
  return in;
}

// Labels are not written out: a label is the position of its line. Write the table without words
// from add_expand_words, since operator>> sets failbit when entries lie past expand_end_.
std::ostream& operator<<(std::ostream& out, const Alphabet& alphabet) {
  out << "eps " << alphabet.eps_ << '\n'
      << "start " << alphabet.start_ << '\n'
      << "end " << alphabet.end_ << '\n'
      << "short_pause_symbol " << alphabet.short_pause_symbol_ << '\n'
      << "hmm_label_range " << alphabet.hmm_end_ << '\n'
      << "mono_label_range " << alphabet.mono_end_ << '\n'
      << "word_label_range " << alphabet.word_end_ << '\n'
      << "class_label_range " << alphabet.class_end_ << '\n'
      << "grammar_label_range " << alphabet.grammar_end_ << '\n'
      << "expand_label_range " << alphabet.expand_end_ << '\n'
      << "entry_cnt " << alphabet.entry_count() << '\n';
  for (int label = 0; label < alphabet.entry_count(); ++label) {
    out << alphabet.name_of(label) << ' ' << alphabet.text_of(label).value_or(std::string_view()) << '\n';
  }
  out.flush();
  return out;
}

}  // namespace DX_SR
