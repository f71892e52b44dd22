/*
 * Finds speech in a live PCM stream and hands out its audio with a lead-in before the detected
 * start. process() stores the bytes in a ring, has the classifier score them in frames and runs
 * each decision through two state machines: process_frame() smooths decisions over windows, and
 * the two-argument process() derives speech begin and end. output_data() then moves audio from the
 * ring to m_output, which hand_out() exposes. init_resource() derives frame counts and byte sizes
 * from m_param and restarts the stream, so it has to run after a setting changes.
 */
#include "frontend/vad/yk_asr_vad_online_server.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/decimal.h"
#include "base/configure.h"
#include "base/logger.h"
#include "frontend/vad/vad_error_code.h"
#include "frontend/vad/yk_corvath_asr_vad_dnn_frame_classifier.h"
#include "frontend/vad/yk_corvath_asr_vad_gmm_webrtc_frame_classifier.h"

// The location macros expand at the call, so a log line names the place it was written from.
#define VAD_LOG(level, ...) YK_RICH_LOG(level, __FILE__, __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_audio_vad {

namespace {

// Millisecond settings above an hour are refused: the windows, lead-in and held-back
// tail derived from them are sums and products in 32-bit frames and bytes, and the
// history holds one byte per frame of the begin window.
constexpr int32_t kMaxSettingMs = 3600000;

// The member pointer lets one table serve both the range check in init() and the assignment in
// set_param().
struct int_setting {
    const char* key;
    int32_t vad_param_t::*field;
    int32_t max;
};

// Every integer setting the configuration or `set_param` can change, with its range
// (0 to max).
constexpr int_setting kIntSettings[] = {
    {"opt_spk_time", &vad_param_t::opt_spk_time, kMaxSettingMs},
    {"online_begin_win", &vad_param_t::online_begin_win, kMaxSettingMs},
    {"online_begin_confirm_time", &vad_param_t::online_begin_confirm_time, kMaxSettingMs},
    {"online_sil_timeout", &vad_param_t::online_sil_timeout, kMaxSettingMs},
    {"online_max_spk_time", &vad_param_t::online_max_spk_time, kMaxSettingMs},
    {"online_begin_padding_ms", &vad_param_t::online_begin_padding_ms, kMaxSettingMs},
    {"online_end_backtrace_ms", &vad_param_t::online_end_backtrace_ms, kMaxSettingMs},
    {"online_output_data_size", &vad_param_t::online_output_data_size, std::numeric_limits<int32_t>::max()},
};

// Takes a long so that a parsed number is checked before it is narrowed to int32_t.
bool in_range(const int_setting& s, long v) { return v >= 0 && v <= s.max; }

}  // namespace

// ---------------------------------------------------------------------------------
// history_status_t

void yk_asr_vad_online_server::history_status_t::init(uint64_t capacity) {
    // At least one slot is allocated, because insert() takes indexes modulo the size.
    m_flags.assign(capacity == 0 ? 1 : capacity, 0);
    reset();
}

// Old flags can stay in the buffer, since reads are limited to the m_size newest entries.
void yk_asr_vad_online_server::history_status_t::reset() {
    m_head = 0;
    m_size = 0;
}

// Once full, the oldest flag is overwritten and the head moves on. With capacity 3, inserting 1,
// 0, 1, 1 leaves 0, 1, 1 with the head at index 1.
void yk_asr_vad_online_server::history_status_t::insert(bool speech) {
    const uint64_t cap = m_flags.size();
    if (m_size == cap) {
        m_flags[m_head] = speech ? 1 : 0;
        m_head = (m_head + 1) % cap;
    } else {
        m_flags[(m_head + m_size) % cap] = speech ? 1 : 0;
        ++m_size;
    }
}

// Counts the speech flags among the newest n. With fewer than n stored, it counts those present,
// so thresholds apply unchanged at the start of a stream.
int32_t yk_asr_vad_online_server::history_status_t::track_status(int64_t n) const {
    if (n <= 0 || m_size == 0) return 0;
    const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), m_size);
    const uint64_t cap = m_flags.size();
    int32_t count = 0;
    for (uint64_t i = m_size - take; i < m_size; ++i) count += m_flags[(m_head + i) % cap];
    return count;
}

// ---------------------------------------------------------------------------------
// Creation and settings

yk_asr_vad_online_server::yk_asr_vad_online_server() : m_ring(512) {}

yk_asr_vad_online_server::~yk_asr_vad_online_server() = default;

// The caller owns the returned detector; on failure the unique_ptr destroys the half-built one.
yk_asr_vad_online_server* yk_asr_vad_online_server::instance(const char* cfg_path, const char* category) {
    auto server = std::make_unique<yk_asr_vad_online_server>();
    if (!server->init(cfg_path, category)) {
        VAD_LOG(3, "%s failed, yk_asr_vad_online_server init failed", "instance");
        return nullptr;
    }
    return server.release();
}

// Reads and checks the settings, creates the classifier, and derives the working values last,
// because they need the classifier's frame length.
bool yk_asr_vad_online_server::init(const char* cfg_path, const char* category,
                                    std::unique_ptr<yk_corvath_asr_vad_frame_classifier> injected) {
    VAD_LOG(0, "yk_asr_vad_online_server::Init Called...");
    if (cfg_path == nullptr || cfg_path[0] == '\0') return false;
    base_tools::configure cfg;
    if (!cfg.load_configure(cfg_path)) {
        set_vad_error(kVadErrConfigure);
        VAD_LOG(3, "yk_asr_vad_online_server::Init faild,read configure failed");
        return false;
    }
    const bool has_category = category != nullptr && category[0] != '\0';
    if (has_category && !cfg.set_category(category)) {
        VAD_LOG(3, "yk_asr_vad_online_server load configure failed, category : %s not exist !", category);
        return false;
    }
    vad_param_t& p = m_param;
    cfg.check_get_prop("sample_rate", p.sample_rate, 16000, "libvad:  sample_rate default: 16000");
    cfg.check_get_prop("opt_spk_time", p.opt_spk_time, 30000, "libvad:  opt_spk_time default : 30000 ms");
    cfg.check_get_prop("online_begin_win", p.online_begin_win, 400, "libvad:  online_begin_win default: 400 ms");
    cfg.check_get_prop("online_begin_confirm_time", p.online_begin_confirm_time, 300,
                       "libvad:  online_begin_confirm_time default: 300 ms");
    cfg.check_get_prop("online_sil_timeout", p.online_sil_timeout, 300, "libvad:  online_sil_timeout default: 300 ms");
    cfg.check_get_prop("online_energy_thresh", p.online_energy_thresh, 10.0f,
                       "libvad:  online_energy_thresh default: 10");
    cfg.check_get_prop("online_cross_zero_thresh", p.online_cross_zero_thresh, 0.01f,
                       "libvad:  online_cross_zero_thresh default: 0.01");
    cfg.check_get_prop("online_max_spk_time", p.online_max_spk_time, 50000,
                       "libvad:  online_max_spk_time default: 50000");
    cfg.check_get_prop("online_begin_padding_ms", p.online_begin_padding_ms, 80,
                       "libvad:  online_begin_padding_ms default: 80 ms");
    cfg.check_get_prop("online_end_backtrace_ms", p.online_end_backtrace_ms, 100,
                       "libvad:  online_end_backtrace_ms default: 100 ms");
    cfg.check_get_prop("online_output_data_size", p.online_output_data_size, 1280,
                       "libvad:  online_output_data_size default: 1280 for 16k");
    cfg.check_get_prop("online_end_sil_decrease_slope", p.online_end_sil_decrease_slope, -0.01f,
                       "libvad:  online_end_sil_rate default: -0.01");
    VAD_LOG(1, "online_end_sil_decrease_slope: %.4f", p.online_end_sil_decrease_slope);
    // The values are checked after reading, so a number from the configuration obeys the same
    // limits as one given to set_param().
    for (const int_setting& s : kIntSettings) {
        if (!in_range(s, p.*s.field)) {
            VAD_LOG(3, "%s failed, %s: %d out of range 0 to %d", "init", s.key, p.*s.field, s.max);
            return false;
        }
    }
    if (!std::isfinite(p.online_end_sil_decrease_slope)) {
        VAD_LOG(3, "%s failed, online_end_sil_decrease_slope is not a finite number", "init");
        return false;
    }

    std::string type;
    cfg.check_get_prop("online_frame_classifier.type", type, std::string("gmm_rtc"),
                       "libvad:  online_frame_classifier.type default: gmm_rtc");
    // An injected classifier replaces the configured one, and the type name is then not checked.
    if (injected != nullptr) {
        m_classifier = std::move(injected);
    } else if (type == "gmm_rtc") {
        m_classifier = std::make_unique<yk_corvath_asr_vad_gmm_webrtc_frame_classifier>();
        m_classifier->set_sample_rate(p.sample_rate);
    } else if (type == "dnn") {
        m_classifier = std::make_unique<yk_corvath_asr_vad_dnn_frame_classifier>();
    } else {
        VAD_LOG(3, "%s failed unknow frame classifier type: %s", "init", type.c_str());
        return false;
    }
    VAD_LOG(0, "frame classifier type: %s", m_classifier->get_name().c_str());
    const std::string classifier_category =
        has_category ? std::string(category) + ".online_frame_classifier" : "online_frame_classifier";
    if (!m_classifier->init(cfg_path, classifier_category.c_str())) {
        VAD_LOG(3, "%s failed", "init");
        return false;
    }
    // The ring is cut into frames by p.sample_rate, so a classifier working at another rate would
    // put its scores out of step with the bytes.
    if (p.sample_rate != m_classifier->get_sample_rate()) {
        VAD_LOG(3, "%s failed, online sample_rate: %d != frame_classifier sample_rate:%d", "init", p.sample_rate,
                m_classifier->get_sample_rate());
        return false;
    }
    // A frame must fit the history window whatever "online_begin_win" is later set
    // to, so the bound is the fixed speech-on window (380 ms); the audio must hold at
    // least one byte per millisecond.
    const int32_t f = m_classifier->frame_mtm();
    // init_resource() divides by the frame length and by none other, so zero has to be refused
    // before it runs.
    if (f <= 0 || f > 380 || p.sample_rate < 1000 || p.sample_rate > 192000) {
        VAD_LOG(3, "%s failed, frame duration %d ms or sample rate %d not usable", "init", f, p.sample_rate);
        return false;
    }
    init_resource();
    // Saved after init_resource(), so both copies hold the derived fields too, and pop_param()
    // works even before a first push_param().
    m_saved_param = m_param;
    m_base_param = m_param;
    return true;
}

// Converts milliseconds to frames and bytes, resizes the buffers and resets the stream. Gathered
// audio and an utterance in progress are lost, so a settings change belongs between streams.
bool yk_asr_vad_online_server::init_resource() {
    vad_param_t& p = m_param;
    VAD_LOG(0,
            "VAD Init : sample_rate: %d ,end_sil_confirm: %d begin_win: %d begin_confirm: %d energy_thresh: %.3f  "
            "cross_zero_thresh: %.3f",
            p.sample_rate, p.online_sil_timeout, p.online_begin_win, p.online_begin_confirm_time,
            p.online_energy_thresh, p.online_cross_zero_thresh);
    const int32_t f = m_classifier->frame_mtm();
    p.frame_duration_ms = f;
    // At 16000 Hz a 10 ms frame takes 10 * 16 * 2 = 320 bytes.
    p.frame_byte_size = f * (p.sample_rate / 1000) * 2;
    m_block_size = p.frame_byte_size > 0 ? static_cast<uint64_t>(p.frame_byte_size) : 0;
    m_bytes_per_ms = static_cast<int64_t>(p.sample_rate) * 2 / 1000;
    // These windows are fixed: they are written anew at each call, so a value stored in them
    // elsewhere does not last.
    p.online_maintain_dur_ms = 100;
    p.online_begin_window_ms = 150;
    p.online_speech_on_window_ms = 380;
    p.online_end_window_ms = 150;
    p.online_end_confirm_dur_ms = 30;
    p.online_begin_detect_dur_ms = 90;
    // The history must cover the longest window that process_frame() asks about, or track_status()
    // would count over fewer frames than its thresholds assume.
    m_history_window = static_cast<uint64_t>(std::max<int64_t>(
        {p.online_begin_window_ms, p.online_speech_on_window_ms, p.online_end_window_ms, p.online_begin_win}));
    m_history_len = static_cast<int64_t>(m_history_window) / f;
    // Back frames and the held-back tail cannot be negative.
    m_begin_back_frames = std::max(0, (get_begin_delay_time() + p.online_begin_padding_ms) / f);
    // Kept in bytes because output_data() compares it with ring sizes: 100 ms at 32 bytes per ms
    // is 3200.
    m_end_backtrace = std::max<int64_t>(0, static_cast<int64_t>(p.online_end_backtrace_ms) * m_bytes_per_ms);
    // Divisions round down, so a window that is no multiple of the frame length covers slightly
    // less time than configured.
    m_begin_window = p.online_begin_window_ms / f;
    m_begin_detect = p.online_begin_detect_dur_ms / f;
    m_begin_win = p.online_begin_win / f;
    m_begin_confirm = p.online_begin_confirm_time / f;
    m_speech_on_window = p.online_speech_on_window_ms / f;
    m_maintain = p.online_maintain_dur_ms / f;
    m_end_window = p.online_end_window_ms / f;
    m_end_confirm = p.online_end_confirm_dur_ms / f;
    m_history.init(static_cast<uint64_t>(std::max<int64_t>(1, m_history_len)));
    VAD_LOG(1, "vad frame mtm: %d", f);
    // Room for 2000 ms of audio, which is 64000 bytes at 16000 Hz.
    m_ring_capacity = static_cast<uint64_t>(m_bytes_per_ms * 2000);
    m_ring.reserve(m_ring_capacity, false);
    // The reset comes after the history and ring have their new sizes, so the stream starts with
    // both empty.
    reset(false);
    p.log_settings();
    return true;
}

// Forgets the stream but keeps the settings. Audio handed out earlier is cleared too, so its
// pointer must not be used after this call.
void yk_asr_vad_online_server::reset(bool) {
    m_prev_status = 0;
    m_cur_status = 0;
    m_speech_state = 0;
    m_frame_status = 0;
    m_history.reset();
    m_ring.clear();
    m_output.clear();
    // The counter is incremented before use, so the first frame gets number 0.
    m_frame_counter = -1;
    m_received = 0;
    m_speech_begin = 0;
    m_last_end = 0;
    m_begin_flag = false;
    m_handed = false;
    if (m_classifier != nullptr) m_classifier->reset();
}

// A refused value leaves m_param and the running stream untouched. An accepted one goes through
// init_resource() and therefore restarts the stream.
bool yk_asr_vad_online_server::set_param(const char* key, const char* value) {
    if (value == nullptr || value[0] == '\0' || key == nullptr) {
        set_vad_error(kVadErrInvalidParam);
        return false;
    }
    // A subset of kIntSettings: online_max_spk_time and online_end_backtrace_ms can be set in the
    // configuration but are unknown keys here.
    static const char* const kRunTimeKeys[] = {"online_begin_confirm_time", "online_begin_win", "opt_spk_time",
                                               "online_sil_timeout", "online_begin_padding_ms",
                                               "online_output_data_size"};
    char* end = nullptr;
    // strtol() sets errno on overflow but does not clear it, so an old ERANGE would look like a
    // failure of this call.
    errno = 0;
    for (const char* run_time_key : kRunTimeKeys) {
        if (std::strcmp(key, run_time_key) != 0) continue;
        const int_setting* setting = nullptr;
        for (const int_setting& s : kIntSettings)
            if (std::strcmp(s.key, key) == 0) setting = &s;
        // Covers a key listed as changeable at run time but absent from kIntSettings; it ends up
        // as an unknown key.
        if (setting == nullptr) break;
        const long v = std::strtol(value, &end, 10);
        // Only text without a leading number is refused here; "300ms" is read as 300.
        if (end == value) {
            set_vad_error(kVadErrInvalidParam);
            VAD_LOG(3, "set_param failed, %s value %s is not a number", key, value);
            return false;
        }
        if (errno == ERANGE || !in_range(*setting, v)) {
            set_vad_error(kVadErrInvalidParam);
            VAD_LOG(3, "set_param failed, %s value %s out of range 0 to %d", key, value, setting->max);
            return false;
        }
        m_param.*setting->field = static_cast<int32_t>(v);
        VAD_LOG(0, "set %s to %s  %d", key, value, static_cast<int32_t>(v));
        return init_resource();
    }
    if (std::strcmp(key, "online_end_sil_decrease_slope") == 0) {
        const char* number_end = nullptr;
        const float v = base_tools::read_float(value, &number_end);
        // An infinite or NaN slope is refused as in init(), since dyn_siltime() multiplies by it.
        if (number_end == value || !std::isfinite(v)) {
            set_vad_error(kVadErrInvalidParam);
            VAD_LOG(3, "set_param failed, %s value %s is not a number", key, value);
            return false;
        }
        m_param.online_end_sil_decrease_slope = v;
        VAD_LOG(0, "set %s to %s  %d", key, value, static_cast<int32_t>(v));
        return init_resource();
    }
    set_vad_error(kVadErrInvalidParam);
    VAD_LOG(3, "set_param failed, unknown key: %s", key);
    return false;
}

// There is one saved set, not a stack: a second push replaces the first.
void yk_asr_vad_online_server::push_param() { m_saved_param = m_param; }

// The saved set is kept, so repeated calls restore the same values. Like a settings change, this
// restarts the stream.
bool yk_asr_vad_online_server::pop_param() {
    m_param = m_saved_param;
    return init_resource();
}

// The saved set is overwritten as well, so a later pop_param() does not bring back values pushed
// before this call.
bool yk_asr_vad_online_server::reset_base_param() {
    m_param = m_base_param;
    m_saved_param = m_base_param;
    return init_resource();
}

// ---------------------------------------------------------------------------------
// Processing

int32_t yk_asr_vad_online_server::get_begin_delay_time() const {
    // The longer begin window plus 50 ms: max(400, 150) + 50 = 450 with the defaults.
    // init_resource() adds the padding to it to get the lead-in.
    return std::max(m_param.online_begin_win, m_param.online_begin_window_ms) + 50;
}

// Gives the silence in milliseconds that ends an utterance, shorter the longer the speech. With a
// timeout of 300, a slope of -0.01 and opt_spk_time 30000, speech of 40000 ms gives 300 - 100 =
// 200.
int32_t yk_asr_vad_online_server::dyn_siltime(int64_t speech_ms) const {
    const vad_param_t& p = m_param;
    if (speech_ms <= p.opt_spk_time) return p.online_sil_timeout;
    float t = static_cast<float>(p.online_sil_timeout) +
              p.online_end_sil_decrease_slope * static_cast<float>(speech_ms - p.opt_spk_time);
    // Clamped before the conversion so that no float is out of the int range.
    if (std::isnan(t) || t > static_cast<float>(p.online_sil_timeout)) t = static_cast<float>(p.online_sil_timeout);
    if (t < 50.0f) t = 50.0f;
    const int32_t tim = static_cast<int32_t>(t);
    VAD_LOG(0, "dyn_siltime B : spktm: %lld max_spktm: %d op_spktm: %d timout: %d tim: %d",
            static_cast<long long>(speech_ms), p.online_max_spk_time, p.opt_spk_time, p.online_sil_timeout, tim);
    // The floor of 50 is applied last, so it wins over a timeout below 50 once the speech is
    // longer than opt_spk_time.
    return std::max(50, std::min(tim, p.online_sil_timeout));
}

// States are 0 idle, 1 possible speech, 2 speech and 3 possible end, with at most one transition
// per frame. With defaults and 10 ms frames, unbroken speech from the start reaches state 1 at the
// tenth frame and state 2 at the thirty-first.
void yk_asr_vad_online_server::process_frame(bool speech) {
    // Inserted before the switch, so the windows include the current frame.
    m_history.insert(speech);
    auto count = [this](int32_t w) { return m_history.track_status(w); };
    switch (m_frame_status) {
    case 0:
        // With 10 ms frames, more than 9 speech frames among the newest 15.
        if (count(m_begin_window) > m_begin_detect) m_frame_status = 1;
        break;
    case 1:
        // Confirmation needs more than 30 of the newest 40 frames; at 9 or fewer the candidate is
        // dropped, and in between the state waits.
        if (count(m_begin_win) > m_begin_confirm)
            m_frame_status = 2;
        else if (count(m_begin_win) <= m_begin_detect)
            m_frame_status = 0;
        break;
    case 2:
        // Fewer than 10 speech frames in the newest 38 puts speech in doubt without ending it.
        if (count(m_speech_on_window) < m_maintain) m_frame_status = 3;
        break;
    case 3:
        // The short window is tested first: 3 or fewer speech frames in the newest 15 end the run
        // even if the longer window would still return to state 2.
        if (count(m_end_window) <= m_end_confirm)
            m_frame_status = 0;
        else if (count(m_speech_on_window) >= m_maintain)
            m_frame_status = 2;
        break;
    default:
        break;
    }
}

// Turns frame states into an utterance state of 0 or 2. A return to idle does not end the
// utterance at once: silence has to last beyond dyn_siltime(), so short pauses stay inside it.
int32_t yk_asr_vad_online_server::process(bool speech, bool) {
    m_begin_flag = false;
    process_frame(speech);
    m_cur_status = m_frame_status;
    // Requiring m_speech_state to be 0 means that speech resuming after a short pause continues
    // the utterance and sends no second lead-in.
    if (m_cur_status == 2 && m_prev_status == 1 && m_speech_state == 0) {
        m_speech_state = 2;
        m_speech_begin = m_frame_counter;
        m_begin_flag = true;
        VAD_LOG(0, "Find SPK  Begin Frame: %lld", static_cast<long long>(m_frame_counter));
    }
    // Has to precede the end test below, which measures silence from here; on this very frame the
    // silence is therefore 0.
    if (m_cur_status == 0 && m_prev_status == 3) m_last_end = m_frame_counter;
    m_prev_status = m_cur_status;
    // The test runs in the idle state alone. While a new candidate is in state 1 the end is put
    // off, and if it fails, silence still counts from the earlier m_last_end.
    if (m_cur_status == 0 && m_speech_state == 2) {
        const int32_t f = m_param.frame_duration_ms;
        VAD_LOG(0, "Find Short SPK END Frame: %lld", static_cast<long long>(m_frame_counter));
        const int64_t speech_frames = m_frame_counter - m_speech_begin;
        const int64_t sil_frames = m_frame_counter - m_last_end;
        const int64_t allowed = dyn_siltime(speech_frames * f) / f;
        VAD_LOG(0, "SPK BFrame:%lld CFrame:%lld SPK Frame:: %lld Curr Sil Frame: %lld DynSilFrame: %lld "
                "sil_timeout_frame: %d",
                static_cast<long long>(m_speech_begin), static_cast<long long>(m_frame_counter),
                static_cast<long long>(speech_frames), static_cast<long long>(sil_frames),
                static_cast<long long>(allowed), m_param.online_sil_timeout / f);
        // With 300 ms allowed and 10 ms frames, the utterance ends when the idle state has lasted
        // 31 frames.
        if (sil_frames > allowed) {
            VAD_LOG(0, "Detectet End Siltime: %lld", static_cast<long long>(allowed * f));
            m_speech_state = 0;
            VAD_LOG(0, "Find SPK End Frame : %lld", static_cast<long long>(m_frame_counter));
        }
    }
    return m_speech_state;
}

// Appends to m_output, so pieces from several frames or calls are joined in stream order.
void yk_asr_vad_online_server::move_ring_to_output(uint64_t n) {
    if (n == 0) return;
    const size_t old = m_output.size();
    m_output.resize(old + n);
    m_ring.read(m_output.data() + old, n);
}

// With 320-byte frames, 500 bytes received and frame 0 current, 180 bytes are unscored and 320 are
// returned. Later frames of the same block count as unscored until their turn comes.
uint64_t yk_asr_vad_online_server::ring_bytes_scored() const {
    // The classifier carries an unscored remainder of a block over to the next call, so
    // the newest bytes of the ring may lie past the current frame; lead-in and held-back
    // tail count back from the current frame's end so that how the caller cuts the
    // stream into blocks does not move them.
    const uint64_t frame_end = static_cast<uint64_t>(std::max<int64_t>(0, m_frame_counter + 1)) * m_block_size;
    const uint64_t unscored = m_received > frame_end ? m_received - frame_end : 0;
    return m_ring.size() > unscored ? m_ring.size() - unscored : 0;
}

// A begin_frame of 0 or more starts an utterance with its lead-in. A negative one continues it and
// holds back m_end_backtrace bytes, so that trailing silence can be left out. An utterance
// starting too early for a full lead-in also has a negative begin_frame and takes that path.
void yk_asr_vad_online_server::output_data(int64_t begin_frame, int64_t end_frame, bool last) {
    uint64_t scored = ring_bytes_scored();
    if (begin_frame >= 0) {
        const uint64_t k = static_cast<uint64_t>(std::max<int64_t>(0, end_frame - begin_frame)) * m_block_size;
        // Audio older than the lead-in is dropped from the ring; a lead-in of 53 frames of 320
        // bytes keeps the newest 16960 scored bytes.
        if (scored > k) {
            m_ring.skip(scored - k);
            scored = k;
        }
        // On the last frame the unscored bytes behind it go out too, since no later call would
        // collect them.
        move_ring_to_output(last ? m_ring.size() : scored);
        return;
    }
    if (last) {
        move_ring_to_output(m_ring.size());
        return;
    }
    // With 3200 bytes held back, nothing moves until more than that has been scored. Returning
    // early also keeps the unsigned subtraction below from wrapping.
    if (scored <= static_cast<uint64_t>(m_end_backtrace)) return;
    move_ring_to_output(scored - static_cast<uint64_t>(m_end_backtrace));
}

// The caller gets a pointer into m_output, usable until the next process() or reset(). m_handed
// tells the next call to discard these bytes.
void yk_asr_vad_online_server::hand_out(const char** out, uint64_t* out_bytes) {
    m_handed = true;
    *out = m_output.data();
    *out_bytes = m_output.size();
}

// Wraps process_block() so that its various returns share one place where a widened ring shrinks
// back to normal size.
int32_t yk_asr_vad_online_server::process(const char* pcm, uint64_t bytes, bool is_end, const char** out,
                                          uint64_t* out_bytes) {
    const int32_t r = process_block(pcm, bytes, is_end, out, out_bytes);
    if (m_ring.capacity() > m_ring_capacity) {
        // The oldest bytes are skipped first, so the newest audio is what remains when the
        // capacity is reduced.
        if (m_ring.size() > m_ring_capacity) m_ring.skip(m_ring.size() - m_ring_capacity);
        m_ring.reserve(m_ring_capacity, true);
    }
    return r;
}

// Returns 5 for null outputs, 2 for speech or for audio handed out, and 0 otherwise.
int32_t yk_asr_vad_online_server::process_block(const char* pcm, uint64_t bytes, bool is_end, const char** out,
                                                uint64_t* out_bytes) {
    if (out == nullptr || out_bytes == nullptr) {
        VAD_LOG(3, "yk_asr_vad_online_server::process failed invalid out put param");
        set_vad_error(kVadErrInvalidParam);
        return 5;
    }
    *out = nullptr;
    *out_bytes = 0;
    // Bytes not yet handed out survive into this call, which is how small blocks add up to
    // online_output_data_size.
    if (m_handed) m_output.clear();
    m_handed = false;
    if (pcm != nullptr && bytes != 0) {
        // A block of several frames must not push out of the ring the lead-in that its
        // own frames may still need: the ring widens for this call.
        const uint64_t needed = bytes + static_cast<uint64_t>(m_begin_back_frames) * m_block_size +
                                static_cast<uint64_t>(m_end_backtrace);
        // A block of one frame or less does not widen the ring. The extra room is the whole block,
        // so the normal capacity stays available for older audio.
        if (bytes > m_block_size && needed > m_ring_capacity) m_ring.reserve(m_ring_capacity + bytes, true);
        m_ring.write(pcm, bytes, true);
        m_received += bytes;
    }

    // Scoring is asked for even without new audio. If it fails, the call goes on as if no frame
    // had been completed.
    if (!m_classifier->score(pcm, bytes, is_end, m_scores)) m_scores.clear();
    int32_t st = m_speech_state;
    bool cut = false;
    const int32_t f = m_param.frame_duration_ms;
    for (size_t i = 0; i < m_scores.size(); ++i) {
        const int64_t c = ++m_frame_counter;
        // Set on the final frame of the final block, where output_data() must release what is left
        // in the ring.
        const bool last = is_end && i + 1 == m_scores.size();
        const bool speech = m_scores[i] > 0.0f;
        // Tested before the frame is processed, so it applies to speech already in progress. With
        // 50000 ms and 10 ms frames, it cuts at the first frame more than 5000 after the begin. A
        // final block is not cut.
        if (!is_end && m_speech_state == 2 &&
            static_cast<int64_t>(f) * (c - m_speech_begin) > m_param.online_max_spk_time) {
            // Speech restarts here; the rest of the block still runs through the frame
            // machine so that frames stay in step with the audio.
            m_speech_begin = c;
            output_data(-1, -1, false);
            VAD_LOG(0, "too more spk continue time, now cuted");
            cut = true;
        }
        st = process(speech, last);
        if (st == 2) {
            // The begin flag holds for a single frame: that one sends the lead-in, and later ones
            // release audio as it passes the held-back tail.
            if (m_begin_flag)
                output_data(c - m_begin_back_frames, c, last);
            else
                output_data(-1, -1, last);
        }
    }
    // A cut is reported as 0 without a pointer. m_handed stays false, so the audio gathered so far
    // is kept for a later call.
    if (cut) return 0;
    if (is_end && m_speech_state == 2) {
        // The recording ends inside speech: nothing may stay behind.
        output_data(-1, -1, true);
        if (!m_output.empty()) hand_out(out, out_bytes);
        return 2;
    }
    // With no frame completed, the state is reported as it was and gathered output waits.
    if (m_scores.empty()) return st;
    // During speech, output waits until online_output_data_size is reached; with 1280 bytes and
    // 320-byte frames that takes four frames. After the end, the rest goes out whatever its size,
    // and the call still returns 2, so the 0 appears on a later call.
    if ((st == 2 && !m_output.empty() &&
         static_cast<int64_t>(m_output.size()) >= static_cast<int64_t>(m_param.online_output_data_size)) ||
        (st == 0 && !m_output.empty())) {
        hand_out(out, out_bytes);
        return 2;
    }
    return st;
}

}  // namespace yk_asr_audio_vad
