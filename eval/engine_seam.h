#pragma once

// The engine base's view of its neighbours: the recogniser's channel calls, the online
// voice activity detector, the reference-network builder, the hot-word grammar builder
// and the word-to-pronunciation service. Each is a small interface with the contract
// of the neighbour's plain functions; the real bindings forward to them.
//
// Tests install scripted services through `set_engine_services` (engine_seam_testing.h),
// which no deliverable exports. A base takes the services in force when it is created
// and keeps them for its life.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eval/word_t.h"

namespace DX_SR {
class ILattice;
}

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_dynet_cache;

/// Recognition channels (the recogniser's TS* calls). Results: 0 success, else the
/// recogniser's status code.
class asr_channel_api {
 public:
  virtual ~asr_channel_api() = default;
  /// A new channel, or null.
  virtual void* get_handle(const char* feature, const char* model, const char* decoder_setting,
                           const char* decoder_type, int device, bool flag) = 0;
  /// Closes the channel and nulls the pointer.
  virtual int release_handle(void*& channel) = 0;
  virtual int get_param(void* channel, int code, char* value, int& length) = 0;
  virtual int set_param(void* channel, int code, const char* value, const int& length) = 0;
  virtual int start(void* channel, bool reset) = 0;
  virtual int add_data(void* channel, char* pcm, int bytes) = 0;
  virtual int decode(void* channel, const int& frames) = 0;
  virtual int end(void* channel) = 0;
  /// Fills the caller's lattice with the best path.
  virtual int get_lattice(void* channel, DX_SR::ILattice*& lattice) = 0;
  /// Installs a reference network; three empty strings remove it.
  virtual int add_child_net(void* channel, const std::string& network, const std::string& name,
                            const std::string& expand) = 0;
  /// Mixes a grammar into the big language model; an empty network removes it.
  virtual int add_mixed_net(void* channel, const std::string& network, const float& weight,
                            const std::string& alphabet) = 0;
  /// A beam of 1 or more becomes the main beam; 0 or less restores the configured ones.
  virtual int set_main_beam(void* channel, int beam) = 0;
};

/// The online voice activity detector (YK_ASR_VAD_*). 0 success, 1 failure; the online
/// call answers 2 (speech data out), 3 (none) or 1.
class vad_api {
 public:
  virtual ~vad_api() = default;
  virtual int get_handle(void** handle, const char* cfg_path, const char* category) = 0;
  virtual int get_online_block_data_size(void* handle, std::size_t* bytes) = 0;
  virtual int reset(void* handle, int flag) = 0;
  virtual int online_process(void* handle, const char* pcm, std::size_t bytes, int is_end, const char** out,
                             std::size_t* out_len) = 0;
  /// The detector's own code of the calling thread's last failure.
  virtual int error_code() = 0;
  virtual int release(void** handle) = 0;
};

/// The reference-network builder (YK_ASR_DynNet_*). 0 success, 1 failure.
class dyn_net_api {
 public:
  virtual ~dyn_net_api() = default;
  virtual int get_handle(void** handle, const char* alphabet, const char* lexicon) = 0;
  virtual int reset(void* handle) = 0;
  /// The network of one reference; words the builder cannot place go to failed_words.
  virtual int build(void* handle, const std::vector<word_t>& words, std::string& network, std::string& expand,
                    std::vector<std::string>& failed_words) = 0;
  /// One network whose alternative paths are the references.
  virtual int build2(void* handle, const std::vector<std::vector<word_t>>& groups, std::string& network,
                     std::string& expand, std::vector<std::string>& failed_words) = 0;
  virtual int release(void** handle) = 0;
};

/// The hot-word grammar builder (TextToWfst), one per base.
class hotwords_builder {
 public:
  virtual ~hotwords_builder() = default;
  /// language "CH" or "ENG"; 0 or -1.
  virtual int init(const std::string& word_dict, const std::string& second, const std::string& alphabet,
                   const std::string& language) = 0;
  /// Text lines to an n-gram grammar network; an empty text gives an empty network. 0 or -1.
  virtual int process_text(const std::string& text, std::string& network, bool segmented) = 0;
};

/// The word-to-pronunciation service (pron_evaluate_w2p), one per base.
class w2p_service {
 public:
  virtual ~w2p_service() = default;
  /// Chinese form; true on success.
  virtual bool init(const std::string& alphabet, const std::string& lexicon, const std::string& expend_word_dict_rid,
                    const std::string& mono_syll_dict_rid, const std::string& adapt_word_dict,
                    const std::string& g2p_model_path, int lang_type) = 0;
  /// English form.
  virtual bool init(const std::string& alphabet, const std::string& lexicon, const std::string& expend_word_dict_rid,
                    const std::string& adapt_word_dict, const std::string& g2p_model_path, int lang_type) = 0;
  /// 0, 200508 (some words out of vocabulary, the others filled) or another 2005xx code.
  virtual int process(std::vector<word_t>& words) = 0;
  /// The same over pinyin syllables.
  virtual int process_pinyin(std::vector<word_t>& words) = 0;
  /// Fills the word's pronunciations from the expanded dictionary, else the base lexicon.
  virtual bool find_in_dict(word_t& word) = 0;
  /// One word per character, each with one pronunciation cut from the phrase's phones.
  virtual bool chinese_split(const word_t& phrase, std::vector<word_t>& chars, bool strict) = 0;
};

/// The services a base uses. The three families are shared objects (their calls take a
/// handle); the two factories give each base its own builder and service.
struct engine_services {
  asr_channel_api* channels = nullptr;
  vad_api* vad = nullptr;
  dyn_net_api* dyn_net = nullptr;
  std::function<std::unique_ptr<hotwords_builder>()> make_hotwords_builder;
  std::function<std::unique_ptr<w2p_service>()> make_w2p;
  /// The reference-network cache; null means the process's one.
  pron_evaluate_dynet_cache* dynet_cache = nullptr;
};

/// The services in force: the real bindings unless a test installed others.
const engine_services& current_engine_services();

/// The real bindings (channels through TS*, the reference-network builder through
/// YK_ASR_DynNet_*, the word-to-pronunciation service over pron_evaluate_w2p).
const engine_services& real_engine_services();

}  // namespace yk_asr_pronunciation_evaluate
