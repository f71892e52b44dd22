#pragma once

// Whole sentence-family evaluations through the exports over the scripted fakes (tests
// and benchmarks only): a host rig with a small English vocabulary, best paths built from
// spoken words, and a compact text form of result documents to compare with.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/eval_host_rig.h"

namespace yk_test {

/// One recognised word: its phones, each `frames` long with confidence `conf` per frame.
struct spoken {
  std::string word;
  std::vector<std::string> phones;
  float conf = 1.0f;
  int frames = 10;
};

/// The best path the recogniser gives for the words, from frame `start` on: the word
/// label stands before its last phone, phones are "l-p+r" with cumulative frame and score.
/// With `restarts` the network restarts after each word, as the decoder records it: a
/// start-symbol record with a confidence sum of 0 while the phones keep the running sum.
inline best_path path_of(const std::vector<spoken>& words, int start = 0, bool restarts = false) {
  best_path path;
  int frame = start;
  float score = 0.0f;
  if (start > 0) path.push_back({"<s>", start, 0.0f, 1});
  for (const spoken& w : words) {
    if (restarts && frame > start) path.push_back({"<s>", frame, 0.0f, 1});
    for (std::size_t i = 0; i < w.phones.size(); ++i) {
      if (i + 1 == w.phones.size()) path.push_back({w.word, frame, score, 0});
      frame += w.frames;
      score += w.conf * static_cast<float>(w.frames);
      path.push_back({"x-" + w.phones[i] + "+y", frame, score, 1});
    }
  }
  return path;
}

/// The vocabulary of the rig's dictionaries.
inline std::vector<std::string> phones_of(const std::string& word) {
  static const std::map<std::string, std::vector<std::string>> kPhones = {
      {"hello", {"hh", "ax", "l", "ow"}}, {"world", {"w", "er", "l", "d"}}, {"big", {"b", "ih", "g"}},
      {"bag", {"b", "ae", "g"}},          {"cat", {"k", "ae", "t"}},         {"the", {"dh", "ax"}},
      {"colour", {"k", "ah", "l", "er"}}, {"color", {"k", "ah", "l", "er"}}, {"dog", {"d", "ao", "g"}},
      {"blorp", {"b", "l", "ao", "r", "p"}}};
  auto it = kPhones.find(word);
  return it == kPhones.end() ? std::vector<std::string>{} : it->second;
}

/// A spoken word of the vocabulary with confidence `conf` per frame.
inline spoken say(const std::string& word, float conf = 1.0f, int frames = 10) {
  return {word, phones_of(word), conf, frames};
}

inline std::vector<std::string> words_of_json_array(const std::string& json) {
  std::vector<std::string> out;
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_array())
    for (const auto& e : j) out.push_back(e.get<std::string>());
  return out;
}

/// SetReferenceText on handle `h`: its result (0 success), the words it lists into
/// `words` when not null.
inline int set_reference_on(void* h, const std::string& reference, std::vector<std::string>* words) {
  const char* out = nullptr;
  std::uint64_t out_len = 0;
  const int result = MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(), &out, &out_len);
  if (words != nullptr) *words = words_of_json_array(out == nullptr ? "" : std::string(out, out_len));
  return result;
}

/// The result document of handle `h` (null document on failure).
inline nlohmann::json result_on(void* h) {
  const char* json = nullptr;
  std::uint64_t len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) != 0 || json == nullptr) return nullptr;
  return nlohmann::json::parse(std::string(json, len));
}

/// English host over the fakes with the mode classes themselves; "score.scale" 100, a
/// fluency model covering the vocabulary (every phone 0.1 s on average), detector blocks
/// of 6400 bytes with speech from the first block.
struct sentence_rig {
  explicit sentence_rig(bool init_now = true) : rig(0, false) {
    rig.kit.keys["score.scale"] = "100";
    rig.kit.keys["paragrapha.delay_words_num"] = "2";
    rig.kit.keys["paragrapha.last_word_delay_time"] = "300";
    std::string fluency;
    for (const char* p : {"hh", "ax", "l", "ow", "w", "er", "d", "b", "ih", "g", "ae", "k", "t", "dh", "ah", "ao",
                          "r", "p"})
      fluency += std::string(p) + " 0.1 0.05\n";
    rig.kit.resources["fluency"] = fluency;
    rig.kit.resources["en_word_prons"] =
        "hello hh ax l ow\ncat k ae t\ncolour k ah l er\ncolor k ah l er\nbig b ih g\nbag b ae g\n";
    for (const char* w : {"hello", "world", "big", "bag", "cat", "the", "colour", "color", "dog", "blorp"}) {
      std::string pron;
      for (const std::string& p : phones_of(w)) pron += (pron.empty() ? "" : " ") + p;
      rig.fakes.w2p.dict[w] = {pron};
    }
    rig.fakes.vad.block_bytes = 6400;
    rig.fakes.vad.speech_block = 0;
    if (init_now) initialised = rig.init() == 0;
  }

  /// A handle in `mode` with a begun session (merging as given) and the reference set;
  /// null when a step fails.
  void* session(int mode, const std::string& reference, bool merge = true, std::vector<std::string>* words = nullptr) {
    if (begin_session(mode) == nullptr) return nullptr;
    if (!merge && MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 10, "false") != 0) return nullptr;
    std::vector<std::string> listed;
    if (set_reference(reference, &listed) != 0) return nullptr;
    if (words != nullptr) *words = std::move(listed);
    return h;
  }

  /// The handle (opened when there is none) in `mode` with a begun session; null when a
  /// step fails.
  void* begin_session(int mode) {
    if (h == nullptr) h = rig.open();
    if (h == nullptr) return nullptr;
    if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr) != 0) return nullptr;
    if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) != 0) return nullptr;
    return h;
  }

  /// SetReferenceText on the handle: its result (0 success), the words it lists into
  /// `words` when not null.
  int set_reference(const std::string& reference, std::vector<std::string>* words = nullptr) {
    return set_reference_on(h, reference, words);
  }

  /// `ms` milliseconds of audio whose bytes never repeat a 6400-byte block.
  static std::string audio(int ms, unsigned seed = 1) {
    std::string pcm(static_cast<std::size_t>(ms) * 32, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : pcm) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
    return pcm;
  }

  int process(const std::string& pcm) { return MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()); }

  /// The result document of the handle (null document on failure).
  nlohmann::json result() { return result_on(h); }

  /// Lattice reads (first pass and forced alignments) since the journal was cleared.
  std::size_t decodes() const { return rig.fakes.calls("lattice ").size(); }

  static std::vector<std::string> words_of_array(const std::string& json) { return words_of_json_array(json); }

  host_rig rig;
  bool initialised = false;
  void* h = nullptr;
};

inline std::string num(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v.get<double>());
  return buf;
}

/// "acc=.. flu=.. comp=.. score=.. sid=.. rid=.." of a result document.
inline std::string head_of(const nlohmann::json& doc) {
  return "acc=" + num(doc["pron_accuracy"]) + " flu=" + num(doc["pron_fluency"]) +
         " comp=" + num(doc["pron_completion"]) + " score=" + num(doc["score"]) +
         " sid=" + std::to_string(doc["sentence_id"].get<int>()) +
         " rid=" + std::to_string(doc["reftext_id"].get<int>());
}

/// One line per word: "word/rword tag begin-end acc [phone:acc ...]".
inline std::vector<std::string> words_of(const nlohmann::json& doc) {
  std::vector<std::string> out;
  if (!doc["words"].is_array()) return out;
  for (const auto& w : doc["words"]) {
    std::string line = w["word"].get<std::string>() + "/" + w["rword"].get<std::string>() + " " +
                       std::to_string(w["tag"].get<int>()) + " " + std::to_string(w["mbtm"].get<int>()) + "-" +
                       std::to_string(w["metm"].get<int>()) + " " + num(w["pron_accuracy"]) + " [";
    if (w["phones"].is_array())
      for (const auto& p : w["phones"])
        line += p["phone"].get<std::string>() + ":" + num(p["pron_accuracy"]) + " ";
    out.push_back(line + "]");
  }
  return out;
}

/// The Chinese words of the user-word tests, in GBK: hao3 (好), its sound-alike hao4 (号)
/// and shi4 (是), put into the rig's kit resources and the fakes' pronunciations, with
/// detector blocks of 6,400 bytes and a score scale of 100.
inline void add_hao_shi_words(host_rig& rig) {
  const std::string hao = "\xBA\xC3", hao4 = "\xBA\xC5", shi = "\xCA\xC7";
  rig.kit.keys["score.scale"] = "100";
  rig.kit.resources["base_words"] = hao + "\n" + hao4 + "\n" + shi + "\n";
  rig.kit.resources["mono_syll"] = "hao3 hao3 h-ao3 2\nhao4 hao4 h-ao4 2\nshi4 shi4 sh-i4 2\n";
  rig.kit.resources["word2pinyin"] = hao + " hao3\n" + hao4 + " hao4\n" + shi + " shi4\n";
  rig.kit.resources["syll2word"] = "hao4 " + hao4 + "\nshi4 " + shi + "\n";
  rig.kit.resources["fluency"] = "h 0.1 0.05\nao4 0.1 0.05\nsh 0.1 0.05\ni4 0.1 0.05\n";
  rig.fakes.w2p.dict = {{hao, {"h ao3"}}, {hao4, {"h ao4"}}, {shi, {"sh i4"}}};
  rig.fakes.w2p.pinyin = {{"hao4", {"h ao4"}}, {"shi4", {"sh i4"}}};
  rig.fakes.w2p.splits[hao4] = {{hao4, "h ao4"}};
  rig.fakes.w2p.splits[shi] = {{shi, "sh i4"}};
  rig.fakes.vad.block_bytes = 6400;
}

}  // namespace yk_test
