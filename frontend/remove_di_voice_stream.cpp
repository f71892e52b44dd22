/*
 * Holds back the head of a recording until there is enough to judge, then removes a leading beep
 * once and lets later audio through. add_data() appends to m_held and get_data() drains it, but
 * only after the state has reached 2.
 */
#include "frontend/remove_di_voice_stream.h"

#include <algorithm>

#include "frontend/remove_di.h"

namespace REMOVEDI {

RemoveDiVoiceStream::RemoveDiVoiceStream(int32_t rate) : m_head_bytes(erase_range(rate)), m_rate(rate) {}

void RemoveDiVoiceStream::judge() {
    int32_t cut = 0;
    RemoveDi(m_held.data(), static_cast<int32_t>(std::min<size_t>(m_held.size(), INT32_MAX)), m_rate, &cut);
    // If RemoveDi refuses the input, cut is still 0 and the audio stays whole.
    cut = std::clamp<int32_t>(cut, 0, static_cast<int32_t>(std::min<size_t>(m_held.size(), INT32_MAX)));
    m_held.erase(0, static_cast<size_t>(cut));
    m_cut += cut;
    m_state = 2;
}

void RemoveDiVoiceStream::add_data(const char* bytes, int32_t n_bytes, bool end) {
    // Bad input counts as empty, yet `end` is still honoured below, so a short recording is
    // released uncut.
    if (n_bytes < 0 || (n_bytes > 0 && !bytes)) n_bytes = 0;
    if (n_bytes > 0) m_held.append(bytes, static_cast<size_t>(n_bytes));
    switch (m_state) {
    case 0:
    case 1:
        if (static_cast<int64_t>(m_held.size()) > m_head_bytes)
            judge();
        else if (end)
            m_state = 2;
        else
            m_state = 1;
        break;
    default:
        break;
    }
}

void RemoveDiVoiceStream::get_data(std::string& output) {
    output.clear();
    if (m_state == 2 && !m_held.empty()) output.swap(m_held);
}

void RemoveDiVoiceStream::reset() {
    m_state = 0;
    m_held.clear();
    m_cut = 0;
}

}  // namespace REMOVEDI
