#pragma once

// What a host relies on when it streams audio through the exported interface: the result
// of a session does not depend on how the PCM is cut into Process calls, nor on what the
// handle did before (earlier sessions, a session cut short, another mode, parameters
// changed and set back); degenerate audio gives a documented failure or a valid document.
// The checks run a table of sessions on whatever kit the including test started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"

namespace yk_test::stream_invariance {

/// One session of the table: a mode, its reference (empty for free talk) and the audio.
struct Case {
  std::string name;
  int mode;
  std::string reference;
  std::string pcm;
  const char* merge = nullptr;  // YKASR_PARAM_MERGE_REFERENCE, left at its default when null
  bool middle = false;          // YKASR_PARAM_OUTPUT_MIDDLE_RESULT
};

/// One case per mode that takes audio, on the card and LibriVox recordings; the debug
/// word mode only where the kit serves it (`word_debug`).
inline std::vector<Case> cases_of(const std::vector<an4_recording>& all, bool word_debug) {
  static const an4_recording none;
  auto rec = [&](const char* name) -> const an4_recording& {
    const an4_recording* r = find_recording(all, name);
    EXPECT_NE(r, nullptr) << name;
    return r != nullptr ? *r : none;
  };
  const auto& c1 = rec("cards001");
  const auto& c3 = rec("cards003");
  const auto& c4 = rec("cards004");
  const auto& b1 = rec("librivox0870");
  const auto& b2 = rec("librivox0880");
  // Two LibriVox recordings with a second of silence between them: two utterances.
  const std::string two_books = b1.pcm + std::string(32000, '\0') + b2.pcm;
  std::vector<std::string> both = b1.u.words;
  both.insert(both.end(), b2.u.words.begin(), b2.u.words.end());
  std::vector<Case> out = {
      {"word", YKASR_PARAM_MODE_WORD, "seven", c3.pcm},
      {"real-time word", YKASR_PARAM_MODE_WORD_REALTIME, "five|nine|queen", c4.pcm},
      {"sentence", YKASR_PARAM_MODE_SENTENCE, join_words(c1.u.words), c1.pcm},
      {"sentence unmerged", YKASR_PARAM_MODE_SENTENCE, join_words(c1.u.words), c1.pcm, "false"},
      {"multi-sentence", YKASR_PARAM_MODE_MULTI_SENTENCE,
       join_words(c3.u.words) + " | " + join_words(c1.u.words) + " | " + join_words(c4.u.words), c1.pcm},
      {"paragraph", YKASR_PARAM_MODE_PARAGRAPH, join_words(both), two_books},
      {"free talk", YKASR_PARAM_MODE_FREETALK, "", two_books},
      {"dialogue", YKASR_PARAM_MODE_DIALOGUE, join_words(b2.u.words) + "|" + join_words(b1.u.words), b1.pcm},
      // The utterance modes publish middle results inside Process; the overall result is
      // built from the utterances alone. (The sentence mode with middle results keeps the
      // better of its best middle result, taken after each Process call, and the final
      // one, so its document may follow the cut by design: not held to it.)
      {"paragraph, middle results", YKASR_PARAM_MODE_PARAGRAPH, join_words(both), two_books, nullptr, true},
      {"free talk, middle results", YKASR_PARAM_MODE_FREETALK, "", two_books, nullptr, true},
  };
  if (word_debug) out.push_back({"debug word", YKASR_PARAM_MODE_WORD_DEBUG, "seven", c3.pcm});
  return out;
}

/// How the PCM is cut into Process calls. Two cut-dependent outcomes are the engine's
/// stated behaviour and stay out of these checks: the audio-length limit of the word and
/// sentence modes is tested on the audio buffered before each call, so one whole buffer
/// past the limit passes Process where the same audio in pieces is refused (100105) once the
/// limit is passed; and middle results, read between Process calls, follow the calls.
enum class Cut {
  whole,           // one call
  chunks_3200,     // 100 ms a call
  chunks_160,      // 5 ms a call
  odd_161,         // packets of 161 bytes: the odd call is refused (100106) and its odd byte
                   // carried into the next call, so that a sample is split across packets
  random_mix,      // random even sizes from 0 to 12 kB, empty calls (also with a null pointer) among them
};

inline const char* cut_name(Cut c) {
  switch (c) {
    case Cut::whole: return "whole";
    case Cut::chunks_3200: return "3200";
    case Cut::chunks_160: return "160";
    case Cut::odd_161: return "odd 161";
    case Cut::random_mix: return "random";
  }
  return "?";
}

inline const std::vector<Cut> kCuts = {Cut::whole, Cut::chunks_3200, Cut::chunks_160, Cut::odd_161, Cut::random_mix};

/// Feeds `pcm` cut as `cut`; false with `why` set when a call fails unexpectedly.
inline bool feed(void* h, const std::string& pcm, Cut cut, std::string& why) {
  auto process = [&](const char* at, std::size_t n) {
    if (MINGW_YK_VOICE_ASR_PronEval_Process(h, at, n) == 0) return true;
    why = "process of " + std::to_string(n) + " bytes: " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
    return false;
  };
  // An even copy, so that the odd-address case cannot arise from the caller's buffer.
  const std::string data(pcm);
  switch (cut) {
    case Cut::whole:
      return process(data.data(), data.size());
    case Cut::chunks_3200:
    case Cut::chunks_160: {
      const std::size_t step = cut == Cut::chunks_3200 ? 3200 : 160;
      for (std::size_t at = 0; at < data.size(); at += step)
        if (!process(data.data() + at, std::min(step, data.size() - at))) return false;
      return true;
    }
    case Cut::odd_161: {
      std::size_t at = 0;
      for (std::size_t packet_end = 161; at < data.size(); packet_end += 161) {
        const std::size_t end = std::min(packet_end, data.size());
        const std::size_t n = end - at;
        if (n % 2 == 1) {
          if (MINGW_YK_VOICE_ASR_PronEval_Process(h, data.data() + at, n) != 1 ||
              MINGW_YK_VOICE_ASR_PronEval_ErrorCode() != 100106) {
            why = "an odd count of " + std::to_string(n) + " bytes was not refused with 100106";
            return false;
          }
        }
        const std::size_t even = n & ~static_cast<std::size_t>(1);
        if (even > 0 && !process(data.data() + at, even)) return false;
        at += even;
        if (end == data.size() && at + 1 == data.size()) break;  // a trailing half sample
      }
      return true;
    }
    case Cut::random_mix: {
      std::mt19937 rng(20261214);
      std::uniform_int_distribution<std::size_t> size(0, 6000);
      for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min(2 * size(rng), data.size() - at);
        if (n == 0 && !process(nullptr, 0)) return false;
        if (!process(data.data() + at, n)) return false;
        at += n;
      }
      return true;
    }
  }
  return false;
}

/// Begins a session of `c` on `h` and sets its reference; false with `why` on failure.
inline bool begin(void* h, const Case& c, std::string& why) {
  auto fail = [&](const char* step) {
    why = std::string(step) + " " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
    return false;
  };
  if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, static_cast<YKASR_ParamID>(c.mode), nullptr) != 0) return fail("mode");
  if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) != 0) return fail("begin");
  if (c.merge != nullptr && MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MERGE_REFERENCE, c.merge) != 0)
    return fail("merge");
  if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_OUTPUT_MIDDLE_RESULT, c.middle ? "true" : "false") != 0)
    return fail("middle");
  const char* words = nullptr;
  std::uint64_t words_len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, c.reference.data(), c.reference.size(), &words, &words_len) !=
      0)
    return fail("reference");
  return true;
}

/// What a whole session gave: the result text, or the failing step with its code.
struct Outcome {
  bool ok = false;
  int end_code = 0;  // ErrorCode after EndSession
  std::string text;  // result document, empty when there is none
  std::string why;
};

inline Outcome run(void* h, const Case& c, Cut cut) {
  Outcome o;
  if (!begin(h, c, o.why) || !feed(h, c.pcm, cut, o.why)) return o;
  const int ended = MINGW_YK_VOICE_ASR_PronEval_EndSession(h);
  o.end_code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  if (ended != 0) {
    o.why = "end " + std::to_string(o.end_code);
    return o;
  }
  const char* json = nullptr;
  std::uint64_t len = 0;
  if (MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) != 0) {
    o.why = "result " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
    return o;
  }
  if (json != nullptr) o.text.assign(json, len);
  o.ok = true;
  return o;
}

/// Every number of `v` is finite.
inline bool all_finite(const nlohmann::json& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_structured())
    for (const auto& e : v)
      if (!all_finite(e)) return false;
  return true;
}

/// Empty when `text` is a valid UTF-8 JSON object with finite numbers, else what is wrong.
/// The parser refuses NaN and infinity tokens and ill-formed UTF-8 in strings.
inline std::string document_fault(const std::string& text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return std::string("not JSON: ") + e.what();
  }
  if (!doc.is_object()) return "not an object";
  if (!all_finite(doc)) return "a number that is not finite";
  return "";
}

/// A fresh handle; null with a test failure when none can be had.
inline void* fresh_handle() {
  void* h = nullptr;
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  return h;
}

inline void release(void* h) {
  if (h != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
}

/// Property 1: each case on a fresh handle per cut gives the document of the whole
/// buffer.
inline void check_cuts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string reference_text;
    for (Cut cut : kCuts) {
      void* h = fresh_handle();
      ASSERT_NE(h, nullptr);
      const Outcome o = run(h, c, cut);
      release(h);
      std::printf("%s, %s: %s\n", c.name.c_str(), cut_name(cut), o.ok ? o.text.substr(0, 160).c_str() : o.why.c_str());
      EXPECT_TRUE(o.ok) << c.name << ", " << cut_name(cut) << ": " << o.why;
      if (!o.ok) continue;
      EXPECT_EQ(document_fault(o.text), "") << c.name << ", " << cut_name(cut);
      EXPECT_EQ(o.end_code, 0) << c.name << ", " << cut_name(cut);
      if (cut == Cut::whole)
        reference_text = o.text;
      else
        EXPECT_EQ(o.text, reference_text) << c.name << ": cut " << cut_name(cut) << " differs from the whole buffer";
    }
  }
}

/// Property 2: on one handle, each case after a history of other use gives the document
/// it gives on a fresh handle.
struct History {
  std::string name;
  // Run on the handle before the case; `other` is another case of the table.
  void (*before)(void* h, const Case& c, const Case& other);
};

inline void history_same_case(void* h, const Case& c, const Case&) { run(h, c, Cut::chunks_3200); }

inline void history_cut_short(void* h, const Case& c, const Case&) {
  std::string why;
  if (!begin(h, c, why)) return;
  // Half the audio, then no EndSession.
  const std::string half = c.pcm.substr(0, (c.pcm.size() / 2) & ~static_cast<std::size_t>(1));
  feed(h, half, Cut::chunks_3200, why);
}

inline void history_other_mode_cut_short(void* h, const Case& c, const Case& other) {
  history_cut_short(h, other, c);
}

inline void history_audio_too_long(void* h, const Case& c, const Case&) {
  // 12 s of the case's audio over and over: past the word and sentence limits (5 and 10 s
  // by default), so Process fails there with 100105; the session is then ended.
  std::string why;
  if (!begin(h, c, why) || c.pcm.empty()) return;
  std::string pcm;
  while (pcm.size() < 12 * 32000) pcm += c.pcm;
  for (std::size_t at = 0; at < pcm.size(); at += 3200)
    if (MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data() + at, std::min<std::size_t>(3200, pcm.size() - at)) != 0)
      break;
  MINGW_YK_VOICE_ASR_PronEval_EndSession(h);
}

inline void history_refused_reference(void* h, const Case& c, const Case&) {
  Case refused = c;
  refused.reference = "";
  run(h, refused, Cut::chunks_3200);
}

inline void history_other_mode(void* h, const Case&, const Case& other) { run(h, other, Cut::chunks_3200); }

inline void history_params_set_back(void* h, const Case& c, const Case&) {
  // Changed for one session, then set back to the defaults before the case.
  MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_SCORE_COEFFICIENT, "2");
  Case changed = c;
  changed.middle = !c.middle;
  changed.merge = c.merge != nullptr && std::string(c.merge) == "false" ? "true" : "false";
  run(h, changed, Cut::chunks_3200);
  MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_SCORE_COEFFICIENT, "3.5");
}

inline const std::vector<History> kHistories = {
    {"second session", history_same_case},
    {"after a session cut short", history_cut_short},
    {"after a refused reference", history_refused_reference},
    {"after too long audio", history_audio_too_long},
    {"after another mode", history_other_mode},
    {"after another mode cut short", history_other_mode_cut_short},
    {"after parameters set back", history_params_set_back},
};

inline void check_histories(const std::vector<Case>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Case& other = cases[(i + 1) % cases.size()];
    void* first = fresh_handle();
    ASSERT_NE(first, nullptr);
    const Outcome fresh = run(first, c, Cut::chunks_3200);
    release(first);
    ASSERT_TRUE(fresh.ok) << c.name << ": " << fresh.why;
    void* h = fresh_handle();
    ASSERT_NE(h, nullptr);
    for (const History& hist : kHistories) {
      hist.before(h, c, other);
      const Outcome o = run(h, c, Cut::chunks_3200);
      std::printf("%s, %s: %s\n", c.name.c_str(), hist.name.c_str(), o.ok ? "ok" : o.why.c_str());
      EXPECT_TRUE(o.ok) << c.name << ", " << hist.name << ": " << o.why;
      EXPECT_EQ(o.end_code, fresh.end_code) << c.name << ", " << hist.name;
      EXPECT_EQ(o.text, fresh.text) << c.name << ", " << hist.name << " differs from a fresh handle";
    }
    // A third session straight after.
    const Outcome third = run(h, c, Cut::chunks_3200);
    EXPECT_EQ(third.text, fresh.text) << c.name << ", third session";
    release(h);
  }
}

/// Property 3: degenerate audio in every mode of the table ends in a documented failure
/// (no speech 100017, no usable recognition 100107) or a valid document; never a crash.
inline void check_degenerate(const std::vector<Case>& cases, int sample_rate = 16000) {
  std::string clipping;  // full-scale square wave at 500 Hz, half a second
  for (int i = 0; i < sample_rate / 2; ++i) {
    const std::int16_t s = (i / (sample_rate / 1000)) % 2 == 0 ? 32767 : -32768;
    clipping.append(reinterpret_cast<const char*>(&s), 2);
  }
  struct Audio {
    const char* name;
    std::function<std::string(const Case&)> make;
    std::set<int> codes;  // EndSession codes allowed besides success
  };
  const std::vector<Audio> audios = {
      {"no audio", [](const Case&) { return std::string(); }, {100017}},
      {"silence", [](const Case&) { return std::string(32000, '\0'); }, {100017}},
      {"clipping", [&](const Case&) { return clipping; }, {100017, 100107}},
      {"90 ms of speech start",
       [](const Case& c) {
         // 90 ms from the middle of the recording.
         const std::size_t mid = (c.pcm.size() / 2) & ~static_cast<std::size_t>(1);
         return c.pcm.substr(mid, std::min<std::size_t>(90 * 32, c.pcm.size() - mid));
       },
       {100017, 100107}},
  };
  for (const Case& c : cases) {
    void* first = fresh_handle();
    ASSERT_NE(first, nullptr);
    const Outcome fresh = run(first, c, Cut::chunks_3200);
    release(first);
    for (const Audio& a : audios) {
      Case d = c;
      d.pcm = a.make(c);
      void* h = fresh_handle();
      ASSERT_NE(h, nullptr);
      const Outcome o = run(h, d, Cut::chunks_3200);
      std::printf("%s, %s: %s\n", c.name.c_str(), a.name, o.ok ? o.text.substr(0, 160).c_str() : o.why.c_str());
      if (o.ok && !o.text.empty()) {
        EXPECT_EQ(document_fault(o.text), "") << c.name << ", " << a.name;
      } else if (o.ok) {
        // No document: only a session without speech ends so.
        EXPECT_EQ(o.end_code, 100017) << c.name << ", " << a.name;
      } else {
        EXPECT_EQ(o.why.rfind("end ", 0), 0u) << c.name << ", " << a.name << ": " << o.why;
        EXPECT_TRUE(a.codes.count(o.end_code)) << c.name << ", " << a.name << ": " << o.why;
      }
      // The handle serves the case afterwards as a fresh one does.
      const Outcome after = run(h, c, Cut::chunks_3200);
      EXPECT_TRUE(after.ok) << c.name << " after " << a.name << ": " << after.why;
      EXPECT_EQ(after.text, fresh.text) << c.name << " after " << a.name << " differs from a fresh handle";
      release(h);
    }
  }
}

}  // namespace yk_test::stream_invariance
