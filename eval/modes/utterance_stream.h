#pragma once

// Streaming intake of the utterance modes (paragraph, free talk, dialogue): audio waits
// in a ring buffer, goes to the online detector one detector block at a time, and each
// stretch between a speech begin and a speech end is recognised on its own on the
// mode's channel. The mode drives the loop with `next_frame` and reacts to the events.
//
// Units: audio is 16-bit mono PCM at `asr_param.sample_rate`; offsets are bytes counted
// from the session's first byte; `audio_ms` whole milliseconds of audio seen.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/circle_buffer.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// What one detector block did.
enum class utterance_event {
  no_frame,        // not more than one block buffered: the call is done with its audio
  idle,            // the block went to the detector; nothing for the recogniser
  fed,             // speech data went to the recogniser (the recognition may have just begun)
  ended,           // speech ended; the recognition is ended, its words can be read
  ended_by_fault,  // the detector failed in speech: the recognition is ended as at a
                   // speech end; after reading its words the call fails with 200010
  failed,          // the call fails (code stored)
};

class utterance_stream {
 public:
  /// `keep_audio`: keep the session's audio (paragraph and dialogue modes); otherwise only
  /// the newest bytes given to the detector are kept. Either way each utterance's start is
  /// located where the detector's copy of its speech lies in the audio it was given.
  explicit utterance_stream(bool keep_audio, const char* log_source);

  /// Empties everything; the next speech starts a new recognition.
  void reset();
  /// Buffers a chunk (null or empty: nothing).
  void buffer(const char* pcm, std::size_t bytes);
  /// One detector block out of the buffer, with its effect on `channel`.
  utterance_event next_frame(pron_evaluate_server_base& base, void* channel);
  /// Session end while in speech: the detector's tail is decoded and the recognition
  /// ended. 0 on failure (code stored), naming the failing step in `failed_step`.
  int finish(pron_evaluate_server_base& base, void* channel, const char*& failed_step);

  bool in_speech() const { return m_in_speech; }
  /// Start of the current (or last) utterance's speech, bytes; always even.
  std::uint64_t speech_offset() const { return m_speech_offset; }
  /// The same in 10-ms frames as the modes shift times: floor(floor(offset*100/rate)/2).
  int speech_offset_frames() const;
  long long audio_ms() const { return m_audio_ms; }
  std::size_t buffered() const { return static_cast<std::size_t>(m_audio_buffer.size()); }
  /// Every byte of the session received so far (keep_audio only; empty otherwise).
  const std::string& session_audio() const { return m_wav_data; }

 private:
  bool locate_speech(const char* out, std::size_t out_len);
  /// Appends a block given to the detector to m_recent, keeping about k_recent_ms of it.
  void keep_recent(const std::string& block);

  bool m_keep_audio;                     // keep m_wav_data
  const char* m_log_source;              // source file named in log lines
  base_tools::circle_buffer m_audio_buffer{5120};  // audio not yet given to the detector
  std::string m_frame_data;              // one detector block
  std::string m_wav_data;                // every byte of the session (keep_audio only)
  std::string m_recent;                  // the newest bytes given to the detector (no keep_audio)
  std::uint64_t m_fed_bytes = 0;         // bytes handed to the detector this session
  std::uint64_t m_received_bytes = 0;    // bytes received this session
  std::uint64_t m_speech_offset = 0;     // even byte offset where the utterance's speech begins
  long long m_audio_ms = 0;              // audio time as the middle-result gap test counts it
  bool m_in_speech = false;              // a recognition runs
  bool m_start_pending = false;          // in speech, but the detector has handed out nothing yet
};

/// Middle-result shortcuts of the utterance modes, on by default: a middle result that a
/// later block of the same call replaces and nothing reads is not built, and an
/// evaluation whose input equals the previous one reuses its outcome. Tests turn them off
/// to compare with a plain evaluation at every block. Process-wide.
void set_middle_result_shortcuts(bool on);
bool middle_result_shortcuts();

}  // namespace yk_asr_pronunciation_evaluate
