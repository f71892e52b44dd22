// What handles share on the real engine over the an4 evaluator resources (<build>/an4_eval):
// the kit's alphabet and lexicon tree are read once and held by every handle (that the
// last user frees them is the file cache's own test); a table that cannot be read fails GetHandle with the builder's code, and
// is read again by the next GetHandle once the file is right.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "eval/error_code.h"
#include "eval/yk_asr_pron_eval.h"
#include "recognizer/decoding/shared_tables.h"
#include "tests/support/an4_eval_stream.h"

namespace {

namespace fs = std::filesystem;
namespace ec = yk_asr_pronunciation_evaluate;

const std::string kAlphabet = yk_test::kAn4EvalDir + "/ev.alphabet";
const std::string kLexicon = yk_test::kAn4EvalDir + "/ev.lextree";

class EvalSharing : public ::testing::Test {
protected:
    void TearDown() override {
        for (void*& h : handles)
            if (h != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
        if (started) MINGW_YK_VOICE_ASR_PronEval_UnInit();
        if (!dir.empty()) fs::remove_all(dir);
    }
    void start(const std::string& config) {
        const yk_test::an4_engine_start s = yk_test::start_engine(config);
        ASSERT_EQ(s.result, 0) << s.code << "\n" << s.log;
        started = true;
    }
    void* open() {
        void* h = nullptr;
        testing::internal::CaptureStderr();
        const int rc = MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h);
        last_log = testing::internal::GetCapturedStderr();
        if (rc != 0) return nullptr;
        handles.push_back(h);
        return h;
    }
    void release(void* h) {
        for (void*& held : handles)
            if (held == h) {
                ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&held), 0);
                held = nullptr;
            }
    }

    bool started = false;
    std::vector<void*> handles;
    std::string last_log;
    fs::path dir;
};

TEST_F(EvalSharing, HandlesHoldOneCopyOfTheKitTables) {
    ASSERT_TRUE(fs::exists(kAlphabet) && fs::exists(kLexicon)) << "build target an4_eval_resources";
    start(yk_test::kAn4EvalDir + "/eval.cfg");
    // What the engine holds after Init (its network set reads the same alphabet).
    std::shared_ptr<const DX_SR::Alphabet> alphabet = DX_SR::shared_alphabet(kAlphabet);
    std::shared_ptr<const DX_SR::LexiconTree> lexicon = DX_SR::shared_lexicon_tree(kLexicon, kAlphabet);
    ASSERT_NE(alphabet, nullptr);
    ASSERT_NE(lexicon, nullptr);
    const long alphabet_engine = alphabet.use_count(), lexicon_engine = lexicon.use_count();

    void* first = open();
    ASSERT_NE(first, nullptr) << last_log;
    const long alphabet_per_handle = alphabet.use_count() - alphabet_engine;
    const long lexicon_per_handle = lexicon.use_count() - lexicon_engine;
    EXPECT_GT(alphabet_per_handle, 0) << "the handle holds the alphabet read once";
    EXPECT_GT(lexicon_per_handle, 0) << "the handle holds the lexicon tree read once";

    void* second = open();
    ASSERT_NE(second, nullptr) << last_log;
    EXPECT_EQ(DX_SR::shared_alphabet(kAlphabet).get(), alphabet.get());
    EXPECT_EQ(DX_SR::shared_lexicon_tree(kLexicon, kAlphabet).get(), lexicon.get());
    // The second handle took the same objects, as many times as the first.
    EXPECT_EQ(alphabet.use_count(), alphabet_engine + 2 * alphabet_per_handle);
    EXPECT_EQ(lexicon.use_count(), lexicon_engine + 2 * lexicon_per_handle);

    release(second);
    EXPECT_EQ(alphabet.use_count(), alphabet_engine + alphabet_per_handle);
    release(first);
    EXPECT_EQ(alphabet.use_count(), alphabet_engine) << "released handles keep nothing";
    EXPECT_EQ(lexicon.use_count(), lexicon_engine);
}

TEST_F(EvalSharing, AnUnreadableAlphabetFailsGetHandleAndIsReadOnceRight) {
    std::string pattern = (fs::temp_directory_path() / "yk_sharing_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The kit's configuration with the builder's alphabet moved into the temporary folder.
    const std::string moved = (dir / "ev.alphabet").string();
    std::ifstream in(yk_test::kAn4EvalDir + "/eval.cfg");
    ASSERT_TRUE(in.good()) << "build target an4_eval_resources";
    std::ostringstream cfg;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("dyn_net.alphabet", 0) == 0) line = "dyn_net.alphabet = " + moved;
        cfg << line << '\n';
    }
    const std::string config = (dir / "eval.cfg").string();
    std::ofstream(config) << cfg.str();
    start(config);

    struct Case {
        const char* what;
        std::string content;  // empty: no file
    };
    const Case bad[] = {{"missing", ""}, {"not an alphabet", "eps 0\nstart x\n"}, {"cut short", "eps 0\n"}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        fs::remove(moved);
        if (!c.content.empty()) std::ofstream(moved) << c.content;
        EXPECT_EQ(open(), nullptr);
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ErrorCode(), ec::EC_NETWORK_BUILDER_OPEN) << last_log;
    }
    fs::copy_file(kAlphabet, moved, fs::copy_options::overwrite_existing);
    void* h = open();
    ASSERT_NE(h, nullptr) << last_log;
    EXPECT_NE(DX_SR::shared_alphabet(moved), nullptr);
}

}  // namespace
