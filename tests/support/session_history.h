#pragma once

// Random histories of whole sessions on one handle (or spread over a few) through the
// exported interface: each session is drawn at random (mode, reference, parameters, key
// phrases, how the audio is cut, sometimes a session left unfinished before it) and its
// trace (every call's result and code, every document read) is compared with the trace of
// the same session run on a fresh handle. The handle keeps only what the interface says it
// keeps: the mode, the score coefficient and the middle-result switch; the fresh run is
// given those values explicitly, and everything else a session did must not reach the
// next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"

namespace yk_test::session_history {

/// One session as the host drives it.
struct Session {
  int mode = YKASR_PARAM_MODE_SENTENCE;
  bool set_mode = true;                        // SetParam(mode) before BeginSession (else the handle's mode)
  std::string early_merge;                     // merge value set before BeginSession ("" none): never reaches it
  std::optional<std::string> merge;            // after BeginSession
  std::optional<std::string> middle;           // after BeginSession (kept by the handle)
  std::optional<std::string> coef;             // after BeginSession (kept by the handle)
  std::optional<std::string> first_reference;  // a reference replaced by `reference` in the session
  std::string reference;
  std::optional<std::string> key_phrases;
  std::optional<std::string> check_before;  // CheckReferenceText before BeginSession
  std::optional<std::string> check_after;   // and after SetReferenceText
  std::string pcm;
  std::vector<std::size_t> chunks;  // Process sizes, adding up to the PCM's size
  bool read_early = false;          // GetResult before the first Process
  bool read_middle = false;         // GetResult after every Process
  int results = 1;                  // GetResult calls after EndSession
  std::string what;                 // printable description
};

/// A session begun and left unfinished before the next BeginSession.
struct Abandoned {
  int mode = YKASR_PARAM_MODE_SENTENCE;
  std::string reference;
  std::optional<std::string> merge, middle, coef;
  std::string pcm;  // fed in 3200-byte pieces
  std::string what;
};

inline std::string code_text(int rc) {
  return std::to_string(rc) + "/" + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
}

inline std::string read_result(void* h) {
  const char* json = nullptr;
  std::uint64_t len = 0;
  const int rc = MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len);
  const std::string code = code_text(rc);
  return "result " + code + " " + (json != nullptr ? std::string(json, len) : std::string("(none)"));
}

inline void set_param(void* h, int id, const std::optional<std::string>& value, std::vector<std::string>& trace,
                      const char* name) {
  if (!value) return;
  trace.push_back(std::string(name) + " " + *value + " " +
                  code_text(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, id, value->c_str())));
}

inline void check_reference(void* h, const std::optional<std::string>& text, std::vector<std::string>& trace) {
  if (!text) return;
  const char* json = nullptr;
  std::uint64_t len = 0;
  const int rc = MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, text->data(), text->size(), &json, &len);
  trace.push_back("check " + code_text(rc) + " " + (json != nullptr ? std::string(json, len) : std::string("(none)")));
}

inline void set_reference(void* h, const std::string& text, std::vector<std::string>& trace) {
  const char* words = nullptr;
  std::uint64_t len = 0;
  const int rc = MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, text.data(), text.size(), &words, &len);
  trace.push_back("reference " + code_text(rc) + " " + (rc == 0 && words != nullptr ? std::string(words, len) : ""));
}

/// Runs `s` on `h`; the trace of what every call gave.
inline std::vector<std::string> run(void* h, const Session& s) {
  std::vector<std::string> t;
  if (s.set_mode) t.push_back("mode " + code_text(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, s.mode, nullptr)));
  if (!s.early_merge.empty())
    MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MERGE_REFERENCE, s.early_merge.c_str());
  check_reference(h, s.check_before, t);
  t.push_back("begin " + code_text(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h)));
  set_param(h, YKASR_PARAM_MERGE_REFERENCE, s.merge, t, "merge");
  set_param(h, YKASR_PARAM_OUTPUT_MIDDLE_RESULT, s.middle, t, "middle");
  set_param(h, YKASR_PARAM_SCORE_COEFFICIENT, s.coef, t, "coef");
  if (s.first_reference) {
    std::vector<std::string> ignored;  // what the replaced reference gave is not compared
    set_reference(h, *s.first_reference, ignored);
  }
  set_reference(h, s.reference, t);
  // Audio after a refused reference is outside the call order: which code the recogniser
  // gives for it depends on whether the handle's channel ever recognised before, so only
  // whether each call failed is compared then.
  const bool refused = t.back().rfind("reference 0/", 0) != 0;
  auto outcome = [&](int rc) { return refused ? std::to_string(rc) : code_text(rc); };
  check_reference(h, s.check_after, t);
  if (s.key_phrases)
    t.push_back("keys " +
                outcome(MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(h, s.key_phrases->data(), s.key_phrases->size())));
  if (s.read_early) t.push_back("early " + read_result(h));
  std::size_t at = 0;
  for (std::size_t i = 0; i < s.chunks.size(); ++i) {
    const std::size_t n = s.chunks[i];
    const int rc = MINGW_YK_VOICE_ASR_PronEval_Process(h, n == 0 ? nullptr : s.pcm.data() + at, n);
    at += n;
    if (rc != 0) t.push_back("process " + std::to_string(i) + " " + outcome(rc));
    if (s.read_middle) {
      std::string middle = read_result(h);
      if (t.back() != middle) t.push_back(std::move(middle));
    }
  }
  t.push_back("end " + outcome(MINGW_YK_VOICE_ASR_PronEval_EndSession(h)));
  for (int i = 0; i < s.results; ++i) t.push_back(read_result(h));
  return t;
}

inline void run_abandoned(void* h, const Abandoned& a) {
  MINGW_YK_VOICE_ASR_PronEval_SetParam(h, a.mode, nullptr);
  MINGW_YK_VOICE_ASR_PronEval_BeginSession(h);
  for (const auto& [id, v] :
       {std::pair{YKASR_PARAM_MERGE_REFERENCE, a.merge}, std::pair{YKASR_PARAM_OUTPUT_MIDDLE_RESULT, a.middle},
        std::pair{YKASR_PARAM_SCORE_COEFFICIENT, a.coef}})
    if (v) MINGW_YK_VOICE_ASR_PronEval_SetParam(h, id, v->c_str());
  const char* words = nullptr;
  std::uint64_t len = 0;
  MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, a.reference.data(), a.reference.size(), &words, &len);
  for (std::size_t at = 0; at < a.pcm.size(); at += 3200)
    MINGW_YK_VOICE_ASR_PronEval_Process(h, a.pcm.data() + at, std::min<std::size_t>(3200, a.pcm.size() - at));
}

/// Draws sessions over the card and LibriVox recordings.
class Generator {
 public:
  Generator(const std::vector<an4_recording>& recordings, unsigned seed, bool second_reference)
      : all_(recordings), rng_(seed), second_reference_(second_reference) {
    for (const auto& r : all_) (r.u.name.rfind("cards", 0) == 0 ? cards_ : books_).push_back(&r);
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  const an4_recording& any() { return all_[pick(static_cast<int>(all_.size()))]; }
  const an4_recording& card() { return *cards_[pick(static_cast<int>(cards_.size()))]; }

  std::string word_of(const an4_recording& r) { return r.u.words[pick(static_cast<int>(r.u.words.size()))]; }

  // Own transcript, another transcript, or one word of either.
  std::string sentence_for(const an4_recording& r) {
    switch (pick(4)) {
      case 0:
      case 1:
        return join_words(r.u.words);
      case 2:
        return join_words(any().u.words);
      default:
        return word_of(chance(70) ? r : any());
    }
  }

  // Sometimes a word of `text` with its pronunciation written out, or a word no lexicon
  // holds (its pronunciation guessed) added.
  std::string decorate(std::string text) {
    static const std::pair<const char*, const char*> kUser[] = {{"clubs", "clubs{::pron{k,l,ah,b,z}}"},
                                                                {"four", "four{::pron{f,ao,r},{f,ow,r}}"},
                                                                {"seven", "seven{::pron{s,eh,v,ah,n}}"},
                                                                {"man", "man{::pron{m,ae,n}}"}};
    if (chance(12)) {
      const auto& [word, spelled] = kUser[pick(4)];
      const std::size_t at = (" " + text + " ").find(std::string(" ") + word + " ");
      if (at != std::string::npos) text.replace(at, std::string(word).size(), spelled);
    }
    if (chance(8)) text += chance(50) ? " blorfish" : " zwintery";
    return text;
  }

  std::string reference_for(int mode, const an4_recording& r) { return decorate(plain_reference_for(mode, r)); }

  std::string plain_reference_for(int mode, const an4_recording& r) {
    switch (mode) {
      case YKASR_PARAM_MODE_WORD:
      case YKASR_PARAM_MODE_WORD_DEBUG:
        return word_of(chance(75) ? r : any());
      case YKASR_PARAM_MODE_WORD_REALTIME:
        return word_of(r) + "|" + word_of(any()) + (chance(50) ? "|" + word_of(any()) : "");
      case YKASR_PARAM_MODE_SENTENCE:
        return sentence_for(r);
      case YKASR_PARAM_MODE_FREETALK:
        return "";
      case YKASR_PARAM_MODE_PARAGRAPH:
      case YKASR_PARAM_MODE_MULTI_SENTENCE:
      case YKASR_PARAM_MODE_DIALOGUE: {
        // One to three pieces, the own transcript among them (or not).
        std::vector<std::string> pieces = {chance(80) ? join_words(r.u.words) : sentence_for(r)};
        for (int n = pick(3); n > 0; --n) pieces.push_back(sentence_for(any()));
        std::shuffle(pieces.begin(), pieces.end(), rng_);
        std::string out;
        for (const auto& p : pieces) out += (out.empty() ? "" : (chance(50) ? " | " : "#")) + p;
        return out;
      }
    }
    return "";
  }

  std::optional<std::string> maybe(int percent, std::vector<std::string> values) {
    if (!chance(percent)) return std::nullopt;
    return values[pick(static_cast<int>(values.size()))];
  }

  std::vector<std::size_t> cut(std::size_t bytes) {
    std::vector<std::size_t> out;
    const int kind = pick(5);
    if (kind == 0) return {bytes};
    const std::size_t step = kind == 1 ? 3200 : kind == 2 ? 640 : kind == 3 ? 9600 : 0;
    for (std::size_t at = 0; at < bytes;) {
      std::size_t n = step != 0 ? step : 2 * std::uniform_int_distribution<std::size_t>(0, 8000)(rng_);
      n = std::min(n, bytes - at);
      out.push_back(n);
      at += n;
    }
    return out;
  }

  // A session in a random mode, or (sometimes) in the handle's mode `kept_mode` without
  // selecting it again.
  Session session(int kept_mode) {
    static const int kModes[] = {YKASR_PARAM_MODE_WORD,          YKASR_PARAM_MODE_WORD_DEBUG,
                                 YKASR_PARAM_MODE_WORD_REALTIME, YKASR_PARAM_MODE_SENTENCE,
                                 YKASR_PARAM_MODE_PARAGRAPH,     YKASR_PARAM_MODE_FREETALK,
                                 YKASR_PARAM_MODE_DIALOGUE,      YKASR_PARAM_MODE_MULTI_SENTENCE};
    Session s;
    s.set_mode = chance(80);
    // Modes dealt from a shuffled deck, so that a short history meets each of them.
    if (s.set_mode && deck_.empty()) {
      deck_.assign(std::begin(kModes), std::end(kModes));
      std::shuffle(deck_.begin(), deck_.end(), rng_);
    }
    if (s.set_mode) {
      s.mode = deck_.back();
      deck_.pop_back();
    } else {
      s.mode = kept_mode;
    }
    const bool word_mode = s.mode <= YKASR_PARAM_MODE_WORD_REALTIME;
    // Word modes take short audio (5 s at most); the utterance modes sometimes two
    // recordings a second apart.
    // Now and then audio past the word modes' limit, no audio or silence alone.
    const an4_recording& r = word_mode && !chance(10) ? card() : any();
    s.pcm = r.pcm;
    std::string heard = r.u.name;
    if (chance(5)) {
      s.pcm.clear();
      heard = "none";
    } else if (chance(5)) {
      s.pcm.assign(32000, '\0');
      heard = "silence";
    }
    if (s.mode == YKASR_PARAM_MODE_PARAGRAPH || s.mode == YKASR_PARAM_MODE_FREETALK ||
        s.mode == YKASR_PARAM_MODE_DIALOGUE) {
      if (chance(30)) {
        const an4_recording& second = any();
        s.pcm += std::string(32000, '\0') + second.pcm;
        heard += "+" + second.u.name;
      }
    }
    s.reference = reference_for(s.mode, r);
    if (chance(15)) s.early_merge = "false";
    s.merge = maybe(50, {"true", "false", "0", "1"});
    // Refused values among them, which change nothing.
    s.middle = maybe(40, {"true", "false", "true", "false", "yes"});
    s.coef = maybe(35, {"1", "2", "3.5", "4", "2.75", "0.5", "abc"});
    if (second_reference_ && s.mode != YKASR_PARAM_MODE_DIALOGUE && s.mode != YKASR_PARAM_MODE_FREETALK && chance(12))
      s.first_reference = reference_for(s.mode, any());
    if ((s.mode == YKASR_PARAM_MODE_PARAGRAPH || s.mode == YKASR_PARAM_MODE_DIALOGUE) && chance(40))
      s.key_phrases =
          chance(15) ? std::string(chance(50) ? "NULL" : "")
                     : word_of(r) + (chance(50) ? "|" + word_of(any()) : "") + (chance(30) ? "#" + word_of(r) : "");
    if (chance(15)) s.check_before = reference_for(s.mode, any());
    if (chance(15)) s.check_after = reference_for(s.mode, any());
    s.chunks = cut(s.pcm.size());
    s.read_middle = chance(35);
    s.read_early = chance(25);
    s.results = chance(20) ? 2 : 1;
    s.what = "mode " + std::to_string(s.mode) + (s.set_mode ? "" : " (kept)") + " audio " + heard + " ref \"" +
             s.reference + "\"" + (s.first_reference ? " after \"" + *s.first_reference + "\"" : "") +
             (s.key_phrases ? " keys \"" + *s.key_phrases + "\"" : "") +
             (s.check_before ? " check before \"" + *s.check_before + "\"" : "") +
             (s.check_after ? " check after \"" + *s.check_after + "\"" : "") + (s.merge ? " merge " + *s.merge : "") +
             (s.early_merge.empty() ? "" : " early merge false") + (s.middle ? " middle " + *s.middle : "") +
             (s.coef ? " coef " + *s.coef : "") + " pieces " + std::to_string(s.chunks.size()) +
             (s.read_middle ? " reading middle" : "") + (s.read_early ? " reading early" : "") +
             (s.results > 1 ? " twice" : "");
    return s;
  }

  std::optional<Abandoned> abandoned(int percent) {
    if (!chance(percent)) return std::nullopt;
    static const int kModes[] = {YKASR_PARAM_MODE_WORD,          YKASR_PARAM_MODE_WORD_DEBUG,
                                 YKASR_PARAM_MODE_WORD_REALTIME, YKASR_PARAM_MODE_SENTENCE,
                                 YKASR_PARAM_MODE_PARAGRAPH,     YKASR_PARAM_MODE_FREETALK,
                                 YKASR_PARAM_MODE_DIALOGUE,      YKASR_PARAM_MODE_MULTI_SENTENCE};
    Abandoned a;
    a.mode = kModes[pick(8)];
    const an4_recording& r = a.mode <= YKASR_PARAM_MODE_WORD_REALTIME ? card() : any();
    a.reference = reference_for(a.mode, r);
    a.merge = maybe(50, {"true", "false"});
    a.middle = maybe(30, {"true", "false"});
    a.coef = maybe(30, {"1", "4"});
    // None, part or all of the audio.
    const std::size_t part = static_cast<std::size_t>(pick(3)) * (r.pcm.size() / 4) & ~std::size_t{1};
    a.pcm = pick(4) == 0 ? r.pcm : r.pcm.substr(0, part);
    a.what = "abandoned mode " + std::to_string(a.mode) + " ref \"" + a.reference + "\" audio " +
             std::to_string(a.pcm.size()) + (a.merge ? " merge " + *a.merge : "") +
             (a.middle ? " middle " + *a.middle : "") + (a.coef ? " coef " + *a.coef : "");
    return a;
  }

 private:
  const std::vector<an4_recording>& all_;
  std::vector<const an4_recording*> cards_, books_;
  std::mt19937 rng_;
  bool second_reference_;
  std::vector<int> deck_;
};

/// What a handle keeps between sessions.
struct Kept {
  int mode = YKASR_PARAM_MODE_SENTENCE;
  std::string middle = "false";
  std::string coef = "3.5";

  static bool good_switch(const std::string& v) { return v == "true" || v == "false" || v == "1" || v == "0"; }
  static bool good_coef(const std::string& v) { return v != "0.5" && v != "abc"; }

  void follow(const Session& s) {
    if (s.set_mode) mode = s.mode;
    if (s.middle && good_switch(*s.middle)) middle = *s.middle;
    if (s.coef && good_coef(*s.coef)) coef = *s.coef;
  }
  void follow(const Abandoned& a) {
    mode = a.mode;
    if (a.middle) middle = *a.middle;
    if (a.coef) coef = *a.coef;
  }
};

/// The session `s` as a fresh handle runs it after the handle-kept values `k` (as they
/// were before the session) are set.
inline std::vector<std::string> run_fresh(const Session& s, const Kept& k) {
  void* h = nullptr;
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
  if (h == nullptr) return {"no handle"};
  MINGW_YK_VOICE_ASR_PronEval_SetParam(h, k.mode, nullptr);
  MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_OUTPUT_MIDDLE_RESULT, k.middle.c_str());
  MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_SCORE_COEFFICIENT, k.coef.c_str());
  std::vector<std::string> t = run(h, s);
  MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
  return t;
}

inline std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(nothing)";
    const std::string y = i < b.size() ? b[i] : "(nothing)";
    if (x != y) return "step " + std::to_string(i) + "\n  kept handle: " + x + "\n  fresh handle: " + y;
  }
  return "";
}

/// Runs `count` random sessions (with unfinished ones before `abandon_percent` of them)
/// on one handle and expects each to trace as on a fresh handle; the number of sessions
/// that differed.
inline int check_random_history(const std::vector<an4_recording>& recordings, unsigned seed, int count,
                                int abandon_percent, bool second_reference, bool verbose, int handles = 1) {
  Generator g(recordings, seed, second_reference);
  // With several handles each session goes to one of them at random, so that sessions left
  // open on one handle stand beside the others' sessions.
  std::mt19937 which(seed ^ 0x9e3779b9u);
  std::vector<void*> hs(static_cast<std::size_t>(handles), nullptr);
  for (void*& h : hs) {
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    if (h == nullptr) return -1;
  }
  std::vector<Kept> kepts(hs.size());
  std::vector<std::string> history;
  int differed = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t k = hs.size() == 1 ? 0 : std::uniform_int_distribution<std::size_t>(0, hs.size() - 1)(which);
    void* h = hs[k];
    Kept& kept = kepts[k];
    const std::string on = hs.size() == 1 ? "" : "handle " + std::to_string(k) + ": ";
    if (auto a = g.abandoned(abandon_percent)) {
      run_abandoned(h, *a);
      kept.follow(*a);
      history.push_back(on + a->what);
    }
    const Session s = g.session(kept.mode);
    const Kept before = kept;
    const std::vector<std::string> on_handle = run(h, s);
    kept.follow(s);
    const std::vector<std::string> fresh = run_fresh(s, before);
    history.push_back(on + s.what);
    const std::string diff = first_difference(on_handle, fresh);
    if (verbose)
      std::printf(
          "%d: %s%s: %s\n    %s\n", i, on.c_str(), s.what.c_str(), diff.empty() ? "same" : "DIFFERS",
          on_handle.empty() ? "" : (on_handle[on_handle.size() - 2] + " " + on_handle.back()).substr(0, 200).c_str());
    if (!diff.empty()) {
      ++differed;
      std::string past;
      for (std::size_t j = history.size() >= 6 ? history.size() - 6 : 0; j < history.size(); ++j)
        past += "\n    " + history[j];
      ADD_FAILURE() << "seed " << seed << " session " << i << " differs from a fresh handle at " << diff
                    << "\n  last calls:" << past;
    }
  }
  for (void*& h : hs) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
  return differed;
}

}  // namespace yk_test::session_history
