#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "eval/modes/pron_evaluate_pitch_feature.h"
#include "eval/modes/pron_evaluate_stress_dict.h"
#include "eval/modes/stress_services.h"
#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

/// Lexical stress of an English word for one handle: the phone aligner cuts the word's
/// audio into its phones, the feature library gives energy and pitch per 10-ms frame,
/// a phone counts as stressed when its best window of pitch beats 0.99 times the word's
/// pitch level, and the stress dictionary then puts `stress` on the dictionary's stress
/// positions and moves the detection there. Results: 0 success, 1 failure.
///
/// One thread at a time. The object owns its aligner and feature handles and releases
/// them when destroyed; it never stops the feature library for the process.
class pron_evaluate_stress {
public:
    /// Uses the bound services (see stress_services.h).
    pron_evaluate_stress();
    /// Uses the given services (null: the bound one).
    pron_evaluate_stress(std::shared_ptr<stress_aligner> aligner,
                         std::shared_ptr<stress_feature_library> features);
    ~pron_evaluate_stress();
    pron_evaluate_stress(const pron_evaluate_stress&) = delete;
    pron_evaluate_stress& operator=(const pron_evaluate_stress&) = delete;

    /// Reads "feature.name" under `category` of the configuration file at `path`, opens
    /// an aligner (settings under category + ".hmmalign") and a feature extractor. 0 at
    /// once when already initialised. Failures (1): configuration unreadable or
    /// "feature.name" missing (code 100000), aligner start or handle, feature library
    /// start (100102) or handle (100103); whatever was opened is released again.
    int Init(const std::string& path, const std::string& category);
    /// Releases both handles; the object can be initialised again. 0 at once when not
    /// initialised.
    int UnInit();
    /// Stress of the record's first word on `bytes` of 16-bit PCM (the word's speech
    /// span, which starts `frame_offset` 10-ms frames into the session audio). Sets the
    /// word's phone times (ms in the session audio), `stress` and `stress_detected`.
    /// Fails (1) before Init, without a word, when the aligner fails or gives fewer units
    /// than the word has phones, or when the features fail or come without frames.
    int stress_calc(YKASR_PronEvalRes& res, const char* pcm, std::size_t bytes, std::size_t frame_offset);
    /// Merges each word's phones into dictionary phones and writes them in international
    /// symbols (a word missing from the dictionary loses its phones). Returns 0.
    int phone_to_ipa(YKASR_PronEvalRes& res);
    /// The centre phone of "a-b+c" ("b"); other names are logged and come back unchanged.
    std::string triphone_2_monophone(const std::string& name);
    /// Loads the stress dictionary and consonant texts: 1 success, 0 failure.
    static int load_res_str(const std::string& stress_dict, const std::string& consonants);

private:
    void release_aligner();

    bool m_init_flag = false;                          // true after a successful Init
    pron_evaluate_stress_dict m_stress_dict;           // stateless; tables are process-wide
    pron_evaluate_pitch_feature m_pitch_feature;       // energy and pitch frames
    std::shared_ptr<stress_aligner> m_aligner;         // the aligner's calls
    stress_aligner::handle_t m_hseg_handle = nullptr;  // this object's aligner
};

}  // namespace yk_asr_pronunciation_evaluate
