/*
 * Scores fluency from how long phones last and how long the pauses between words are. Loading
 * turns each model line into a Gaussian duration model in the static mono_map; the text and path
 * loaders only check their input and pass a stream on. Scoring looks up the phones of matched
 * words, maps a duration's excess over the mean to a score from 0.3 to 1, and averages phones into
 * words and words into the result. A model has to be loaded first, because a phone missing from
 * mono_map makes either scoring method return false.
 */
#include "eval/pron_evaluate_fluency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/decimal.h"
#include "base/logger.h"
#include "base/str_util.h"
#include "base/regular_file.h"

#define FLUENCY_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_fluency", __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_pronunciation_evaluate {

std::map<std::string, mono_model_t> pron_evaluate_fluency::mono_map;

namespace {
constexpr double kSqrt2Pi = 2.5066282532517663;

// Phone times are in milliseconds: mbtm 120 and metm 200 give 0.08 s. metm is widened first so
// that the difference is taken in 64 bits.
float duration_seconds(const YK_ASR_PronEval_Phone& phone) {
    return static_cast<float>(static_cast<long long>(phone.metm) - phone.mbtm) / 1000.0f;
}
}  // namespace

bool pron_evaluate_fluency::read_model_str(const std::string& text) {
    if (text.empty()) {
        FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed, input model data is null", "read_model_str");
        return false;
    }
    std::istringstream in(text);
    return read_model(in);
}

bool pron_evaluate_fluency::read_model(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed, input file is null", "read_model");
        return false;
    }
    // A path that cannot be opened returns before the stream loader clears mono_map, so a model
    // loaded earlier stays in use.
    std::ifstream in = base_tools::ifstream_regular(path);
    if (!in.is_open()) {
        FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed, open file: %s failed", "read_model", path);
        return false;
    }
    return read_model(static_cast<std::istream&>(in));
}

bool pron_evaluate_fluency::read_model(std::istream& in) {
    mono_map.clear();  // a second load replaces the model
    if (in.fail()) {
        FLUENCY_LOG(3, "%s failed, input model stream is bad", "read_model");
        return false;
    }
    std::string line;
    std::vector<std::string> fields;
    // A blank line does not have three fields and so ends the load with false; a stream with no
    // lines leaves an empty model and returns true.
    while (std::getline(in, line)) {
        base_tools::str_util::split(line, fields, " \t\r\n");
        if (fields.size() != 3) {
            FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed, invalid mono model format", "read_model");
            return false;
        }
        mono_model_t model;
        model.mono = fields[0];
        model.mean = static_cast<float>(base_tools::read_double(fields[1].c_str()));
        model.var = static_cast<float>(base_tools::read_double(fields[2].c_str()));
        // The spread divides every excess duration; a subnormal one overflows the bin densities.
        if (!(model.var > 0.0f) || !std::isnormal(model.var) || !std::isfinite(model.mean)) {
            FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed, invalid spread in mono model: %s", "read_model",
                        base_tools::str_util::printable(line).c_str());
            return false;
        }
        // Each bin's mass is the density at its centre times its width. For mean 0.1 and spread
        // 0.05, lo is 0, width is 0.01 and the first centre is 0.005. m_bin_num must not exceed
        // the 20 entries of model.bins.
        const float lo = model.mean - 2.0f * model.var;
        const float width = 4.0f * model.var / static_cast<float>(m_bin_num);
        float sum = 0.0f;
        for (int i = 0; i < m_bin_num; ++i) {
            const float mass =
                gaus_pdf_score(lo + static_cast<float>(i) * width + width / 2.0f, model.mean, model.var) * width;
            model.bins[i] = mass;
            sum += mass;
            if (mass > model.max_bin) model.max_bin = mass;
        }
        model.rest = std::max(0.0f, 1.0f - sum);
        // A phone listed twice keeps the model of its last line.
        mono_map[model.mono] = model;
    }
    FLUENCY_LOG(0, "pron_evaluate_fluency::%s load mono num: %u", "read_model",
                static_cast<unsigned>(mono_map.size()));
    return true;
}

// Works in double so that squaring a small sigma does not underflow to zero; sigma itself must not
// be zero. At the mean, sigma 0.05 gives a density of about 7.98.
float pron_evaluate_fluency::gaus_pdf_score(float x, float mean, float sigma) {
    const double d = static_cast<double>(x) - mean;
    return static_cast<float>(std::exp(-d * d / (2.0 * sigma * sigma)) / (sigma * kSqrt2Pi));
}

float pron_evaluate_fluency::gaus_prob(float duration, const mono_model_t& model, float coefficient) {
    if (model.mean >= duration) {
        FLUENCY_LOG(0, "mono: %s  mean mtm: %3f  var mtm: %3f mtm: %.3f  score : 1.0", model.mono.c_str(),
                    model.mean, model.var, duration);
        return 1.0f;
    }
    // An excess beyond the float range times a zero coefficient would be NaN: no penalty.
    const float excess = std::fabs(duration - model.mean) / model.var;
    // A negative coefficient is what lowers the score: mean 0.1, spread 0.05, duration 0.2 and
    // coefficient -0.2 give excess 2 and s 0.6. With -0.5 the sum is 0 and the floor lifts it to
    // 0.3.
    float s = 1.0f + (coefficient == 0.0f ? 0.0f : excess * coefficient);
    if (s > 1.0f) s = 1.0f;
    if (s < 0.3f) s = 0.3f;
    FLUENCY_LOG(0, "mono: %s  mean mtm: %3f  var mtm: %3f mtm: %.3f  score : %3f", model.mono.c_str(),
                model.mean, model.var, duration, s);
    return s;
}

// Unlike process_sentence, this looks up phones named "#..." too, so they need a model. On false
// res.pron_fluency is left as it was, while words handled earlier already hold new scores.
bool pron_evaluate_fluency::process_word(YKASR_PronEvalRes& res, float coefficient) {
    float total = 0.0f;
    int counted = 0;
    for (auto& word : res.words) {
        if (word.tag != WT_MATCH) continue;
        word.pron_fluency = -1.0f;
        float sum = 0.0f;
        for (const auto& phone : word.phones) {
            const auto model = mono_map.find(phone.phone);
            if (model == mono_map.end()) {
                FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed,find unknow mono: %s", "process_word",
                            phone.phone.c_str());
                return false;
            }
            const float d = duration_seconds(phone);
            const float prob = gaus_prob(d, model->second, coefficient);
            sum += prob;
            FLUENCY_LOG(0, "Phone: %s  time: %.4f  prob: %.4f", phone.phone.c_str(), d, prob);
        }
        if (word.phones.empty()) continue;  // nothing to score: stays -1, not counted
        word.pron_fluency = sum / static_cast<float>(word.phones.size());
        total += word.pron_fluency;
        ++counted;
    }
    res.pron_fluency = counted == 0 ? -1.0f : total / static_cast<float>(counted);
    return true;
}

bool pron_evaluate_fluency::process_sentence(YKASR_PronEvalRes& res, float coefficient, float penalty,
                                             float min_silence_ms) {
    res.pron_fluency = -1.0f;
    // Stays -1 until a word that is not deleted has passed, so silence before the first one is not
    // counted.
    int previous_end = -1;
    int silences = 0;
    float total = 0.0f;
    int counted = 0;
    for (auto& word : res.words) {
        // Deleted words do not move previous_end, so a pause around one is measured between its
        // neighbours. Words with other tags count here even though only matched ones are scored.
        if (word.tag != WT_DELETE) {
            FLUENCY_LOG(0, "pre mtm: %d  cur word bmtm:%d", previous_end, word.mbtm);
            const long long gap = static_cast<long long>(word.mbtm) - previous_end;
            if (previous_end > 0 && static_cast<float>(gap) > min_silence_ms) {
                FLUENCY_LOG(0, "Find silence btm:%d  etm:%d", previous_end, word.mbtm);
                ++silences;
            }
            previous_end = word.metm;
        }
        if (word.tag != WT_MATCH) continue;
        FLUENCY_LOG(0, "Fluency: %s phone_size: %u ", word.word.c_str(),
                    static_cast<unsigned>(word.phones.size()));
        word.pron_fluency = -1.0f;
        float sum = 0.0f;
        int scored = 0;
        for (const auto& phone : word.phones) {
            if (!phone.phone.empty() && phone.phone[0] == '#') continue;
            const auto model = mono_map.find(phone.phone);
            if (model == mono_map.end()) {
                FLUENCY_LOG(3, "pron_evaluate_fluency::%s failed,find unknow mono: %s", "process_sentence",
                            phone.phone.c_str());
                return false;
            }
            const float d = duration_seconds(phone);
            const float prob = gaus_prob(d, model->second, coefficient);
            sum += prob;
            ++scored;
            FLUENCY_LOG(0, "Phone: %s  time: %.4f  prob: %.4f", phone.phone.c_str(), d, prob);
        }
        if (scored == 0) continue;  // nothing to score: stays -1, not counted
        word.pron_fluency = sum / static_cast<float>(scored);
        total += word.pron_fluency;
        ++counted;
    }
    // Returns before the penalty so that -1 keeps its meaning of no score.
    if (counted == 0) return true;
    res.pron_fluency = total / static_cast<float>(counted);
    if (silences > 0) {
        // The penalty compounds: 0.9 with two silences gives 0.81, which turns a mean of 0.8 into
        // 0.648.
        const double factor = std::pow(static_cast<double>(penalty), silences);
        FLUENCY_LOG(0, "fluency penalty : %.3f  total penalty: %3f", penalty, factor);
        res.pron_fluency = static_cast<float>(res.pron_fluency * factor);
    }
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
