/*
 * Connects the engine's neighbour interfaces to the real libraries and decides which set of
 * services is in force. Each adapter method hands its arguments unchanged to one plain function or
 * to the object the adapter holds, and returns the answer as it came, so callers see the
 * neighbour's own codes. The channel, detector and network adapters hold no state, because the
 * handle travels with the call, and one object of each serves the whole process. The other two
 * hold their worker object, so a factory makes a new one per request. An atomic pointer selects an
 * installed set over the real one.
 */
#include "eval/engine_seam.h"

#include <atomic>

#include "eval/engine_seam_testing.h"
#include "frontend/vad/yk_asr_vad.h"
#include "networks/dyn_net/yk_asr_dyn_net.h"
#include "networks/text_to_grammar/text_to_wfst.h"
#include "recognizer/frame/dx_sr.h"
#include "text/pron_evaluate_w2p.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

class ts_channels final : public asr_channel_api {
 public:
  void* get_handle(const char* feature, const char* model, const char* decoder_setting, const char* decoder_type,
                   int device, bool flag) override {
    return TSGetHandle(feature, model, decoder_setting, decoder_type, device, flag);
  }
  // The pointer goes through by reference so that the release can null the caller's own variable,
  // not a copy.
  int release_handle(void*& channel) override { return TSReleaseHandle(channel); }
  int get_param(void* channel, int code, char* value, int& length) override {
    return TSGetParam(channel, code, value, length);
  }
  int set_param(void* channel, int code, const char* value, const int& length) override {
    return TSSetParam(channel, code, value, length);
  }
  int start(void* channel, bool reset) override { return TSStart(channel, reset); }
  int add_data(void* channel, char* pcm, int bytes) override { return TSAddData(channel, pcm, bytes); }
  int decode(void* channel, const int& frames) override { return TSDecode(channel, frames); }
  int end(void* channel) override { return TSEnd(channel); }
  int get_lattice(void* channel, DX_SR::ILattice*& lattice) override { return TSGetLattice(channel, lattice); }
  int add_child_net(void* channel, const std::string& network, const std::string& name,
                    const std::string& expand) override {
    return TSAddChildNet(channel, network, name, expand);
  }
  int add_mixed_net(void* channel, const std::string& network, const float& weight,
                    const std::string& alphabet) override {
    return TSAddMixedNetByBuffer(channel, network, weight, alphabet);
  }
  int set_main_beam(void* channel, int beam) override { return TSSetMainBeam(channel, beam); }
};

class real_vad final : public vad_api {
 public:
  int get_handle(void** handle, const char* cfg_path, const char* category) override {
    return YK_ASR_VAD_GetHandle(handle, cfg_path, category);
  }
  int get_online_block_data_size(void* handle, std::size_t* bytes) override {
    return YK_ASR_VAD_GetOnlineBlockDataSize(handle, bytes);
  }
  int reset(void* handle, int flag) override { return YK_ASR_VAD_Reset(handle, flag); }
  // Zero is not the good answer here: 2 and 3 are both normal outcomes and 1 is the failure, so a
  // caller must not test for nonzero.
  int online_process(void* handle, const char* pcm, std::size_t bytes, int is_end, const char** out,
                     std::size_t* out_len) override {
    return YK_ASR_VAD_OnlineProcess(handle, pcm, bytes, is_end, out, out_len);
  }
  // Takes no handle, so it has to be asked on the thread whose detector call failed.
  int error_code() override { return YK_ASR_VAD_ErrorCode(); }
  int release(void** handle) override { return YK_ASR_VAD_Release(handle); }
};

class real_dyn_net final : public dyn_net_api {
 public:
  int get_handle(void** handle, const char* alphabet, const char* lexicon) override {
    return YK_ASR_DynNet_GetHandle(handle, alphabet, lexicon);
  }
  int reset(void* handle) override { return YK_ASR_DynNet_Reset(handle); }
  int build(void* handle, const std::vector<word_t>& words, std::string& network, std::string& expand,
            std::vector<std::string>& failed_words) override {
    return YK_ASR_DynNet_Build(handle, words, network, expand, failed_words);
  }
  int build2(void* handle, const std::vector<std::vector<word_t>>& groups, std::string& network,
             std::string& expand, std::vector<std::string>& failed_words) override {
    return YK_ASR_DynNet_Build2(handle, groups, network, expand, failed_words);
  }
  int release(void** handle) override { return YK_ASR_DynNet_Release(handle); }
};

// Holds its builder by value: what init sets up lives and dies with this object and is not shared
// with another base.
class real_hotwords final : public hotwords_builder {
 public:
  int init(const std::string& word_dict, const std::string& second, const std::string& alphabet,
           const std::string& language) override {
    return m_builder.init(word_dict, second, alphabet, language);
  }
  int process_text(const std::string& text, std::string& network, bool segmented) override {
    return m_builder.process_text(text, network, segmented);
  }

 private:
  TextToWfst m_builder;
};

class real_w2p final : public w2p_service {
 public:
  bool init(const std::string& alphabet, const std::string& lexicon, const std::string& expend_word_dict_rid,
            const std::string& mono_syll_dict_rid, const std::string& adapt_word_dict,
            const std::string& g2p_model_path, int lang_type) override {
    return m_w2p.init(alphabet, lexicon, expend_word_dict_rid, mono_syll_dict_rid, adapt_word_dict, g2p_model_path,
                      lang_type);
  }
  // Differs from the form above only by lacking mono_syll_dict_rid: five strings and the int
  // select this one, six strings and the int the other.
  bool init(const std::string& alphabet, const std::string& lexicon, const std::string& expend_word_dict_rid,
            const std::string& adapt_word_dict, const std::string& g2p_model_path, int lang_type) override {
    return m_w2p.init(alphabet, lexicon, expend_word_dict_rid, adapt_word_dict, g2p_model_path, lang_type);
  }
  int process(std::vector<word_t>& words) override { return m_w2p.process(words); }
  int process_pinyin(std::vector<word_t>& words) override { return m_w2p.process_pinyin(words); }
  bool find_in_dict(word_t& word) override { return m_w2p.find_in_dict(word); }
  bool chinese_split(const word_t& phrase, std::vector<word_t>& chars, bool strict) override {
    return m_w2p.chinese_split(phrase, chars, strict);
  }

 private:
  pron_evaluate_w2p m_w2p;
};

// Null means the real bindings. The pointer is not owned, so nothing here frees the installed set.
std::atomic<const engine_services*> g_installed{nullptr};

}  // namespace

// The adapters are statics declared ahead of the table, so the addresses stored in it stay valid
// for as long as it does.
const engine_services& real_engine_services() {
  static ts_channels channels;
  static real_vad vad;
  static real_dyn_net dyn_net;
  // Values are matched to members by position, so this order must follow the struct's. The sixth
  // member, dynet_cache, is left out and keeps its null default.
  static const engine_services real{&channels, &vad, &dyn_net,
                                    [] { return std::unique_ptr<hotwords_builder>(new real_hotwords()); },
                                    [] { return std::unique_ptr<w2p_service>(new real_w2p()); }};
  return real;
}

// Loads the pointer once and tests that copy; a second load could return null if another thread
// restored the real bindings in between.
const engine_services& current_engine_services() {
  const engine_services* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : real_engine_services();
}

// The release store pairs with the acquire load above, so a thread that sees the new pointer also
// sees the filled-in services behind it.
void set_engine_services(const engine_services* services) { g_installed.store(services, std::memory_order_release); }

}  // namespace yk_asr_pronunciation_evaluate
