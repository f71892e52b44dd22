// Initialisation through MINGW_YK_VOICE_ASR_PronEval_Init over generated configurations
// and packages: what each missing key or resource reports, the recogniser start, and the
// tables that a successful initialisation leaves loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "eval/modes/pron_evaluate_stress_dict.h"
#include "eval/modes/pron_evaluate_word_substitution.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_dynet_cache.h"
#include "eval/pron_evaluate_fluency.h"
#include "eval/pron_evaluate_mono_convert_ch.h"
#include "eval/pron_evaluate_mono_letter_mapper.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/eval_host_rig.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "text/english_comparer.h"
#include "text/reference_txt_processor.h"

namespace {

using yk_asr_pronunciation_evaluate::asr_param;
using yk_test::host_rig;

// The library keeps one code for the latest failure, so a test reads it straight after the call it
// checks: a failed Init gives 100000, and the GetHandle that follows changes it to 100016.
int code() {
    return MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
}

// One way to break a complete kit. In each row of kBroken exactly one of drop_key and
// drop_resource is set. Dropping a key tests the check on the configuration; dropping a resource
// leaves the key in place, so Init gets a name that the package then lacks.
struct broken_case {
    int lang;
    const char* drop_key;       // key removed from the configuration (or null)
    const char* drop_resource;  // resource removed from the package (or null)
    const char* message;        // what the log must hold
};

// Takes its cases from kBroken. There is no shared set-up, because each test builds its own rig
// for the language of its row.
class InitBroken : public ::testing::TestWithParam<broken_case> {};

// Breaks an otherwise complete kit in one place, then checks the result of Init, the code, the
// log, that no recogniser start was recorded, and that no handle can be opened afterwards.
TEST_P(InitBroken, FailsWith100000AndItsMessage) {
    const broken_case& c = GetParam();
    host_rig rig(c.lang);
    if (c.drop_key != nullptr) {
        // The count of 1 proves that the kit really held the key. A misspelt name in the table
        // stops the test here instead of running Init on an unbroken kit.
        ASSERT_EQ(rig.kit.keys.erase(c.drop_key), 1u) << c.drop_key;
    }
    if (c.drop_resource != nullptr) {
        ASSERT_EQ(rig.kit.resources.erase(c.drop_resource), 1u) << c.drop_resource;
    }
    // Made before Init, so that the messages of the failing start are captured.
    log_capture log;
    EXPECT_EQ(rig.init(), 1);
    EXPECT_EQ(code(), 100000);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
    EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_Init failed"));
    EXPECT_TRUE(rig.starts.empty());  // the recogniser is started last
    // Opening a handle comes after the checks above because it sets its own code: 100016 takes the
    // place of the 100000 that Init left.
    EXPECT_EQ(rig.open(), nullptr);
    EXPECT_EQ(code(), 100016);
}

// The first number picks the kit's language: 0 for English, 1 for Chinese. Messages are looked for
// as substrings, so a row may give only a part, as the one for
// score_optimization.pinyin_monosim_dict_rid does. Where a resource is missing the message ends
// with its rid and three spaces, and those spaces count in the comparison.
const broken_case kBroken[] = {
    {0, "dxsr_env", nullptr, "dxsr_env must be configured"},
    {0, "dyn_net.alphabet", nullptr, "dyn_net.alphabet must be configured"},
    {0, "dyn_net.lex", nullptr, "dyn_net.lex prop must be configured"},
    {0, "dyn_net.expend_pron_dict", nullptr, "dyn_net.expend_pron_dict must be configured"},
    {1, "dyn_net.expend_word_dict_rid", nullptr, "dyn_net.expend_word_dict_rid must be configured"},
    {0, "resource.package", nullptr, "init failed, load resource package failed!"},
    {0, "reference_processor.base_word_dict_rid", nullptr,
     "reference_processor.base_word_dict_rid must be configured"},
    {0, nullptr, "base_words", "init failed,not find base word res: base_words   "},
    {0, nullptr, "punctuation", "init failed,not find punc res: punctuation   "},
    {1, nullptr, "mono_syll",
     "init failed,not find chinese mono syllable dict model res: mono_syll   "},
    {0, nullptr, "en_word_prons", "init failed,not find word2pinyin model res: en_word_prons   "},
    {0, nullptr, "en_mono_sim", "init failed,not find mono sim model res: en_mono_sim   "},
    {0, "stress.word_dict_rid", nullptr, "stress.word_dict_rid must be configured"},
    {0, "stress.consonant_dict_rid", nullptr, "stress.consonant_dict_rid must be configured"},
    {0, nullptr, "stress_words", "init failed,not find stress word dict res: stress_words   "},
    {0, nullptr, "stress_consonants",
     "init failed,not find stress consnonat res: stress_consonants   "},
    {0, "mono.english.mono_letter_mapdict_rid", nullptr,
     "mono.english.mono_letter_mapdict_rid must be configured"},
    {0, nullptr, "phone_letters",
     "init failed, not find phone letter mapper word dict res: phone_letters   "},
    {1, "compare.chinese.word2pinyin_dict_rid", nullptr,
     "compare.chinese.word2pinyin_dict_rid must configured"},
    {1, "score_optimization.pinyin_dict_rid", nullptr,
     "score_optimization.pinyin_dict_rid must configured"},
    {1, "word_substitution.syll2word_dict_rid", nullptr,
     "word_substitution.syll2word_dict_rid must configured"},
    {1, "score_optimization.pinyin_monosim_dict_rid", nullptr,
     "score_optimization.pinyin_monosim_dict_rid"},
    {1, nullptr, "word2pinyin", "init failed,not find word2pinyin model res: word2pinyin   "},
    {1, nullptr, "pinyin_monosim",
     "init failed,not find pinyin mono similarity res: pinyin_monosim   "},
    {1, nullptr, "pinyin_rescore",
     "init failed,not find score optimization model res: pinyin_rescore   "},
    {1, nullptr, "syll2word", "init failed,not find word substitution model res: syll2word   "},
    // Without its monophone-syllable text the Chinese phone converter cannot load.
    {1, "mono_converter.chinese.mono_syll_dict_rid", nullptr,
     "pron_evaluate_server::init failed,pron_evaluate_mono_convert_ch::init failed"},
    {0, "fluency.model_rid", nullptr, "fluency.model_rid must be configured"},
    {1, nullptr, "fluency", "init failed,not find fluency model res: fluency   "},
};
// Each row becomes a test of its own, numbered by its place in the table, so a row put in the
// middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(MissingKeysAndResources, InitBroken, ::testing::ValuesIn(kBroken));

// A loader that refuses its text fails the initialisation with its own message.
TEST(InitLoaders, RefusedTextsFailWithTheLoadersMessage) {
    // A resource that is present under its rid but whose text the loader turns down, with the
    // message expected in the log.
    struct row {
        int lang;
        const char* rid;
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {0, "fluency", "aa 0.1\n",
         "pron_evaluate_server::init failed,load fluency model resource failed"},
        {0, "phone_letters", "", "init failed, load phone letter mapper resource failed "},
        {1, "syll2word", "zhong1\n",
         "pron_evaluate_server::init failed, pron_evaluate_word_substitution::init failed"},
        {1, "pinyin_rescore", "zhong1 1.2 7\n",
         "pron_evaluate_server::init failed,pron_evaluate_score_optimization::init failed"},
    };
    for (const row& r : rows) {
        host_rig rig(r.lang);
        // Only the text is replaced; the key and the rid stay valid. The lookup therefore succeeds
        // and the failure comes from the loader, for example when syll2word gets "zhong1" with no
        // word after it.
        rig.kit.resources[r.rid] = r.text;
        log_capture log;
        EXPECT_EQ(rig.init(), 1) << r.rid;
        EXPECT_EQ(code(), 100000) << r.rid;
        EXPECT_TRUE(log.contains(r.message)) << r.rid << "\n" << log.all();
    }
}

// Each failing case has its own scope, so its rig is gone, and the library shut down, before the
// next one starts.
TEST(InitConfiguration, UnreadableFileUnknownCategoryAndAgeSections) {
    {
        host_rig rig;
        log_capture log;
        // The folder is the rig's but this file is never written, and "cat" is the kit's own
        // category, so the path is the only thing wrong.
        const std::string missing = rig.kit.dir().string() + "/none.cfg";
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(missing.c_str(), "cat"), 1);
        EXPECT_EQ(code(), 100000);
        EXPECT_TRUE(log.contains("read configure failed: " + missing + " ")) << log.all();
    }
    {
        host_rig rig;
        // Here the file is complete and readable, and only the category passed to Init is unknown.
        const std::string cfg = rig.kit.write();
        log_capture log;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), "nowhere"), 1);
        EXPECT_EQ(code(), 100000);
        EXPECT_TRUE(log.contains("load configure failed, category : nowhere not exist !"));
    }
    // One age section would divide scores by zero; SetParam 11 needs at least [1, 2].
    for (const char* sections : {"1", "0", "-3"}) {
        host_rig rig;
        rig.kit.keys["score.age.section.num"] = sections;
        log_capture log;
        EXPECT_EQ(rig.init(), 1) << sections;
        EXPECT_EQ(code(), 100000);
        EXPECT_TRUE(log.contains("score.age.section.num must be >= 2")) << log.all();
    }
    // The other side of the limit: 2 is the smallest number of sections accepted, with the rest of
    // the kit unchanged.
    host_rig rig;
    rig.kit.keys["score.age.section.num"] = "2";
    EXPECT_EQ(rig.init(), 0);
}

TEST(InitConfiguration, NullCategoryReadsTheRootKeys) {
    host_rig rig;
    // Called for the files that the keys refer to, such as the package. The configuration it
    // writes has a category heading and is not the one passed to Init below.
    rig.kit.write();
    // The same keys at the root: the category heading is dropped.
    std::string text;
    for (const auto& [k, v] : rig.kit.keys) text += k + " = " + v + "\n";
    // This has to follow the root keys, since a key written after a heading belongs to that
    // heading and would no longer be found at the root.
    text += "[stress]\nfeature.name = PLP_16k_E_P_14\n";
    const std::string cfg = rig.kit.dir().string() + "/root.cfg";
    yk_test::write_file(cfg, text);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), nullptr), 0);
    EXPECT_EQ(asr_param.category, "");
    EXPECT_EQ(asr_param.cfg_path, cfg);
}

// Handles read the configuration and the files it names after Init, when the host may
// work in another directory: relative paths stay with the directory Init ran in.
TEST(InitConfiguration, RelativePathsStayWithTheDirectoryInitRanIn) {
    namespace fs = std::filesystem;
    host_rig rig;
    // The member pointer lets one loop compare every stored path with the value its key was given.
    struct row {
        const char* key;
        std::string yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::*field;
        std::string value;  // relative to the kit folder unless absolute
        // True only for resource.package, which is stored just as written; the other relative
        // values are stored joined to the folder Init ran in.
        bool kept_as_given;  // read by Init alone
    };
    // Copied before the loop below writes to the keys. It stands for the absolute case, which must
    // come through unchanged.
    const std::string absolute_env = rig.kit.keys["dxsr_env"];
    const row rows[] = {
        {"dxsr_env", &yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::dxsr_env, absolute_env, false},
        {"dyn_net.alphabet", &yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::dyn_net_alphabet, "alphabet",
         false},
        {"dyn_net.lex", &yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::dyn_net_lex, "sub/../lexicon", false},
        {"dynlm_adapt_word_dict", &yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::dynlm_adapt_word_dict,
         "words.txt", false},
        {"dynlm_adapt_alphabet", &yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::dynlm_adapt_alphabet,
         "./adapt.alphabet", false},
        {"resource.package", &yk_asr_pronunciation_evaluate::ASRPronEvaluationParam::resource_package, "res.pack",
         true},
    };
    for (const row& r : rows) rig.kit.keys[r.key] = r.value;
    ASSERT_FALSE(rig.kit.write().empty());

    // Kept so that the working directory, which the whole process shares, can be put back for
    // later tests.
    const fs::path host_dir = fs::current_path();
    fs::current_path(rig.kit.dir());
    // Asked for again after the change, because the system may name the folder differently from
    // rig.kit.dir(), for instance when a symbolic link is on the way.
    const fs::path init_dir = fs::current_path();  // as the system names it
    const int initialised = MINGW_YK_VOICE_ASR_PronEval_Init("eval.cfg", yk_test::eval_init_kit::kCategory);
    // The handle is opened from another folder on purpose: a path still relative at that point
    // would be looked up in the temporary folder and not in the kit.
    fs::current_path(fs::temp_directory_path());
    void* h = initialised == 0 ? rig.open() : nullptr;
    // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // following tests would run in the wrong folder. That is why the results are held in variables
    // until here.
    fs::current_path(host_dir);

    ASSERT_EQ(initialised, 0) << code();
    ASSERT_NE(h, nullptr) << code();
    EXPECT_EQ(asr_param.cfg_path, (init_dir / "eval.cfg").string());
    for (const row& r : rows) {
        // Joining does not tidy the path: with /k as the folder, "sub/../lexicon" is expected as
        // "/k/sub/../lexicon".
        const std::string expected =
            r.kept_as_given || fs::path(r.value).is_absolute() ? r.value : (init_dir / r.value).string();
        EXPECT_EQ(asr_param.*r.field, expected) << r.key;
    }
    // Opening the handle must pass on the stored absolute paths. Comparing whole lists also proves
    // that each component was opened exactly once.
    EXPECT_EQ(rig.fakes.calls("vad open"),
              std::vector<std::string>{"vad open " + (init_dir / "eval.cfg").string() + " cat.online.mode.vad"});
    EXPECT_EQ(rig.fakes.calls("dynnet open"),
              std::vector<std::string>{"dynnet open " + (init_dir / "alphabet").string() + " " +
                                       (init_dir / "sub/../lexicon").string()});
}

TEST(InitRecognizer, StartFailureGives200001AfterEverythingLoaded) {
    host_rig rig;
    // Makes the rig's recogniser start report failure. The status itself does not reach the
    // caller, who sees 1 from Init and the code 200001.
    rig.start_status = 11;
    log_capture log;
    EXPECT_EQ(rig.init(), 1);
    EXPECT_EQ(code(), 200001);
    ASSERT_EQ(rig.starts.size(), 1u);
    EXPECT_EQ(rig.starts[0], rig.kit.keys["dxsr_env"] + " sr.conf 0");
    EXPECT_TRUE(
        log.contains("YKVoiceAsrServer Init failed, " + rig.kit.keys["dxsr_env"] + "  sr.conf "));
    EXPECT_TRUE(log.contains("Env path: " + rig.kit.keys["dxsr_env"] + " "));
    // The fluency table is filled although Init failed, which shows that the resources are loaded
    // before the recogniser is started.
    EXPECT_FALSE(yk_asr_pronunciation_evaluate::pron_evaluate_fluency::mono_map.empty());
    // The real recogniser start over a folder without "sr.conf" fails the same way.
    yk_asr_pronunciation_evaluate::set_recognizer_start(nullptr);
    EXPECT_EQ(rig.init(), 1);
    EXPECT_EQ(code(), 200001);
}

TEST(InitSuccess, EnglishLoadsItsTablesAndDefaults) {
    host_rig rig(0);
    // Differs from what the other keys give, so the capacity checked below can only come from the
    // configuration.
    rig.kit.keys["dyn_net.cache_size"] = "321";
    ASSERT_EQ(rig.init(), 0);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(asr_param.eval_lang_type, 0);
    EXPECT_EQ(asr_param.category, "cat");
    EXPECT_EQ(asr_param.score_age_section_num, 4);  // defaults for keys not given
    EXPECT_EQ(asr_param.sentence_max_words_num, 15);
    EXPECT_EQ(yk_asr_pronunciation_evaluate::pron_evaluate_dynet_cache::instance()->capacity(),
              321u);
    using SD = yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;
    // One known entry per table is enough to show that its text was read from the package and
    // parsed.
    EXPECT_EQ(SD::word_stress_map.count("cat"), 1u);
    EXPECT_EQ(yk_asr_pronunciation_evaluate::pron_evaluate_mono_letter_mapper::phone_letter_map_dict
                  .count("cat"),
              1u);
    EXPECT_EQ(yk_asr_pronunciation_evaluate::pron_evaluate_fluency::mono_map.count("ow"), 1u);
}

TEST(InitSuccess, ChineseLoadsItsTablesAndNotTheStressDictionary) {
    host_rig rig(1);
    // The same removal makes an English start fail, as a row of kBroken shows.
    rig.kit.keys.erase("stress.word_dict_rid");  // not needed for Chinese
    ASSERT_EQ(rig.init(), 0);
    EXPECT_EQ(asr_param.eval_lang_type, 1);
    EXPECT_EQ(asr_param.mono_syll_dict_rid, "mono_syll");
    EXPECT_EQ(
        yk_asr_pronunciation_evaluate::pron_evaluate_word_substitution::ch_syll2word_substition.at(
            "zhong1"),
        "\xD6\xD0");
    EXPECT_EQ(
        yk_asr_pronunciation_evaluate::pron_evaluate_mono_convert_ch::ch_pinyin_set.count("guo2"),
        1u);
}

TEST(InitSuccess, AnAbsentOptionalResourceIsAnEmptyText) {
    host_rig rig(0);
    // The key has to go together with the resource. If the key stayed and named a missing
    // punctuation resource, Init would fail, as it does in kBroken.
    rig.kit.keys.erase("reference_processor.punctuation_dict_rid");
    rig.kit.resources.erase("punctuation");
    EXPECT_EQ(rig.init(), 0);
}

TEST(InitSuccess, ASecondInitialisationReplacesWhatTheFirstLoaded) {
    using yk_asr_txt_pron_eval::English_Comparer;
    using yk_asr_txt_pron_eval::reference_txt_processor;
    // The cache is a single instance that outlives each rig, so this pointer stays usable across
    // the initialisations below.
    auto* cache = yk_asr_pronunciation_evaluate::pron_evaluate_dynet_cache::instance();
    float unmodelled = 0.0f;  // "hello" against "hullo" with neither word in the model
    {
        host_rig english(0);
        // An empty pronunciation text gives the baseline: the score of the two words when the
        // model knows neither.
        english.kit.resources["en_word_prons"] = "";
        ASSERT_EQ(english.init(), 0);
        unmodelled = English_Comparer::Instance()->IsEnglishWordSame("hello", "hullo");
    }
    {
        host_rig english(0);
        english.kit.resources["en_word_prons"] = "hello hh ax l ow\nhullo hh ax l ow\n";
        ASSERT_EQ(english.init(), 0);
        // Guards the last check of the test: if loading the pronunciations did not move the score
        // off the baseline, finding the baseline again later would prove nothing.
        ASSERT_NE(English_Comparer::Instance()->IsEnglishWordSame("hello", "hullo"), unmodelled);
        ASSERT_TRUE(reference_txt_processor::m_base_word_dict.contains("cat"));
        // Puts one network into the cache by hand, so that there is something for the next
        // initialisation to clear.
        cache->add_net("hello_0 ", "net", "");
        ASSERT_EQ(cache->size(), 1u);
    }  // UnInit
    host_rig chinese(1);
    chinese.kit.keys.erase("stress.word_dict_rid");
    ASSERT_EQ(chinese.init(), 0);
    EXPECT_FALSE(reference_txt_processor::m_base_word_dict.contains("cat"));
    EXPECT_TRUE(reference_txt_processor::m_base_word_dict.contains("\xD6\xD0"));
    EXPECT_EQ(cache->size(), 0u);  // its networks were built over the other alphabet
    // Back at the baseline, so the pronunciations loaded by the second English start are no longer
    // in use.
    EXPECT_FLOAT_EQ(English_Comparer::Instance()->IsEnglishWordSame("hello", "hullo"), unmodelled);
}

}  // namespace

namespace {

// A host may end without UnInit: what a successful Init keeps for the handles goes down
// with the process without taking it along. The check runs in a fresh process.
TEST(InitLifetime, AProcessThatEndsWithoutUnInitExitsCleanly) {
    // In this style the child runs the test program anew and not as a bare fork, so it inherits no
    // library state from earlier tests. It repeats this test from its start up to the statement
    // below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string config = std::string(YK_EN_KIT_DIR) + "/eval.cfg";
    ASSERT_TRUE(std::filesystem::exists(config)) << "no kit at " << YK_EN_KIT_DIR << ": run scripts/setup";
    // std::exit runs the destructors of static objects, which is the part under test, and a crash
    // there would spoil the expected status 0. A failed Init leaves through std::_Exit with 3,
    // which skips those destructors and keeps the two failures apart. The empty pattern accepts
    // whatever the child prints.
    EXPECT_EXIT(
        {
            if (MINGW_YK_VOICE_ASR_PronEval_Init(config.c_str(), "en") != 0) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
