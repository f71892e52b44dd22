// libFuzzer target: the input cut at NUL bytes into a GBK text, a phone string and a
// pinyin text. A service over a small Chinese lexicon (made once per process) runs
// process_chinese on the text's words, chinese_split of the whole text with the phone
// string (strict and lenient), the splitters on their own, and process_pinyin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/fuzz_input.h"
#include "tests/text/w2p_kit.h"
#include "text/pron_evaluate_w2p.h"

using namespace yk_asr_pronunciation_evaluate;

namespace {

const std::string kZhong = "\xD6\xD0", kGuo = "\xB9\xFA", kNi = "\xC4\xE3", kHao = "\xBA\xC3", kRen = "\xC8\xCB";

struct service {
  service()
      : kit({{kZhong, {"zh ong1"}},
             {kGuo, {"g uo2"}},
             {kNi, {"n i3"}},
             {kHao, {"h ao3", "h ao4"}},
             {kZhong + kGuo, {"zh ong1 g uo2"}},
             {kNi + kHao, {"n i3 h ao3"}},
             {kZhong + kGuo + kRen, {"zh ong1 g uo2 r en2"}}},
            {kZhong + kGuo, kNi + kHao},
            {{"expand", kRen + " r-en2\nab a-b\n"}, {"pinyin", "hao3 x h-ao3 y\nguo2 x g-uo2 y\n"}}) {
    if (!kit.ok || !kit.load() ||
        !w2p.init(kit.alphabet, kit.lextree, "expand", "pinyin", kit.seg_dict, "", 1))
      std::abort();  // the harness cannot run at all
  }
  w2p_kit::Kit kit;
  pron_evaluate_w2p w2p;
};

std::vector<word_t> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<word_t> words;
  std::string t;
  while (in >> t) {
    words.emplace_back();
    words.back().word = t;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the process (the segmenter's cache lives in its folder); only the folder goes
  // at exit, so that runs do not pile folders up in the temporary folder.
  static service* s = [] {
    static service* made = new service();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made->kit.tmp.dir(), ignored);
    });
    return made;
  }();
  const std::vector<std::string> parts = yk_fuzz::split_input(data, size, 3);

  std::vector<word_t> words = words_of(parts[0]);
  (void)s->w2p.process(words);

  word_t phrase;
  phrase.word = parts[0];
  phrase.type = 100;
  phrase.prons.emplace_back();
  for (const word_t& phone : words_of(parts[1])) {
    phrase.prons.back().phones.emplace_back();
    phrase.prons.back().phones.back().name = phone.word;
  }
  std::vector<word_t> chars;
  (void)s->w2p.chinese_split(phrase, chars, true);
  (void)s->w2p.chinese_split(phrase, chars, false);

  std::vector<std::string> texts, out;
  (void)pron_evaluate_w2p::word2char(parts[0], texts);
  (void)s->w2p.split_phones_sequence(texts, parts[1], out);
  (void)s->w2p.hard_split(texts, parts[1], out);
  std::string best;
  (void)s->w2p.find_monos(parts[1], texts.empty() ? kZhong : texts[0], best, size % 7);

  std::vector<word_t> syllables = words_of(parts[2]);
  (void)s->w2p.process_pinyin(syllables);
  return 0;
}
