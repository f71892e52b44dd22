#include "eval/modes/utterance_stream.h"

#include <atomic>
#include <string_view>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/speech_intake.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

#define STREAM_LOG(level, ...) YK_RICH_LOG(level, m_log_source, __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {
std::atomic<bool> g_shortcuts{true};

// Audio kept to find the detector's copy in when the session audio is not kept: its
// lead-in before a speech begin and the newest audio it holds back fit many times.
constexpr std::uint64_t k_recent_ms = 10000;

long long bytes_to_ms(std::uint64_t bytes) {
  const long long rate2 = 2LL * asr_param.sample_rate;
  return rate2 > 0 ? static_cast<long long>(bytes * 1000 / static_cast<std::uint64_t>(rate2)) : 0;
}
}  // namespace

void set_middle_result_shortcuts(bool on) { g_shortcuts.store(on); }
bool middle_result_shortcuts() { return g_shortcuts.load(); }

utterance_stream::utterance_stream(bool keep_audio, const char* log_source)
    : m_keep_audio(keep_audio), m_log_source(log_source) {}

void utterance_stream::reset() {
  m_audio_buffer.clear();
  m_frame_data.clear();
  m_wav_data.clear();
  m_recent.clear();
  m_fed_bytes = 0;
  m_received_bytes = 0;
  m_speech_offset = 0;
  m_audio_ms = 0;
  m_in_speech = false;
  m_start_pending = false;
}

int utterance_stream::speech_offset_frames() const {
  const std::uint64_t rate = asr_param.sample_rate > 0 ? static_cast<std::uint64_t>(asr_param.sample_rate) : 16000;
  return static_cast<int>(m_speech_offset * 100 / rate / 2);
}

void utterance_stream::buffer(const char* pcm, std::size_t bytes) {
  if (pcm == nullptr || bytes == 0) return;
  m_audio_ms = bytes_to_ms(m_received_bytes);
  m_received_bytes += bytes;
  if (m_keep_audio) m_wav_data.append(pcm, bytes);
  if (m_audio_buffer.capacity() < m_audio_buffer.size() + bytes)
    m_audio_buffer.reserve((m_audio_buffer.size() + bytes) * 2, true);
  m_audio_buffer.write(pcm, bytes, false);
}

bool utterance_stream::locate_speech(const char* out, std::size_t out_len) {
  if (m_keep_audio) {
    std::size_t offset = 0;
    const std::size_t fed = static_cast<std::size_t>(m_fed_bytes);
    if (!locate_speech_start(std::string_view(m_wav_data.data(), fed < m_wav_data.size() ? fed : m_wav_data.size()),
                             out, out_len, offset))
      return false;
    m_speech_offset = offset;
    return true;
  }
  if (out == nullptr || out_len == 0 || out_len > m_fed_bytes) return false;
  // The copy need not end at the newest byte fed: the detector holds the newest audio
  // back while speech goes on, so its start is looked up rather than counted back.
  std::size_t found = 0;
  if (locate_speech_start(m_recent, out, out_len, found)) {
    m_speech_offset = (m_fed_bytes - m_recent.size() + found) & ~static_cast<std::uint64_t>(1);
    return true;
  }
  STREAM_LOG(2, "speech begin not found in the newest %zu bytes, counted back from the bytes fed", m_recent.size());
  m_speech_offset = (m_fed_bytes - out_len) & ~static_cast<std::uint64_t>(1);
  return true;
}

void utterance_stream::keep_recent(const std::string& block) {
  const std::uint64_t rate = asr_param.sample_rate > 0 ? static_cast<std::uint64_t>(asr_param.sample_rate) : 16000;
  const std::size_t keep = static_cast<std::size_t>(rate * 2 * k_recent_ms / 1000);
  m_recent.append(block);
  // Trimmed in steps, so that each block does not move the whole window.
  if (m_recent.size() > 2 * keep) m_recent.erase(0, m_recent.size() - keep);
}

utterance_event utterance_stream::next_frame(pron_evaluate_server_base& base, void* channel) {
  const std::size_t frame = base.get_vad_online_frame_data_size();
  if (frame == 0 || m_audio_buffer.size() <= frame) return utterance_event::no_frame;
  m_frame_data.resize(frame);
  m_audio_buffer.read(m_frame_data.data(), frame);
  m_fed_bytes += frame;
  m_audio_ms += bytes_to_ms(frame);
  if (!m_keep_audio) keep_recent(m_frame_data);

  const char* out = nullptr;
  std::size_t out_len = 0;
  const int vad = base.process_vad_online(m_frame_data.data(), frame, 0, &out, &out_len);
  if (vad == 2) {
    // 200010 is stored by the base. A running recognition is closed like a speech end
    // so its words are not lost when the next speech restarts the channel.
    if (!m_in_speech) return utterance_event::failed;
    m_in_speech = false;
    if (base.asr_end(channel) == 0) return utterance_event::failed;
    return utterance_event::ended_by_fault;
  }
  if (m_in_speech && vad == 1) {
    STREAM_LOG(0, "Find Speak End");
    m_in_speech = false;
    if (base.asr_end(channel) == 0) return utterance_event::failed;
    return utterance_event::ended;
  }
  const bool has_data = out != nullptr && out_len != 0;
  const bool begins = !m_in_speech && vad == 0;
  if (begins) STREAM_LOG(0, "Find Speak Begin");
  if (vad == 0 && has_data && (begins || m_start_pending)) {
    if (!locate_speech(out, out_len)) {
      yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_VAD;
      STREAM_LOG(3, "vad process failed,input online data not find begin speak section");
      return utterance_event::failed;
    }
    m_start_pending = false;
  }
  if (begins) {
    if (base.asr_start(channel) == 0) return utterance_event::failed;
    // A detector whose least output is more than its lead-in reports speech before it
    // hands any out; the first copy it hands out then marks where the speech begins.
    m_start_pending = !has_data;
  }
  m_in_speech = vad == 0;
  if (!m_in_speech || out == nullptr || out_len == 0) return utterance_event::idle;
  if (base.process_asr_decode_online(channel, out, out_len) == 0) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_DECODE;
    STREAM_LOG(3, "asr decode call failed");
    return utterance_event::failed;
  }
  return utterance_event::fed;
}

int utterance_stream::finish(pron_evaluate_server_base& base, void* channel, const char*& failed_step) {
  if (!m_in_speech) return 1;
  // Nothing handed out yet: the tail is the utterance's first copy and marks its start.
  const auto first_copy = [this](const char* tail, std::size_t tail_len) {
    if (!m_start_pending) return;
    locate_speech(tail, tail_len);
    m_start_pending = false;
  };
  if (base.process_asr_decode_online_vad_tail_data(channel, first_copy) == 0) {
    failed_step = "process_asr_decode_online_vad_tail_data";
    return 0;
  }
  if (base.asr_end(channel) == 0) {
    failed_step = "asr_end";
    return 0;
  }
  m_in_speech = false;
  STREAM_LOG(0, "end session :TSEnd asr handle");
  return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
