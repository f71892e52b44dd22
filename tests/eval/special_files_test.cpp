// Named data files that are not regular files (a FIFO with no writer, /dev/zero) are
// refused by every library reader before it reads: a FIFO would block the reader until
// a writer came, /dev/zero never ends. Each refusal takes the reader's own "cannot
// open" result and logs a line naming the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/configure.h"
#include "base/ftoken_stream.h"
#include "base/resource_packer.h"
#include "eval/pron_evaluate_fluency.h"
#include "eval/yk_asr_pron_eval.h"
#include "frontend/vad/yk_corvath_dnn.h"
#include "g2p/code_convert.h"
#include "networks/segmenter/rule.h"
#include "networks/segmenter/scws.h"
#include "networks/segmenter/xdict.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/lm_factory.h"
#include "text/pron_evaluate_word_mapper.h"
#include "tests/support/eval_host_rig.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(YK_TEST_FIXTURES) + "/recognizer/";

// A temporary folder holding a FIFO that no one ever opens for writing.
class special_files {
public:
    special_files() {
        std::string pattern = (fs::temp_directory_path() / "yk_special_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        m_fifo = (m_dir / "pipe").string();
        if (mkfifo(m_fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    }
    ~special_files() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const std::string& fifo() const { return m_fifo; }

    // Runs a reader on its own thread. Should it open the FIFO after all, it blocks in
    // the open; after 20 s the FIFO's other end is opened once, which lets the reader
    // go on, and the call is reported as hung (a failure rather than a test that
    // never ends).
    bool run_bounded(const std::function<bool()>& reader, bool* result) const {
        std::packaged_task<bool()> task(reader);
        std::future<bool> done = task.get_future();
        std::thread worker(std::move(task));
        const bool in_time = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!in_time) {
            const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        worker.join();
        *result = done.get();
        return in_time;
    }

private:
    fs::path m_dir;
    std::string m_fifo;
};

struct reader_case {
    const char* name;
    // Runs the reader on the path; true when it reports the failure it gives for a
    // file that cannot be opened.
    std::function<bool(const std::string&)> refuses;
};

DX_SR::Alphabet tiny_alphabet() {
    DX_SR::Alphabet a;
    const std::string hmm = kFixtures + "tiny.hmm", mono = kFixtures + "tiny.mono", words = kFixtures + "tiny.words";
    EXPECT_EQ(a.parse_resource(1, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false), 0);
    return a;
}

const std::vector<reader_case>& readers() {
    static const std::vector<reader_case> cases = {
        {"evaluator configuration",
         [](const std::string& p) { return !base_tools::configure().load_configure(p.c_str()); }},
        {"resource package",
         [](const std::string& p) { return !yk_asr_resource_packer::resource_packer().load_packer(p); }},
        {"token stream",
         [](const std::string& p) { return !base_tools::str_util::ftoken_stream().open(p.c_str()); }},
        {"aligner HMM set (binary)", [](const std::string& p) { return !HmmModelSet().ReadFile(p.c_str(), true); }},
        {"aligner HMM set (text)", [](const std::string& p) { return !HmmModelSet().ReadFile(p.c_str(), false); }},
        {"fluency model",
         [](const std::string& p) { return !yk_asr_pronunciation_evaluate::pron_evaluate_fluency().read_model(p.c_str()); }},
        {"detector network",
         [](const std::string& p) { return !yk_corvath_asr_acoustic::dnn::yk_corvath_dnn(1).load_model(p.c_str()); }},
        {"alphabet HMM list",
         [](const std::string& p) {
             DX_SR::Alphabet a;
             return a.parse_resource(1, p.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, false) == -1;
         }},
        {"alphabet state map",
         [](const std::string& p) {
             DX_SR::Alphabet a;
             return a.parse_triphone_resource(nullptr, p.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr) == -1;
         }},
        {"lexicon tree tied list",
         [](const std::string& p) {
             const DX_SR::Alphabet a = tiny_alphabet();
             DX_SR::LexiconTree t;
             return t.parse_resource(&a, (kFixtures + "tiny.lexicon").c_str(), p.c_str()) == -1;
         }},
        {"language model (binary)",
         [](const std::string& p) {
             const DX_SR::Alphabet a = tiny_alphabet();
             return DX_SR::LmFactory::read_bin(&a, p.c_str()) == nullptr;
         }},
        {"language model (ARPA)",
         [](const std::string& p) {
             const DX_SR::Alphabet a = tiny_alphabet();
             return DX_SR::LmFactory::read_arpa(&a, p.c_str()) == nullptr;
         }},
        {"text front end table",
         [](const std::string& p) {
             std::vector<unsigned char> table;
             return !LoadConvTable(p, 16, table);
         }},
        {"segmenter text dictionary",
         [](const std::string& p) {
             return _xdict_open_txt(p.c_str(), DICT_OPEN_TEXT, charset_table_get("gbk")) == nullptr;
         }},
        {"segmenter XDB dictionary", [](const std::string& p) { return xdict_open(p.c_str(), 0) == nullptr; }},
        {"reference word map",
         [](const std::string& p) { return yk_asr_txt_pron_eval::pron_evaluate_word_mapper().init(p.c_str()) == 0; }},
        {"segmenter rules",
         [](const std::string& p) { return scws_rule_new(p.c_str(), charset_table_get("gbk")) == nullptr; }},
    };
    return cases;
}

TEST(SpecialFiles, EveryReaderRefusesAFifoAndADeviceNamingTheFile) {
    special_files files;
    for (const std::string& path : {files.fifo(), std::string("/dev/zero")}) {
        for (const reader_case& c : readers()) {
            SCOPED_TRACE(std::string(c.name) + " on " + path);
            log_capture log;
            bool refused = false;
            ASSERT_TRUE(files.run_bounded([&] { return c.refuses(path); }, &refused)) << "the reader blocked";
            EXPECT_TRUE(refused);
            EXPECT_TRUE(log.contains("not a regular file: " + path)) << log.all();
        }
    }
}

// The exports: a FIFO as the configuration, or as the resource package it names, fails
// Init with the configuration error and a line naming the file.
TEST(SpecialFiles, InitRefusesAFifoConfigurationOrPackage) {
    special_files files;
    // Runs one Init (bounded, so a reader that blocks fails the test) and checks its
    // refusal: the configuration error and the lines naming the file and the step.
    const auto expect_refused = [&](const std::function<int()>& init, const std::string& step_line) {
        log_capture log;
        bool refused = false;
        int code = 0;
        ASSERT_TRUE(files.run_bounded(
            [&] {
                const bool failed = init() == 1;
                code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();  // on the calling thread
                return failed;
            },
            &refused));
        EXPECT_TRUE(refused);
        EXPECT_EQ(code, 100000);
        EXPECT_TRUE(log.contains("not a regular file: " + files.fifo())) << log.all();
        EXPECT_TRUE(log.contains(step_line)) << log.all();
    };
    {
        yk_test::host_rig rig;
        expect_refused([&] { return MINGW_YK_VOICE_ASR_PronEval_Init(files.fifo().c_str(), "cat"); },
                       "configure file load failed : " + files.fifo());
    }
    {
        yk_test::host_rig rig;
        rig.kit.keys["resource.package"] = files.fifo();
        expect_refused([&] { return rig.init(); }, "init failed, load resource package failed!");
    }
}

}  // namespace
