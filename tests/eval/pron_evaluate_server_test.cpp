// The per-handle server through the exports over the engine fakes and recording modes:
// SetParam, the language gate, the command block, the kept JSON documents and the
// key-phrase routing.
#include "eval/pron_evaluate_server.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "eval/pron_evaluate_server_base.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/eval_host_rig.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_server;
using yk_test::host_rig;

int code() {
    return MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
}

pron_evaluate_server* server(void* h) {
    return yk_asr_pronunciation_evaluate::server_of_handle(h);
}

// Debug entries arrive while in scope.
struct debug_logging {
    debug_logging() : level(logger()->get_logger_leve()) {
        logger()->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
    }
    ~debug_logging() { logger()->set_logger_leve(level); }
    static yk_corvath_logger::logger* logger() { return yk_corvath_logger::logger::instance(); }
    yk_corvath_logger::LogLevel level;
};

struct ServerRig : ::testing::Test {
    explicit ServerRig(int lang = 0) : rig(lang) {}
    void SetUp() override {
        ASSERT_EQ(rig.init(), 0);
        h = rig.open();
        ASSERT_NE(h, nullptr);
    }
    debug_logging debug;
    host_rig rig;
    void* h = nullptr;
};

using ServerParam = ServerRig;

TEST_F(ServerParam, NewHandleIsInSentenceMode) {
    EXPECT_EQ(server(h)->current_mode(), 3u);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    EXPECT_EQ(rig.modes.journal(), std::vector<std::string>{"3 begin_session"});
}

TEST_F(ServerParam, SetParamTable) {
    struct row {
        int id;
        const char* value;
        int result, code;
        const char* message;  // logged text ("" none checked)
    };
    const row rows[] = {
        {11, "1", 0, 0, "Set Param coefficeinet: 1.000"},
        {11, "0.5", 1, 100011, "SetParam score coefficient failed, param must >= 1 and <= 4"},
        {11, "4", 0, 0, "Set Param coefficeinet: 4.000"},
        {11, "4.001", 1, 100011, "param must >= 1 and <= 4"},
        {11, "abc", 1, 100011, "param must >= 1 and <= 4"},
        {11, "2.5xyz", 0, 0, "Set Param coefficeinet: 2.500"},  // the leading number counts
        {11, " +2.5", 0, 0, "Set Param coefficeinet: 2.500"},
        // A decimal reading: the leading number of these is 0.
        {11, "0x3", 1, 100011, "param must >= 1 and <= 4"},
        {11, "0x1p1", 1, 100011, "param must >= 1 and <= 4"},
        {11, "1e999", 1, 100011, "param must >= 1 and <= 4"},
        {11, "nan", 1, 100011, "param must >= 1 and <= 4"},
        {11, "inf", 1, 100011, "param must >= 1 and <= 4"},
        {11, "", 1, 100011, "SetParam failed invalid param value"},
        {11, nullptr, 1, 100011, "SetParam failed invalid param value"},
        {10, nullptr, 0, 0, ""},
        {10, "Yes", 1, 100011, "SetParam failed invalid param value"},
        {10, "", 1, 100011, "SetParam failed invalid param value"},
        {12, "TRUE", 0, 0, "Set output middle result: 1"},
        {12, "maybe", 1, 100011, "SetParam failed invalid param value"},
        {9, "anything", 0, 0, ""},
        {13, "1", 1, 100010, "SetParam failed invalid param id"},
        {-1, "1", 1, 100010, "SetParam failed invalid param id"},
    };
    for (const row& r : rows) {
        log_capture log;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, r.id, r.value), r.result)
            << r.id << " " << (r.value ? r.value : "null");
        EXPECT_EQ(code(), r.code) << r.id << " " << (r.value ? r.value : "null");
        if (r.message[0] != '\0') {
            EXPECT_TRUE(log.contains(r.message)) << r.id << "\n" << log.all();
        }
        if (r.result == 1) {
            EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_SetParam failed"));
        }
    }
    EXPECT_EQ(server(h)->current_mode(), 3u);  // no id above 8 changes the mode
}

TEST_F(ServerParam, SetParamReachesTheEngineBase) {
    auto* base = server(h)->engine_base();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 11, "2.5"), 0);
    EXPECT_FLOAT_EQ(base->m_score_coefficient, 2.5f);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 11, "9"), 1);
    EXPECT_FLOAT_EQ(base->m_score_coefficient, 2.5f);  // a refused value changes nothing
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 10, "false"), 0);
    EXPECT_FALSE(base->is_merge_reference());
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 10, nullptr), 0);
    EXPECT_TRUE(base->is_merge_reference());
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 12, "1"), 0);
    EXPECT_TRUE(base->is_output_middle_result());
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 12, "0"), 0);
    EXPECT_FALSE(base->is_output_middle_result());
}

// A host whose locale writes decimals with a comma still gives the coefficient with a
// point: "2.5" must not read as 2 (nor "2,5" as 2.5). The locale is built from the system's
// sources for the test.
TEST_F(ServerParam, CoefficientIsReadWhateverTheHostLocale) {
    const std::string dir = ::testing::TempDir() + "server_param_locale";
    const std::string build = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    ASSERT_EQ(std::system(build.c_str()), 0) << "localedef and the de_DE locale source are needed";
    ASSERT_EQ(setenv("LOCPATH", dir.c_str(), 1), 0);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(std::strtod("2,5", nullptr), 2.5);  // the host's locale is in force
    auto* base = server(h)->engine_base();
    const int point = MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 11, "2.5");
    const float after_point = base->m_score_coefficient;
    const int comma = MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 11, "3,5");
    const float after_comma = base->m_score_coefficient;
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(point, 0);
    EXPECT_FLOAT_EQ(after_point, 2.5f);
    EXPECT_EQ(comma, 0);  // the leading number, 3
    EXPECT_FLOAT_EQ(after_comma, 3.0f);
}

// Each mode id reaches its own mode object; the journal names the mode table index.
TEST_F(ServerParam, ModeIdsDispatchToTheirObjects) {
    const char* logs[] = {
        "Set Word pron mode",     "Set word debug mode",         "Set word realtime mode",
        "Set Sentence pron mode", "Set Paragraph pron mode",     "Set freetalk pron mode",
        "Set dialogue pron mode", "Set multi ref sentenct mode", "Set pinyin mode"};
    for (int id = 0; id <= 7; ++id) {
        log_capture log;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, id, nullptr), 0);
        EXPECT_TRUE(log.contains(logs[id])) << id;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0) << id;
        EXPECT_EQ(rig.modes.journal().back(), std::to_string(id) + " end_session");
    }
}

// A mode selected after another mode began the session still holds the reference, audio
// and result of its own last session: its session calls are refused and it lends no
// result until it begins a session itself.
TEST_F(ServerParam, ModeSelectedInsideAnotherModesSessionIsNotReached) {
    YKASR_PronEvalRes kept;
    kept.sentence_id = 7;
    rig.modes.records = {kept};
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 0, nullptr), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 3, nullptr), 0);
    const char* json = nullptr;
    std::uint64_t len = 0;
    alignas(2) static const char silence[2] = {};
    const std::vector<std::pair<const char*, std::function<int()>>> refused = {
        {"reference",
         [&] { return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, "hello", 5, &json, &len); }},
        {"process", [&] { return MINGW_YK_VOICE_ASR_PronEval_Process(h, silence, 2); }},
        {"end", [&] { return MINGW_YK_VOICE_ASR_PronEval_EndSession(h); }},
    };
    for (const auto& [what, call] : refused) {
        EXPECT_EQ(call(), 1) << what;
        EXPECT_EQ(code(), 100108) << what;
    }
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len), 0);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(rig.modes.journal(), std::vector<std::string>{"0 begin_session"});

    // The mode that began the session takes its calls again; a session of its own opens
    // the other mode.
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 0, nullptr), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 3, nullptr), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len), 0);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(nlohmann::json::parse(std::string(json, len))["sentence_id"], 7);
    EXPECT_EQ(rig.modes.journal(),
              (std::vector<std::string>{"0 begin_session", "0 end_session", "3 begin_session",
                                        "3 end_session", "3 get_result"}));
}

struct gate_case {
    int lang;
    int mode;
    bool allowed;
};

class ServerGate : public ::testing::TestWithParam<gate_case> {};

// Every session call of a mode the language refuses fails with 100108 before the mode.
TEST_P(ServerGate, SessionCallsFollowTheLanguage) {
    const gate_case& c = GetParam();
    host_rig rig(c.lang);
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, c.mode, nullptr),
              0);  // selecting is never refused
    const char* json = nullptr;
    std::uint64_t len = 0;
    alignas(2) static const char silence[2] = {};  // a literal may sit at an odd address
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"begin", [&] { return MINGW_YK_VOICE_ASR_PronEval_BeginSession(h); }},
        {"reference",
         [&] { return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, "hello", 5, &json, &len); }},
        {"process", [&] { return MINGW_YK_VOICE_ASR_PronEval_Process(h, silence, 2); }},
        {"end", [&] { return MINGW_YK_VOICE_ASR_PronEval_EndSession(h); }},
        {"result", [&] { return MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len); }},
    };
    for (const auto& [what, call] : calls) {
        log_capture log;
        EXPECT_EQ(call(), c.allowed ? 0 : 1) << what;
        EXPECT_EQ(code(), c.allowed ? 0 : 100108) << what;
        if (!c.allowed) {
            EXPECT_TRUE(log.contains(3, "function not support") ||
                        log.contains("function not support"));
        }
    }
    EXPECT_EQ(rig.modes.journal().size(), c.allowed ? calls.size() : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ServerGate,
    ::testing::Values(gate_case{0, 0, true}, gate_case{0, 1, true}, gate_case{0, 2, true},
                      gate_case{0, 3, true}, gate_case{0, 4, true}, gate_case{0, 5, true},
                      gate_case{0, 6, true}, gate_case{0, 7, true}, gate_case{0, 8, false},
                      gate_case{1, 0, true}, gate_case{1, 1, false}, gate_case{1, 2, true},
                      gate_case{1, 3, true}, gate_case{1, 4, true}, gate_case{1, 5, true},
                      gate_case{1, 6, false}, gate_case{1, 7, true}, gate_case{1, 8, true}));

TEST(ServerCommandBlock, UnreadableBlockFailsWith100109InEveryMode) {
    for (int lang : {0, 1}) {
        host_rig rig(lang);
        ASSERT_EQ(rig.init(), 0);
        void* h = rig.open();
        ASSERT_NE(h, nullptr);
        const std::string bad = "{::cmd{f_p2l}} hello";
        for (int mode = 0; mode <= 8; ++mode) {
            ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr), 0);
            const char* json = nullptr;
            std::uint64_t len = 7;
            log_capture log;
            EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, bad.data(), bad.size(), &json,
                                                                   &len),
                      1);
            EXPECT_EQ(code(), 100109) << lang << " " << mode;
            EXPECT_TRUE(
                log.contains("set_reference_text, read parameters from the reference text failed"));
            EXPECT_EQ(len, 7u);  // outputs untouched
        }
        EXPECT_TRUE(rig.modes.journal().empty());
    }
}

TEST_F(ServerParam, CommandBlockSettingsGoToTheModesThatTakeThem) {
    const std::string text = "{::cmd{f_p2l=true}} hello";
    const char* json = nullptr;
    std::uint64_t len = 0;
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7}) {
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr), 0);
        ASSERT_EQ(
            MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, text.data(), text.size(), &json, &len),
            0);
        const std::string expected =
            std::to_string(mode) +
            (mode <= 2 ? " set_reference_text+params f_p2l=true" : " set_reference_text") + " [" +
            text + "]";  // the whole text, block included
        EXPECT_EQ(rig.modes.journal().back(), expected);
    }
    EXPECT_EQ(server(h)->current_mode(), 7u);  // the block never changes the mode
}

TEST_F(ServerParam, ReferenceWordsComeBackAsAUtf8JsonArray) {
    rig.modes.report_words = {"zzyzx", "\xD6\xD0"};  // GBK for U+4E2D
    const char* json = nullptr;
    std::uint64_t len = 0;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, "zzyzx", 5, &json, &len), 0);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(std::string(json, len), "[\"zzyzx\",\"\xE4\xB8\xAD\"]");
    rig.modes.report_words.clear();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, "a", 1, &json, &len), 0);
    EXPECT_EQ(std::string(json, len), "[]");
}

TEST_F(ServerParam, ResultDocumentIsTheFirstRecordKeptInTheHandle) {
    YKASR_PronEvalRes first, second;
    first.pron_accuracy = 0.5f;
    first.sentence_id = 0;
    YK_ASR_PronEval_Word w;
    w.word = "\xD6\xD0";
    w.mbtm = 10;
    w.metm = 250;
    first.words.push_back(w);
    second.sentence_id = 1;
    rig.modes.records = {first, second};
    const char* json = nullptr;
    std::uint64_t len = 0;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len), 0);
    ASSERT_NE(json, nullptr);
    const auto doc = nlohmann::json::parse(std::string(json, len));
    EXPECT_EQ(doc["sentence_id"], 0);
    EXPECT_EQ(doc["pron_accuracy"], 0.5);
    EXPECT_EQ(doc["words"][0]["word"], "\xE4\xB8\xAD");
    EXPECT_EQ(doc["words"][0]["metm"], 250);
    EXPECT_EQ(std::strlen(json), len);
    // A second call reuses the same string: the first pointer now shows the new document.
    rig.modes.records[0].sentence_id = 5;
    const char* again = nullptr;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &again, &len), 0);
    EXPECT_EQ(again, json);
    EXPECT_EQ(nlohmann::json::parse(std::string(json, len))["sentence_id"], 5);
    // No record: success, no document.
    rig.modes.records.clear();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len), 0);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(len, 0u);
}

TEST(ServerKeyPhrases, OnlyEnglishParagraphAndDialogueTakeThem) {
    struct row {
        int lang, mode;
        bool forwarded;
    };
    const row rows[] = {{0, 4, true},  {0, 6, true},  {0, 0, false},
                        {0, 3, false}, {1, 4, false}, {1, 6, false}};
    for (const row& r : rows) {
        host_rig rig(r.lang);
        ASSERT_EQ(rig.init(), 0);
        void* h = rig.open();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, r.mode, nullptr), 0);
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(h, "good job", 8), 0);
        const auto calls = rig.modes.journal();
        if (r.forwarded) {
            EXPECT_EQ(calls, std::vector<std::string>{std::to_string(r.mode) +
                                                      " set_key_phrase_text [good job]"});
        } else {
            EXPECT_TRUE(calls.empty()) << r.lang << " " << r.mode;
        }
    }
}

// Every mode class takes a session.
TEST(ServerModeClasses, EveryModeBeginsASession) {
    host_rig rig(0, false);
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    for (int mode = 0; mode <= 7; ++mode) {
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr), 0);
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0) << mode;
        EXPECT_EQ(code(), 0) << mode;
    }
    // Key phrases reach the paragraph class, which takes them (their effect on results is
    // tested with the mode).
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 4, nullptr), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(h, "k", 1), 0);
    EXPECT_EQ(code(), 0);
}

}  // namespace
