#pragma once

// The exported interface over scripted neighbours (tests only): the engine fakes of
// eval_fakes.h, the stress fakes, a scripted recogniser start, and optionally recording
// modes in place of the mode classes. `init()` generates a configuration and package
// with eval_init_kit and calls MINGW_YK_VOICE_ASR_PronEval_Init; the rig releases the
// handles it opened and calls UnInit when it ends.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "eval/error_code.h"
#include "eval/modes/pron_evaluate_mode.h"
#include "eval/modes/stress_services.h"
#include "eval/pron_evaluate_server_testing.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/eval_fakes.h"
#include "tests/support/eval_init_kit.h"
#include "tests/support/stress_fakes.h"

namespace yk_test {

/// What recording modes do, shared by all of them. Calls are journaled as
/// "<mode index> <operation>" ("3 begin_session", "0 set_reference_text+params f_p2l=true").
struct mode_script {
    std::mutex lock;
    std::vector<std::string> calls;
    std::map<std::string, int> results;      // "<index> <op>" or "<op>" -> result (default 1)
    std::map<std::string, int> codes;        // code assigned before a scripted failure
    std::string throw_bad_alloc;             // "<op>": that operation throws std::bad_alloc
    std::vector<std::string> report_words;   // appended to set_reference_text's list
    std::vector<YKASR_PronEvalRes> records;  // lent by get_result
    int created = 0, destroyed = 0;

    std::vector<std::string> journal() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
};

class recording_mode : public yk_asr_pronunciation_evaluate::pron_evaluate_mode_api {
public:
    recording_mode(int index, mode_script& script) : index_(index), script_(script) {
        std::lock_guard<std::mutex> g(script_.lock);
        ++script_.created;
    }
    ~recording_mode() override {
        std::lock_guard<std::mutex> g(script_.lock);
        ++script_.destroyed;
    }
    int set_reference_text(const char* text, std::size_t len,
                           std::vector<std::string>* words) override {
        if (words != nullptr)
            words->insert(words->end(), script_.report_words.begin(), script_.report_words.end());
        return act("set_reference_text",
                   std::string(text == nullptr ? "" : std::string(text, len)));
    }
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words,
                           std::map<std::string, std::string>& params) override {
        if (words != nullptr)
            words->insert(words->end(), script_.report_words.begin(), script_.report_words.end());
        std::string detail = "+params";
        for (const auto& [k, v] : params) detail += " " + k + "=" + v;
        return act("set_reference_text" + detail,
                   std::string(text == nullptr ? "" : std::string(text, len)));
    }
    int set_key_phrase_text(const std::string& text) override {
        return act("set_key_phrase_text", text);
    }
    int begin_session() override { return act("begin_session", ""); }
    int process(const char*, std::size_t bytes) override {
        return act("process", std::to_string(bytes));
    }
    int end_session() override { return act("end_session", ""); }
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count) override {
        *records = script_.records.empty() ? nullptr : script_.records.data();
        *count = script_.records.size();
        return act("get_result", "");
    }

private:
    int act(const std::string& op, const std::string& detail) {
        const std::string bare = op.substr(0, op.find('+'));
        std::lock_guard<std::mutex> g(script_.lock);
        script_.calls.push_back(std::to_string(index_) + " " + op +
                                (detail.empty() ? "" : " [" + detail + "]"));
        if (script_.throw_bad_alloc == bare) throw std::bad_alloc();
        const std::string key = std::to_string(index_) + " " + bare;
        auto it = script_.results.find(key);
        if (it == script_.results.end()) it = script_.results.find(bare);
        const int result = it == script_.results.end() ? 1 : it->second;
        if (result == 0) {
            auto c = script_.codes.find(bare);
            if (c != script_.codes.end())
                yk_asr_pronunciation_evaluate_error_code_201708271822 = c->second;
        }
        return result;
    }
    int index_;
    mode_script& script_;
};

struct host_rig {
    /// lang 0 English, 1 Chinese; `recording` puts recording modes in place of the classes.
    explicit host_rig(int lang = 0, bool recording = true) : kit(lang) {
        yk_asr_pronunciation_evaluate::set_stress_aligner_service(aligner);
        yk_asr_pronunciation_evaluate::set_stress_feature_service(features);
        yk_asr_pronunciation_evaluate::set_recognizer_start(&start);
        if (recording) yk_asr_pronunciation_evaluate::set_mode_factory(&factory);
    }
    ~host_rig() {
        for (void* h : opened) {
            void* copy = h;
            MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&copy);
        }
        MINGW_YK_VOICE_ASR_PronEval_UnInit();
        yk_asr_pronunciation_evaluate::set_mode_factory(nullptr);
        yk_asr_pronunciation_evaluate::set_recognizer_start(nullptr);
        yk_asr_pronunciation_evaluate::set_stress_aligner_service(nullptr);
        yk_asr_pronunciation_evaluate::set_stress_feature_service(nullptr);
    }
    host_rig(const host_rig&) = delete;
    host_rig& operator=(const host_rig&) = delete;

    /// Writes the kit and initialises; the Init result.
    int init() {
        const std::string cfg = kit.write();
        return MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), eval_init_kit::kCategory);
    }
    /// A new handle (null on failure), released by the rig unless released before.
    void* open() {
        void* h = nullptr;
        if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) == 0) opened.insert(h);
        return h;
    }
    int release(void*& h) {
        opened.erase(h);
        return MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
    }

    eval_init_kit kit;
    eval_fakes fakes;
    std::shared_ptr<fake_aligner> aligner = std::make_shared<fake_aligner>();
    std::shared_ptr<fake_features> features = std::make_shared<fake_features>();
    int start_status = 0;
    std::vector<std::string> starts;  // "<dir> <conf> <key>" per recogniser start
    yk_asr_pronunciation_evaluate::recognizer_start_fn start =
        [this](const char* dir, const char* conf, std::uint64_t key) {
            starts.push_back(std::string(dir) + " " + conf + " " + std::to_string(key));
            return start_status;
        };
    mode_script modes;
    yk_asr_pronunciation_evaluate::pron_evaluate_mode_factory factory =
        [this](int index, yk_asr_pronunciation_evaluate::pron_evaluate_server_base*) {
            return std::unique_ptr<yk_asr_pronunciation_evaluate::pron_evaluate_mode_api>(
                new recording_mode(index, modes));
        };
    std::set<void*> opened;
};

/// Texts of the mode journal entries that start with `prefix`.
inline std::vector<std::string> with_prefix(const std::vector<std::string>& entries,
                                            const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
}

}  // namespace yk_test
