/*
 * Loads n-gram models from ARPA text or the binary trie form into an NGram over an LmTrie, and
 * writes a trie back to disk. get_tree picks the reader by type. The text reader goes through the
 * lines with one state number, moved on by the section headers, and files each n-gram under its
 * context, nearest word first. Log10 values become natural logs on the way in.
 */
#include "recognizer/decoding/arpa_report.h"
#include "recognizer/decoding/lm_factory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "base/decimal.h"
#include "base/regular_file.h"


namespace DX_SR {
namespace {

constexpr double kLn10 = 2.302585092994045684;

void split_fields(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t p = 0;
  while (true) {
    const std::size_t b = line.find_first_not_of(" \t\r\n", p);
    if (b == std::string::npos) break;
    std::size_t e = line.find_first_of(" \t\r\n", b);
    if (e == std::string::npos) e = line.size();
    fields.push_back(line.substr(b, e - b));
    p = e;
  }
}

// Parses "\N-grams" into n.
bool section_header(const std::string& line, int& n) {
  // Eight characters is the shortest match, "\1-grams"; the colon that usually follows is not
  // checked. "\2-grams:" gives n = 2.
  if (line.size() < 8 || line[0] != '\\') return false;
  char* end = nullptr;
  const long v = std::strtol(line.c_str() + 1, &end, 10);
  if (end == line.c_str() + 1 || std::string(end).rfind("-grams", 0) != 0) return false;
  n = static_cast<int>(v < -1000000 ? -1000000 : (v > 1000000 ? 1000000 : v));
  return true;
}

// Parses "ngram K=M".
bool count_line(const std::string& line, long long& order, long long& count) {
  // "ngram 2=1500" gives order 2 and count 1500. Blanks may stand on either side of the "=", and
  // text behind the count is ignored.
  if (line.rfind("ngram ", 0) != 0) return false;
  const char* p = line.c_str() + 6;
  char* end = nullptr;
  order = std::strtoll(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ') ++end;
  if (*end != '=') return false;
  p = end + 1;
  count = std::strtoll(p, &end, 10);
  return end != p;
}

// Creates a missing step of a path, so shorter contexts can come into being through longer
// n-grams.
LmTrie* child_of(LmTrie* node, int key) {
  auto* c = node->find(key);
  return c != node->end() ? &c->second : node->insert(key);
}

}  // namespace

NGram* LmFactory::get_tree(const Alphabet* alphabet, const char* path, int type) {
  switch (type) {
    case kArpaText:
      return read_arpa(alphabet, path);
    case kTrieBinary:
      return read_bin(alphabet, path);
    case kSrilmBinary:
      ARPA_REPORT(" srilm bin not supported");
      return nullptr;
    default:
      return nullptr;
  }
}

NGram* LmFactory::read_bin(const Alphabet* alphabet, const char* path) {
  std::ifstream in = base_tools::ifstream_regular(path != nullptr ? path : "", std::ios::binary);
  if (path == nullptr || !in) {
    ARPA_REPORT("error to open arpa file:%s", path != nullptr ? path : "");
    return nullptr;
  }
  LmTrie* root = nullptr;
  const int order = read_trie(in, root, 0);
  if (order < 0) {
    ARPA_REPORT("damaged trie file:%s", path);
    return nullptr;
  }
  ARPA_REPORT("maxorder:%d", order);
  return new NGram(root, alphabet, order);
}

NGram* LmFactory::read_arpa(const Alphabet* alphabet, const char* path) {
  std::ifstream in = base_tools::ifstream_regular(path != nullptr ? path : "", std::ios::binary);
  if (path == nullptr || alphabet == nullptr || !in) {
    ARPA_REPORT("fail to open arpa file:%s", path != nullptr ? path : "");
    return nullptr;
  }
  auto root = std::make_unique<LmTrie>();
  int state = -1;  // -1 before "\data\", 0 in the data section, N in the N-grams
  int max_order = 0;
  std::string line;
  std::vector<std::string> fields;
  std::vector<int> ids;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    } else if (line.size() >= 2 && line[line.size() - 2] == '\r') {
      // The stream is binary, so carriage returns survive getline; this drops one that sits just
      // before a final extra character.
      line.erase(line.size() - 2, 1);
    }
    if (line.size() < 3) continue;
    if (state == -1) {
      if (line == "\\data\\") state = 0;
      continue;
    }
    int n = 0;
    if (state == 0) {
      long long order = 0, count = 0;
      if (section_header(line, n)) {
        // The counts must come first: a section is accepted up to the highest order announced so
        // far, so a header ahead of the "ngram" lines fails while max_order is still 0.
        if (n < 1 || n > max_order) {
          ARPA_REPORT("error state:%d", n);
          return nullptr;
        }
        state = n;
      } else if (count_line(line, order, count)) {
        if (order > max_order || order < 0) ARPA_REPORT("max order:%lld", order);
        if (order < 1 || order > MAX_ORDER) {
          ARPA_REPORT("n-gram order %lld outside 1..%d", order, MAX_ORDER);
          return nullptr;
        }
        if (order > max_order) max_order = static_cast<int>(order);
        if (count < 0) {
          ARPA_REPORT("invalide ngram number:%lld", count);
          return nullptr;
        }
      }
      continue;
    }
    if (line[0] == '\\') {
      if (line == "\\end\\") break;
      if (section_header(line, n)) {
        if (n < 1 || n > max_order) {
          ARPA_REPORT("error state:%d", n);
          return nullptr;
        }
        state = n;
      }
      continue;
    }
    split_fields(line, fields);
    const std::size_t order = static_cast<std::size_t>(state);
    // A line holds the probability, as many words as the section's order and an optional back-off,
    // so a bigram line has 3 or 4 fields.
    if (fields.size() > order + 2) {
      ARPA_REPORT("count error:%s", line.c_str());
      return nullptr;
    }
    if (fields.size() < order + 1) {
      ARPA_REPORT("too few fields, line skipped:%s", line.c_str());
      continue;
    }
    // ARPA stores log10: -2 becomes -2 * 2.302585 = -4.60517.
    const float log_prob = static_cast<float>(base_tools::read_double(fields[0].c_str()) * kLn10);
    const float back_off = fields.size() == order + 2
                               ? static_cast<float>(base_tools::read_double(fields[order + 1].c_str()) * kLn10)
                               : 0.0f;
    // The word order is reversed: "a b c" gives ids {c, b, a}, with the predicted word at ids[0]
    // and its nearest history at ids[1]. The loop stops at the first unknown word, and the n-gram
    // is dropped before it creates a node.
    ids.assign(order, INVALID_INDEX);
    bool known = true;
    for (std::size_t i = 0; i < order && known; ++i) {
      ids[order - 1 - i] = alphabet->word_start_index(fields[i + 1]);
      known = ids[order - 1 - i] != INVALID_INDEX;
    }
    if (!known) continue;
    LmTrie* node = root.get();
    // The probability of "a b c" goes into the node reached by b, then a, under key c. A unigram
    // skips the loop and lands in the root.
    for (std::size_t i = 1; i < order; ++i) node = child_of(node, ids[i]);
    node->value.insert_prob(ids[0], log_prob);
    // A back-off belongs to the whole n-gram as a context, so its path starts at ids[0]: c, b, a.
    // A zero back-off creates no nodes.
    if (back_off != 0.0f) {
      node = root.get();
      for (std::size_t i = 0; i < order; ++i) node = child_of(node, ids[i]);
      node->value.back_off = back_off;
    }
  }
  // Early returns free the partial trie through the unique_ptr; here it is handed over to the
  // NGram.
  return new NGram(root.release(), alphabet, max_order);
}

int LmFactory::serialize_2_file(const LmTrie* root, const char* path) {
  std::ofstream out(path != nullptr ? path : "", std::ios::binary);
  if (path == nullptr || !out) {
    ARPA_REPORT("error to open trie bin file:%s", path != nullptr ? path : "");
    return -1;
  }
  if (write_trie(out, root, 0) != 0) return -1;
  // Closing flushes the buffer, so a failed write may show in the stream state only afterwards.
  out.close();
  return out ? 0 : -1;
}

int LmFactory::dump_trie(const LmTrie* /*root*/) {
  ARPA_REPORT("node value");
  return 0;
}

}  // namespace DX_SR
