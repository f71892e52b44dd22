#pragma once

// Scripted neighbours of the engine base (tests only): recognition channels, the online
// detector, the reference-network builder, the hot-word grammar builder and a
// dictionary-backed word-to-pronunciation service. Install them with `eval_fakes`,
// which puts them in force for every base created while it lives.
//
// Every call is appended to one journal as text ("start base 1", "child dnn <net> <exp>",
// "vad reset", ...), so a test can check what the base asked for and in which order.
// Channels are named after the feature string they were opened with.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eval/engine_seam.h"
#include "eval/engine_seam_testing.h"
#include "eval/pron_evaluate_dynet_cache.h"
#include "eval/word_t.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/lattice_chain.h"

namespace yk_test {

using EvalJournal = std::vector<std::string>;

/// One state of a scripted best path.
struct path_state {
  std::string name;
  int frame = 0;
  float score = 0.0f;
  int special = 0;
};
using best_path = std::vector<path_state>;

/// Recognition channels. Results per call come from `rc`: key "<op> <channel>" first,
/// then "<op>"; ops: start, add_data, decode, end, lattice, child, mixed, beam, param.
class fake_channels : public yk_asr_pronunciation_evaluate::asr_channel_api {
 public:
  explicit fake_channels(EvalJournal& journal) : journal_(journal) {}
  ~fake_channels() override {
    for (channel* c : open_) delete c;
  }

  std::set<std::string> refuse_open;     // features whose channel cannot be opened
  std::map<std::string, int> device_of;  // device id a channel answers (none: no answer)
  std::vector<std::string> network_words;  // what every channel's free recognition can say, sorted (none: no answer)
  std::map<std::string, int> rc;
  std::deque<best_path> paths;           // one per lattice read
  std::map<std::string, std::string> child_net;  // channel -> installed network ("" none)
  std::map<std::string, std::string> mixed_net;  // channel -> mixed grammar ("" none)
  std::size_t audio_bytes = 0;           // audio handed over in total
  std::size_t audio_since_start = 0;     // audio handed over since the last start
  int starts = 0;                        // recognitions started
  /// When set, every lattice read takes its path from here (by channel name) instead of
  /// from `paths`, so a test can make the hypothesis a function of the audio decoded.
  std::function<best_path(const std::string&)> path_source;

  std::size_t open_count() const { return open_.size(); }
  static std::string name_of(void* handle) { return handle == nullptr ? "null" : static_cast<channel*>(handle)->name; }

  void* get_handle(const char* feature, const char* model, const char* decoder, const char* type, int device,
                   bool flag) override {
    journal_.push_back("open " + std::string(feature) + " " + model + " " + decoder + " " + type + " " +
                       std::to_string(device) + (flag ? " true" : " false"));
    if (refuse_open.count(feature) != 0) return nullptr;
    auto* c = new channel{feature};
    open_.insert(c);
    return c;
  }
  int release_handle(void*& handle) override {
    auto* c = static_cast<channel*>(handle);
    journal_.push_back("release " + name_of(handle));
    if (c == nullptr || open_.erase(c) == 0) return 10;
    delete c;
    handle = nullptr;
    return 0;
  }
  int get_param(void* h, int code, char* value, int& length) override {
    journal_.push_back("get_param " + name_of(h) + " " + std::to_string(code));
    if (code == 23 && !network_words.empty() && value != nullptr &&
        length >= static_cast<int>(sizeof(DX_SR::NetworkWords))) {
      reinterpret_cast<DX_SR::NetworkWords*>(value)->words = network_words;
      return 0;
    }
    auto it = device_of.find(name_of(h));
    if (code != 21 || it == device_of.end() || length < static_cast<int>(sizeof(int))) return 10;
    std::memcpy(value, &it->second, sizeof(int));
    return 0;
  }
  int set_param(void* h, int code, const char* value, const int&) override {
    return record("param", h, std::to_string(code) + " " + (value == nullptr ? "null" : value));
  }
  int start(void* h, bool reset) override {
    ++starts;
    audio_since_start = 0;
    return record("start", h, reset ? "1" : "0");
  }
  int add_data(void* h, char*, int bytes) override {
    audio_bytes += static_cast<std::size_t>(bytes);
    audio_since_start += static_cast<std::size_t>(bytes);
    return record("add_data", h, std::to_string(bytes));
  }
  int decode(void* h, const int& frames) override { return record("decode", h, std::to_string(frames)); }
  int end(void* h) override { return record("end", h, ""); }
  int get_lattice(void* h, DX_SR::ILattice*& lattice) override {
    const int result = record("lattice", h, "");
    if (result != 0) return result;
    if (path_source) {
      fill(*lattice, path_source(name_of(h)));
      return 0;
    }
    if (paths.empty()) return 0;
    const best_path path = paths.front();
    paths.pop_front();
    fill(*lattice, path);
    return 0;
  }
  int add_child_net(void* h, const std::string& network, const std::string& name,
                    const std::string& expand) override {
    const int result = record("child", h, network + "|" + name + "|" + expand);
    if (result == 0) child_net[name_of(h)] = network;
    return result;
  }
  int add_mixed_net(void* h, const std::string& network, const float& weight, const std::string& alphabet) override {
    const int result = record("mixed", h, network + "|" + std::to_string(weight) + "|" + alphabet);
    if (result == 0) mixed_net[name_of(h)] = network;
    return result;
  }
  int set_main_beam(void* h, int beam) override { return record("beam", h, std::to_string(beam)); }

  /// Writes a best path as the grammar decoder does: a chain of linked states.
  static void fill(DX_SR::ILattice& lattice, const best_path& path) {
    DX_SR::ILattice::State* prev = nullptr;
    for (const path_state& p : path) {
      auto* s = new DX_SR::ILattice::State();
      // A 128-byte name stays unterminated; the rest of the new state is zero.
      std::memcpy(s->word, p.name.data(), std::min(p.name.size(), sizeof s->word));
      s->frame = p.frame;
      s->score = p.score;
      s->is_special = p.special;
      append_to_chain(lattice, prev, s);
    }
  }

 private:
  struct channel {
    std::string name;
  };
  int record(const std::string& op, void* h, const std::string& detail) {
    const std::string name = name_of(h);
    journal_.push_back(op + " " + name + (detail.empty() ? "" : " " + detail));
    auto it = rc.find(op + " " + name);
    if (it == rc.end()) it = rc.find(op);
    return it == rc.end() ? 0 : it->second;
  }
  EvalJournal& journal_;
  std::set<channel*> open_;
};

/// Online detector: speech begins at block `speech_block` (0-based count of calls with
/// audio); from then on every call hands out input[slice_begin, slice_end) of its block
/// (slice_end 0: to the block's end). The end call hands out `tail` when set.
/// With a `script`, block i follows its character instead: 's' speech (the slice of the
/// block handed out), '-' no speech, 'x' a detector failure; blocks past the script's
/// end have no speech. 'h' is speech whose slice is held back, as the real detector does
/// while it holds less than its least output: the call reports speech without data, and
/// the next 's' block (or the end call) hands out what was held before its own data.
class fake_vad : public yk_asr_pronunciation_evaluate::vad_api {
 public:
  explicit fake_vad(EvalJournal& journal) : journal_(journal) {}
  ~fake_vad() override {
    for (int* h : open_) delete h;
  }

  int speech_block = 0;
  std::size_t slice_begin = 0;
  std::size_t slice_end = 0;
  std::string tail;
  std::string script;
  std::size_t block_bytes = 6400;
  bool fail_open = false, fail_block_size = false, fail_reset = false, fail_process = false;
  int own_code = 100006;

  std::size_t open_count() const { return open_.size(); }

  int get_handle(void** handle, const char* cfg, const char* category) override {
    journal_.push_back(std::string("vad open ") + cfg + " " + category);
    if (fail_open) {
      code_ = 100005;
      return 1;
    }
    int* h = new int(0);
    open_.insert(h);
    *handle = h;
    return 0;
  }
  int get_online_block_data_size(void*, std::size_t* bytes) override {
    journal_.push_back("vad block_size");
    if (fail_block_size) return 1;
    *bytes = block_bytes;
    return 0;
  }
  int reset(void*, int flag) override {
    journal_.push_back("vad reset " + std::to_string(flag));
    blocks_ = 0;
    held_.clear();
    return fail_reset ? 1 : 0;
  }
  int online_process(void*, const char* pcm, std::size_t bytes, int is_end, const char** out,
                     std::size_t* out_len) override {
    journal_.push_back("vad process " + std::to_string(bytes) + " " + std::to_string(is_end));
    if (fail_process) {
      code_ = own_code;
      return 1;
    }
    if (bytes == 0 && is_end != 0) {
      if (!held_.empty()) {
        handed_ = held_ + tail;
        held_.clear();
        *out = handed_.data();
        *out_len = handed_.size();
        return 2;
      }
      if (tail.empty()) return 3;
      *out = tail.data();
      *out_len = tail.size();
      return 2;
    }
    const int block = blocks_++;
    if (!script.empty()) {
      const char step = static_cast<std::size_t>(block) < script.size() ? script[static_cast<std::size_t>(block)] : '-';
      if (step == 'x') {
        code_ = own_code;
        return 1;
      }
      if (step != 's' && step != 'h') {
        held_.clear();
        return 3;
      }
    } else if (block < speech_block) {
      return 3;
    }
    const std::size_t end = slice_end == 0 || slice_end > bytes ? bytes : slice_end;
    const std::size_t begin = slice_begin > end ? end : slice_begin;
    if (!script.empty() && script[static_cast<std::size_t>(block)] == 'h') {
      held_.append(pcm + begin, end - begin);
      *out = nullptr;
      *out_len = 0;
      return 2;
    }
    if (!held_.empty()) {
      handed_ = held_;
      handed_.append(pcm + begin, end - begin);
      held_.clear();
      *out = handed_.data();
      *out_len = handed_.size();
      return 2;
    }
    *out = pcm + begin;
    *out_len = end - begin;
    return 2;
  }
  int error_code() override { return code_; }
  int release(void** handle) override {
    journal_.push_back("vad release");
    int* h = static_cast<int*>(*handle);
    if (h == nullptr || open_.erase(h) == 0) return 1;
    delete h;
    *handle = nullptr;
    return 0;
  }

 private:
  EvalJournal& journal_;
  std::set<int*> open_;
  int blocks_ = 0;
  int code_ = 0;
  std::string held_;    // speech of 'h' blocks not yet handed out
  std::string handed_;  // the copy handed out last when it joins held speech
};

/// Reference-network builder: the network is "net[" + the words' to_string joined + "]"
/// (groups joined by "/"), the expand string "exp" + the word count.
class fake_dyn_net : public yk_asr_pronunciation_evaluate::dyn_net_api {
 public:
  explicit fake_dyn_net(EvalJournal& journal) : journal_(journal) {}
  ~fake_dyn_net() override {
    for (int* h : open_) delete h;
  }

  bool fail_open = false, fail_reset = false, fail_build = false;
  std::vector<std::string> unplaced;  // reported as failed words when a build fails
  int builds = 0;

  std::size_t open_count() const { return open_.size(); }
  static std::string network_of(const std::vector<std::vector<yk_asr_pronunciation_evaluate::word_t>>& groups) {
    std::string net = "net[";
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) net += "/";
      for (const auto& w : groups[g]) net += w.to_string() + ";";
    }
    return net + "]";
  }

  int get_handle(void** handle, const char* alphabet, const char* lexicon) override {
    journal_.push_back(std::string("dynnet open ") + alphabet + " " + lexicon);
    if (fail_open) return 1;
    int* h = new int(0);
    open_.insert(h);
    *handle = h;
    return 0;
  }
  int reset(void*) override {
    journal_.push_back("dynnet reset");
    return fail_reset ? 1 : 0;
  }
  int build(void*, const std::vector<yk_asr_pronunciation_evaluate::word_t>& words, std::string& network,
            std::string& expand, std::vector<std::string>& failed) override {
    journal_.push_back("dynnet build " + std::to_string(words.size()));
    return make({words}, network, expand, failed);
  }
  int build2(void*, const std::vector<std::vector<yk_asr_pronunciation_evaluate::word_t>>& groups,
             std::string& network, std::string& expand, std::vector<std::string>& failed) override {
    journal_.push_back("dynnet build2 " + std::to_string(groups.size()));
    return make(groups, network, expand, failed);
  }
  int release(void** handle) override {
    journal_.push_back("dynnet release");
    int* h = static_cast<int*>(*handle);
    if (h == nullptr || open_.erase(h) == 0) return 1;
    delete h;
    *handle = nullptr;
    return 0;
  }

 private:
  int make(const std::vector<std::vector<yk_asr_pronunciation_evaluate::word_t>>& groups, std::string& network,
           std::string& expand, std::vector<std::string>& failed) {
    ++builds;
    if (fail_build) {
      failed = unplaced;
      return 1;
    }
    network = network_of(groups);
    std::size_t count = 0;
    for (const auto& g : groups) count += g.size();
    expand = "exp" + std::to_string(count);
    return 0;
  }
  EvalJournal& journal_;
  std::set<int*> open_;
};

/// Settings shared by every hot-word builder the factory makes.
struct hotwords_script {
  int init_result = 0;
  bool fail_process = false;
  std::string last_language;
};

class fake_hotwords : public yk_asr_pronunciation_evaluate::hotwords_builder {
 public:
  explicit fake_hotwords(hotwords_script& script) : script_(script) {}
  int init(const std::string&, const std::string&, const std::string&, const std::string& language) override {
    script_.last_language = language;
    return script_.init_result;
  }
  int process_text(const std::string& text, std::string& network, bool segmented) override {
    if (script_.fail_process) return -1;
    network = text.empty() ? "" : "gram[" + text + (segmented ? "|seg" : "") + "]";
    return 0;
  }

 private:
  hotwords_script& script_;
};

/// Dictionaries shared by every word-to-pronunciation service the factory makes. A
/// pronunciation is written as phone names separated by blanks.
struct w2p_script {
  bool init_result = true;
  std::map<std::string, std::vector<std::string>> dict;    // word -> pronunciations
  std::map<std::string, std::vector<std::string>> pinyin;  // syllable -> pronunciations
  /// Scripted splits: phrase text -> characters (each "text" and one pronunciation).
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> splits;
  int failure = 0;  // when not 0, process answers it
  std::set<std::string> g2p;  // words of `dict` typed as grapheme-to-phoneme words (102)
};

inline std::vector<yk_asr_pronunciation_evaluate::pron_t> prons_of(const std::vector<std::string>& texts) {
  std::vector<yk_asr_pronunciation_evaluate::pron_t> prons;
  for (const std::string& text : texts) {
    yk_asr_pronunciation_evaluate::pron_t p;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t blank = text.find(' ', at);
      const std::size_t stop = blank == std::string::npos ? text.size() : blank;
      if (stop > at) {
        yk_asr_pronunciation_evaluate::phone_t phone;
        phone.name = text.substr(at, stop - at);
        p.phones.push_back(phone);
      }
      at = stop + 1;
    }
    prons.push_back(p);
  }
  return prons;
}

class fake_w2p : public yk_asr_pronunciation_evaluate::w2p_service {
 public:
  explicit fake_w2p(w2p_script& script) : script_(script) {}
  bool init(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
            const std::string&, int) override {
    return script_.init_result;
  }
  bool init(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
            int) override {
    return script_.init_result;
  }
  int process(std::vector<yk_asr_pronunciation_evaluate::word_t>& words) override {
    return fill(words, script_.dict);
  }
  /// A word "a|b" takes the pronunciations of each syllable found, in order, and type 101.
  int process_pinyin(std::vector<yk_asr_pronunciation_evaluate::word_t>& words) override {
    if (script_.failure != 0) return script_.failure;
    int result = 0;
    for (auto& w : words) {
      if (w.word.find('|') == std::string::npos) {
        std::vector<yk_asr_pronunciation_evaluate::word_t> one(1, w);
        if (fill(one, script_.pinyin) != 0) result = 200508;
        w = one[0];
        continue;
      }
      std::size_t at = 0;
      while (at <= w.word.size()) {
        const std::size_t bar = std::min(w.word.find('|', at), w.word.size());
        auto it = script_.pinyin.find(w.word.substr(at, bar - at));
        if (it != script_.pinyin.end())
          for (auto& p : prons_of(it->second)) w.prons.push_back(p);
        at = bar + 1;
      }
      w.type = 101;
    }
    return result;
  }
  bool find_in_dict(yk_asr_pronunciation_evaluate::word_t& word) override {
    auto it = script_.dict.find(word.word);
    if (it == script_.dict.end()) return false;
    word.prons = prons_of(it->second);
    return true;
  }
  bool chinese_split(const yk_asr_pronunciation_evaluate::word_t& phrase,
                     std::vector<yk_asr_pronunciation_evaluate::word_t>& chars, bool) override {
    chars.clear();
    auto it = script_.splits.find(phrase.word);
    if (it == script_.splits.end()) return false;
    for (const auto& [text, pron] : it->second) {
      yk_asr_pronunciation_evaluate::word_t c;
      c.word = text;
      c.type = 100;
      c.prons = prons_of({pron});
      chars.push_back(c);
    }
    return true;
  }

 private:
  int fill(std::vector<yk_asr_pronunciation_evaluate::word_t>& words,
           const std::map<std::string, std::vector<std::string>>& table) {
    if (script_.failure != 0) return script_.failure;
    int result = 0;
    for (auto& w : words) {
      auto it = table.find(w.word);
      if (it == table.end()) {
        w.type = 1033;
        result = 200508;
        continue;
      }
      w.prons = prons_of(it->second);
      w.type = script_.g2p.count(w.word) != 0 ? 102 : 100;
    }
    return result;
  }
  w2p_script& script_;
};

/// All fakes, installed for the object's life, with a cache of their own.
struct eval_fakes {
  EvalJournal journal;
  fake_channels channels{journal};
  fake_vad vad{journal};
  fake_dyn_net dyn_net{journal};
  hotwords_script hotwords;
  w2p_script w2p;
  yk_asr_pronunciation_evaluate::pron_evaluate_dynet_cache cache{1000};
  yk_asr_pronunciation_evaluate::engine_services services;

  eval_fakes() {
    services.channels = &channels;
    services.vad = &vad;
    services.dyn_net = &dyn_net;
    services.make_hotwords_builder = [this] { return std::make_unique<fake_hotwords>(hotwords); };
    services.make_w2p = [this] { return std::make_unique<fake_w2p>(w2p); };
    services.dynet_cache = &cache;
    yk_asr_pronunciation_evaluate::set_engine_services(&services);
  }
  ~eval_fakes() { yk_asr_pronunciation_evaluate::set_engine_services(nullptr); }
  eval_fakes(const eval_fakes&) = delete;
  eval_fakes& operator=(const eval_fakes&) = delete;

  /// Journal entries that start with `prefix`.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : journal)
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
  }
};

}  // namespace yk_test
