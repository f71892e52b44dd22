/*
 * Segments a complete recording in one pass: classifier scores become runs of speech and
 * non-speech in milliseconds, and these are rewritten step by step until speech groups remain.
 * init() must succeed before segment() can give a result. segment() builds m_segments, notes the
 * end of the last run in m_total_end and passes control to the global or the local strategy. Both
 * smooth short runs, group the speech, split long groups through smooth_spk_segs() and finish with
 * seg_time_process(). The steps share m_segments, so their order matters: grouping relies on
 * merged runs, and the boundary step on a list of speech groups.
 */
#include "frontend/vad/yk_asr_vad_offline_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "base/configure.h"
#include "base/logger.h"
#include "frontend/vad/yk_corvath_asr_vad_dnn_frame_classifier.h"
#include "frontend/vad/yk_corvath_asr_vad_gmm_webrtc_frame_classifier.h"

// Being a macro, it lets __FILE__, __func__ and __LINE__ name the place that logs.
#define VAD_LOG(level, ...) YK_RICH_LOG(level, __FILE__, __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_audio_vad {

namespace {
// The signed result compares directly with the int32_t settings, and an end before the begin gives
// a negative length instead of a huge unsigned one.
int64_t length_of(const VadSeg& s) { return static_cast<int64_t>(s.end) - static_cast<int64_t>(s.begin); }
}  // namespace

void Print(const std::vector<VadSeg>& segs) {
    std::printf("Print Res: \n");
    for (const VadSeg& s : segs)
        std::printf("BTM: %u ETM: %u TYPE: %d \n", static_cast<unsigned>(s.begin), static_cast<unsigned>(s.end),
                    s.type);
}

yk_asr_vad_offline_server::yk_asr_vad_offline_server() = default;
yk_asr_vad_offline_server::~yk_asr_vad_offline_server() = default;

// Settings are read and checked first, then the classifier is created and asked for its rate and
// frame length, because the frame size in bytes depends on both.
bool yk_asr_vad_offline_server::init(const char* cfg_path, const char* category,
                                     std::unique_ptr<yk_corvath_asr_vad_frame_classifier> injected) {
    base_tools::configure cfg;
    if (cfg_path == nullptr || !cfg.load_configure(cfg_path)) {
        VAD_LOG(3, "libvad: read configure failed");
        return false;
    }
    const bool has_category = category != nullptr && category[0] != '\0';
    if (has_category && (!cfg.set_category("/") || !cfg.set_category(category))) {
        VAD_LOG(3, "libvad: load configure failed, category : %s not exist !", category);
        return false;
    }
    vad_param_t& p = m_param;
    cfg.check_get_prop("sample_rate", p.sample_rate, 16000, "libvad sample_rate default: 16000");
    cfg.check_get_prop("opt_spk_time", p.opt_spk_time, 5000, "libvad: opt_spk_time default : 5000 ms");
    cfg.check_get_prop("offline_min_spk_time", p.offline_min_spk_time, 200, "libvad: offline_min_spk_time : 200 ms");
    cfg.check_get_prop("offline_max_spk_time", p.offline_max_spk_time, 60000,
                       "libvad: offline_max_spk_time default : 60000 ms (1min)");
    cfg.check_get_prop("offline_min_nspk_time", p.offline_min_nspk_time, 500,
                       "libvad: offline_min_nspk_time default : 500 ms");
    cfg.check_get_prop("offline_remove_sil", p.offline_remove_sil, false, "libvad: offline_remove_sil : false");
    cfg.check_get_prop("offline_padding_btime", p.offline_padding_btime, 0,
                       "libvad: offline_padding_btime default : 0 ms");
    cfg.check_get_prop("offline_padding_etime", p.offline_padding_etime, 0,
                       "libvad: offline_padding_etime default : 0 ms");
    // seg_time_process() moves boundaries outwards by these amounts; a negative value would move
    // them into the speech instead.
    if (p.offline_padding_btime < 0 || p.offline_padding_btime > 10000 || p.offline_padding_etime < 0 ||
        p.offline_padding_etime > 10000) {
        VAD_LOG(3, "libvad: Invalid padding time set : %d , %d ,must in (0 - 10000 ms)", p.offline_padding_btime,
                p.offline_padding_etime);
        return false;
    }
    // smooth_spk_segs() divides by this limit, so zero would be a division by zero, and a negative
    // value would become huge when converted to unsigned.
    if (p.offline_max_spk_time <= 0) {
        VAD_LOG(3, "libvad: Invalid offline_max_spk_time : %d ,must be > 0", p.offline_max_spk_time);
        return false;
    }
    cfg.check_get_prop("offline_min_process_time", p.offline_min_process_time, 10000,
                       "libvad: offline_min_process_time default: 10000 ms");
    cfg.check_get_prop("offline_min_sil_time", p.offline_min_sil_time, 300,
                       "libvad: offline_min_sil_time time default : 300 ms");
    cfg.check_get_prop("offline_max_sil_time", p.offline_max_sil_time, 1000,
                       "libvad: offline_max_sil_time time default : 1000 ms");
    cfg.check_get_prop("offline_smooth_spk_first", p.offline_smooth_spk_first, true,
                       "libvad: offline_smooth_spk_first default : true");
    std::string seg_type;
    cfg.check_get_prop("offline_seg_type", seg_type, std::string("global"), "libvad: offline_seg_type: default : global");
    // An unknown strategy falls back to global with a warning, while an unknown classifier type
    // further down makes init() fail.
    if (seg_type == "global") {
        VAD_LOG(1, "seg type: global");
        p.offline_seg_type = 1;
    } else if (seg_type == "local") {
        VAD_LOG(1, "seg type: local");
        p.offline_seg_type = 0;
    } else {
        VAD_LOG(2, "invalid seg_type: %s,using default seg type: global", seg_type.c_str());
        p.offline_seg_type = 1;
    }
    VAD_LOG(0, "Frame Period: %d", p.frame_duration_ms);
    std::string type;
    cfg.check_get_prop("offline_frame_classifier.type", type, std::string("gmm_rtc"),
                       "libvad: offline_frame_classifier.type default: gmm_rtc");
    // An injected classifier takes precedence, and the configured type is then not checked against
    // the known names.
    if (injected != nullptr) {
        m_classifier = std::move(injected);
    } else if (type == "gmm_rtc") {
        VAD_LOG(0, "frame classifier type: gmm_rtc");
        m_classifier = std::make_unique<yk_corvath_asr_vad_gmm_webrtc_frame_classifier>();
        // The gmm_rtc classifier is told the configured rate before its init(). The dnn and
        // injected ones are not, so the comparison below is what catches a mismatch for them.
        m_classifier->set_sample_rate(p.sample_rate);
    } else if (type == "dnn") {
        VAD_LOG(0, "frame classifier type: dnn");
        m_classifier = std::make_unique<yk_corvath_asr_vad_dnn_frame_classifier>();
    } else {
        VAD_LOG(3, "%s failed unknow frame classifier type: %s", "init", type.c_str());
        return false;
    }
    // With the category "asr" the classifier is initialised with "asr.offline_frame_classifier".
    const std::string classifier_category =
        has_category ? std::string(category) + ".offline_frame_classifier" : "offline_frame_classifier";
    if (!m_classifier->init(cfg_path, classifier_category.c_str())) {
        VAD_LOG(3, "%s failed", "init");
        return false;
    }
    // Frame sizes in bytes come from p.sample_rate while the classifier does the scoring, so
    // differing rates would put segment times out of step with the audio.
    if (p.sample_rate != m_classifier->get_sample_rate()) {
        VAD_LOG(3, "%s failed, offline sample_rate: %d != frame_classifier sample_rate:%d", "init", p.sample_rate,
                m_classifier->get_sample_rate());
        return false;
    }
    const int32_t f = m_classifier->frame_mtm();
    // segment() divides by the frame size in bytes; a positive frame length and at least 1000
    // samples per second keep that size above zero.
    if (f <= 0 || p.sample_rate < 1000 || p.sample_rate > 192000) {
        VAD_LOG(3, "%s failed, frame duration %d ms or sample rate %d not usable", "init", f, p.sample_rate);
        return false;
    }
    p.frame_duration_ms = f;
    // Two bytes per sample: 16000 Hz gives 32 bytes per ms, so a 10 ms frame takes 320 bytes.
    p.frame_byte_size = f * (p.sample_rate * 2 / 1000);
    p.log_settings();
    return true;
}

// Settings and the last segment list stay as they are; before init() has created a classifier this
// does nothing.
void yk_asr_vad_offline_server::reset(bool) {
    if (m_classifier != nullptr) m_classifier->reset();
}

bool yk_asr_vad_offline_server::segment(const char* pcm, size_t bytes, const VadSeg** out, size_t* count) {
    if (out == nullptr || count == nullptr) {
        VAD_LOG(3, "yk_asr_vad_offline_server::segment,Invalid param");
        return false;
    }
    *out = nullptr;
    *count = 0;
    const uint64_t f = static_cast<uint64_t>(m_param.frame_duration_ms);
    const size_t frame_size = static_cast<size_t>(m_param.frame_byte_size);
    if (m_classifier == nullptr || frame_size == 0) return false;
    // Integer division leaves a trailing partial frame out of the count.
    const size_t frames = bytes / frame_size;
    m_segments.clear();
    m_total_end = 0;
    // The recording is scored in one call flagged as the last. If scoring fails the scores are
    // emptied, so the call returns true with no segments.
    if (!m_classifier->score(pcm, bytes, true, m_scores)) m_scores.clear();
    VAD_LOG(0, "wav data frame_num: %zu   nn frame_num: %zu ", frames, m_scores.size());
    // Limits the loop to frames that have both audio and a score, since the two counts need not
    // agree.
    const size_t used = std::min(frames, m_scores.size());

    // A run begins at the start time of its first frame and ends at the start time of its last, so
    // neighbouring runs lie one frame apart. With 10 ms frames, three non-speech frames and then
    // four speech frames give 0-20 of type 1 and 30-60 of type 0.
    VadSeg open{0, 0, 3};
    int32_t prev = 3;
    for (size_t i = 0; i < used; ++i) {
        const int32_t kind = m_scores[i] > 0.0f ? 0 : 1;
        // prev is 3 before the first frame, so that frame starts a run without closing an earlier
        // one.
        if (prev != 3 && kind != prev) {
            open.type = prev;
            // An end of 0 means that the run held frame 0 alone, and it is dropped. Later
            // one-frame runs are stored with zero length and left to the smoothing.
            if (open.end != 0) m_segments.push_back(open);
            open = VadSeg{f * i, f * i, 3};
        }
        open.end = f * i;
        prev = kind;
    }
    // No change of decision follows the last run, so it is closed here; if it holds a single
    // frame, begin equals end and it is dropped.
    if (used > 0 && open.begin < open.end) {
        open.type = prev;
        m_segments.push_back(open);
    }
    // Taken before the strategies rewrite the list: the end of the last raw run, speech or not,
    // from which seg_time_process() sets or bounds the final end.
    m_total_end = m_segments.empty() ? 0 : m_segments.back().end;
    if (m_param.offline_seg_type == 0)
        local_optimize_smooth_segs();
    else
        global_optimize_smooth_segs();
    if (!m_segments.empty()) {
        *out = m_segments.data();
        *count = m_segments.size();
    }
    return true;
}

// Joins neighbours of equal type by giving the earlier one the later one's end, which also covers
// the gap between them. Afterwards neighbouring segments differ in type.
void yk_asr_vad_offline_server::merge_continue_same_segs() {
    if (m_segments.empty()) return;
    m_work.clear();
    m_work.push_back(m_segments.front());
    for (size_t i = 1; i < m_segments.size(); ++i) {
        if (m_segments[i].type == m_work.back().type)
            m_work.back().end = m_segments[i].end;
        else
            m_work.push_back(m_segments[i]);
    }
    m_segments.swap(m_work);
}

// The order of the passes changes the result. With minimums of 200 ms for speech and 500 ms for
// non-speech, take two 150 ms pieces of speech 100 ms apart between long silences. Non-speech
// first fills the gap and keeps about 400 ms of speech; speech first turns both pieces into
// silence.
void yk_asr_vad_offline_server::smooth_short_segs() {
    auto speech_pass = [this] {
        for (VadSeg& s : m_segments)
            if (s.type == 0 && length_of(s) < m_param.offline_min_spk_time) s.type = 1;
        // Merging at the end of a pass lets the next pass measure the joined lengths.
        merge_continue_same_segs();
    };
    auto non_speech_pass = [this] {
        for (VadSeg& s : m_segments)
            if (s.type == 1 && length_of(s) < m_param.offline_min_nspk_time) s.type = 0;
        merge_continue_same_segs();
    };
    if (m_param.offline_smooth_spk_first) {
        non_speech_pass();
        speech_pass();
    } else {
        speech_pass();
        non_speech_pass();
    }
}

// Marks cuts at the longest silences until a range of segments is short enough. With a target of
// 5000 ms and a minimum silence of 300 ms, speech at 0-3000, 3600-5000 and 5400-8000 spans 8000
// ms, so the 600 ms silence becomes the cut. The halves span 3000 and 4400 ms and are left alone.
void yk_asr_vad_offline_server::optmize_segs(int32_t first, int32_t last) {
    // Ranges still to split; a stack instead of recursion keeps long recordings safe.
    std::vector<std::pair<int32_t, int32_t>> ranges{{first, last}};
    while (!ranges.empty()) {
        // This has to be a copy, because pop_back() destroys the element.
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        // A cut at the first index of a range leaves a left half with lo above hi, which is
        // dropped here.
        if (lo > hi || lo < 0 || hi >= static_cast<int32_t>(m_segments.size())) continue;
        int32_t first_spk = -1;
        int32_t last_spk = -1;
        for (int32_t i = lo; i <= hi; ++i) {
            if (m_segments[static_cast<size_t>(i)].type != 0) continue;
            if (first_spk < 0) first_spk = i;
            last_spk = i;
        }
        if (first_spk < 0) continue;
        // Silences between the first and last speech count too, since the group later built from
        // this range covers them.
        const int64_t span = static_cast<int64_t>(m_segments[static_cast<size_t>(last_spk)].end) -
                             static_cast<int64_t>(m_segments[static_cast<size_t>(first_spk)].begin);
        if (span <= m_param.opt_spk_time) continue;
        int32_t cut = -1;
        int64_t longest = 0;
        for (int32_t i = lo; i < hi; ++i) {
            const VadSeg& s = m_segments[static_cast<size_t>(i)];
            // The strict comparison keeps the earliest of equally long silences.
            if (s.type == 1 && length_of(s) > longest) {
                longest = length_of(s);
                cut = i;
            }
        }
        // Without a long enough silence the range stays over the target; smooth_spk_segs() can
        // still split it by offline_max_spk_time.
        if (cut < 0 || longest <= m_param.offline_min_sil_time) continue;
        // Type 2 closes a group in global_optimize_smooth_segs(). Neither new range contains the
        // cut, so ranges keep shrinking and the loop ends.
        m_segments[static_cast<size_t>(cut)].type = 2;
        ranges.emplace_back(cut + 1, hi);
        ranges.emplace_back(lo, cut - 1);
    }
}

// Appends seg to dst, in pieces when it reaches the limit. With a limit of 60000 ms, 0-130000
// becomes 0-60000, 60001-120001 and the remainder 120002-130000.
void yk_asr_vad_offline_server::smooth_spk_segs(const VadSeg& seg, std::vector<VadSeg>& dst) {
    if (seg.end < seg.begin) {
        VAD_LOG(3, "HmmSegment error , segment end time less than begin time");
        return;
    }
    const uint64_t max = static_cast<uint64_t>(m_param.offline_max_spk_time);
    const uint64_t len = seg.end - seg.begin;
    if (len < max) {
        dst.push_back(seg);
        return;
    }
    VAD_LOG(2, "libvad too lang seg detected,it will be split");
    const uint64_t k = len / max;
    uint64_t b = seg.begin;
    // Each piece starts 1 ms after the previous one's end, so k pieces can reach past
    // the segment (far past it when the limit is short): pieces stay inside it.
    for (uint64_t i = 0; i < k && b < seg.end; ++i) {
        const uint64_t e = std::min(b + max, seg.end);
        dst.push_back(VadSeg{b, e, 0});
        b = e + 1;
    }
    // A remainder no longer than offline_min_spk_time is dropped. b < seg.end is tested first
    // because the unsigned difference would otherwise wrap.
    if (b < seg.end && static_cast<int64_t>(seg.end - b) > m_param.offline_min_spk_time)
        dst.push_back(VadSeg{b, seg.end, 0});
}

// Speech segments are joined across type 1 silences until a type 2 cut, so the cuts must be marked
// before this loop runs.
void yk_asr_vad_offline_server::global_optimize_smooth_segs() {
    if (m_segments.empty()) return;
    smooth_short_segs();
    optmize_segs(0, static_cast<int32_t>(m_segments.size()) - 1);
    std::vector<VadSeg> groups;
    bool open = false;
    VadSeg group{0, 0, 0};
    for (const VadSeg& s : m_segments) {
        if (s.type == 0) {
            if (!open) {
                group = VadSeg{s.begin, s.end, 0};
                open = true;
            } else {
                group.end = s.end;
            }
        } else if (s.type == 2 && open) {
            // A cut with no group open, such as one in the leading silence, is ignored.
            smooth_spk_segs(group, groups);
            open = false;
        }
    }
    // No cut follows the last group, so it is closed here, and kept when longer than
    // offline_min_spk_time.
    if (open && length_of(group) > m_param.offline_min_spk_time) smooth_spk_segs(group, groups);
    m_segments.swap(groups);
    seg_time_process();
}

// Decides gap by gap from left to right, where the global strategy looks for the longest silences
// over the whole range first.
void yk_asr_vad_offline_server::local_optimize_smooth_segs() {
    if (m_segments.empty()) return;
    VAD_LOG(1, "local optimization");
    smooth_short_segs();
    std::vector<VadSeg> speech;
    for (const VadSeg& s : m_segments)
        if (s.type == 0) speech.push_back(s);
    VAD_LOG(1, "res size: %zu", speech.size());
    std::vector<VadSeg> groups;
    if (!speech.empty()) {
        VadSeg group = speech.front();
        for (size_t i = 1; i < speech.size(); ++i) {
            const int64_t gap = static_cast<int64_t>(speech[i].begin) - static_cast<int64_t>(group.end);
            // With limits of 300 and 1000 ms and a target of 5000 ms, a 200 ms gap is joined, a
            // 400 ms gap is joined while the group is still under 5000 ms, and a gap of 1000 ms or
            // more starts a new group.
            if (gap < m_param.offline_max_sil_time &&
                (gap < m_param.offline_min_sil_time || length_of(group) < m_param.opt_spk_time)) {
                group.end = speech[i].end;
            } else {
                smooth_spk_segs(group, groups);
                group = speech[i];
            }
        }
        if (length_of(group) > m_param.offline_min_spk_time) smooth_spk_segs(group, groups);
    }
    m_segments.swap(groups);
    seg_time_process();
}

// Without silence removal, neighbouring segments are stretched until they meet; with it, they grow
// by the configured paddings.
void yk_asr_vad_offline_server::seg_time_process() {
    if (m_segments.empty()) return;
    if (!m_param.offline_remove_sil) {
        int64_t prev_end = 0;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            // The boundary goes midway between the previous end and this begin. For 1000-3000 and
            // 4000-6000 with a total end of 7000, the result is 500-3500 and 3500-7000; the first
            // begin is halved because prev_end starts at 0.
            const int64_t m = static_cast<int32_t>((prev_end + static_cast<int64_t>(m_segments[i].begin)) / 2);
            if (i > 0) m_segments[i - 1].end = static_cast<uint64_t>(std::max<int64_t>(0, m));
            m_segments[i].begin = static_cast<uint64_t>(std::max<int64_t>(0, m));
            // This is still the original end, as the next round changes it after the copy is
            // taken.
            prev_end = static_cast<int64_t>(m_segments[i].end);
        }
        m_segments.back().end = m_total_end;
        return;
    }
    const int64_t pad_b = m_param.offline_padding_btime;
    const int64_t pad_e = m_param.offline_padding_etime;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        VadSeg& s = m_segments[i];
        const int64_t begin = static_cast<int64_t>(s.begin);
        int64_t old_prev_end = 0;
        if (i > 0) {
            VadSeg& prev = m_segments[i - 1];
            old_prev_end = static_cast<int64_t>(prev.end);
            // Each padding stops at the neighbour's unpadded boundary. With 200 ms on both sides,
            // an end at 1000 and a begin at 1300 become 1200 and 1100, so padded segments can
            // overlap.
            prev.end = static_cast<uint64_t>(std::min(old_prev_end + pad_e, begin));
        }
        s.begin = static_cast<uint64_t>(std::max({begin - pad_b, int64_t{0}, old_prev_end}));
    }
    VadSeg& last = m_segments.back();
    const uint64_t grown = last.end + static_cast<uint64_t>(pad_e);
    // The end padding stops at m_total_end, and the outer max keeps an end already beyond it from
    // being pulled back.
    last.end = std::max(last.end, std::min(grown, m_total_end));
}

// Subtracting the squared mean removes a constant offset: samples 3 and 5 have mean 4 and mean
// square 17, which gives 1.
float yk_asr_vad_offline_server::rms(const int16_t* samples, size_t count) {
    if (samples == nullptr || count == 0) return 0.0f;
    float sum = 0.0f;
    float sum_sq = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(samples[i]);
        sum += x;
        sum_sq += x * x;
    }
    const float mean = sum / static_cast<float>(count);
    const float var = sum_sq / static_cast<float>(count) - mean * mean;
    // Float rounding can make the variance of nearly constant samples slightly negative, and sqrt
    // would then return NaN.
    return var > 0.0f ? std::sqrt(var) : 0.0f;
}

}  // namespace yk_asr_audio_vad
