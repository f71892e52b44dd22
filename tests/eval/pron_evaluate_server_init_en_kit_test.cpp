// Initialisation from copies of the default English kit's configuration (YK_EN_KIT_DIR, made
// by tools/enkit/build_kit), each with one change: which error fires, and that a failed start
// leaves nothing behind that stops a later good one from opening working handles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

const std::string kKit = YK_EN_KIT_DIR;

// `text` with the line of `key` in "[en]" set to "key = value", or dropped when value is
// null; a key the text lacks is added at the top of "[en]". Empty when "[en]" is missing.
std::string with_key(const std::string& text, const std::string& key, const char* value) {
    const std::string line = value == nullptr ? "" : key + " = " + value + "\n";
    const std::size_t at = text.find("\n" + key + " =");
    if (at != std::string::npos) {
        const std::size_t end = text.find('\n', at + 1);
        return text.substr(0, at + 1) + line + text.substr(end + 1);
    }
    const std::size_t section = text.find("[en]\n");
    if (section == std::string::npos) return "";
    return text.substr(0, section + 5) + line + text.substr(section + 5);
}

int code() {
    return MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
}

class InitEnKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kKit + "/eval.cfg"))
            << "no kit at " << kKit << ": run scripts/setup";
        base_ = yk_test::read_file(kKit + "/eval.cfg");
        ASSERT_NE(base_.find("[en]\n"), std::string::npos);
        dir_ = fs::temp_directory_path() / ("yk_init_en_kit_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        MINGW_YK_VOICE_ASR_PronEval_UnInit();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write_cfg(const std::string& text) {
        const std::string path = (dir_ / "eval.cfg").string();
        yk_test::write_file(path, text);
        return path;
    }
    // A good start on the kit opens a handle that takes a reference text.
    void expect_good_start() {
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(write_cfg(base_).c_str(), "en"), 0) << code();
        void* h = nullptr;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << code();
        const std::string ref = "hello world";
        const char* json = nullptr;
        std::uint64_t len = 0;
        EXPECT_EQ(
            MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, ref.data(), ref.size(), &json, &len), 0)
            << code();
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h), 0);
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
    }

    std::string base_;
    fs::path dir_;
};

TEST_F(InitEnKit, OneChangedKeyFailsWithItsCodeAndMessageThenAGoodStartWorks) {
    struct row {
        const char* key;
        const char* value;  // null: the key is removed
        int init_code;
        const char* message;
    };
    const row rows[] = {
        {"dxsr_env", nullptr, 100000, "dxsr_env must be configured"},
        {"dyn_net.lex", nullptr, 100000, "dyn_net.lex prop must be configured"},
        {"dyn_net.expend_word_dict_rid", nullptr, 100000,
         "dyn_net.expend_word_dict_rid must be configured"},
        {"resource.package", nullptr, 100000, "init failed, load resource package failed!"},
        // A relative package path is taken from the working directory, not from the kit.
        {"resource.package", "res.pack", 100000, "load_packer failed,open file: res.pack failed"},
        {"reference_processor.base_word_dict_rid", nullptr, 100000,
         "reference_processor.base_word_dict_rid must be configured"},
        {"reference_processor.punctuation_dict_rid", "no_such_rid", 100000,
         "init failed,not find punc res: no_such_rid   "},
        {"compare.english.word_pron_dict_rid", "no_such_rid", 100000,
         "init failed,not find word2pinyin model res: no_such_rid   "},
        {"stress.consonant_dict_rid", nullptr, 100000,
         "stress.consonant_dict_rid must be configured"},
        {"mono.english.mono_letter_mapdict_rid", "no_such_rid", 100000,
         "init failed, not find phone letter mapper word dict res: no_such_rid   "},
        {"fluency.model_rid", "", 100000, "init failed,not find fluency model res:    "},
        // The base word list is no fluency model.
        {"fluency.model_rid", "base_words", 100000,
         "pron_evaluate_server::init failed,load fluency model resource failed"},
        // Any language but 0 takes the Chinese resources, which this kit has not.
        {"eval_lang_type", "2", 100000, "compare.chinese.word2pinyin_dict_rid must configured"},
        {"score.age.section.num", "1", 100000, "score.age.section.num must be >= 2"},
        // Present but empty: the recogniser has no folder to start from.
        {"dxsr_env", "", 200001, "YKVoiceAsrServer Init failed,   sr.conf "},
    };
    for (const row& r : rows) {
        const std::string text = with_key(base_, r.key, r.value);
        ASSERT_FALSE(text.empty());
        log_capture log;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(write_cfg(text).c_str(), "en"), 1) << r.key;
        EXPECT_EQ(code(), r.init_code) << r.key;
        EXPECT_TRUE(log.contains(r.message)) << r.key << "\n" << log.all();
        void* h = nullptr;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 1) << r.key;
        EXPECT_EQ(code(), 100016) << r.key;
    }
    expect_good_start();
}

TEST_F(InitEnKit, UnreadableNumbersTakeTheirDefaultsAndTheStartSucceeds) {
    struct row {
        const char* key;
        const char* value;
    };
    const row rows[] = {
        {"sentence.max_words_num", ""},
        {"sentence.max_words_num", "many"},
        {"sentence.max_words_num", "99999999999"},
        {"score.age.section.num", "99999999999"},
        {"dyn_net.cache_size", "-1"},
        {"eval_lang_type", "english"},
        {"decoder.rescore.beam", "wide"},
    };
    for (const row& r : rows) {
        log_capture log;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(
                      write_cfg(with_key(base_, r.key, r.value)).c_str(), "en"),
                  0)
            << r.key << "=" << r.value << "\n"
            << log.all();
        void* h = nullptr;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << r.key << " " << code();
        MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
    }
}

TEST_F(InitEnKit, CategoriesThatNameNoSettings) {
    struct row {
        const char* category;
        const char* message;
    };
    const row rows[] = {
        {"fr", "load configure failed, category : fr not exist !"},
        // A heading without keys, and a category that holds a key's value only.
        {"en.stress.hmmalign.feature", "dxsr_env must be configured"},
        {"en.dxsr_env", "dxsr_env must be configured"},
    };
    for (const row& r : rows) {
        log_capture log;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(write_cfg(base_).c_str(), r.category), 1);
        EXPECT_EQ(code(), 100000) << r.category;
        EXPECT_TRUE(log.contains(r.message)) << r.category << "\n" << log.all();
    }
    expect_good_start();
}

TEST_F(InitEnKit, ADamagedPackageFailsTheStartThenTheKitsOwnWorks) {
    const std::string pack = yk_test::read_file(kKit + "/res.pack");
    ASSERT_GT(pack.size(), 100u);
    const std::string copy = (dir_ / "res.pack").string();
    const std::string text = with_key(base_, "resource.package", copy.c_str());
    // Past the 32-byte header, so the sizes are compared.
    for (std::size_t cut : {std::size_t{1}, pack.size() / 2, pack.size() - 40}) {
        yk_test::write_file(copy, pack.substr(0, pack.size() - cut));
        log_capture log;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(write_cfg(text).c_str(), "en"), 1) << cut;
        EXPECT_EQ(code(), 100000) << cut;
        EXPECT_TRUE(log.contains("packer not a complete file")) << cut << "\n" << log.all();
    }
    expect_good_start();
}

}  // namespace
