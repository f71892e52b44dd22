#pragma once

#include <cstdint>
#include <string>

namespace REMOVEDI {

/// Collects the first 0.314 s of a recording, cuts a beep found there
/// (RemoveDi) and then passes the audio through.
/// States: 0 start, 1 collecting the head, 2 passing audio through.
class RemoveDiVoiceStream {
public:
    explicit RemoveDiVoiceStream(int32_t rate);

    /// Feeds `n_bytes` of 16-bit PCM; `end` marks the end of the recording.
    void add_data(const char* bytes, int32_t n_bytes, bool end);
    /// Replaces `output` with the audio ready to go (nothing while collecting).
    void get_data(std::string& output);
    void reset();

    /// Bytes cut from the head of the current recording.
    int64_t bytes_cut() const { return m_cut; }

private:
    void judge();

    int32_t m_head_bytes;  ///< bytes of 0.314 s
    int32_t m_rate;        ///< Hz
    int32_t m_state = 0;
    std::string m_held;    ///< audio not yet handed on
    int64_t m_cut = 0;
};

}  // namespace REMOVEDI
