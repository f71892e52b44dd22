#pragma once

// Test helpers for the grammar builder: an alphabet text over a word list, a
// brute-force n-gram counter, seeded random corpora, the sentences of a licence text
// and a scratch folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "tests/support/files.h"

namespace grammar_kit {

using Sentence = std::vector<std::string>;  // words without the sentence marks

/// Alphabet text: 0 "<eps>", 1 "LVCSR_0", 2 "<s>", 3 "</s>", then "w_0" for each word
/// from label 4 on, and "#phi" as the only expand symbol behind them.
inline std::string alphabet_text(const std::vector<std::string>& words) {
  const int word_end = 4 + static_cast<int>(words.size());
  std::ostringstream out;
  out << "eps 0\nstart 2\nend 3\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 1\n"
      << "word_label_range " << word_end << "\nclass_label_range " << word_end << "\ngrammar_label_range "
      << word_end << "\nexpand_label_range " << word_end + 1 << "\nentry_cnt " << word_end + 1 << "\n";
  out << "<eps> <eps>\nLVCSR_0 LVCSR\n<s> <s>\n</s> </s>\n";
  for (const std::string& w : words) out << w << "_0 " << w << "\n";
  out << "#phi #phi\n";
  return out.str();
}

inline DX_SR::Alphabet alphabet_of(const std::vector<std::string>& words) {
  DX_SR::Alphabet a;
  std::istringstream in(alphabet_text(words));
  in >> a;
  EXPECT_FALSE(in.fail()) << "the test's alphabet does not verify";
  return a;
}

/// Distinct words of the corpus, in byte order.
inline std::vector<std::string> vocabulary(const std::vector<Sentence>& corpus) {
  std::set<std::string> words;
  for (const Sentence& s : corpus) words.insert(s.begin(), s.end());
  return {words.begin(), words.end()};
}

/// "<s> w1 ... wn </s>", as the builder hands sentences to the counter.
inline std::string marked(const Sentence& s) {
  std::string text = "<s>";
  for (const std::string& w : s) text += " " + w;
  return text + " </s>";
}

/// N-gram probabilities counted the plain way: count(h w) over the number of distinct
/// words seen after h, for every n-gram of orders 1 to 3 within a marked sentence.
class BruteCounter {
 public:
  explicit BruteCounter(const std::vector<Sentence>& corpus) {
    for (const Sentence& s : corpus) {
      Sentence words{"<s>"};
      words.insert(words.end(), s.begin(), s.end());
      words.push_back("</s>");
      for (std::size_t n = 1; n <= 3; ++n) {
        for (std::size_t i = 0; i + n <= words.size(); ++i) {
          const Sentence gram(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i + n));
          ++counts_[gram];
          followers_[Sentence(gram.begin(), gram.end() - 1)].insert(gram.back());
        }
      }
    }
  }
  /// Every counted n-gram with its count.
  const std::map<Sentence, int>& counts() const { return counts_; }
  double prob(const Sentence& gram) const {
    return static_cast<double>(counts_.at(gram)) /
           static_cast<double>(followers_.at(Sentence(gram.begin(), gram.end() - 1)).size());
  }

 private:
  std::map<Sentence, int> counts_;
  std::map<Sentence, std::set<std::string>> followers_;
};

/// Sentences of 1 to 8 words over a small vocabulary, from a fixed seed.
inline std::vector<Sentence> random_corpus(unsigned seed, int sentences, int vocabulary_size) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(1, 8), word(0, vocabulary_size - 1);
  std::vector<Sentence> corpus;
  for (int i = 0; i < sentences; ++i) {
    Sentence s;
    for (int n = length(rng); n > 0; --n) s.push_back("w" + std::to_string(word(rng)));
    corpus.push_back(s);
  }
  return corpus;
}

/// The sentences of an English text: split at '.', ';', ':', '!' and '?', words of
/// letters (and inner apostrophes dropped) in lower case.
inline std::vector<Sentence> english_sentences(const std::string& text) {
  std::vector<Sentence> corpus;
  Sentence current;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) current.push_back(word);
    word.clear();
  };
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      word += static_cast<char>(std::tolower(u));
    } else if (c == '\'') {
      continue;
    } else {
      end_word();
      if (c == '.' || c == ';' || c == ':' || c == '!' || c == '?') {
        if (!current.empty()) corpus.push_back(current);
        current.clear();
      }
    }
  }
  end_word();
  if (!current.empty()) corpus.push_back(current);
  return corpus;
}

/// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yk_gram_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace grammar_kit
