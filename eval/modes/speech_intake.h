#pragma once

// Audio intake of the reference modes: the session's PCM buffer, the online detector
// until speech begins, then the recognition channel. Shared by the sentence,
// multi-sentence and real-time sentence modes (and meant for the word and pinyin modes).
//
// Bytes are 16-bit mono PCM at the configured sample rate; offsets are byte offsets in
// the session buffer and always even where they mark speech.

#include <cstddef>
#include <string>
#include <string_view>

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// What `speech_intake::process` did with a chunk.
enum class intake_step {
  finished,       // nothing more to do: rejected, waiting for speech, or speech just began
  chunk_decoded,  // speech had begun; the chunk went to the channel and decoded
  chunk_failed,   // speech had begun; decoding the chunk failed (the base's code stored)
};

struct intake_outcome {
  int result;  // 1 success, 0 failure (code stored)
  intake_step step;
};

class speech_intake {
 public:
  /// Empties the buffer and forgets the speech start.
  void reset();

  /// One chunk. Rejects it (100105, stored directly) when the audio buffered before it
  /// lasts longer than `max_mtm` in whole seconds; otherwise keeps it. Before speech the
  /// buffer goes to the detector block by block (a remainder of at most one block waits);
  /// at the block whose call hands out speech data, the speech start is located and the
  /// buffer from there on is decoded on `channel`. A detector failure fails the call
  /// with 200010. `log_source` names the mode's source file in log lines.
  intake_outcome process(pron_evaluate_server_base& base, void* channel, float max_mtm, int sample_rate,
                         const char* pcm, std::size_t bytes, const char* log_source);

  /// Session end. With no speech detected: logged, 100017 (no speech) stored, result 1,
  /// step finished. Otherwise the recognition on `channel` is ended: step chunk_failed
  /// and result 0 when that fails, else step chunk_decoded and result 1 (the mode then
  /// evaluates).
  intake_outcome end(pron_evaluate_server_base& base, void* channel, const char* log_source);

  /// The recognition on the channel was started again (a new reference): once speech has
  /// begun, the channel holds only the audio that arrives from now on, so the speech start
  /// moves to the end of the buffer, where the channel's frames count from.
  void recognition_restarted();

  /// Whole seconds of buffered audio times 1000 (the limit's measure).
  static long long whole_second_ms(std::size_t bytes, int sample_rate);
  /// The speech start in 10-ms frames.
  std::size_t frame_offset(int sample_rate) const;

  bool m_speak_detected = false;       // the detector has reported speech this session
  std::string m_wav_data;              // every PCM byte of the session
  std::size_t m_online_spk_offset = 0;  // even byte offset where the detector's speech begins
  std::size_t m_vad_offset = 0;         // bytes of m_wav_data handed to the detector
};

/// Where the speech data the detector handed out (`out`, `out_len`) starts in `fed`, the
/// audio given to the detector so far: searched backwards from the end, so identical
/// earlier audio (digital silence) cannot match; moved back to an even byte. False when
/// the data does not occur.
bool locate_speech_start(std::string_view fed, const char* out, std::size_t out_len, std::size_t& offset);

}  // namespace yk_asr_pronunciation_evaluate
