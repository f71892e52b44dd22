// Process-wide initialisation of the evaluator (pron_evaluate_server::init / uninit).

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/configure.h"
#include "base/logger.h"
#include "base/side_task.h"
#include "base/resource_packer.h"
#include "eval/error_code.h"
#include "eval/modes/pron_evaluate_stress.h"
#include "eval/modes/pron_evaluate_word_substitution.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_dynet_cache.h"
#include "eval/pron_evaluate_fluency.h"
#include "eval/pron_evaluate_mono_convert_ch.h"
#include "eval/pron_evaluate_mono_letter_mapper.h"
#include "eval/pron_evaluate_score_optimization.h"
#include "eval/pron_evaluate_server.h"
#include "eval/pron_evaluate_server_testing.h"
#include "g2p/g2p_text_front_end.h"
#include "networks/text_to_grammar/text_to_wfst.h"
#include "recognizer/acoustic/aligner/hseg.h"
#include "recognizer/frame/dx_sr.h"
#include "text/chinese_comparer.h"
#include "text/english_comparer.h"
#include "text/reference_txt_processor.h"
#include "text/text_front_end.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
constexpr const char* kSource = "src/yk_asr_pron_eval_server";
constexpr const char* kInit = "init";
constexpr const char* kSrConf = "sr.conf";

std::atomic<const recognizer_start_fn*> g_recognizer_start{nullptr};

bool real_recognizer() { return g_recognizer_start.load() == nullptr; }

int start_recognizer(const char* dir) {
    const recognizer_start_fn* start = g_recognizer_start.load();
    return start != nullptr ? (*start)(dir, kSrConf, 0) : TSInit(dir, kSrConf, 0);
}

using yk_asr_resource_packer::resource_packer;
using yk_asr_resource_packer::resource_t;
}  // namespace

#define INIT_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

void set_recognizer_start(const recognizer_start_fn* start) {
    g_recognizer_start.store(start);
}

namespace {

// The data of resource `rid`; false (after `message` with "init" and the id) when the
// package has no such resource.
bool fetch(const std::string& rid, std::string& data, const char* message) {
    resource_t res;
    if (!resource_packer::instance().get_resource(rid, res)) {
        INIT_LOG(3, message, kInit, rid.c_str());
        return false;
    }
    data = std::move(res.data);
    return true;
}

// An optional id: empty data when not configured, else the resource must exist.
bool fetch_optional(const std::string& rid, std::string& data, const char* message) {
    data.clear();
    return rid.empty() || fetch(rid, data, message);
}

// The plain getter: false when the key is missing.
bool get_id(base_tools::configure& cfg, const char* key, std::string& out) {
    out.clear();
    return cfg.get_prop(key, out);
}

// A required id; its message when missing.
bool require_id(base_tools::configure& cfg, const char* key, std::string& out,
                const char* message) {
    if (get_id(cfg, key, out)) return true;
    INIT_LOG(3, "%s", message);
    return false;
}

// Handles open the configuration and the files it names long after initialisation, and
// the host may have changed its working directory meanwhile: a relative path is kept as
// the file initialisation found, under the directory it ran in. (The resource package is
// read by initialisation alone.)
void anchor_to_working_directory(std::string& path) {
    if (path.empty()) return;
    const std::filesystem::path given(path);
    if (given.is_absolute()) return;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    if (!error) path = full.string();
}

void anchor_paths(ASRPronEvaluationParam& param) {
    for (std::string* path : {&param.dxsr_env, &param.dyn_net_alphabet, &param.dyn_net_lex,
                              &param.dyn_net_g2p_model_path, &param.dynlm_adapt_word_dict,
                              &param.dynlm_adapt_alphabet})
        anchor_to_working_directory(*path);
}

// Tables every handle reads but none writes (the adaptation grammar builder's word list
// and alphabet sum, the text front end's data, the stress aligner's HMM set) are kept
// only while someone holds them. These holders keep them from a successful start on,
// so that the first handle does not read them; the next start and uninit drop them
// (both are serialised by the caller).
struct warm_tables {
    std::unique_ptr<TextToWfst> grammar_builder;
    std::unique_ptr<text_front_end> g2p;
    std::shared_ptr<const void> aligner_model;
};
// Never destroyed: a host may end without UnInit, and at exit the libraries that close
// these tables may already have gone down.
warm_tables& warm_held() {
    static warm_tables* const held = new warm_tables;
    return *held;
}

// Opens what a handle opens of those tables. A failure is left to the handles to
// report, as before.
warm_tables open_warm_tables(const ASRPronEvaluationParam& param) {
    warm_tables warm;
    const bool english = param.eval_lang_type == 0;
    warm.grammar_builder = std::make_unique<TextToWfst>();
    if (warm.grammar_builder->init(param.dynlm_adapt_word_dict, "null", param.dynlm_adapt_alphabet,
                                   english ? "ENG" : "CH") != 0)
        warm.grammar_builder.reset();
    if (english && !param.dyn_net_g2p_model_path.empty())
        warm.g2p = open_text_front_end(param.dyn_net_g2p_model_path);
    if (english) {
        const std::string aligner = param.category + ".stress.hmmalign";
        warm.aligner_model = HSEG_Preload(param.cfg_path.c_str(), aligner.c_str());
    }
    return warm;
}

bool init_english(base_tools::configure& cfg) {
    float threshold = 0.0f;
    if (!cfg.get_prop("compare.english.word_error_thresh", threshold)) threshold = 0.0f;
    yk_asr_txt_pron_eval::English_Comparer::Instance()->SetEnglishWerThreshold(threshold);

    std::string word_pron_rid, mono_sim_rid, word_pron, mono_sim;
    get_id(cfg, "compare.english.word_pron_dict_rid", word_pron_rid);
    get_id(cfg, "compare.english.mono_sim_dict_rid", mono_sim_rid);
    if (!fetch_optional(word_pron_rid, word_pron,
                        "%s failed,not find word2pinyin model res: %s   ") ||
        !fetch_optional(mono_sim_rid, mono_sim, "%s failed,not find mono sim model res: %s   "))
        return false;
    std::string stress_rid, consonant_rid, stress_dict, consonants;
    if (!require_id(cfg, "stress.word_dict_rid", stress_rid,
                    "stress.word_dict_rid must be configured") ||
        !require_id(cfg, "stress.consonant_dict_rid", consonant_rid,
                    "stress.consonant_dict_rid must be configured") ||
        !fetch(stress_rid, stress_dict, "%s failed,not find stress word dict res: %s   ") ||
        !fetch(consonant_rid, consonants, "%s failed,not find stress consnonat res: %s   "))
        return false;
    std::string letter_rid, letters;
    if (!require_id(cfg, "mono.english.mono_letter_mapdict_rid", letter_rid,
                    "mono.english.mono_letter_mapdict_rid must be configured") ||
        !fetch(letter_rid, letters, "%s failed, not find phone letter mapper word dict res: %s   "))
        return false;

    // The three dictionaries fill tables of their own and are the longest loads of the
    // start: they are read at once, and their failures told in the order above.
    bool compared = false, stressed = false, lettered = false;
    base_tools::side_task comparer([&] {
        // The model keeps the text it indexes: handed over, not copied.
        compared = yk_asr_txt_pron_eval::English_Comparer::Instance()->read_model_str(std::move(word_pron),
                                                                                      std::move(mono_sim)) == 1;
    });
    base_tools::side_task letter_loader([&] {
        pron_evaluate_mono_letter_mapper mapper;
        lettered = mapper.init(letters);
    });
    try {
        stressed = pron_evaluate_stress::load_res_str(stress_dict, consonants) == 1;
    } catch (...) {
    }
    comparer.wait();
    letter_loader.wait();
    if (!compared) {
        INIT_LOG(3, "%s failed,English_Comparer load resource failed", kInit);
        return false;
    }
    if (!stressed) {
        INIT_LOG(3, "%s failed, stress load resource failed ", kInit);
        return false;
    }
    if (!lettered) {
        INIT_LOG(3, "%s failed, load phone letter mapper resource failed ", kInit);
        return false;
    }
    return true;
}

bool init_chinese(base_tools::configure& cfg, const std::string& mono_syll_rid,
                  const std::string& mono_syll) {
    std::string word2pinyin_rid, pinyin_rid, syll2word_rid, monosim_rid;
    if (!require_id(cfg, "compare.chinese.word2pinyin_dict_rid", word2pinyin_rid,
                    "compare.chinese.word2pinyin_dict_rid must configured") ||
        !require_id(cfg, "score_optimization.pinyin_dict_rid", pinyin_rid,
                    "score_optimization.pinyin_dict_rid must configured") ||
        !require_id(cfg, "word_substitution.syll2word_dict_rid", syll2word_rid,
                    "word_substitution.syll2word_dict_rid must configured") ||
        !require_id(cfg, "score_optimization.pinyin_monosim_dict_rid", monosim_rid,
                    "score_optimization.pinyin_monosim_dict_rid"))
        return false;
    asr_param.mono_syll_dict_rid = mono_syll_rid;

    std::string word2pinyin, monosim;
    if (!fetch(word2pinyin_rid, word2pinyin, "%s failed,not find word2pinyin model res: %s   ") ||
        !fetch(monosim_rid, monosim, "%s failed,not find pinyin mono similarity res: %s   "))
        return false;
    if (yk_asr_txt_pron_eval::Chinese_Comparer::Instance()->load_res_str(word2pinyin, monosim) !=
        1) {
        INIT_LOG(3, "pron_evaluate_server::%s failed,load chinese compare model resource failed",
                 kInit);
        return false;
    }
    if (!pron_evaluate_mono_convert_ch::init(mono_syll, word2pinyin)) {
        INIT_LOG(3, "pron_evaluate_server::%s failed,pron_evaluate_mono_convert_ch::init failed",
                 kInit);
        return false;
    }
    std::string pinyin;
    if (!fetch(pinyin_rid, pinyin, "%s failed,not find score optimization model res: %s   "))
        return false;
    if (!pron_evaluate_score_optimization::init_res_ch(pinyin, mono_syll, word2pinyin, monosim)) {
        INIT_LOG(3, "pron_evaluate_server::%s failed,pron_evaluate_score_optimization::init failed",
                 kInit);
        return false;
    }
    std::string syll2word;
    if (!fetch(syll2word_rid, syll2word, "%s failed,not find word substitution model res: %s   "))
        return false;
    pron_evaluate_word_substitution substitution;
    if (substitution.init(syll2word) != 1) {
        INIT_LOG(3, "pron_evaluate_server::%s failed, pron_evaluate_word_substitution::init failed",
                 kInit);
        return false;
    }
    return true;
}

}  // namespace

bool pron_evaluate_server::init(const char* cfg_path, const char* category) {
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INIT_FAILED;
    if (cfg_path == nullptr || cfg_path[0] == '\0') {
        INIT_LOG(3, "YKVoiceAsrServer Init failed,,empty input param");
        return false;
    }
    install_g2p_text_front_end();
    // The text front end holds the data of one directory at a time.
    warm_held() = warm_tables();
    asr_param.cfg_path = cfg_path;
    anchor_to_working_directory(asr_param.cfg_path);
    asr_param.category = category == nullptr ? "" : category;

    base_tools::configure cfg;
    if (!cfg.load_configure(cfg_path)) {
        INIT_LOG(3, "read configure failed: %s ", cfg_path);
        return false;
    }
    if (category != nullptr && category[0] != '\0') {
        cfg.set_category("/");
        if (!cfg.set_category(category)) {
            INIT_LOG(3,
                     "PronEvaluationServer Init failed, load configure failed, category : %s not "
                     "exist !",
                     category);
            return false;
        }
    }
    if (!asr_param.read_configure(cfg)) return false;
    anchor_paths(asr_param);
    // Fewer than two age sections would divide by zero where scores are spread over them.
    if (asr_param.score_age_section_num < 2) {
        INIT_LOG(3, "PronEvaluationServer Init failed, score.age.section.num must be >= 2: %d",
                 asr_param.score_age_section_num);
        return false;
    }

    // The recogniser's longest loads and the tables the handles share are read ahead,
    // beside the evaluator's own tables; the first are kept until the recogniser has
    // started (it finds them loaded), the others from a successful start on. A failure
    // is left to the reader that reports it today.
    std::shared_ptr<const void> preloaded;
    warm_tables warm;
    std::optional<base_tools::side_task> preloader;
    if (real_recognizer()) {
        const std::string env = asr_param.dxsr_env;
        preloader.emplace([&preloaded, env] { preloaded = TSPreload(env.c_str(), kSrConf); });
    }
    base_tools::side_task warmer([&warm, param = asr_param] { warm = open_warm_tables(param); });

    pron_evaluate_dynet_cache::instance()->set_cache_size(asr_param.dyn_net_cache_size);

    if (!resource_packer::instance().load_packer(asr_param.resource_package)) {
        INIT_LOG(1, "%s failed, load resource package failed!", kInit);
        return false;
    }

    // A new initialisation replaces what an earlier one (perhaps of another package or
    // language) loaded: the loaders below add to their tables, and cached networks were
    // built over the old alphabet.
    yk_asr_txt_pron_eval::reference_txt_processor::clear_tables();
    yk_asr_txt_pron_eval::English_Comparer::Instance()->clear_tables();
    yk_asr_txt_pron_eval::Chinese_Comparer::Instance()->clear_tables();
    pron_evaluate_dynet_cache::instance()->clear();

    std::string base_rid, punc_rid, expand_rid, convert_rid, mono_syll_rid;
    if (!require_id(cfg, "reference_processor.base_word_dict_rid", base_rid,
                    "reference_processor.base_word_dict_rid must be configured"))
        return false;
    get_id(cfg, "reference_processor.punctuation_dict_rid", punc_rid);
    get_id(cfg, "reference_processor.expand_word_dict_rid", expand_rid);
    get_id(cfg, "reference_processor.word_convert_dict_rid", convert_rid);
    get_id(cfg, "mono_converter.chinese.mono_syll_dict_rid", mono_syll_rid);

    std::string base_words, expand_words, punctuation, word_convert, mono_syll;
    if (!fetch(base_rid, base_words, "%s failed,not find base word res: %s   ") ||
        !fetch_optional(expand_rid, expand_words, "%s failed,not find expand word res: %s   ") ||
        !fetch_optional(punc_rid, punctuation, "%s failed,not find punc res: %s   ") ||
        !fetch_optional(convert_rid, word_convert,
                        "%s failed,not find word_convert_dict res: %s   ") ||
        !fetch_optional(mono_syll_rid, mono_syll,
                        "%s failed,not find chinese mono syllable dict model res: %s   "))
        return false;
    if (yk_asr_txt_pron_eval::reference_txt_processor::init_str(
            base_words, expand_words, punctuation, word_convert, mono_syll) != 1) {
        INIT_LOG(3, "%s failed,reference_txt_processor::init failed ", kInit);
        return false;
    }

    if (asr_param.eval_lang_type == 0 ? !init_english(cfg)
                                      : !init_chinese(cfg, mono_syll_rid, mono_syll))
        return false;

    std::string fluency_rid, fluency_text;
    if (!require_id(cfg, "fluency.model_rid", fluency_rid,
                    "fluency.model_rid must be configured") ||
        !fetch(fluency_rid, fluency_text, "%s failed,not find fluency model res: %s   "))
        return false;
    pron_evaluate_fluency fluency;
    if (!fluency.read_model_str(fluency_text)) {
        INIT_LOG(3, "pron_evaluate_server::%s failed,load fluency model resource failed", kInit);
        return false;
    }

    INIT_LOG(1, "Env path: %s ", asr_param.dxsr_env.c_str());
    const int started = start_recognizer(asr_param.dxsr_env.c_str());
    warmer.wait();
    if (started != 0) {
        INIT_LOG(3, "YKVoiceAsrServer Init failed, %s  %s ", asr_param.dxsr_env.c_str(), kSrConf);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_RECOGNIZER_INIT;
        return false;
    }
    warm_held() = std::move(warm);
    yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_SUCCESS;
    return true;
}

bool pron_evaluate_server::uninit() {
    warm_held() = warm_tables();
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
