#include "recognizer/decoding/alphabet.h"

#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "recognizer/frame/sr_report.h"
#include "base/regular_file.h"

#define ALPHABET_REPORT(...) SR_REPORT("src/alphabet", __VA_ARGS__)

namespace DX_SR {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// First two whitespace-separated tokens of a line (as `>> a >> b` splits them, without
// building a stream per line: alphabets have a hundred thousand lines).
void two_tokens(const std::string& line, std::string& a, std::string& b) {
  a.clear();
  b.clear();
  std::size_t at = 0;
  for (std::string* out : {&a, &b}) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    out->assign(line, start, at - start);
  }
}

}  // namespace

Alphabet::Alphabet() { eps_ = add_entry(EPS_WORD, EPS_WORD, Range(0, 1)); }

void Alphabet::clear_tables() {
  frozen_.reset();
  own_ = Tables();
}

void Alphabet::freeze() {
  if (own_.entries.empty() && own_.texts.empty()) return;
  if (frozen_ != nullptr) unshare();
  frozen_ = std::make_shared<const Tables>(std::move(own_));
  own_ = Tables();
}

void Alphabet::unshare() {
  if (frozen_ == nullptr) return;
  Tables whole = *frozen_;
  for (std::size_t i = 0; i < own_.entries.size(); ++i) whole.entries.push_back(std::move(own_.entries[i]));
  whole.labels.insert(own_.labels.begin(), own_.labels.end());
  for (auto& [label, text] : own_.texts) whole.texts.emplace(label, std::move(text));
  frozen_.reset();
  own_ = std::move(whole);
}

const std::string& Alphabet::name_of(int label) const {
  const int first = frozen_count();
  return label < first ? frozen_->entries[static_cast<std::size_t>(label)]
                       : own_.entries[static_cast<std::size_t>(label - first)];
}

const std::string* Alphabet::text_of(int label) const {
  if (frozen_ != nullptr) {
    const auto it = frozen_->texts.find(label);
    if (it != frozen_->texts.end()) return &it->second;
  }
  const auto it = own_.texts.find(label);
  return it == own_.texts.end() ? nullptr : &it->second;
}

int Alphabet::add_entry(const std::string& name, const std::string& text, const Range& range) {
  int label = index_of_pron(name, range);
  if (label == INVALID_INDEX) {
    label = entry_count();
    own_.entries.push_back(name);
    own_.labels.emplace(name, label);
  }
  if (text_of(label) == nullptr) own_.texts.emplace(label, text);  // an existing text stays
  return label;
}

int Alphabet::read_word(std::istream& in, int first) {
  std::string line, name, text;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    two_tokens(line, name, text);
    if (!text.empty()) add_entry(name, text, Range(first, entry_count()));
  }
  return 0;
}

int Alphabet::read_list(std::istream& in, int first) {
  std::string line, name, unused;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    two_tokens(line, name, unused);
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
    if (partial) return 0;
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
    if (b.empty()) continue;
    names += a;
    names += '\n';
  }
  names += SHORT_PAUSE_WORD;
  std::istringstream list(names);
  read_list(list, 1);
  hmm_end_ = entry_count();
  return read_range_lists(mono, word, cls, grammar, expand, false);
}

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
    previous_end = *step.end;
  }
  if (expand != nullptr) {
    std::ifstream in = base_tools::ifstream_regular(expand);
    if (in) read_word(in, grammar_end_);
  }
  std::istringstream phi(BACK_OFF_WORD);
  read_list(phi, grammar_end_);
  expand_end_ = entry_count();
  reset_symbols();
  freeze();
  return 0;
}

int Alphabet::reset_symbols() {
  eps_ = index_of_pron(EPS_WORD, Range(0, 1));
  start_ = index_of_pron(START_WORD, word_label_range());
  end_ = index_of_pron(END_WORD, word_label_range());
  short_pause_symbol_ = index_of_pron(SHORT_PAUSE_WORD, hmm_label_range());
  return 0;
}

int Alphabet::verify() const {
  const int ends[] = {1, hmm_end_, mono_end_, word_end_, class_end_, grammar_end_, expand_end_};
  for (std::size_t i = 1; i < sizeof ends / sizeof ends[0]; ++i) {
    if (ends[i] < ends[i - 1]) {
      ALPHABET_REPORT("range ends out of order: %d before %d", ends[i - 1], ends[i]);
      return -1;
    }
  }
  if (expand_end_ != entry_count()) {
    ALPHABET_REPORT("expand range ends at %d but the table holds %d entries", expand_end_, entry_count());
    return -1;
  }
  return 0;
}

int Alphabet::index_of_pron(const std::string& name, const Range& range) const {
  int found = INVALID_INDEX;
  auto scan = [&](const Tables& tables) {
    const auto span = tables.labels.equal_range(name);
    for (auto it = span.first; it != span.second; ++it) {
      const int label = it->second;
      if (label >= range.first && label < range.second && (found == INVALID_INDEX || label < found)) {
        found = label;
      }
    }
  };
  if (frozen_ != nullptr && range.first < frozen_count()) scan(*frozen_);
  if (!own_.labels.empty()) scan(own_);
  return found;
}

int Alphabet::word_index(const std::string& name) const {
  return index_of_pron(name, Range(mono_end_, expand_end_));
}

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
  count = 1;
  while (word_index(word + "_" + std::to_string(count)) != INVALID_INDEX) ++count;
  return label;
}

Alphabet::Range Alphabet::word_range(const std::string& word) const {
  const int first = word_start_index(word);
  int end = first;
  if (first == INVALID_INDEX) return Range(first, end);
  while (end < entry_count()) {
    const std::string* text = text_of(end);
    if (text == nullptr || *text != word) break;
    ++end;
  }
  return Range(first, end);
}

std::string Alphabet::pron_of_index(int label) const {
  if (label < 0 || label >= entry_count()) return std::string();
  return name_of(label);
}

std::string Alphabet::word_of_pron_index(int label) const {
  if (label < 0 || label >= entry_count()) return std::string();
  const std::string* text = text_of(label);
  return text == nullptr ? std::string() : *text;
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
    add_entry(token, token, Range(expand_end_, entry_count()));
    p = e;
  }
}

void Alphabet::remove_expand_words() {
  if (expand_end_ < 0 || entry_count() <= expand_end_) return;
  // Expand words lie behind the read-only block unless the table was built oddly.
  if (expand_end_ < frozen_count()) unshare();
  const int first = frozen_count();
  for (int label = expand_end_; label < entry_count(); ++label) {
    const auto span = own_.labels.equal_range(own_.entries[static_cast<std::size_t>(label - first)]);
    for (auto it = span.first; it != span.second;) {
      it = it->second >= expand_end_ ? own_.labels.erase(it) : std::next(it);
    }
    own_.texts.erase(label);
  }
  own_.entries.resize(static_cast<std::size_t>(expand_end_ - first));
}

int Alphabet::erase_words() {
  ALPHABET_REPORT("error , forbid using ");
  return -1;
}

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
  const int first = from_range.first < 0 ? 0 : from_range.first;
  const int end = from_range.second > from->entry_count() ? from->entry_count() : from_range.second;
  for (int i = first; i < end; ++i) {
    const std::string& name = from->name_of(i);
    const int label = to->index_of_pron(name, to_range);
    if (label == INVALID_INDEX) {
      ALPHABET_REPORT("error, can not find:%s", name.c_str());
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
  for (int* field : fields) in >> key >> *field;
  long long count = 0;
  in >> key >> count;
  alphabet.clear_tables();
  std::string line, name, text;
  Alphabet::Tables& own = alphabet.own_;
  while (!in.fail() && static_cast<long long>(own.entries.size()) < count) {
    if (!std::getline(in, line)) break;
    if (line.empty()) continue;
    two_tokens(line, name, text);
    if (text.empty()) continue;
    const int label = alphabet.entry_count();
    own.entries.push_back(name);
    own.labels.emplace(name, label);
    own.texts.emplace(label, text);
  }
  alphabet.freeze();
  // Range widths of a table that does not verify can overflow in its users.
  if (alphabet.verify() != 0) in.setstate(std::ios::failbit);
  return in;
}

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
    out << alphabet.name_of(label) << ' ' << alphabet.word_of_pron_index(label) << '\n';
  }
  out.flush();
  return out;
}

}  // namespace DX_SR
