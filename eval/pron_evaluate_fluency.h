#pragma once

#include <istream>
#include <map>
#include <string>

#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

/// Duration model of one phone.
struct mono_model_t {
    float mean = 0.0f;        ///< mean duration, seconds
    float var = 0.0f;         ///< spread of the duration, seconds, used as standard deviation
    std::string mono;         ///< phone name
    float bins[20] = {};      ///< probability mass of 20 equal bins over mean +- 2 var
    float rest = 0.0f;        ///< 1 - sum of bins, at least 0
    float max_bin = 0.0f;     ///< largest entry of bins, at least 0
};

/// Fluency from phone durations: a phone no longer than its mean scores 1, a longer one
/// loses |c| per spread of excess (floor 0.3); a sentence also loses a factor per long
/// silence between words. The model is process-wide: loaded during process
/// initialisation, read by every handle afterwards without locks.
class pron_evaluate_fluency {
public:
    /// Phone name -> its duration model.
    static std::map<std::string, mono_model_t> mono_map;

    /// Loads a model text (lines "phone mean spread", seconds). False for an empty text.
    bool read_model_str(const std::string& text);
    /// Loads a model file. False for a NULL or empty path or a file that cannot be opened.
    bool read_model(const char* path);
    /// Empties the model, then loads every line. A line without exactly three fields, or
    /// whose spread is not a positive normal (finite, not subnormal) number, ends the load
    /// with false (the lines before it stay loaded).
    bool read_model(std::istream& in);

    /// Normal density of x with the given mean and standard deviation.
    float gaus_pdf_score(float x, float mean, float sigma);
    /// Duration score of a phone of `duration` seconds under `model` with coefficient c.
    float gaus_prob(float duration, const mono_model_t& model, float coefficient);

    /// Word fluency of every matched word (tag 0) and their mean as the result's fluency
    /// (-1 when none). A matched word without phones keeps -1 and is not counted. False
    /// at the first phone missing from the model.
    bool process_word(YKASR_PronEvalRes& res, float coefficient);
    /// Sentence fluency: the mean word fluency of the matched words, phones named "#..."
    /// not scored, times `penalty` per silence longer than `min_silence_ms` between
    /// words that are not deleted. A matched word with no phone to score keeps -1 and is
    /// not counted. False at the first phone missing from the model.
    bool process_sentence(YKASR_PronEvalRes& res, float coefficient, float penalty,
                          float min_silence_ms);

private:
    int m_bin_num = 20;  // bins of a duration model
};

}  // namespace yk_asr_pronunciation_evaluate
