#pragma once

// The engine base of one handle: its recognition channels, online voice activity
// detector, reference-network builder, hot-word grammar builder, word-to-pronunciation
// service and scoring services, shared by the handle's mode objects.
//
// Threads: a base is used by the handle's one thread at a time; it holds no lock. The
// reference-network cache it reaches is shared and locked (pron_evaluate_dynet_cache).
// Results: operations return 1 for success and 0 for failure unless stated, leaving a
// six-digit code in the calling thread's error code (plain assignment) where stated.
// Times: recognised words carry 10-millisecond frames counted from the first frame the
// channel decoded since its last start; result records hold milliseconds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "eval/engine_seam.h"
#include "eval/modes/pron_evaluate_stress.h"
#include "eval/modes/pron_evaluate_word_substitution.h"
#include "eval/pron_evaluate_fluency.h"
#include "eval/pron_evaluate_mono_convert_ch.h"
#include "eval/pron_evaluate_mono_letter_mapper.h"
#include "eval/pron_evaluate_score_optimization.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_eval_res.h"
#include "eval/word_t.h"
#include "text/reference_txt_processor.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base {
 public:
  /// Channel slots.
  enum asr_slot : int { ASR_BASE = 0, ASR_DNN = 1, ASR_MONO = 2, ASR_PINYIN = 3, ASR_SLOTS = 4 };

  /// A new base with its channels, builder, detector and services open; null after a
  /// failure, which leaves nothing open (the failing step's code stored: 200000 channel,
  /// 200100 builder, 200010 detector, 200104 stress, 100000 word-to-pronunciation).
  static pron_evaluate_server_base* instance(ASRPronEvaluationParam& param);

  /// Takes the services in force and initialises the hot-word builder (a failure there
  /// is only logged). Opens nothing else: `instance` does.
  explicit pron_evaluate_server_base(ASRPronEvaluationParam& param);
  /// Closes the channels, the builder and the detector.
  ~pron_evaluate_server_base();
  pron_evaluate_server_base(const pron_evaluate_server_base&) = delete;
  pron_evaluate_server_base& operator=(const pron_evaluate_server_base&) = delete;

  /// The channel in a slot (null when the language does not open it).
  void* get_asr_handle(int slot) const;

  // Online voice activity detection.
  std::size_t get_vad_online_frame_data_size() const;
  int reset_vad_online();
  /// 0 speech data handed out (pointing into the detector, valid until its next call),
  /// 1 none, 2 failure (200010).
  int process_vad_online(const char* pcm, std::size_t bytes, int is_end, const char** out, std::size_t* out_len);
  /// Ends the detector's stream and decodes what it hands out on the channel; `seen`, when
  /// given, meets that data first.
  int process_asr_decode_online_vad_tail_data(
      void* channel, const std::function<void(const char*, std::size_t)>& seen = nullptr);

  // Recognition.
  int asr_start(void* channel);
  int asr_end(void* channel);
  int process_asr_decode_online(void* channel, const char* pcm, std::size_t bytes);
  int process_asr_decode_offline(void* channel, const char* pcm, std::size_t bytes);
  /// Decodes the channel's frames again from the first.
  int process_asr_decode_offline(void* channel);
  int process_asr(void* channel, const char* pcm, std::size_t bytes, std::vector<word_t>& words);
  int process_asr(void* channel, std::vector<word_t>& words);
  /// The best path of the channel's lattice as recognised words (type 5, one timed and
  /// scored pronunciation each); Chinese phrases are split into characters.
  int get_asr_decode_result(void* channel, std::vector<word_t>& words, bool strict);
  /// The words a free recognition on the channel can give (its configured networks' words,
  /// sorted); 0, the list empty, when the channel cannot tell. No error code is stored.
  int get_network_words(void* channel, std::vector<std::string>& words);
  /// Byte span of the spoken words in 16-bit audio, with the configured padding; begin
  /// is never before byte 0. Callers clamp the span to their audio.
  int calculate_speak_data_offset(std::vector<word_t>& words, std::size_t& begin, std::size_t& length);
  /// Clamps a span to audio of `size` bytes: begin at most size, then length at most
  /// size - begin.
  static void clamp_speech_span(std::size_t& begin, std::size_t& length, std::size_t size);

  // Forced alignment: the reference network replaces the channel's, the big language
  // model goes off, and the given audio (or, with none, the channel's) is decoded.
  int asr_force_align(void* channel, const std::vector<word_t>& refs, std::vector<word_t>& out, const char* pcm,
                      std::size_t bytes);
  int asr_force_align(void* channel, const std::vector<std::vector<word_t>>& ref_groups, std::vector<word_t>& out,
                      const char* pcm, std::size_t bytes);
  int asr_force_align(void* channel, const std::vector<std::string>& texts, const std::vector<word_t>& user_words,
                      std::vector<word_t>& out, const char* pcm, std::size_t bytes);
  int asr_force_align(void* channel, const std::vector<std::string>& texts, std::vector<word_t>& out,
                      const char* pcm, std::size_t bytes);
  int asr_force_align(void* channel, const std::vector<std::vector<std::string>>& text_groups,
                      std::vector<word_t>& out, const char* pcm, std::size_t bytes);

  // Session settings.
  void set_output_middle_result(bool on);
  bool is_output_middle_result() const;
  void set_merge_reference(bool on);
  bool is_merge_reference() const;
  void reset_session_param();
  /// Stores the coefficient; returns the previous one.
  float set_score_coefficient(float coefficient);

  // Result utilities.
  void clear_eval_res(YKASR_PronEvalRes& res);
  int remove_phones(YKASR_PronEvalRes& res);
  /// Moves result times earlier by ms, never below 0 nor before the preceding word's
  /// (phone's) end.
  void time_padding(YKASR_PronEvalRes& res, int ms);
  void print_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& marks);
  void print_score(YKASR_PronEvalRes& res);

  // Wrappers of the shared scoring services.
  int fluency_process_word(YKASR_PronEvalRes& res, float coefficient);
  int fluency_process_sentence(YKASR_PronEvalRes& res, float coefficient, float penalty, float min_silence_ms);
  /// English: stress detection on the word's audio (frame_offset: its start in 10-ms
  /// frames); a failed detection, and Chinese, clear both stress flags. Always 1.
  int stress_process(YKASR_PronEvalRes& res, const char* pcm, std::size_t bytes, std::size_t frame_offset);
  /// Result phones to syllables (Chinese) or, when configured, to IPA (English); 200107.
  int mono_convert(YKASR_PronEvalRes& res);
  int mono_convert(std::vector<word_t>& words);
  int mono_convert2syll(std::vector<word_t>& words);
  int process_score_optimization(std::vector<word_t>& words, int mode);
  int process_score_optimization(std::vector<word_t>& words, int mode, std::vector<float>& scores);
  /// English, and only when params["f_p2l"] is exactly "true": fills the phones' letters.
  int process_phone_letter_map(YKASR_PronEvalRes& res, std::map<std::string, std::string>& params, bool flag);

  // Reference networks and language-model adaptation.
  int set_reference_net(void* channel, const std::vector<word_t>& words);
  int set_reference_net(void* channel, const std::vector<std::vector<word_t>>& groups);
  int set_reference_net(void* channel, const std::vector<std::string>& texts);
  int clear_reference_net(void* channel);
  int dyn_lm_adapt_process(void* channel, const std::string& text, float factor, bool segmented);
  int dyn_lm_adapt_process(void* channel, const std::string& text);
  /// Per-session reset of every channel: no reference network, no adaptation grammar,
  /// big language model on, network restart off. A channel that refuses to drop an
  /// adaptation grammar this base mixed in fails the reset (200109); a refusal where
  /// none was mixed in (a channel without a big language model refuses every mix) is
  /// only logged.
  int reset_asr_resource();
  int set_asr_decode_using_biglm(void* channel, bool on);
  int set_decoder_wfst_restart(void* channel, bool on);

  // Reference-word services.
  int preprocess_reference_text_read_params(const char* text, std::size_t len,
                                            std::map<std::string, std::string>& params);
  int preprocess_reference_text(const char* text, std::size_t len, std::vector<word_t>& words, int mode);
  int preprocess_reference_text(const char* text, std::size_t len, std::vector<std::string>& texts, int mode);
  int process_w2p(std::vector<word_t>& words);
  /// Mode 8 (pinyin) only.
  int process_w2p(std::vector<word_t>& words, int mode);
  int process_w2p(std::vector<word_t>& words, const std::vector<word_t>& user_words);
  int check_user_deine_pron(std::vector<word_t>& words);
  int process_user_define_word(std::vector<word_t>& words, std::vector<word_t>& saved, bool& substituted);
  int process_user_define_word(std::vector<std::vector<word_t>>& groups, std::vector<std::vector<word_t>>& saved_groups,
                               bool& substituted);
  int assign_user_define_word(std::vector<word_t>& saved, std::vector<word_t>& words, std::vector<word_t>& out);
  int restore_user_define_word(YKASR_PronEvalRes& result, std::vector<word_t>& saved);
  int restore_user_define_word(YKASR_PronEvalRes& result, std::vector<std::vector<word_t>>& saved_groups, int index);
  int process_chinese_phrase_to_word(std::vector<word_t>& words, bool strict);
  int process_combine_word(std::vector<word_t>& words);
  bool word_pron_equal(const word_t& a, const word_t& b);
  bool word_equal(const word_t& a, const word_t& b);

  /// The tokeniser's mode for an evaluation mode id.
  static pron_eval_mode text_processing_mode(int mode_id);

  // Members. The modes read the channels, the settings and the counters directly.
  void* m_asr_handles[ASR_SLOTS] = {nullptr, nullptr, nullptr, nullptr};
  void* m_dyn_net_handle = nullptr;     // reference-network builder
  void* m_vad_handle = nullptr;         // online detector
  std::size_t m_vad_frame_data_size = 0;  // audio bytes the detector takes per block
  std::uint64_t m_dynet_cache_hit_count = 0;  // reference networks found in the cache
  std::uint64_t m_dynet_process_count = 0;    // reference networks requested
  pron_evaluate_fluency m_fluency;
  pron_evaluate_stress m_stress;  // English stress detection and IPA conversion
  pron_evaluate_mono_convert_ch m_mono_convert_ch;
  yk_asr_txt_pron_eval::reference_txt_processor m_reference_processor;
  std::unique_ptr<hotwords_builder> m_hotwords_builder;  // TextToWfst of this handle
  std::unique_ptr<w2p_service> m_w2p;  // word-to-pronunciation with the handle's own dictionaries
  pron_evaluate_score_optimization m_score_optimization;
  pron_evaluate_word_substitution m_word_substitution;
  pron_evaluate_mono_letter_mapper m_mono_letter_mapper;
  bool m_output_middle_result = false;
  bool m_merge_reference = true;
  float m_score_coefficient = 3.5f;

 private:
  bool is_english() const { return m_param.eval_lang_type == 0; }
  /// Builds the network (or takes it from the cache) and installs it on the channel.
  int install_reference_net(void* channel, const std::vector<std::vector<word_t>>& groups, bool as_groups);
  /// Removes the channel's adaptation grammar; the channel's status.
  int remove_adaptation(void* channel, float factor);
  /// The slot holding `channel`, or -1.
  int slot_of(const void* channel) const;
  bool m_adapt_mixed[ASR_SLOTS] = {false, false, false, false};  // an adaptation grammar is mixed in
  /// English: initialises the stress module; true on success (always for Chinese).
  bool init_stress();
  /// The substitution table knows the user word's first written syllable.
  bool check_user_pron(const word_t& word);
  /// Replaces the user word's text by a sound-alike word of its syllable.
  bool substitute_word(word_t& word);

  ASRPronEvaluationParam& m_param;
  const engine_services& m_services;  // taken at construction, kept for the base's life
};

}  // namespace yk_asr_pronunciation_evaluate
