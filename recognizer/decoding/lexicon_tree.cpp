/*
 * Keeps each word's pronunciation as a run of phones, with a cube-shaped map from left, centre and
 * right phone to an HMM label. read_bin checks the header and leaves the rest to read_body;
 * parse_resource builds the same data from text, filling the map from the tied list before the
 * lexicon, since fill_word_hmm looks inner phones up in it. Phones are numbered from the first
 * monophone label and words from first_word_. Models at word edges depend on neighbouring words,
 * so the context methods look them up on request. A load that fails midway leaves the tree
 * cleared.
 */
#include "recognizer/decoding/lexicon_tree.h"

#include <cstdio>
#include <limits>
#include <new>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/binary_io.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"
#include "base/big_block.h"
#include "base/logger.h"
#include "base/regular_file.h"

#define LEXICON_REPORT(...) SR_REPORT("src/LexiconTree", __VA_ARGS__)

namespace DX_SR {
namespace {

// Largest M whose M^3 still fits an int32 map count.
constexpr std::int32_t kMaxMonoCount = 1290;
constexpr int kPhoneRecordBytes = 12;
// Longest pronunciation a word record read on its own may announce, so that a record
// from an endless stream cannot grow without bound.
constexpr std::int32_t kMaxWordPhones = 1 << 16;

// Width of a label range, in 64 bits: the ends come from files.
long long range_width(const std::pair<int, int>& range) {
  return static_cast<long long>(range.second) - static_cast<long long>(range.first);
}

// Where records are read from: the stream itself, value by value.
struct stream_source {
  std::istream& in;
  bool i32(std::int32_t& value) { return binary_io::read_i32(in, value); }
  bool i32s(long long count, std::vector<std::int32_t>& out) { return binary_io::read_i32_array(in, count, out); }
};

// Or bytes of the stream read in one piece: a tree has hundreds of thousands of word
// records, and two stream reads per record were most of its loading.
struct memory_source {
  const unsigned char* at;
  const unsigned char* end;
  // Puts the value together byte by byte, lowest first, whatever the host's byte order: 02 01 00
  // 00 gives 258. The casts to unsigned come before the shifts so that a high top byte does not
  // overflow int.
  static std::int32_t le32(const unsigned char* b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                     static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  }
  bool i32(std::int32_t& value) {
    if (end - at < 4) return false;
    value = le32(at);
    at += 4;
    return true;
  }
  bool i32s(long long count, std::vector<std::int32_t>& out) {
    // Dividing the bytes left, rather than multiplying count, cannot overflow. A refused request
    // leaves the read position where it was.
    if (count < 0 || count > (end - at) / 4) return false;
    out.reserve(out.size() + static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i, at += 4) out.push_back(le32(at));
    return true;
  }
};

// Reads n phone records into word; false on a short read.
// `values` is scratch kept across words.
template <class Source>
bool read_phones(Source& in, std::int32_t n, LexiconTree::Word& word, std::vector<std::int32_t>& values) {
  values.clear();
  if (!in.i32s(3LL * n, values)) return false;
  word.prons.resize(static_cast<std::size_t>(n));
  for (std::int32_t j = 0; j < n; ++j) {
    LexiconTree::Phone& p = word.prons[static_cast<std::size_t>(j)];
    p.position = values[static_cast<std::size_t>(3 * j)];
    p.hmm_label = values[static_cast<std::size_t>(3 * j + 1)];
    p.mono = values[static_cast<std::size_t>(3 * j + 2)];
  }
  return true;
}

bool is_silence_model(const std::string& name) { return name == "sp" || name == "sil" || name == "sil2"; }

}  // namespace

void LexiconTree::clear() {
  word_count_ = mono_count_ = mono_count_sq_ = map_count_ = first_word_ = 0;
  // parse_resource uses the same value when the alphabet lacks the silence word. With 99 or fewer
  // monophones it is out of range, so hmm_label answers 0 for it.
  silence_phone_ = 99;
  map_.clear();
  words_.clear();
}

int LexiconTree::read_bin(std::istream& in, const Alphabet* alphabet) {
  using binary_io::read_i32;
  clear();
  // Taken before the header is read, so size includes its 20 bytes; a negative value means that
  // the length is not known.
  const long long size = binary_io::bytes_left(in);
  std::int32_t w = 0, m = 0, m2 = 0, k = 0, f = 0;
  if (!read_i32(in, w) || !read_i32(in, m) || !read_i32(in, m2) || !read_i32(in, k) || !read_i32(in, f)) {
    LEXICON_REPORT("lexicon tree: truncated header");
    return -1;
  }
  // Record i belongs to label F + i, so the last one must still be an int.
  // M = 0 is the fresh tree's header: no map and only empty word records.
  if (w < 0 || m < 0 || m > kMaxMonoCount || m2 != m * m || k != m2 * m || f < 0 ||
      static_cast<long long>(f) + w - 1 > INT32_MAX) {
    LEXICON_REPORT("lexicon tree: bad header W=%d M=%d M2=%d K=%d F=%d", w, m, m2, k, f);
    return -1;
  }
  // Each word record needs at least its label and count.
  if (size >= 0 && (20 + 4LL * k > size || 20 + 4LL * k + 8LL * w > size)) {
    // Tested before the counts size any memory. For W=10 and K=27 the least is 20 + 108 + 80 = 208
    // bytes.
    LEXICON_REPORT("lexicon tree: counts exceed the file size (W=%d K=%d)", w, k);
    return -1;
  }
  if (alphabet != nullptr) {
    const auto mono = alphabet->mono_label_range();
    const auto words = alphabet->word_label_range();
    // The map is indexed by monophone and the words by label, so both must line up with the
    // alphabet; fewer words than it holds are accepted, more are not.
    if (m != range_width(mono) || f != words.first || f + static_cast<long long>(w) > alphabet->entry_count()) {
      LEXICON_REPORT("lexicon tree: does not fit the alphabet (M=%d F=%d W=%d)", m, f, w);
      return -1;
    }
  }
  // A stream of known size gives up the rest at once (and is put back after the last
  // record read); any other is read value by value.
  const std::streampos body_start = size >= 0 ? in.tellg() : std::streampos(-1);
  if (size >= 0 && body_start != std::streampos(-1)) {
    const std::size_t rest_size = static_cast<std::size_t>(size - 20);
    // Megabytes read once: a block of its own (huge pages) rather than a zero-filled string.
    base_tools::big_array<char> rest = base_tools::make_big_array<char>(rest_size);
    if (rest == nullptr) throw std::bad_alloc();
    if (!in.read(rest.get(), static_cast<std::streamsize>(rest_size))) {
      LEXICON_REPORT("lexicon tree: truncated after the header");
      return -1;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(rest.get());
    memory_source source{bytes, bytes + rest_size};
    const int result = read_body(source, w, m, m2, k, f, size, alphabet);
    // The whole rest was read, but the tree may end earlier: if its records took 320 of 500 bytes,
    // the stream is left at body_start + 320 and what follows can be read next. After a failure it
    // stands where parsing stopped.
    in.clear();
    in.seekg(body_start + static_cast<std::streamoff>(source.at - bytes));
    return result;
  }
  stream_source source{in};
  return read_body(source, w, m, m2, k, f, size, alphabet);
}

// Parses into local vectors and moves them into the members after the last check, so a failure on
// the way leaves the tree as read_bin cleared it.
template <class Source>
int LexiconTree::read_body(Source& in, std::int32_t w, std::int32_t m, std::int32_t m2, std::int32_t k,
                           std::int32_t f, long long size, const Alphabet* alphabet) {
  std::vector<std::int32_t> map;
  map.reserve(static_cast<std::size_t>(size >= 0 ? k : 0));
  if (!in.i32s(k, map)) {
    LEXICON_REPORT("lexicon tree: truncated triphone map");
    return -1;
  }
  const int hmm_end = alphabet != nullptr ? alphabet->hmm_label_end() : -1;
  long long zero_entries = 0;
  for (const std::int32_t label : map) {
    if (label < 0 || (alphabet != nullptr && label >= hmm_end)) {
      LEXICON_REPORT("lexicon tree: bad HMM label %d in the triphone map", label);
      return -1;
    }
    if (label == 0) ++zero_entries;
  }
  std::vector<Word> words;
  if (size >= 0) words.reserve(static_cast<std::size_t>(w));
  // Tracks header, map and records, so that a phone count is held against the bytes really left
  // before read_phones allocates for it.
  long long consumed = 20 + 4LL * k;
  std::vector<std::int32_t> values;
  for (std::int32_t i = 0; i < w; ++i) {
    Word word;
    if (!in.i32(word.label) || !in.i32(word.n)) {
      LEXICON_REPORT("lexicon tree: truncated word record %d", i);
      return -1;
    }
    consumed += 8;
    const long long left = size >= 0 ? size - consumed : -1;
    if (word.n < 0 || (left >= 0 && static_cast<long long>(word.n) * kPhoneRecordBytes > left) ||
        (word.n > 0 && word.label != f + i)) {
      // A record with phones must carry the label of its place, since get_word finds words by
      // position. An empty one is not held to that: parse_resource leaves default records for
      // words the lexicon does not name.
      LEXICON_REPORT("lexicon tree: bad word record %d (label %d, %d phones)", i, word.label, word.n);
      return -1;
    }
    consumed += static_cast<long long>(word.n) * kPhoneRecordBytes;
    if (!read_phones(in, word.n, word, values)) {
      LEXICON_REPORT("lexicon tree: truncated word record %d", i);
      return -1;
    }
    for (std::int32_t j = 0; j < word.n; ++j) {
      const Phone& p = word.prons[static_cast<std::size_t>(j)];
      if (p.position < 0 || p.position > 3 || p.mono < 0 || p.mono >= m || p.hmm_label < -1 ||
          (alphabet != nullptr && p.hmm_label >= hmm_end)) {
        LEXICON_REPORT("lexicon tree: bad phone record %d of word record %d", j, i);
        return -1;
      }
    }
    words.push_back(std::move(word));
  }
  // Untied triphones leave slots empty in every real tree: worth a debug line only.
  if (zero_entries > 0) YK_LOG(0, "lexicon tree: %lld of %d triphones have no model", zero_entries, k);
  word_count_ = w;
  mono_count_ = m;
  mono_count_sq_ = m2;
  map_count_ = k;
  first_word_ = f;
  map_ = std::move(map);
  words_ = std::move(words);
  if (alphabet != nullptr) {
    const int sil = alphabet->mono_index(SILENCE_WORD);
    if (sil != INVALID_INDEX) silence_phone_ = sil - alphabet->hmm_label_end();
  }
  return 0;
}

// Writes the layout read_bin expects: five header values, the map, then the words. Stream errors
// stick, so one test at the end is enough.
int LexiconTree::write_bin(std::ostream& out) const {
  using binary_io::write_i32;
  write_i32(out, word_count_);
  write_i32(out, mono_count_);
  write_i32(out, mono_count_sq_);
  write_i32(out, map_count_);
  write_i32(out, first_word_);
  for (const std::int32_t v : map_) write_i32(out, v);
  for (const Word& word : words_) out << word;
  return out ? 0 : -1;
}

int LexiconTree::parse_resource(const Alphabet* alphabet, const char* lexicon, const char* tiedlist) {
  if (alphabet == nullptr || lexicon == nullptr || tiedlist == nullptr) {
    LEXICON_REPORT("lexicon tree: parse resource error");
    return -1;
  }
  clear();
  const auto mono = alphabet->mono_label_range();
  const long long width = range_width(mono);
  if (width <= 0 || width > kMaxMonoCount) {
    LEXICON_REPORT("map_count != 0");
    return -1;
  }
  const int m = static_cast<int>(width);
  // A short alphabet file keeps the range ends it announced; its ranges must still
  // lie within the entries it holds.
  if (mono.first < 1 || mono.second > alphabet->entry_count()) {
    LEXICON_REPORT("lexicon tree: monophone range [%d, %d) outside the %d alphabet entries", mono.first,
                   mono.second, alphabet->entry_count());
    return -1;
  }
  first_word_ = alphabet->word_label_range().first;
  mono_count_ = m;
  mono_count_sq_ = m * m;
  map_count_ = m * m * m;
  // Everything from the first word label to the end of the alphabet gets a record, named in the
  // lexicon or not, so that a label minus first_word_ is a direct index.
  word_count_ = alphabet->entry_count() - first_word_;
  const int sil = alphabet->mono_index(SILENCE_WORD);
  silence_phone_ = sil == INVALID_INDEX ? 99 : sil - mono.first;
  map_.assign(static_cast<std::size_t>(map_count_), 0);
  words_.assign(static_cast<std::size_t>(word_count_), Word());

  std::ifstream tied = base_tools::ifstream_regular(tiedlist);
  if (!tied) {
    LEXICON_REPORT("lexicon tree: tiedlist can not be opened");
    clear();
    return -1;
  }
  std::string line, name, model;
  while (std::getline(tied, line)) {
    std::istringstream fields(line);
    name.clear();
    model.clear();
    fields >> name >> model;
    if (name.empty()) continue;
    // tri_pos gives -1 for a name that is not a triphone, which is skipped, and -2 for a triphone
    // with a phone it cannot place, which makes the line an error.
    const int slot = tri_pos(name, mono_count_, mono_count_sq_, *alphabet);
    if (slot == -1) continue;  // silence models and monophones have no triphone slot
    // Without a second field the name serves as its own model.
    const int label = alphabet->hmm_index(model.empty() ? name : model);
    if (slot < 0 || label == INVALID_INDEX) {
      LEXICON_REPORT("lexicon tree: broken tied list line: %s", line.c_str());
      clear();
      return -1;
    }
    map_[static_cast<std::size_t>(slot)] = label;
  }
  // An empty slot would put label 0 (epsilon) on an arc and drop the phone; back off to
  // the centre phone's context-independent model where there is one.
  for (int c = 0; c < m; ++c) {
    const int ci = alphabet->hmm_index(alphabet->pron_of_index(mono.first + c));
    if (ci == INVALID_INDEX) continue;
    for (int l = 0; l < m; ++l) {
      for (int r = 0; r < m; ++r) {
        std::int32_t& entry = map_[static_cast<std::size_t>(tri_id(l, c, r))];
        // Runs after the tied list, so a slot that the list filled keeps its own model.
        if (entry == 0) entry = ci;
      }
    }
  }

  std::ifstream lex = base_tools::ifstream_regular(lexicon);
  std::vector<int> phones;
  std::string pron, unused, phone;
  while (lex && std::getline(lex, line)) {
    std::istringstream fields(line);
    pron.clear();
    if (!(fields >> pron >> unused)) continue;
    phones.clear();
    while (fields >> phone) {
      const int label = alphabet->mono_index(phone);
      if (label == INVALID_INDEX) {
        LEXICON_REPORT("imono != -1: %s", line.c_str());
        clear();
        return -1;
      }
      phones.push_back(label - mono.first);
    }
    const int label = alphabet->word_index(pron);
    if (label == INVALID_INDEX || label < first_word_ || label - first_word_ >= word_count_) {
      LEXICON_REPORT("ipron != -1: %s", line.c_str());
      clear();
      return -1;
    }
    Word& word = words_[static_cast<std::size_t>(label - first_word_)];
    word.label = label;
    // fill_word_hmm starts by clearing the word, so of several lines for one word the last one
    // stays.
    fill_word_hmm(word, phones);  // a word without phones keeps an empty record
  }
  return 0;
}

const LexiconTree::Word* LexiconTree::get_word(const int& label) const {
  if (words_.empty()) return nullptr;
  const long long i = static_cast<long long>(label) - first_word_;
  if (i < 0 || i >= static_cast<long long>(words_.size())) return nullptr;
  return &words_[static_cast<std::size_t>(i)];
}

// The pointer leads into words_ and is valid until the tree is loaded or cleared again. n must not
// be null, as it is written on both ways out.
const LexiconTree::Phone* LexiconTree::get_word_Prons(const int& label, int* n) const {
  const Word* word = get_word(label);
  if (word == nullptr || word->prons.empty()) {
    *n = 0;
    return nullptr;
  }
  *n = word->n;
  return word->prons.data();
}

int LexiconTree::hmm_label(int l, int c, int r) const {
  if (l < 0 || c < 0 || r < 0 || l >= mono_count_ || c >= mono_count_ || r >= mono_count_) return 0;
  // tri_id must give the same slot as tri_pos, through which parse_resource files the tied list.
  return map_[static_cast<std::size_t>(tri_id(l, c, r))];
}

// Positions are 0 for a lone phone, 2 for the first, 1 for the last and 3 for those between. Inner
// phones have both neighbours inside the word, so they get their model here, and the map must be
// filled by then: {5, 8, 2} gets positions 2, 3, 1 and hmm_label(5, 8, 2) for the middle phone.
bool LexiconTree::fill_word_hmm(Word& word, const std::vector<int>& monos) const {
  word.prons.clear();
  word.n = static_cast<std::int32_t>(monos.size());
  const std::size_t n = monos.size();
  if (n == 0) return false;
  for (std::size_t i = 0; i < n; ++i) {
    Phone p;
    p.mono = monos[i];
    if (n == 1) {
      p.position = 0;
    } else if (i == 0) {
      p.position = 2;
    } else if (i + 1 == n) {
      p.position = 1;
    } else {
      p.position = 3;
      p.hmm_label = hmm_label(monos[i - 1], monos[i], monos[i + 1]);
    }
    word.prons.push_back(p);
  }
  return true;
}

int LexiconTree::phone_at(int word, int index) const {
  const Word* w = get_word(word);
  if (w == nullptr || index < 0 || index >= static_cast<int>(w->prons.size())) return -1;
  return w->prons[static_cast<std::size_t>(index)].mono;
}

// Word -1 stands for silence, so a context can be asked for where no real word is adjacent.
int LexiconTree::first_phone(int word) const { return word == -1 ? silence_phone_ : phone_at(word, 0); }

int LexiconTree::last_phone(int word) const {
  if (word == -1) return silence_phone_;
  const Word* w = get_word(word);
  return w == nullptr ? -1 : phone_at(word, static_cast<int>(w->prons.size()) - 1);
}

// Finds the model of the word's first phone after prev. If prev ends in 4, {5, 8, 2} gives
// hmm_label(4, 5, 8); a one-phone word takes silence as its right side. -1 means that a word or
// phone is missing, 0 that the map has no model.
int LexiconTree::left_context(int prev, int word) const {
  const Word* w = get_word(word);
  if (w == nullptr || w->prons.empty()) return -1;
  const int r = w->prons.size() > 1 ? w->prons[1].mono : silence_phone_;
  const int l = last_phone(prev);
  if (l < 0) return -1;
  return hmm_label(l, w->prons[0].mono, r);
}

// Does the same for the last phone: {5, 8, 2} before a word starting with 6 gives hmm_label(8, 2,
// 6), and a one-phone word takes silence on its left.
int LexiconTree::right_context(int word, int next) const {
  const Word* w = get_word(word);
  if (w == nullptr || w->prons.empty()) return -1;
  const std::size_t n = w->prons.size();
  const int l = n > 1 ? w->prons[n - 2].mono : silence_phone_;
  const int r = first_phone(next);
  if (r < 0) return -1;
  return hmm_label(l, w->prons[n - 1].mono, r);
}

// Takes phone 0 as the centre and both sides from other words, which fits words of one phone; the
// length is not tested here.
int LexiconTree::both_context(int prev, int word, int next) const {
  const int c = phone_at(word, 0);
  const int l = last_phone(prev);
  const int r = first_phone(next);
  if (c < 0 || l < 0 || r < 0) return -1;
  return hmm_label(l, c, r);
}

// Reads into a local word, so the caller's is untouched on failure. The limit on n matters because
// there is no file size here to hold it against.
std::istream& operator>>(std::istream& in, LexiconTree::Word& word) {
  std::int32_t label = 0, n = 0;
  if (!binary_io::read_i32(in, label) || !binary_io::read_i32(in, n)) {
    in.setstate(std::ios::failbit);
    return in;
  }
  LexiconTree::Word read;
  read.label = label;
  read.n = n;
  std::vector<std::int32_t> values;
  stream_source source{in};
  if (n < 0 || n > kMaxWordPhones || !read_phones(source, n, read, values)) {
    in.setstate(std::ios::failbit);
    return in;
  }
  word = std::move(read);
  return in;
}

std::ostream& operator<<(std::ostream& out, const LexiconTree::Word& word) {
  binary_io::write_i32(out, word.label);
  // The count comes from prons, not from n, so it agrees with the phones that follow.
  binary_io::write_i32(out, static_cast<std::int32_t>(word.prons.size()));
  for (const LexiconTree::Phone& p : word.prons) {
    binary_io::write_i32(out, p.position);
    binary_io::write_i32(out, p.hmm_label);
    binary_io::write_i32(out, p.mono);
  }
  return out;
}

// Returns 3 for a triphone, 1 for a silence model, whose name goes to left alone, and -1
// otherwise. For a-b+c the parts are a, b and c; the plus is looked for after the minus.
int parse_triphone(const std::string& name, std::string& left, std::string& centre, std::string& right) {
  if (is_silence_model(name)) {
    left = name;
    return 1;
  }
  const std::size_t minus = name.find('-');
  if (minus == std::string::npos) return -1;
  const std::size_t plus = name.find('+', minus + 1);
  if (plus == std::string::npos) return -1;
  left = name.substr(0, minus);
  centre = name.substr(minus + 1, plus - minus - 1);
  right = name.substr(plus + 1);
  return 3;
}

namespace {

bool mono_indices(const std::string& name, int mono_count, const Alphabet& alphabet, int& l, int& c, int& r) {
  std::string a, b, d;
  if (parse_triphone(name, a, b, d) != 3) return false;
  const int first = alphabet.mono_label_range().first;
  const int la = alphabet.mono_index(a), lb = alphabet.mono_index(b), ld = alphabet.mono_index(d);
  if (la == INVALID_INDEX || lb == INVALID_INDEX || ld == INVALID_INDEX) return false;
  l = la - first;
  c = lb - first;
  r = ld - first;
  // The outputs are already written when this range test fails, so callers must go by the return
  // value.
  return l >= 0 && l < mono_count && c >= 0 && c < mono_count && r >= 0 && r < mono_count;
}

}  // namespace

// Goes back from an HMM label to its three phone indices by way of its name. Returns 0, or -1 for
// silence models and names that do not split into known phones.
int parse_triphone(int hmm_label, int& ifi, int& isc, int& itd, int mono_count, const Alphabet& alphabet) {
  const std::string name = alphabet.pron_of_index(hmm_label);
  if (is_silence_model(name)) return -1;
  return mono_indices(name, mono_count, alphabet, ifi, isc, itd) ? 0 : -1;
}

// Parses once on its own so that a name of another form (-1) can be told from a triphone with an
// unknown phone (-2). With 40 monophones and l, c, r = 1, 2, 3 the slot is 1600 + 80 + 3 = 1683.
int tri_pos(const std::string& name, int mono_count, int mono_count_sq, const Alphabet& alphabet) {
  std::string a, b, d;
  if (parse_triphone(name, a, b, d) != 3) return -1;
  int l = 0, c = 0, r = 0;
  if (!mono_indices(name, mono_count, alphabet, l, c, r)) return -2;
  return l * mono_count_sq + c * mono_count + r;
}

}  // namespace DX_SR
