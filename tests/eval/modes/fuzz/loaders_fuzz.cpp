// libFuzzer target: arbitrary text fed to the six scoring-model loaders, then a few
// conversions over the tables that loaded. The first byte picks the loader (modulo 6):
// 0 Chinese phone conversion, 1 fluency model, 2 phone letters, 3 score optimisation,
// 4 stress dictionary, 5 word substitution. The rest is cut at NUL bytes into the
// loader's texts (dictionary first).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eval/modes/pron_evaluate_stress_dict.h"
#include "eval/modes/pron_evaluate_word_substitution.h"
#include "eval/pron_evaluate_fluency.h"
#include "eval/pron_evaluate_mono_convert_ch.h"
#include "eval/pron_evaluate_mono_letter_mapper.h"
#include "eval/pron_evaluate_score_optimization.h"
#include "tests/support/fuzz_input.h"

namespace {

using namespace yk_asr_pronunciation_evaluate;

// The reference phone and the spoken phone get the same name, and the accuracy is a fixed middle
// value, so only names and times vary with the input.
YK_ASR_PronEval_Phone phone(const std::string& name, int b, int e) {
    YK_ASR_PronEval_Phone p;
    p.phone = name;
    p.rphone = name;
    p.mbtm = b;
    p.metm = e;
    p.pron_accuracy = 0.5f;
    p.stress_detected = b == 0;
    return p;
}

// Result words built from the first fields of the texts, so conversions meet what loaded.
YKASR_PronEvalRes result_from(const std::vector<std::string>& parts) {
    YKASR_PronEvalRes res;
    for (const std::string& text : parts) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Six fields make one word and at most five phones, which bounds the work however long a
        // text is.
        while (start < text.size() && fields.size() < 6) {
            // Hyphen and hash separate fields as white space does: "cat k-ae" gives the word cat
            // with the phones k and ae.
            const size_t end = text.find_first_of(" \t\r\n-#", start);
            const std::string token = text.substr(start, end == std::string::npos ? end : end - start);
            // Adjacent separators produce empty tokens, which must not become phones without a
            // name.
            if (!token.empty()) fields.push_back(token);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // A text holding nothing but separators adds no word, so the result can have fewer words
        // than there were texts.
        if (fields.empty()) continue;
        YK_ASR_PronEval_Word w;
        w.word = fields[0];
        // Times rise with the index and leave a gap of 10 between phones: the first runs from 100
        // to 190, the second from 200 to 290.
        for (size_t i = 1; i < fields.size(); ++i)
            w.phones.push_back(phone(fields[i], static_cast<int>(i) * 100, static_cast<int>(i) * 100 + 90));
        res.words.push_back(w);
    }
    return res;
}

// Builds the same words in the decoder-side type, each with a single pronunciation, so that
// loaders working on either type meet identical names.
std::vector<word_t> words_from(const YKASR_PronEvalRes& res) {
    std::vector<word_t> out;
    for (const auto& w : res.words) {
        word_t word;
        word.word = w.word;
        word.type = 3;
        pron_t pron;
        for (const auto& p : w.phones) {
            phone_t ph;
            ph.name = p.phone;
            pron.phones.push_back(ph);
        }
        word.prons.push_back(pron);
        out.push_back(word);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is the selector; without this check size - 1 would wrap around for an empty
    // input.
    if (size == 0) return 0;
    const int which = data[0] % 6;
    // The cases index parts directly, up to parts[3] for score optimisation, so the split has to
    // deliver four entries even when the input has fewer NUL bytes.
    const std::vector<std::string> parts = yk_fuzz::split_input(data + 1, size - 1, 4);
    YKASR_PronEvalRes res = result_from(parts);
    std::vector<word_t> words = words_from(res);
    switch (which) {
        case 0: {
            pron_evaluate_mono_convert_ch conv;
            // The tables are loaded through the class, not through conv, so they live outside the
            // object that uses them.
            if (pron_evaluate_mono_convert_ch::init(parts[0], parts[1])) {
                conv.process(res.words);
                conv.process(words);
                // The words are built anew from the texts, because the call above has already
                // worked on the first set.
                std::vector<word_t> again = words_from(result_from(parts));
                conv.process2syll(again);
            }
            break;
        }
        case 1: {
            pron_evaluate_fluency fluency;
            if (fluency.read_model_str(parts[0])) {
                fluency.process_word(res, -0.04f);
                fluency.process_sentence(res, -0.04f, 0.9f, 90.0f);
            }
            break;
        }
        case 2: {
            pron_evaluate_mono_letter_mapper mapper;
            // Both settings of the flag run on the same result, so the second pass meets whatever
            // the first one left.
            if (mapper.init(parts[0])) {
                mapper.mono_letter_map(res, false);
                mapper.mono_letter_map(res, true);
            }
            break;
        }
        case 3: {
            if (pron_evaluate_score_optimization::init_res_ch(parts[0], parts[1], parts[2], parts[3])) {
                pron_evaluate_score_optimization opt;
                // The factors and the words carry over from the first call to the second, which
                // differs only in its second argument.
                std::vector<float> factors;
                opt.process(words, 4, 1, factors);
                opt.process(words, 8, 1, factors);
            }
            break;
        }
        case 4: {
            // Success is exactly 1 here, so a different nonzero return does not count as loaded.
            if (pron_evaluate_stress_dict::init_str(parts[0], parts[1]) == 1) {
                pron_evaluate_stress_dict dict;
                for (auto& w : res.words) {
                    // The copy is taken before merge_vowel receives the phones, so the
                    // international conversion starts from the unmerged word.
                    YK_ASR_PronEval_Word copy = w;
                    pron_evaluate_stress_dict::merge_vowel(w.word, w.phones);
                    dict.check_stress_pos_match(w);
                    dict.to_international(copy);
                }
            }
            break;
        }
        default: {
            pron_evaluate_word_substitution subst;
            if (subst.init(parts[0]) == 1)
                for (auto& w : words)
                    if (subst.check_user_pron(w)) subst.process(w);
            break;
        }
    }
    return 0;
}
