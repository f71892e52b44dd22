#pragma once

// Sessions of the utterance modes (paragraph, free talk, dialogue) through the exports
// over the scripted fakes (tests and benchmarks only). Builds on sentence_rig: detector
// blocks of 6400 bytes (200 ms at 16 kHz) whose speech is scripted per block, one
// recognised path per lattice read.
//
// A `Process` call gives the detector every whole block buffered except a last one that
// only fills it (the buffer must hold more than a block), so after n bytes in all
// (n - 1) / 6400 blocks went to the detector.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/sentence_rig.h"

namespace yk_test {

constexpr int kParagraphMode = 4;
constexpr int kFreeTalkMode = 5;
constexpr int kDialogueMode = 6;
constexpr std::size_t kBlockBytes = 6400;

struct utterance_rig : sentence_rig {
  explicit utterance_rig(bool init_now = true) : sentence_rig(false) {
    if (init_now) initialised = rig.init() == 0;
  }

  /// Begins a session in `mode` with the detector script and the paths of the lattice
  /// reads; the reference (when not null) and key-phrase text (when not empty) set.
  /// The SetReferenceText result (0 success).
  int begin(int mode, const char* reference, const std::string& script, std::vector<best_path> paths = {},
            const std::string& key_phrases = "", bool middle = false) {
    if (h == nullptr) h = rig.open();
    if (h == nullptr) return -1;
    if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr) != 0) return -2;
    if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) != 0) return -3;
    if (middle && MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 12, "true") != 0) return -4;
    rig.fakes.vad.script = script;
    rig.fakes.channels.paths.assign(paths.begin(), paths.end());
    fed = 0;
    int result = 0;
    if (reference != nullptr) {
      result = set_reference(reference, &listed);
      if (result != 0) return result;
    }
    if (!key_phrases.empty())
      result = MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(h, key_phrases.data(), key_phrases.size());
    return result;
  }

  /// Feeds audio that brings the detector to `blocks` blocks in all; the Process result.
  int feed_to(std::size_t blocks) {
    const std::size_t target = blocks * kBlockBytes + 2;
    if (target <= fed) return 0;
    const std::string pcm = bytes(fed, target - fed);
    fed = target;
    return MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size());
  }
  /// Feeds `count` more bytes; the Process result.
  int feed_more(std::size_t count) {
    const std::string pcm = bytes(fed, count);
    fed += count;
    return MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size());
  }
  /// `count` session bytes from session offset `at` (the same offset always gives the
  /// same bytes, and no two blocks are alike).
  static std::string bytes(std::size_t at, std::size_t count) {
    std::string pcm(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
      unsigned x = static_cast<unsigned>(at + i) * 2654435761u;
      x ^= x >> 13;
      x *= 0x5bd1e995u;
      pcm[i] = static_cast<char>(x >> 24);
    }
    return pcm;
  }

  int end() { return MINGW_YK_VOICE_ASR_PronEval_EndSession(h); }

  /// A whole session: `begin`, `feed_to(blocks)` and `end` in turn. "" when each gives 0,
  /// else the failing step with its result and the error code.
  std::string run(int mode, const char* reference, const std::string& script, std::vector<best_path> paths,
                  std::size_t blocks, const std::string& key_phrases = "") {
    const auto failed = [](const char* step, int result) {
      return std::string(step) + " gave " + std::to_string(result) + ", code " +
             std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
    };
    if (const int r = begin(mode, reference, script, std::move(paths), key_phrases); r != 0) return failed("begin", r);
    if (const int r = feed_to(blocks); r != 0) return failed("feed", r);
    if (const int r = end(); r != 0) return failed("end", r);
    return "";
  }

  /// The result document as text ("" when there is none).
  std::string document() {
    const char* json = nullptr;
    std::uint64_t len = 0;
    if (MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) != 0) return "<failed>";
    return json == nullptr ? std::string() : std::string(json, len);
  }

  std::size_t fed = 0;              // session bytes fed
  std::vector<std::string> listed;  // the words SetReferenceText returned
};

/// "hits=[..] tags=[..]": key-phrase hits, unkey hits, and keyword_tag per word.
inline std::string keywords_of(const nlohmann::json& doc) {
  std::string out = "hits=";
  for (const auto& v : doc["keyword_hits"]) out += num(v) + ",";
  out += " ukey=";
  for (const auto& v : doc["ukeyword_hits"]) out += num(v) + ",";
  out += " tags=";
  if (doc["words"].is_array())
    for (const auto& w : doc["words"]) out += std::to_string(w["keyword_tag"].get<int>());
  return out;
}

}  // namespace yk_test
