/*
 * Collects a session's PCM in one growing buffer and decides, chunk by chunk, whether the speech
 * detector or the recogniser gets it. Until the detector reports a beginning, process feeds it
 * whole blocks; it then finds the returned audio in the buffer and decodes from there, and later
 * chunks go straight to the channel. m_speak_detected switches between the two paths and tells end
 * whether there is a recognition to finish. Both offsets index m_wav_data, so reset clears them
 * together with the buffer.
 */
#include "eval/modes/speech_intake.h"

#include <string_view>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

// Compares contents, so out need not point into fed. A match at byte 4801 gives 4800, since a
// 16-bit sample starts on an even byte. On failure offset keeps its old value.
bool locate_speech_start(std::string_view fed, const char* out, std::size_t out_len, std::size_t& offset) {
  if (out == nullptr || out_len == 0 || out_len > fed.size()) return false;
  const std::size_t found = fed.rfind(std::string_view(out, out_len));
  if (found == std::string_view::npos) return false;
  offset = found & ~static_cast<std::size_t>(1);
  return true;
}

#define INTAKE_LOG(level, ...) YK_RICH_LOG(level, log_source, __FUNCTION__, __LINE__, __VA_ARGS__)

void speech_intake::reset() {
  m_speak_detected = false;
  m_wav_data.clear();
  m_online_spk_offset = 0;
  m_vad_offset = 0;
}

intake_outcome speech_intake::end(pron_evaluate_server_base& base, void* channel, const char* log_source) {
  if (!m_speak_detected) {
    YK_RICH_LOG(3, log_source, "end_session", __LINE__, "end_session vad not detected speak");
    set_error_code(EC_NO_SPEECH, true);
    return {1, intake_step::finished};
  }
  if (base.asr_end(channel) == 0) return {0, intake_step::chunk_failed};
  return {1, intake_step::chunk_decoded};
}

// Before speech nothing moves, because process still has to find the start itself.
void speech_intake::recognition_restarted() {
  if (m_speak_detected) m_online_spk_offset = m_wav_data.size() & ~static_cast<std::size_t>(1);
}

// The integer division comes first and drops the begun second: 80000 bytes at 16000 Hz are 2.5 s
// and give 2000, not 2500.
long long speech_intake::whole_second_ms(std::size_t bytes, int sample_rate) {
  if (sample_rate <= 0) return 0;
  return static_cast<long long>(bytes / (2 * static_cast<std::size_t>(sample_rate))) * 1000;
}

// 48000 bytes at 16000 Hz are 1.5 s: 48000 * 100 / 32000 = 150 frames.
std::size_t speech_intake::frame_offset(int sample_rate) const {
  if (sample_rate <= 0) return 0;
  return m_online_spk_offset * 100 / (2 * static_cast<std::size_t>(sample_rate));
}

intake_outcome speech_intake::process(pron_evaluate_server_base& base, void* channel, float max_mtm,
                                      int sample_rate, const char* pcm, std::size_t bytes,
                                      const char* log_source) {
  if (pcm == nullptr || bytes == 0) return {1, intake_step::finished};
  // Measures the buffer before this chunk is added, so the chunk that crosses the limit is still
  // taken. With max_mtm 60000, 60.9 s count as 60000 and pass; from 61 s on chunks are refused.
  if (static_cast<float>(whole_second_ms(m_wav_data.size(), sample_rate)) > max_mtm) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_AUDIO_TOO_LONG;
    INTAKE_LOG(3, "%s failed ,input audio too long", "process");
    return {0, intake_step::finished};
  }
  m_wav_data.append(pcm, bytes);
  if (m_speak_detected) {
    const int decoded = base.process_asr_decode_online(channel, pcm, bytes);
    return {decoded, decoded == 1 ? intake_step::chunk_decoded : intake_step::chunk_failed};
  }

  const std::size_t block = base.get_vad_online_frame_data_size();
  const char* out = nullptr;
  std::size_t out_len = 0;
  bool began = false;
  // m_vad_offset grows only while more than one block is left, so the unsigned subtraction cannot
  // wrap. Nothing is appended inside the loop, so the pointer into the buffer stays valid during
  // the detector call.
  while (block > 0 && block < m_wav_data.size() - m_vad_offset) {
    const char* at = m_wav_data.data() + m_vad_offset;
    m_vad_offset += block;
    const int vad = base.process_vad_online(at, block, 0, &out, &out_len);
    if (vad == 0) {
      began = true;
      break;
    }
    // The detector failing while we wait for speech is the call's failure, not silence.
    if (vad == 2) return {0, intake_step::finished};
  }
  if (!began) return {1, intake_step::finished};

  m_speak_detected = true;
  if (out_len > m_wav_data.size()) out_len = m_wav_data.size();
  if (out == nullptr || out_len == 0) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_VAD;
    INTAKE_LOG(3, "vad process failed,faind begin but no data output");
    return {0, intake_step::finished};
  }
  INTAKE_LOG(0, "OnlineVAD find begin odata: %p size: %zu all wav size: %zu", static_cast<const void*>(out), out_len,
             m_wav_data.size());
  // The detector hands out a copy of recent input: look for it backwards within the
  // bytes fed so far, so that identical earlier audio (digital silence) cannot match.
  if (!locate_speech_start(std::string_view(m_wav_data.data(), m_vad_offset), out, out_len, m_online_spk_offset)) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_VAD;
    INTAKE_LOG(3, "vad process failed,input online data not find begin speak section");
    return {0, intake_step::finished};
  }
  INTAKE_LOG(0, "online vad find begin : %zu, odata: %p  oszie: %zu", m_online_spk_offset,
             static_cast<const void*>(out), out_len);
  // Runs to the end of the buffer, past m_vad_offset, so bytes the detector has not seen are
  // decoded too and the next chunk continues without a gap.
  const std::size_t speech = m_wav_data.size() - m_online_spk_offset;
  const int decoded = base.process_asr_decode_online(channel, m_wav_data.data() + m_online_spk_offset, speech);
  const std::size_t bytes_per_ms = 2 * static_cast<std::size_t>(sample_rate > 0 ? sample_rate : 16000) / 1000;
  INTAKE_LOG(0, "online process find begin frame offset: %zu ms speak size: %zu ms",
             m_online_spk_offset / (bytes_per_ms == 0 ? 1 : bytes_per_ms), speech / (bytes_per_ms == 0 ? 1 : bytes_per_ms));
  return {decoded, intake_step::finished};
}

}  // namespace yk_asr_pronunciation_evaluate
