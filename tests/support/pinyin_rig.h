#pragma once

// Whole pinyin-mode evaluations through the exports over the scripted fakes (tests and
// benchmarks only): a Chinese host rig whose syllables are initial plus toned final,
// characters with their readings, and best paths built from spoken syllables.
//
// Output phone form: every syllable's phones stay as they are (one unit per phone), so
// what a result shows is what the path said; a few syllables are declared similar.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sentence_rig.h"

namespace yk_test {

/// The syllables of the rig and their phones.
inline const std::map<std::string, std::vector<std::string>>& pinyin_syllables() {
  static const std::map<std::string, std::vector<std::string>> kTable = {
      {"ni3", {"n", "i3"}},      {"hao3", {"h", "ao3"}},    {"wo3", {"w", "o3"}},      {"zhong1", {"zh", "ong1"}},
      {"zhong4", {"zh", "ong4"}}, {"zhong3", {"zh", "ong3"}}, {"guo2", {"g", "uo2"}},    {"ma1", {"m", "a1"}},
      {"ma3", {"m", "a3"}},      {"xi1", {"x", "i1"}},      {"an1", {"an1"}},          {"xian1", {"x", "ian1"}},
      {"zhi3", {"zh", "i3"}},    {"zi4", {"z", "i4"}},      {"nan1", {"n", "an1"}},    {"jian1", {"j", "i", "an1"}},
      {"le5", {"l", "e5"}},      {"liao3", {"l", "iao3"}},  {"ta1", {"t", "a1"}},      {"hang2", {"h", "ang2"}},
      {"xing2", {"x", "ing2"}},  {"chang2", {"ch", "ang2"}}, {"zhang3", {"zh", "ang3"}}, {"shi4", {"sh", "i4"}},
      {"de5", {"d", "e5"}},      {"di4", {"d", "i4"}},      {"kan4", {"k", "an4"}},    {"kan1", {"k", "an1"}},
      {"wei2", {"w", "ei2"}},    {"wei4", {"w", "ei4"}},    {"dou1", {"d", "ou1"}},    {"du1", {"d", "u1"}},
      {"jiao4", {"j", "iao4"}},  {"jue2", {"j", "ue2"}},    {"hai2", {"h", "ai2"}},    {"huan2", {"h", "uan2"}},
      {"bo1", {"b", "o1"}},      {"bao2", {"b", "ao2"}},    {"zong4", {"z", "ong4"}},  {"hao4", {"h", "ao4"}},
      {"de2", {"d", "e2"}},      {"dei3", {"d", "ei3"}},    {"chong2", {"ch", "ong2"}}, {"shao3", {"sh", "ao3"}},
      {"shao4", {"sh", "ao4"}},  {"an4", {"an4"}},          {"le4", {"l", "e4"}},      {"ma5", {"m", "a5"}},
      {"zong5", {"z", "ong5"}},  {"an5", {"an5"}},          {"ang1", {"ang1"}}};
  return kTable;
}

/// GBK characters of the rig and their readings.
inline const std::vector<std::pair<std::string, std::vector<std::string>>>& pinyin_characters() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kTable = {
      {"\xCE\xD2", {"wo3"}},                 // wo
      {"\xD6\xD0", {"zhong1", "zhong4"}},    // zhong
      {"\xB9\xFA", {"guo2"}},                // guo
      {"\xC1\xCB", {"le5", "liao3"}},        // le
      {"\xC4\xE3", {"ni3"}},                 // ni
      {"\xBA\xC3", {"hao3", "hao4"}},        // hao
      {"\xD0\xD0", {"hang2", "xing2"}},      // hang / xing
      {"\xB3\xA4", {"chang2", "zhang3"}},    // chang / zhang
      {"\xB5\xC4", {"de5", "di4"}},          // de / di
      {"\xBF\xB4", {"kan4", "kan1"}},        // kan
      {"\xCE\xAA", {"wei2", "wei4"}},        // wei
      {"\xB6\xBC", {"dou1", "du1"}},         // dou / du
      {"\xBE\xF5", {"jiao4", "jue2"}},       // jiao / jue
      {"\xBB\xB9", {"hai2", "huan2"}},       // hai / huan
      {"\xB1\xA1", {"bo1", "bao2"}},         // bo / bao
      {"\xB5\xC3", {"de2", "dei3"}},         // de / dei
      {"\xB5\xD8", {"di4", "de5"}},          // di / de
      {"\xD6\xD8", {"zhong4", "chong2"}},    // zhong / chong
      {"\xC9\xD9", {"shao3", "shao4"}}};     // shao
  return kTable;
}

inline std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

/// A spoken syllable of the rig with confidence `conf` per frame.
inline spoken say_py(const std::string& syllable, float conf = 1.0f, int frames = 10) {
  auto it = pinyin_syllables().find(syllable);
  return {syllable, it == pinyin_syllables().end() ? std::vector<std::string>{} : it->second, conf, frames};
}

/// Chinese host over the fakes with the mode classes; "score.scale" 100, detector blocks
/// of 6400 bytes with speech from the first block.
struct pinyin_rig {
  /// `extra`: further GBK characters with readings from the syllable table; `tables`:
  /// resource texts that replace the rig's own (for example "pinyin_rescore").
  explicit pinyin_rig(const std::map<std::string, std::string>& keys = {},
                      const std::vector<std::pair<std::string, std::vector<std::string>>>& extra = {},
                      const std::map<std::string, std::string>& tables = {})
      : rig(1, false) {
    rig.kit.keys["score.scale"] = "100";
    for (const auto& [k, v] : keys) rig.kit.keys[k] = v;
    std::string mono_syll, fluency, base_words, word2pinyin;
    std::map<std::string, bool> phones;
    for (const auto& [syllable, ph] : pinyin_syllables()) {
      std::string counts;
      for (std::size_t k = 0; k < ph.size(); ++k) counts += k == 0 ? "1" : "-1";
      mono_syll += syllable + " " + joined(ph, "-") + " " + joined(ph, "-") + " " + counts + "\n";
      rig.fakes.w2p.pinyin[syllable] = {joined(ph, " ")};
      rig.fakes.w2p.splits[syllable] = {{syllable, joined(ph, " ")}};
      for (const std::string& p : ph) phones[p] = true;
    }
    for (const auto& [p, unused] : phones) fluency += p + " 0.1 0.05\n";
    std::vector<std::pair<std::string, std::vector<std::string>>> characters = pinyin_characters();
    characters.insert(characters.end(), extra.begin(), extra.end());
    for (const auto& [ch, readings] : characters) {
      base_words += ch + "\n";
      word2pinyin += ch + " " + joined(readings, " ") + "\n";
      std::vector<std::string> prons;
      for (const std::string& r : readings) prons.push_back(joined(pinyin_syllables().at(r), " "));
      rig.fakes.w2p.dict[ch] = prons;
    }
    rig.kit.resources["mono_syll"] = mono_syll;
    rig.kit.resources["fluency"] = fluency;
    rig.kit.resources["base_words"] = base_words;
    rig.kit.resources["word2pinyin"] = word2pinyin;
    rig.kit.resources["pinyin_rescore"] = "bo1 1.0\n";
    rig.kit.resources["syll2word"] = "wo3 \xCE\xD2\nzhong4 \xD6\xD0\n";
    // Two-field lines are the comparer's similar syllables, three-field lines the score
    // optimisation's phone similarities: one resource serves both readers.
    rig.kit.resources["pinyin_monosim"] = "zhi zi\nan nan\njian an\nzhong zong\nzh z 0.8\n";
    for (const auto& [id, text] : tables) rig.kit.resources[id] = text;
    rig.fakes.vad.block_bytes = 6400;
    rig.fakes.vad.speech_block = 0;
    initialised = rig.init() == 0;
  }

  /// A handle in the pinyin mode with a begun session (merging as given) and the
  /// reference set; null when a step fails.
  void* session(const std::string& reference, bool merge = true) {
    if (h == nullptr) h = rig.open();
    if (h == nullptr) return nullptr;
    if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 8, nullptr) != 0) return nullptr;
    if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) != 0) return nullptr;
    if (!merge && MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 10, "false") != 0) return nullptr;
    if (set_reference(reference) != 0) return nullptr;
    return h;
  }

  int set_reference(const std::string& reference, std::vector<std::string>* words = nullptr) {
    return set_reference_on(h, reference, words);
  }

  int process(const std::string& pcm) { return MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()); }

  nlohmann::json result() { return result_on(h); }

  /// The candidate groups of the last reference network the builder made, as texts.
  std::vector<std::vector<std::string>> last_network_groups() const {
    std::vector<std::vector<std::string>> groups;
    std::string net;
    for (const auto& e : rig.fakes.journal)
      if (e.compare(0, 6, "child ") == 0) net = e;
    const std::size_t open = net.find("net[");
    const std::size_t close = net.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return groups;
    const std::string body = net.substr(open + 4, close - open - 4);
    std::size_t at = 0;
    while (at <= body.size()) {
      const std::size_t slash = std::min(body.find('/', at), body.size());
      std::vector<std::string> group;
      std::size_t w = at;
      while (w < slash) {
        const std::size_t semi = std::min(body.find(';', w), slash);
        const std::string entry = body.substr(w, semi - w);
        group.push_back(entry.substr(0, entry.find(':')));
        w = semi + 1;
      }
      groups.push_back(group);
      at = slash + 1;
    }
    return groups;
  }

  host_rig rig;
  bool initialised = false;
  void* h = nullptr;
};

}  // namespace yk_test
