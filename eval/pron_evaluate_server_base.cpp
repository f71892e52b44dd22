/*
 * Wraps the engine services one evaluation handle needs: recogniser channels, a reference-network
 * builder, a voice activity detector and a word-to-pronunciation module. instance() opens them in
 * order and hands out a base only when the required ones succeed. Forced alignment turns texts
 * into pronounced words, installs them as the channel's reference network, decodes, and reads the
 * best path back as words with phones, frames and scores. Those frames are then turned into a byte
 * span of the recording, while separate helpers clear, shift and print result records. Channels,
 * detector and session settings are state shared by successive calls, so an online session must
 * run start, audio and end in that order.
 */
#include "eval/pron_evaluate_server_base.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/mode_util.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/sr_constants.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server_base";
// Parameter id whose answer device_of reads into a plain int.
constexpr int kDeviceIdParam = 21;
// Parameter id whose answer is written into a DX_SR::NetworkWords object, so it must only be
// queried with a buffer of that type.
constexpr int kNetworkWordsParam = 23;
}  // namespace

// A macro rather than a function, so that the function name and line in the log are those of the
// place that logs.
#define BASE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

// Overwrites whatever code was there, so when a failure passes through several levels the
// outermost one that stores a code decides what the host sees.
static void store_code(int code) { yk_asr_pronunciation_evaluate_error_code_201708271822 = code; }

// One recognition step: a non-zero status stores the code, logs the message (under the
// calling function's name and line) and fails the caller.
#define RECOGNITION_STEP(status, code, message) \
  do {                                          \
    if ((status) != 0) {                        \
      store_code(code);                         \
      BASE_LOG(3, message);                     \
      return 0;                                 \
    }                                           \
  } while (0)

// ---------------------------------------------------------------------------------
// Creation and destruction

pron_evaluate_server_base::pron_evaluate_server_base(ASRPronEvaluationParam& param)
    : m_param(param), m_services(current_engine_services()) {
  // The hot-word builder is initialised here and a failure is only logged, so creation goes on.
  // The pronunciation module is merely created here; instance() initialises it, because there a
  // failure has to refuse the whole base.
  m_hotwords_builder = m_services.make_hotwords_builder();
  m_w2p = m_services.make_w2p();
  if (m_hotwords_builder == nullptr ||
      m_hotwords_builder->init(m_param.dynlm_adapt_word_dict, "null", m_param.dynlm_adapt_alphabet,
                               is_english() ? "ENG" : "CH") == -1) {
    BASE_LOG(3, "Init hotwords module fail");
  }
}

pron_evaluate_server_base::~pron_evaluate_server_base() {
  m_hotwords_builder.reset();
  // This also runs for a base that instance() gave up halfway, so a handle is released only if it
  // was really opened.
  if (m_dyn_net_handle != nullptr) {
    if (m_services.dyn_net->release(&m_dyn_net_handle) != 0) BASE_LOG(0, "YK_VOICE_DWB_ReleaseHandle call failed");
    m_dyn_net_handle = nullptr;
  }
  if (m_vad_handle != nullptr && m_services.vad->release(&m_vad_handle) != 0)
    BASE_LOG(3, "YK_ASR_VAD_Release release handle failed");
  // Channels are closed too, so a host that opens and releases handles does not grow.
  for (void*& channel : m_asr_handles) {
    // The loop takes the slot by reference, so clearing it below changes the array itself. Slots
    // that the configured language does not use are still null and are skipped.
    if (channel != nullptr && m_services.channels->release_handle(channel) != 0)
      BASE_LOG(3, "TSReleaseHandle release handle failed");
    channel = nullptr;
  }
}

// Builds a complete base or returns null with the thread's error code set. The caller owns the
// returned object.
pron_evaluate_server_base* pron_evaluate_server_base::instance(ASRPronEvaluationParam& param) {
  // Held by a smart pointer until the last step, so an early return runs the destructor and closes
  // the channels and handles opened so far.
  std::unique_ptr<pron_evaluate_server_base> base(new pron_evaluate_server_base(param));
  asr_channel_api& channels = *base->m_services.channels;
  auto open = [&](const std::string& feat, const std::string& model, const std::string& decoder, int device) {
    return channels.get_handle(feat.c_str(), model.c_str(), decoder.c_str(), "Gram", device, false);
  };
  // Stays at -1 if the query writes nothing, which is the same value passed to open for a channel
  // that has no device to follow.
  auto device_of = [&](void* channel) {
    int device = -1;
    int length = static_cast<int>(sizeof device);
    channels.get_param(channel, kDeviceIdParam, reinterpret_cast<char*>(&device), length);
    return device;
  };
  // The code is stored after the failing service has returned, so it replaces any code that
  // service left behind.
  auto fail = [&](int code, const char* message) -> pron_evaluate_server_base* {
    BASE_LOG(3, "%s", message);
    if (code != 0) store_code(code);
    return nullptr;  // the base closes what it opened
  };

  // The base channel comes first and is opened with device -1. The device it ended up on is then
  // read back and given to the pinyin or mono channel, so reordering these steps would lose that
  // binding.
  base->m_asr_handles[ASR_BASE] = open(param.rnn_configure_feat, param.rnn_configure_amodel,
                                       param.rnn_configure_wfstdecoder, -1);
  if (base->m_asr_handles[ASR_BASE] == nullptr)
    return fail(EC_CHANNEL_OPEN, "pron_evaluate_server_base::Instance failed, TSGetHandle for rnn decoder failed");
  const int device = device_of(base->m_asr_handles[ASR_BASE]);
  BASE_LOG(1, "eval handle: %p  : base asr handle bind gpu: %d", static_cast<void*>(base.get()), device);

  // The language decides which slots are filled: pinyin for a non-English base, dnn and mono for
  // an English one. The dnn channel is opened with -1 and does not follow the base channel's
  // device.
  if (!base->is_english()) {
    base->m_asr_handles[ASR_PINYIN] = open(param.pinyin_decoder_configure_feat, param.pinyin_decoder_configure_amodel,
                                           param.pinyin_decoder_configure_wfstdecoder, device);
    if (base->m_asr_handles[ASR_PINYIN] == nullptr)
      return fail(EC_CHANNEL_OPEN,
                  "pron_evaluate_server_base::Instance failed, TSGetHandle for pinyin decoder failed");
    BASE_LOG(1, "eval handle: %p  : pinyin asr handle bind gpu: %d", static_cast<void*>(base.get()),
             device_of(base->m_asr_handles[ASR_PINYIN]));
  } else {
    base->m_asr_handles[ASR_DNN] =
        open(param.dnn_configure_feat, param.dnn_configure_amodel, param.dnn_configure_wfstdecoder, -1);
    if (base->m_asr_handles[ASR_DNN] == nullptr)
      return fail(EC_CHANNEL_OPEN, "pron_evaluate_server_base::Instance failed, TSGetHandle for dnn decoder failed");
    base->m_asr_handles[ASR_MONO] = open(param.mono_decoder_configure_feat, param.mono_decoder_configure_amodel,
                                         param.mono_decoder_configure_wfstdecoder, device);
    if (base->m_asr_handles[ASR_MONO] == nullptr)
      return fail(EC_CHANNEL_OPEN, "pron_evaluate_server_base::Instance failed, TSGetHandle for mono decoder failed");
    BASE_LOG(1, "eval handle: %p  : mono asr handle bind gpu: %d", static_cast<void*>(base.get()),
             device_of(base->m_asr_handles[ASR_MONO]));
  }

  if (base->m_services.dyn_net->get_handle(&base->m_dyn_net_handle, param.dyn_net_alphabet.c_str(),
                                           param.dyn_net_lex.c_str()) != 0) {
    // Cleared so that the destructor does not try to release a handle whose opening failed.
    base->m_dyn_net_handle = nullptr;
    return fail(EC_NETWORK_BUILDER_OPEN, "pron_evaluate_server_base::Instance failed,YK_VOICE_DWB_GetHandle failed");
  }

  // The detector reads its own section of the same configuration file; a category "eval" gives
  // "eval.online.mode.vad".
  const std::string vad_category = param.category + ".online.mode.vad";
  if (base->m_services.vad->get_handle(&base->m_vad_handle, param.cfg_path.c_str(), vad_category.c_str()) != 0) {
    base->m_vad_handle = nullptr;
    // The detector keeps its own code; the host gets the evaluator's detector code.
    return fail(EC_VAD, "PronEvaluationServer::Instance failed,YK_ASR_VAD_GetHandle failed");
  }
  // The detector dictates its block size, which is kept so that callers can ask for it through
  // get_vad_online_frame_data_size.
  std::size_t block = 0;
  if (base->m_services.vad->get_online_block_data_size(base->m_vad_handle, &block) != 0)
    return fail(EC_VAD, "vad process failed,YK_ASR_VAD_GetOnlineBlockDataSize failed");
  base->m_vad_frame_data_size = block;

  if (!base->init_stress())
    return fail(EC_STRESS_INIT, "stress init failed");

  // Stays false when no module could be created, so a missing module and a failed initialisation
  // end in the same error. The non-English call takes one more resource, the mono-syllable
  // dictionary.
  bool w2p_ok = false;
  if (base->m_w2p != nullptr) {
    w2p_ok = base->is_english()
                 ? base->m_w2p->init(param.dyn_net_alphabet, param.dyn_net_lex, param.dyn_net_expend_word_dict_rid,
                                     param.dynlm_adapt_word_dict, param.dyn_net_g2p_model_path, param.eval_lang_type)
                 : base->m_w2p->init(param.dyn_net_alphabet, param.dyn_net_lex, param.dyn_net_expend_word_dict_rid,
                                     param.mono_syll_dict_rid, param.dynlm_adapt_word_dict,
                                     param.dyn_net_g2p_model_path, param.eval_lang_type);
  }
  if (!w2p_ok) return fail(EC_INIT_FAILED, "Init w2p module failed!");
  // Ownership passes to the caller here; from now on nothing in this function closes the handles.
  return base.release();
}

// Null for an index out of range and also for a slot the configured language leaves unopened, so
// callers must check the result before using it as a channel.
void* pron_evaluate_server_base::get_asr_handle(int slot) const {
  return slot >= 0 && slot < ASR_SLOTS ? m_asr_handles[slot] : nullptr;
}

// ---------------------------------------------------------------------------------
// Online voice activity detection

std::size_t pron_evaluate_server_base::get_vad_online_frame_data_size() const { return m_vad_frame_data_size; }

int pron_evaluate_server_base::reset_vad_online() {
  // Here the detector reports failure with 1 or more, whereas this method returns 1 for success
  // and 0 for failure.
  if (m_services.vad->reset(m_vad_handle, 0) >= 1) {
    store_code(EC_VAD);
    BASE_LOG(3, "vad process failed");
    return 0;
  }
  return 1;
}

// Translates the detector's status: 2 becomes 0, output may be waiting in `out`; 3 becomes 1,
// nothing to decode for now; anything else becomes 2, an error with the code stored. Unlike its
// neighbours, 0 is not a failure here.
int pron_evaluate_server_base::process_vad_online(const char* pcm, std::size_t bytes, int is_end, const char** out,
                                                  std::size_t* out_len) {
  const int result = m_services.vad->online_process(m_vad_handle, pcm, bytes, is_end, out, out_len);
  if (result == 2) return 0;
  if (result == 3) return 1;
  store_code(EC_VAD);
  BASE_LOG(3, "vad process failed vad error code: %d", m_services.vad->error_code());
  return 2;
}

int pron_evaluate_server_base::process_asr_decode_online_vad_tail_data(
    void* channel, const std::function<void(const char*, std::size_t)>& seen) {
  const char* data = nullptr;
  std::size_t size = 0;
  // No audio and the end flag set make the detector give up what it still holds. The status alone
  // is not enough, so pointer and size are checked before the data is used.
  if (process_vad_online(nullptr, 0, 1, &data, &size) == 0 && data != nullptr && size != 0) {
    // The callback gets the audio before it is decoded, while the detector's buffer is still
    // untouched by later calls, and it sees the data even if decoding then fails. It may be empty.
    if (seen) seen(data, size);
    if (process_asr_decode_online(channel, data, size) == 0) {
      // Replaces the code stored by the inner call, so refused audio is also reported as a decode
      // failure at this point.
      store_code(EC_DECODE);
      BASE_LOG(3, "asr decode call failed");
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------
// Recognition

int pron_evaluate_server_base::asr_start(void* channel) {
  // The recogniser's calls return 0 for success, while the methods of this class return 0 for
  // failure and 1 for success. RECOGNITION_STEP converts between the two, so it must wrap the
  // recogniser's status and not the result of a method of this class.
  RECOGNITION_STEP(m_services.channels->start(channel, true), EC_RECOGNITION_START, "TSStart ASR failed");
  return 1;
}

int pron_evaluate_server_base::asr_end(void* channel) {
  RECOGNITION_STEP(m_services.channels->end(channel), EC_RECOGNITION_END, "TSEnd ASR failed");
  return 1;
}

// The recogniser takes at most INT_MAX bytes per call; longer audio goes in pieces that
// keep 16-bit samples whole.
static int add_audio(asr_channel_api& channels, void* channel, const char* pcm, std::size_t bytes) {
  // Clearing the lowest bit gives 2147483646, an even number of bytes. Audio of 3000000000 bytes
  // therefore goes in as 2147483646 and then 852516354, and no 16-bit sample is cut in two.
  constexpr std::size_t kMaxPiece = static_cast<std::size_t>(INT_MAX) & ~static_cast<std::size_t>(1);
  // The test stands at the end so that empty audio still makes one call with size 0, and the
  // recogniser decides whether to accept it.
  do {
    const std::size_t piece = bytes < kMaxPiece ? bytes : kMaxPiece;
    // The recogniser's signature is not const; it only reads the audio.
    if (channels.add_data(channel, const_cast<char*>(pcm), static_cast<int>(piece)) != 0) return 1;
    pcm += piece;
    bytes -= piece;
  } while (bytes > 0);
  return 0;
}

// Adds one block and decodes what is available. It neither starts nor ends the recognition, so it
// belongs between asr_start and asr_end and can be repeated for each block.
int pron_evaluate_server_base::process_asr_decode_online(void* channel, const char* pcm, std::size_t bytes) {
  RECOGNITION_STEP(add_audio(*m_services.channels, channel, pcm, bytes), EC_AUDIO_REFUSED, "TSAddData failed");
  RECOGNITION_STEP(m_services.channels->decode(channel, INT_MAX), EC_DECODE, "TSDecode failed");
  return 1;
}

// A whole recognition in one call: start, all the audio, decode, end. Each failing step stores its
// own code, so the host can tell which one stopped it.
int pron_evaluate_server_base::process_asr_decode_offline(void* channel, const char* pcm, std::size_t bytes) {
  RECOGNITION_STEP(m_services.channels->start(channel, true), EC_RECOGNITION_START, "TSStart failed");
  RECOGNITION_STEP(add_audio(*m_services.channels, channel, pcm, bytes), EC_AUDIO_REFUSED, "TSAddData failed");
  RECOGNITION_STEP(m_services.channels->decode(channel, INT_MAX), EC_DECODE, "TSDecode failed");
  RECOGNITION_STEP(m_services.channels->end(channel), EC_RECOGNITION_END, "TSEnd failed");
  return 1;
}

int pron_evaluate_server_base::process_asr_decode_offline(void* channel) {
  // No audio is added in this form, and start gets false instead of true: the decode works on the
  // audio the channel already has, which lets the same recording be aligned again with another
  // network.
  RECOGNITION_STEP(m_services.channels->start(channel, false), EC_RECOGNITION_START, "TSStart failed");
  RECOGNITION_STEP(m_services.channels->decode(channel, INT_MAX), EC_DECODE, "TSDecode failed");
  RECOGNITION_STEP(m_services.channels->end(channel), EC_RECOGNITION_END, "TSEnd failed");
  return 1;
}

int pron_evaluate_server_base::process_asr(void* channel, const char* pcm, std::size_t bytes,
                                           std::vector<word_t>& words) {
  // The lattice is read only after the recognition has ended, so the path covers the whole
  // recording.
  if (process_asr_decode_offline(channel, pcm, bytes) == 0) return 0;
  return get_asr_decode_result(channel, words, true);
}

int pron_evaluate_server_base::get_network_words(void* channel, std::vector<std::string>& words) {
  // Cleared first, so a failure leaves an empty list and not the words of an earlier query. No
  // error code is stored here.
  words.clear();
  DX_SR::NetworkWords list;
  int length = static_cast<int>(sizeof list);
  if (channel == nullptr || m_services.channels->get_param(channel, kNetworkWordsParam,
                                                           reinterpret_cast<char*>(&list), length) != 0)
    return 0;
  words = std::move(list.words);
  return 1;
}

int pron_evaluate_server_base::process_asr(void* channel, std::vector<word_t>& words) {
  if (process_asr_decode_offline(channel) == 0) return 0;
  return get_asr_decode_result(channel, words, true);
}

// The centre phone of a best-path state, or "" when the state is no phone. A phone whose
// context had no model of its own is decoded under a biphone (at a word edge) or under
// the context-independent phone; those are phones of the word as much as triphones.
// Silence, pauses and sentence marks are no phones.
static std::string recognised_phone(const std::string& name, bool special) {
  // A name with both marks counts as a phone whatever its flag. With one mark or none it needs the
  // special flag: "n-i" and "i+h" both give "i", and a bare "i" stays "i". An unflagged name such
  // as "hello" gives "", which lets the caller treat it as a word.
  const std::size_t minus = name.find('-');
  const std::size_t plus = name.find('+');
  if (minus != std::string::npos && plus != std::string::npos) return triphone_to_mono(name);
  if (!special || name.empty()) return "";
  std::string centre = name;
  if (minus != std::string::npos)
    centre = name.substr(minus + 1);  // left-centre
  else if (plus != std::string::npos)
    centre = name.substr(0, plus);  // centre+right
  // Sentence marks, grammar and back-off symbols, "!NULL".
  if (centre.empty() || std::strchr("<$#![", centre[0]) != nullptr) return "";
  // Tested after the context has been cut off, so a silence or pause inside a biphone is rejected
  // as well.
  if (centre == SILENCE_WORD || centre == SHORT_PAUSE_WORD || centre == CE_SILENCE_WORD || centre == LVCSR_WORD)
    return "";
  return centre;
}

// Walks the best path and rebuilds words from two kinds of states, phones and word labels. Empty
// output with a return of 1 is possible: it means the path held no complete word. `strict` only
// matters for the Chinese step at the end.
int pron_evaluate_server_base::get_asr_decode_result(void* channel, std::vector<word_t>& words, bool strict) {
  words.clear();
  BASE_LOG(0, "GetLattice handle: %p", channel);
  DX_SR::ILattice lattice;
  DX_SR::ILattice* target = &lattice;
  if (m_services.channels->get_lattice(channel, target) != 0) {
    store_code(EC_LATTICE_READ);
    BASE_LOG(3, "TSGetLattice failed");
    return 0;
  }
  std::string pending_word;
  std::vector<phone_t> pending_phones;
  // End frame and running score of the state before, from which the next phone's begin frame and
  // own score are worked out.
  int prev_frame = 0;
  float prev_score = 0.0f;
  // The best path is a chain; a state seen twice would mean a damaged one.
  std::unordered_set<const DX_SR::ILattice::State*> seen;
  for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr && seen.insert(s).second;
       s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr) {
    // Names are at most 128 bytes and need not be terminated at the last one.
    const std::string name(s->word, strnlen(s->word, sizeof s->word));
    BASE_LOG(0, "%05d  %.6f %s is_special: %d", s->frame, static_cast<double>(s->score), name.c_str(),
             s->is_special);
    const int frame = s->frame < 0 ? 0 : s->frame;
    std::string centre = recognised_phone(name, s->is_special != 0);
    if (!centre.empty()) {
      phone_t phone;
      phone.name = std::move(centre);
      // A state carries only its end frame, so the phone begins where the previous state ended.
      // Silence moves that point too: silence ending at frame 30 and a phone ending at 42 give the
      // phone 30 to 42.
      phone.begin_frame = prev_frame;
      phone.end_frame = frame;
      // Scores on the path are running sums, so the difference is this phone's share: 2.5 after
      // 1.75 gives 0.75.
      phone.score = s->score - prev_score;
      pending_phones.push_back(std::move(phone));
      // The label of a word arrives before its last phone, so the word is closed by the first
      // phone after the label. The states a, b, WORD, c give WORD with the phones a, b, c. Phones
      // that no label follows are not returned.
      if (!pending_word.empty()) {
        word_t word;
        word.word = pending_word;
        word.type = 5;
        word.prons.emplace_back();
        word.prons[0].phones = std::move(pending_phones);
        words.push_back(std::move(word));
        pending_phones.clear();
        pending_word.clear();
      }
    } else if (s->is_special == 0) {
      // Only remembered here; the word is built when its closing phone arrives. Special states
      // that are not phones, such as silence, leave the label waiting.
      pending_word = name;
    }
    // Updated for states that are not phones as well, otherwise a pause would be counted into the
    // following phone.
    prev_frame = frame;
    // Scores are running confidence sums, except on the decoder's own records (a network
    // restart's start symbol), which carry 0: the next phone still counts from the last.
    if (s->is_special == 0 || s->score >= prev_score) prev_score = s->score;
  }
  // Chinese paths can hold phrases, which are split into words here. An empty list skips the step,
  // so silence is not turned into a failure.
  if (m_param.eval_lang_type == 1 && !words.empty() && process_chinese_phrase_to_word(words, strict) == 0) {
    BASE_LOG(3, "%s failed, call process_chinese_phrase_to_word failed", "get_asr_decode_result");
    return 0;
  }
  return 1;
}

// Finds the byte span of the speech from the first word's first phone to the last word's last
// phone, widened by the configured padding. Both outputs are 0 on failure. The span can reach past
// the recording, so it has to go through clamp_speech_span before it is used on a buffer.
int pron_evaluate_server_base::calculate_speak_data_offset(std::vector<word_t>& words, std::size_t& begin,
                                                           std::size_t& length) {
  static const char* const kName = "calculate_speak_data_offset";
  begin = 0;
  length = 0;
  if (words.empty()) {
    BASE_LOG(3, "%s failed,word size == 0 ", kName);
    return 0;
  }
  const word_t& first = words.front();
  const word_t& last = words.back();
  if (first.prons.empty() || first.prons[0].phones.empty() || last.prons.empty() || last.prons[0].phones.empty()) {
    BASE_LOG(3, "%s failed,begin or tail word pron size == 0 or  phone size == 0 ", kName);
    return 0;
  }
  const int b = first.prons[0].phones.front().begin_frame;
  const int e = last.prons[0].phones.back().end_frame;
  if (b < 0 || e < 0) {
    BASE_LOG(3, "%s failed word begin frame or end frame error", kName);
    return 0;
  }
  // Paddings are in milliseconds and a frame lasts 10 ms, so 200 ms become 20 frames and a
  // remainder below 10 ms is dropped.
  const int pad_b = m_param.vad_begin_padd_mtime / 10;
  BASE_LOG(0, "bframe: %d bpad_frame:%d", b, pad_b);
  // Computed in 64 bits and stopped at 0, so padding larger than the leading silence starts the
  // span at the beginning of the recording.
  const long long s = static_cast<long long>(b) - pad_b < 0 ? 0 : static_cast<long long>(b) - pad_b;
  BASE_LOG(0, "last bframe: %lld ", s);
  const long long pad_e = m_param.vad_end_padd_mtime / 10;
  const long long rate = m_param.sample_rate;
  const long long frames = static_cast<long long>(e) + pad_e - s;
  // There are 100 frames a second and 2 bytes a sample. At 16000 Hz a frame is 320 bytes: speech
  // from frame 50 to 150 with 200 ms of padding on both sides starts at frame 30, byte 9600, and
  // its 140 frames are 44800 bytes long.
  begin = static_cast<std::size_t>(rate * s * 2 / 100);
  // An end before the begin (negative end padding) is an empty span, not a huge one.
  length = frames > 0 ? static_cast<std::size_t>(rate * frames * 2 / 100) : 0;
  return 1;
}

void pron_evaluate_server_base::clamp_speech_span(std::size_t& begin, std::size_t& length, std::size_t size) {
  // The begin is limited first, because the subtraction on the next line is unsigned and would
  // wrap if begin were beyond size. With 50000 bytes, a begin of 9600 and a length of 44800, the
  // length becomes 40400.
  if (begin > size) begin = size;
  if (length > size - begin) length = size - begin;
}

// ---------------------------------------------------------------------------------
// Forced alignment

namespace {

// The steps every forced alignment shares (named so for the log lines): a fresh
// reference network for `refs` on the channel, the big language model off, one decode.
template <typename Refs>
int asr_force_align(pron_evaluate_server_base& base, void* channel, const Refs& refs, std::vector<word_t>& out,
                    const char* pcm, std::size_t bytes) {
  static const char* const kName = "asr_force_align";
  // The old network has to go before the new one is set, so that the decode is held to these
  // references alone.
  if (base.clear_reference_net(channel) == 0) {
    BASE_LOG(3, "%s failed,call clear_reference_net failed", kName);
    return 0;
  }
  if (base.set_reference_net(channel, refs) == 0) {
    BASE_LOG(3, "%s failed,call set_reference_net failed", kName);
    return 0;
  }
  // Alignment should follow the reference network only. The setting stays off on return, so a
  // later free recognition on this channel has to switch it on itself.
  if (base.set_asr_decode_using_biglm(channel, false) == 0) {
    BASE_LOG(3, "%s  failed  call set_asr_decode_using_biglm failed", kName);
    return 0;
  }
  // Without audio the channel's existing audio is decoded again, so callers can align one
  // recording several times without passing it each time.
  const int decoded =
      pcm != nullptr && bytes != 0 ? base.process_asr(channel, pcm, bytes, out) : base.process_asr(channel, out);
  if (decoded == 0) {
    BASE_LOG(3, "%s failed,call process_asr failed", kName);
    return 0;
  }
  return 1;
}

}  // namespace

int pron_evaluate_server_base::asr_force_align(void* channel, const std::vector<word_t>& refs,
                                               std::vector<word_t>& out, const char* pcm, std::size_t bytes) {
  // Must be qualified: inside the class the plain name finds the member overloads, which hide the
  // shared template.
  return yk_asr_pronunciation_evaluate::asr_force_align(*this, channel, refs, out, pcm, bytes);
}

int pron_evaluate_server_base::asr_force_align(void* channel, const std::vector<std::vector<word_t>>& ref_groups,
                                               std::vector<word_t>& out, const char* pcm, std::size_t bytes) {
  return yk_asr_pronunciation_evaluate::asr_force_align(*this, channel, ref_groups, out, pcm, bytes);
}

// One word per text in the same order, with only the text filled in; the pronunciations still have
// to come from process_w2p.
static std::vector<word_t> words_of(const std::vector<std::string>& texts) {
  std::vector<word_t> words(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) words[i].word = texts[i];
  return words;
}

int pron_evaluate_server_base::asr_force_align(void* channel, const std::vector<std::string>& texts,
                                               const std::vector<word_t>& user_words, std::vector<word_t>& out,
                                               const char* pcm, std::size_t bytes) {
  // The caller's own words go to process_w2p together with the texts. Pronunciations are complete
  // before the channel is touched, so a failure here leaves its network as it was.
  std::vector<word_t> words = words_of(texts);
  if (process_w2p(words, user_words) == 0) {
    BASE_LOG(3, "%s failed , process_w2p failed", "asr_force_align");
    return 0;
  }
  return asr_force_align(channel, words, out, pcm, bytes);
}

int pron_evaluate_server_base::asr_force_align(void* channel, const std::vector<std::string>& texts,
                                               std::vector<word_t>& out, const char* pcm, std::size_t bytes) {
  std::vector<word_t> words = words_of(texts);
  if (process_w2p(words) == 0) {
    BASE_LOG(3, "%s failed , process_w2p failed", "asr_force_align");
    return 0;
  }
  return asr_force_align(channel, words, out, pcm, bytes);
}

int pron_evaluate_server_base::asr_force_align(void* channel, const std::vector<std::vector<std::string>>& text_groups,
                                               std::vector<word_t>& out, const char* pcm, std::size_t bytes) {
  std::vector<std::vector<word_t>> groups;
  groups.reserve(text_groups.size());
  // Groups are converted one by one so that their boundaries survive into the reference network.
  // One group that fails refuses the whole alignment before the channel is changed.
  for (const auto& texts : text_groups) {
    groups.push_back(words_of(texts));
    if (process_w2p(groups.back()) == 0) {
      BASE_LOG(3, "%s failed , process_w2p failed", "asr_force_align");
      return 0;
    }
  }
  return asr_force_align(channel, groups, out, pcm, bytes);
}

// ---------------------------------------------------------------------------------
// Session settings

void pron_evaluate_server_base::set_output_middle_result(bool on) {
  BASE_LOG(0, "set output middle : %d", on ? 1 : 0);
  m_output_middle_result = on;
}

bool pron_evaluate_server_base::is_output_middle_result() const { return m_output_middle_result; }

void pron_evaluate_server_base::set_merge_reference(bool on) {
  BASE_LOG(0, "set merge refenence : %d", on ? 1 : 0);
  m_merge_reference = on;
}

bool pron_evaluate_server_base::is_merge_reference() const { return m_merge_reference; }

// Restores merging only; the middle-result switch and the score coefficient carry over into the
// next session until they are set again.
void pron_evaluate_server_base::reset_session_param() { m_merge_reference = true; }

float pron_evaluate_server_base::set_score_coefficient(float coefficient) {
  // The old value is returned so that a caller can change the coefficient for a while and put it
  // back afterwards.
  const float previous = m_score_coefficient;
  m_score_coefficient = coefficient;
  return previous;
}

// ---------------------------------------------------------------------------------
// Result utilities

void pron_evaluate_server_base::clear_eval_res(YKASR_PronEvalRes& res) {
  res.words.clear();
  res.keyword_hits.clear();
  res.ukeyword_hits.clear();
  // Scores and ids become -1, so a field nobody filled in can be told from a real 0.
  res.pron_accuracy = -1.0f;
  res.pron_fluency = -1.0f;
  res.pron_completion = -1.0f;
  res.score = -1.0f;
  res.sentence_id = -1;
  res.reftext_id = -1;
}

int pron_evaluate_server_base::remove_phones(YKASR_PronEvalRes& res) {
  // Only the phone lists go; each word keeps its own times and scores.
  for (auto& word : res.words) word.phones.clear();
  return 1;
}

// Moves one span earlier by ms, keeping it after `previous_end` and non-negative in length.
// A shift that would pass the 32-bit range (a padding near INT_MIN) stops at its end.
static std::int32_t shifted(std::int32_t time, int ms) {
  const std::int64_t moved = static_cast<std::int64_t>(time) - ms;
  if (moved > INT32_MAX) return INT32_MAX;
  if (moved < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(moved);
}

// Updates `previous_end`, so spans must be passed in time order. With 60 ms, a span of 100 to 300
// becomes 40 to 240; a following span of 290 to 400 would start at 230 and is held at 240, ending
// at 340.
template <class Span>
static void shift_span(Span& span, int ms, std::int32_t& previous_end) {
  span.mbtm = shifted(span.mbtm, ms);
  if (previous_end > span.mbtm) span.mbtm = previous_end;
  span.metm = shifted(span.metm, ms);
  if (span.mbtm > span.metm) span.metm = span.mbtm;
  previous_end = span.metm;
}

// A positive value moves times earlier, a negative one later. Both running ends start at 0, so no
// shifted time falls below 0.
void pron_evaluate_server_base::time_padding(YKASR_PronEvalRes& res, int ms) {
  if (ms == 0) return;
  BASE_LOG(0, "nn.lstm.time.padding : %d mtm", ms);
  std::int32_t word_end = 0;
  // Kept apart from the word end and not reset for each word, so phones stay in order across word
  // boundaries as well.
  std::int32_t phone_end = 0;
  for (auto& word : res.words) {
    shift_span(word, ms, word_end);
    // Phones whose name starts with '#' keep their times and do not affect the phones after them;
    // unnamed phones are shifted like the others.
    for (auto& phone : word.phones)
      if (phone.phone.empty() || phone.phone[0] != '#') shift_span(phone, ms, phone_end);
  }
}

void pron_evaluate_server_base::print_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                             std::vector<int>& marks) {
  // The three lists are read with one index, so unequal lengths are refused before the loop.
  if (refs.size() != hyps.size() || refs.size() != marks.size()) {
    BASE_LOG(3, "print matchs failed, ref size: %zu hyp:%zu match: %zu", refs.size(), hyps.size(), marks.size());
    return;
  }
  for (std::size_t i = 0; i < refs.size(); ++i)
    BASE_LOG(0, "R: %s H: %s M:%d", refs[i].c_str(), hyps[i].c_str(), marks[i]);
}

void pron_evaluate_server_base::print_score(YKASR_PronEvalRes& res) {
  // Goes to standard output and not to the log. "confidence" shows the accuracy field and "smooth"
  // the fluency field.
  std::printf("sentence confidence: %.3f \n", static_cast<double>(res.pron_accuracy));
  std::printf("sentence smooth    : %.3f \n", static_cast<double>(res.pron_fluency));
  for (const auto& word : res.words) {
    std::printf("Word [%s]  btm: %d etm: %d conf: %.3f\n", word.word.c_str(), word.mbtm, word.metm,
                static_cast<double>(word.pron_accuracy));
    for (const auto& phone : word.phones)
      std::printf("   mono:%s btm: %d etm: %d conf: %.3f\n", phone.phone.c_str(), phone.mbtm, phone.metm,
                  static_cast<double>(phone.pron_accuracy));
  }
}

}  // namespace yk_asr_pronunciation_evaluate
