// Word-to-pronunciation look-ups (pron_evaluate_w2p::process) over hand-made lexicons:
// a 30-word English sentence whose words the lexicon holds, and a 100-character Chinese
// paragraph (segmentation, look-up and the split into characters). Time per call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/text/w2p_kit.h"
#include "text/pron_evaluate_w2p.h"

using namespace yk_asr_pronunciation_evaluate;

namespace {

// Fills in only the word field; the other fields of each word_t keep their value-initialised
// state.
std::vector<word_t> words_of(const std::vector<std::string>& texts) {
  std::vector<word_t> words(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) words[i].word = texts[i];
  return words;
}

// Times process on words that are all in the lexicon; the one entry of the "expand" text, tomato,
// does not occur in the sentence. Building the kit and initialising w2p stay outside the timed
// loop.
void BM_EnglishSentence30(benchmark::State& state) {
  const w2p_kit::Lexicon lexicon = {
      {"the", {"dh ah", "dh iy"}}, {"quick", {"k w ih k"}},     {"brown", {"b r aw n"}},
      {"fox", {"f aa k s"}},       {"jumps", {"jh ah m p s"}},  {"over", {"ow v er"}},
      {"lazy", {"l ey z iy"}},     {"dog", {"d ao g"}},         {"and", {"ah n d", "ae n d"}},
      {"runs", {"r ah n z"}},      {"away", {"ah w ey"}},       {"from", {"f r ah m"}},
      {"a", {"ah", "ey"}},         {"small", {"s m ao l"}},     {"cat", {"k ae t"}},
  };
  w2p_kit::Kit kit(lexicon, {}, {{"expand", "tomato t-ah-m-aa1-t-ow0\n"}});
  pron_evaluate_w2p w2p;
  // The order matters: load runs only on a kit that was built, and init only after a successful
  // load.
  if (!kit.ok || !kit.load() || !w2p.init(kit.alphabet, kit.lextree, "expand", kit.seg_dict, "", 0)) {
    state.SkipWithError("cannot build the lexicon");
    return;
  }
  std::vector<std::string> texts;
  // Cycles through the 15 lexicon entries, so each word appears twice in the 30.
  for (int i = 0; static_cast<int>(texts.size()) < 30; ++i) texts.push_back(lexicon[i % lexicon.size()].first);
  const std::vector<word_t> sentence = words_of(texts);
  for (auto _ : state) {
    // process works on the vector it is given, so each pass starts from a fresh copy; the copy is
    // part of the measured time.
    std::vector<word_t> words = sentence;
    benchmark::DoNotOptimize(w2p.process(words));
  }
}
BENCHMARK(BM_EnglishSentence30);

// Feeds two-character phrases, which the lexicon holds both whole and as single characters, and
// expects process to hand back one word per character.
void BM_ChineseParagraph100(benchmark::State& state) {
  const std::string zhong = "\xD6\xD0", guo = "\xB9\xFA", ni = "\xC4\xE3", hao = "\xBA\xC3", ren = "\xC8\xCB",
                    min = "\xC3\xF1", wo = "\xCE\xD2", men = "\xC3\xC7";
  const w2p_kit::Lexicon lexicon = {
      {zhong, {"zh ong1"}}, {guo, {"g uo2"}},  {ni, {"n i3"}},   {hao, {"h ao3", "h ao4"}},
      {ren, {"r en2"}},     {min, {"m in2"}},  {wo, {"iuu o3"}}, {men, {"m en1"}},
      {zhong + guo, {"zh ong1 g uo2"}},        {ni + hao, {"n i3 h ao3", "n i3 h ao4"}},
      {ren + min, {"r en2 m in2"}},            {wo + men, {"iuu o3 m en1"}},
  };
  const std::vector<std::string> phrases = {zhong + guo, ni + hao, ren + min, wo + men};
  w2p_kit::Kit kit(lexicon, phrases, {});
  pron_evaluate_w2p w2p;
  if (!kit.ok || !kit.load() || !w2p.init(kit.alphabet, kit.lextree, "expand", "pinyin", kit.seg_dict, "", 1)) {
    state.SkipWithError("cannot build the lexicon");
    return;
  }
  std::vector<std::string> texts;
  // 50 phrases of two characters make the 100: the first two phrases come up 13 times, the other
  // two 12 times.
  for (int i = 0; texts.size() < 50; ++i) texts.push_back(phrases[i % phrases.size()]);
  const std::vector<word_t> paragraph = words_of(texts);
  for (auto _ : state) {
    std::vector<word_t> words = paragraph;
    // The size check shows that words is rewritten in place, from 50 phrases to 100 characters. A
    // run that fails or splits differently is reported as an error instead of a time.
    if (w2p.process(words) != 0 || words.size() != 100) {
      state.SkipWithError("the paragraph did not split into 100 characters");
      return;
    }
  }
}
BENCHMARK(BM_ChineseParagraph100);

}  // namespace
