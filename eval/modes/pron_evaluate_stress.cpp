/*
 * Detects which phones of a spoken word carry stress, from an alignment of its audio and per-frame
 * energy and pitch. Init opens an aligner handle and the pitch feature, and stress_calc refuses to
 * run until both succeeded. stress_calc then aligns the first word's phones, extracts the frames,
 * searches each phone's best pitch window and compares it with the word's level, before the stress
 * dictionary settles the positions. phone_to_ipa rewrites the phone names as international
 * symbols, so it belongs after stress_calc, which hands those names to the aligner.
 */
#include "eval/modes/pron_evaluate_stress.h"

#include <cstdint>
#include <vector>

#include "base/configure.h"
#include "base/logger.h"
#include "eval/error_code.h"

namespace yk_asr_pronunciation_evaluate {

namespace {

// Positions within one frame's row of kFrameValues floats.
constexpr std::size_t kEnergy = 12;
constexpr std::size_t kPitch = 13;
constexpr int kMaxShift = 10;  // frames a phone window may move either way

// Needs at least one frame: with frames 0 a time of 0 would give -1. stress_calc returns before
// using it when the count is 0.
std::int64_t clamp_frame(std::int64_t t, std::int64_t frames) {
    if (t < 0) return 0;
    if (t >= frames) return frames - 1;
    return t;
}

}  // namespace

pron_evaluate_stress::pron_evaluate_stress() : m_aligner(stress_aligner_service()) {}

pron_evaluate_stress::pron_evaluate_stress(std::shared_ptr<stress_aligner> aligner,
                                           std::shared_ptr<stress_feature_library> features)
    : m_pitch_feature(std::move(features)), m_aligner(aligner ? std::move(aligner) : stress_aligner_service()) {}

pron_evaluate_stress::~pron_evaluate_stress() {
    // The pitch feature releases its own handle; FE_UInit is never called here.
    release_aligner();
}

// Can be called repeatedly, since the null check skips a handle already given back; Init's failure
// paths, UnInit and the destructor share it.
void pron_evaluate_stress::release_aligner() {
    if (m_hseg_handle != nullptr) m_aligner->HSEG_ReleaseHandle(&m_hseg_handle);
    m_hseg_handle = nullptr;
}

int pron_evaluate_stress::Init(const std::string& path, const std::string& category) {
    if (m_init_flag) return 0;
    base_tools::configure cfg;
    if (!cfg.load_configure(path.c_str())) {
        YK_LOG(3, "pron_evaluate read configure file: %s failed", path.c_str());
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INIT_FAILED;
        return 1;
    }
    cfg.set_category(category.c_str());
    // Keeps HSEG_GetHandle from overwriting a handle that is still open.
    release_aligner();
    if (m_aligner->HSEG_Init() == 1) {
        YK_LOG(3, "Hseg init failed!");
        return 1;
    }
    const std::string aligner_category = category + ".hmmalign";
    if (m_aligner->HSEG_GetHandle(&m_hseg_handle, path.c_str(), aligner_category.c_str()) == 1 ||
        m_hseg_handle == nullptr) {
        YK_LOG(3, "HSEG Get handle failed!");
        m_hseg_handle = nullptr;
        return 1;
    }
    std::string feature_name;
    if (!cfg.get_prop("feature.name", feature_name)) {
        YK_LOG(3, "libfeature read feature.name from %s failed", path.c_str());
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INIT_FAILED;
        release_aligner();
        return 1;
    }
    // From here on a failure must give the aligner back, because the flag stays false and UnInit
    // would return without releasing anything.
    if (m_pitch_feature.Init(feature_name, category + ".feature") != 0) {
        release_aligner();
        return 1;
    }
    // Set last, so a failed Init can simply be called again.
    m_init_flag = true;
    return 0;
}

int pron_evaluate_stress::UnInit() {
    if (!m_init_flag) return 0;
    // On failure the flag and the aligner handle stay as they were, so UnInit can be repeated.
    if (m_pitch_feature.UnInit() != 0) return 1;
    release_aligner();
    m_init_flag = false;
    return 0;
}

int pron_evaluate_stress::stress_calc(YKASR_PronEvalRes& res, const char* pcm, std::size_t bytes,
                                      std::size_t frame_offset) {
    if (!m_init_flag) {
        YK_LOG(3, "pron_evaluate_stress has not init yet");
        return 1;
    }
    if (res.words.empty()) {
        YK_LOG(3, "segment wave failed %s ", "(no word)");
        return 1;
    }
    YK_ASR_PronEval_Word& w = res.words.front();

    std::vector<std::vector<std::string>> phone_lists(1);
    for (const auto& p : w.phones) phone_lists[0].push_back(p.phone);
    std::vector<align_mono_t> units;
    if (m_aligner->HSEG_DecodeWave(m_hseg_handle, pcm, bytes, phone_lists, units) == 1) {
        YK_LOG(3, "segment wave failed %s ", w.word.c_str());
        return 1;
    }
    // A leading silence unit has no phone of its own. For units sil, k, ae, t and three phones,
    // first is 1 and phone j takes unit j + 1. With no units first stays 0, so the subtraction
    // below cannot wrap.
    std::size_t first = (!units.empty() && units.front().name == "sil") ? 1 : 0;
    // One unit per phone is what the aligner promises; anything less cannot be placed.
    if (units.size() - first < w.phones.size()) {
        YK_LOG(3, "segment wave failed %s : %u aligned units for %u phones", w.word.c_str(),
               static_cast<unsigned>(units.size() - first), static_cast<unsigned>(w.phones.size()));
        return 1;
    }

    float* frames = nullptr;
    std::size_t count = 0;
    if (m_pitch_feature.feature_extract(pcm, bytes, &frames, &count) != 0) {
        YK_LOG(3, "feature_extractor failed");
        return 1;
    }
    if (count == 0) {
        // No frame to clamp the phone windows to.
        YK_LOG(3, "feature_extractor failed: no frame in %u bytes", static_cast<unsigned>(bytes));
        return 1;
    }
    // Aligned times count from the span and only the end of the pass moves them into the
    // session's time, so a pass that cannot finish leaves the phones' own times alone.
    for (std::size_t j = 0; j < w.phones.size(); ++j) {
        // Written only after the last failure return. The window search below reads these times as
        // milliseconds from the start of pcm.
        w.phones[j].mbtm = static_cast<std::int32_t>(units[first + j].begin);
        w.phones[j].metm = static_cast<std::int32_t>(units[first + j].end);
    }
    const std::size_t width = pron_evaluate_pitch_feature::kFrameValues;
    auto energy = [&](std::int64_t t) { return frames[static_cast<std::size_t>(t) * width + kEnergy]; };
    auto pitch = [&](std::int64_t t) { return frames[static_cast<std::size_t>(t) * width + kPitch]; };
    const std::int64_t n = static_cast<std::int64_t>(count);

    float energy_sum = 0.0f;
    for (std::int64_t t = 0; t < n; ++t) energy_sum += energy(t);
    // Loudness floor taken over the whole span: a mean energy of 50 gives 49.5. It only trims the
    // ends of a window; quiet frames between two loud ones still count.
    const float threshold = static_cast<float>(0.99 * static_cast<double>(energy_sum / static_cast<float>(n)));

    for (auto& word : res.words) {
        YK_LOG(0, "Detect stress in word: %s", word.word.c_str());
        float word_sum = 0.0f;
        std::int64_t word_frames = 0;
        std::vector<float> best_means;
        for (auto& phone : word.phones) {
            phone.stress = false;
            phone.stress_detected = false;
            float best_mean = 0.0f;
            int best_shift = 0;
            float best_sum = 0.0f;
            std::int64_t best_count = 0;
            for (int s = -kMaxShift; s <= kMaxShift; ++s) {
                // Both ends are inclusive. A phone at 120 to 200 ms covers frames 12 to 20 at
                // shift 0 and 2 to 10 at shift -10; with only 15 frames, shift 0 is cut to 12 to
                // 14.
                std::int64_t b = clamp_frame(s + phone.mbtm / 10, n);
                std::int64_t e = clamp_frame(s + phone.metm / 10, n);
                while (b <= e && energy(b) < threshold) ++b;
                while (b <= e && energy(e) < threshold) --e;
                float sum = 0.0f;
                std::int64_t frames_in = 0;
                for (std::int64_t t = b; t <= e; ++t) {
                    sum += pitch(t);
                    ++frames_in;
                }
                // A window trimmed down to nothing has mean 0 and so can never become the best
                // one.
                const float mean = frames_in == 0 ? 0.0f : sum / static_cast<float>(frames_in);
                // Strictly greater, so equal means keep the earliest shift. A phone without a
                // positive mean adds neither pitch nor frames to the word's totals.
                if (mean > best_mean) {
                    best_mean = mean;
                    best_shift = s;
                    best_sum = sum;
                    best_count = frames_in;
                }
            }
            // Index i here must keep matching word.phones[i], so the phone list may not be merged
            // until the means have been used.
            best_means.push_back(best_mean);
            word_sum += best_sum;
            word_frames += best_count;
            YK_LOG(0, "%s stress info: max_avg: %f, peak_offset: %d, max_pitch_num: %d", phone.phone.c_str(),
                   best_mean, best_shift, static_cast<int>(best_count));
        }
        // No phone found a window with positive mean pitch, so there is no level to compare with
        // and the division below would be by zero.
        if (word_frames == 0) {
            YK_LOG(3, "all mono in word: %s do't have frame", word.word.c_str());
            for (std::size_t i = 0; i < best_means.size(); ++i) word.phones[i].stress_detected = false;
            m_stress_dict.merge_vowel(word.word, word.phones);
            m_stress_dict.check_stress_pos_match(word);
        } else {
            // The mean is weighted by frames. Means of 200 over 10 frames and 100 over 30 give
            // 5000 / 40 = 125 and a level of 123.75, so only the first phone is detected.
            const float level =
                static_cast<float>(0.99 * static_cast<double>(word_sum / static_cast<float>(word_frames)));
            YK_LOG(0, "The final avg_pitch for %s is %f", word.word.c_str(), level);
            for (std::size_t i = 0; i < best_means.size(); ++i) {
                word.phones[i].stress_detected = level < best_means[i];
                YK_LOG(0, "%s avg_pitch: %f", word.phones[i].phone.c_str(), best_means[i]);
            }
            m_stress_dict.check_stress_pos_match(word);
        }
    }
    // A frame lasts 10 ms: offset 25 moves a phone from 120 to 370 ms. This has to follow the
    // window search, which indexes frames from the start of the span.
    const std::int64_t shift = static_cast<std::int64_t>(frame_offset) * 10;
    for (auto& p : w.phones) {
        p.mbtm = static_cast<std::int32_t>(p.mbtm + shift);
        p.metm = static_cast<std::int32_t>(p.metm + shift);
    }
    return 0;
}

int pron_evaluate_stress::phone_to_ipa(YKASR_PronEvalRes& res) {
    for (auto& word : res.words) {
        // Merging comes first because the conversion works on dictionary phones.
        m_stress_dict.merge_vowel(word.word, word.phones);
        m_stress_dict.to_international(word);
    }
    return 0;
}

std::string pron_evaluate_stress::triphone_2_monophone(const std::string& name) {
    const std::size_t minus = name.find('-');
    // The plus is searched only after the minus: "a-b+c" has them at 1 and 3, giving the one
    // character at 2, while "a+b-c" counts as having no plus and comes back whole.
    const std::size_t plus = minus == std::string::npos ? std::string::npos : name.find('+', minus + 1);
    if (minus == std::string::npos || plus == std::string::npos) {
        YK_LOG(3, "triphone: %s to monophone failed: no - or +", name.c_str());
        return name;
    }
    return name.substr(minus + 1, plus - minus - 1);
}

// Passes on init_str's result, where 1 means success, the reverse of Init and stress_calc.
int pron_evaluate_stress::load_res_str(const std::string& stress_dict, const std::string& consonants) {
    return pron_evaluate_stress_dict::init_str(stress_dict, consonants);
}

}  // namespace yk_asr_pronunciation_evaluate
