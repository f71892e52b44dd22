#pragma once

// Fixture generator of the word-to-pronunciation tests (tests, benchmark, fuzz target):
// from a lexicon ("word" -> pronunciations as blank-separated phones) it writes into a
// scratch folder, which TMPDIR names while the kit lives (the segmenter keeps its cache
// there):
//   w2p.alphabet   text form: every phone of the lexicon (and `extra_phones`) as an HMM
//                  and a monophone, "<s>", "</s>", then "word_k word" per pronunciation
//   w2p.lextree    the lexicon tree over it, binary
//   seg.dict       the segmenter's word list, one word a line
//   res.pack       a resource package of `resources` (id -> text), loaded into the
//                  process-wide reader by `load()`
// GBK words pass through as bytes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/resource_packer.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/support/files.h"

namespace w2p_kit {

/// A fresh folder that TMPDIR names while the object lives; removed with its content.
class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yk_w2p_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
    const char* old = std::getenv("TMPDIR");
    m_had_old = old != nullptr;
    if (m_had_old) m_old = old;
    if (!m_dir.empty()) setenv("TMPDIR", m_dir.c_str(), 1);
  }
  ~scratch_dir() {
    if (m_had_old)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::filesystem::path& dir() const { return m_dir; }

 private:
  std::filesystem::path m_dir;
  std::string m_old;
  bool m_had_old = false;
};

using Lexicon = std::vector<std::pair<std::string, std::vector<std::string>>>;

class Kit {
 public:
  Kit(const Lexicon& lexicon, const std::vector<std::string>& seg_words,
      const std::map<std::string, std::string>& resources, const std::vector<std::string>& extra_phones = {}) {
    const std::filesystem::path dir = tmp.dir();
    if (dir.empty()) {
      error = "scratch folder";
      return;
    }
    alphabet = (dir / "w2p.alphabet").string();
    lextree = (dir / "w2p.lextree").string();
    seg_dict = (dir / "seg.dict").string();
    package = (dir / "res.pack").string();

    std::vector<std::string> phones;
    std::set<std::string> seen;
    auto add_phone = [&](const std::string& p) {
      if (seen.insert(p).second) phones.push_back(p);
    };
    add_phone("sil");
    for (const std::string& p : extra_phones) add_phone(p);
    std::string words = "<s> <s>\n</s> </s>\n", lexicon_text;
    for (const auto& [word, prons] : lexicon) {
      for (std::size_t k = 0; k < prons.size(); ++k) {
        const std::string name = word + "_" + std::to_string(k);
        words += name + " " + word + "\n";
        lexicon_text += name + " " + word + " " + prons[k] + "\n";
        std::string phone;
        for (char c : prons[k] + " ") {
          if (c != ' ') {
            phone += c;
          } else if (!phone.empty()) {
            add_phone(phone);
            phone.clear();
          }
        }
      }
    }
    std::string monos;
    for (const std::string& p : phones) monos += p + "\n";
    const std::string hmm_list = write("hmm.list", "sp\n" + monos), mono_list = write("mono.list", monos),
                      word_list = write("word.list", words), cls = write("class.list", ""),
                      grammar = write("grammar.list", "$g1 $g1\n"), expand = write("expand.list", "$e1 $e1\n"),
                      lex = write("lexicon.txt", lexicon_text), tied = write("tied.list", "sp\n" + monos);
    DX_SR::Alphabet labels;
    if (labels.parse_resource(DX_SR::Alphabet::kHmmNamesFromList, hmm_list.c_str(), mono_list.c_str(),
                              word_list.c_str(), cls.c_str(), grammar.c_str(), expand.c_str(), false) != 0) {
      error = "alphabet";
      return;
    }
    {
      std::ofstream out(alphabet, std::ios::binary);
      out << labels;
    }
    DX_SR::LexiconTree tree;
    if (tree.parse_resource(&labels, lex.c_str(), tied.c_str()) != 0) {
      error = "lexicon tree";
      return;
    }
    {
      std::ofstream out(lextree, std::ios::binary);
      if (tree.write_bin(out) != 0) {
        error = "lexicon tree write";
        return;
      }
    }
    std::string seg_text;
    for (const std::string& w : seg_words) seg_text += w + "\n";
    yk_test::write_file(seg_dict, seg_text);

    std::string list;
    for (const auto& [id, text] : resources) list += write("res_" + id, text) + "  " + id + "\n";
    if (list.empty()) list = write("res_none", "") + "  none\n";
    if (!yk_asr_resource_packer::resource_packer::pack("w2p", "tests", write("res.list", list), package)) {
      error = "package";
      return;
    }
    ok = true;
  }

  /// Makes the kit's package the process-wide one.
  bool load() const { return yk_asr_resource_packer::resource_packer::instance().load_packer(package); }

  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (tmp.dir() / name).string();
    yk_test::write_file(path, text);
    return path;
  }

  scratch_dir tmp;
  std::string alphabet, lextree, seg_dict, package;
  bool ok = false;
  std::string error;  // the step that failed
};

}  // namespace w2p_kit
