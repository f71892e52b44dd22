#pragma once

// The one interface through which the per-handle server drives its ten mode objects.
// The mode classes themselves stay plain classes; `pron_evaluate_mode_adapter` wraps
// one so the server can hold and dispatch them alike, and tests can put recording
// modes of their own in their place (pron_evaluate_server_testing.h).
//
// Results: 1 success, 0 failure with a code in the calling thread's error code.
// Records lent by get_result stay owned by the mode until its next call that may
// rewrite them (begin_session, process, end_session, get_result).

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eval/pron_eval_res.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

class pron_evaluate_mode_api {
public:
    virtual ~pron_evaluate_mode_api() = default;
    /// `words` may be null; when given, the mode appends the words to report.
    virtual int set_reference_text(const char* text, std::size_t len,
                                   std::vector<std::string>* words) = 0;
    /// The form with the command-block settings (word, debug word, real-time word and
    /// pinyin modes); other modes ignore the settings.
    virtual int set_reference_text(const char* text, std::size_t len,
                                   std::vector<std::string>* words,
                                   std::map<std::string, std::string>& params) = 0;
    /// Paragraph and dialogue modes only; others succeed and do nothing.
    virtual int set_key_phrase_text(const std::string& text) = 0;
    /// A reference refused before it reached the mode (an unreadable command block)
    /// still replaces the accepted one: the session has none to be scored against.
    virtual void forget_reference() {}
    virtual int begin_session() = 0;
    /// 16-bit mono PCM bytes.
    virtual int process(const char* pcm, std::size_t bytes) = 0;
    virtual int end_session() = 0;
    virtual int get_result(const YKASR_PronEvalRes** records, std::size_t* count) = 0;
};

/// Forwards the interface to a plain mode class; the forms a class lacks fall back as
/// the interface says.
template <class Mode>
class pron_evaluate_mode_adapter final : public pron_evaluate_mode_api {
public:
    explicit pron_evaluate_mode_adapter(pron_evaluate_server_base* base) : m_mode(base) {}

    int set_reference_text(const char* text, std::size_t len,
                           std::vector<std::string>* words) override {
        return m_mode.set_reference_text(text, len, words);
    }
    int set_reference_text(const char* text, std::size_t len, std::vector<std::string>* words,
                           std::map<std::string, std::string>& params) override {
        if constexpr (requires { m_mode.set_reference_text(text, len, words, params); })
            return m_mode.set_reference_text(text, len, words, params);
        else
            return m_mode.set_reference_text(text, len, words);
    }
    int set_key_phrase_text(const std::string& text) override {
        if constexpr (requires { m_mode.set_key_phrase_text(text); })
            return m_mode.set_key_phrase_text(text);
        else
            return 1;
    }
    void forget_reference() override {
        if constexpr (requires { m_mode.forget_reference(); }) m_mode.forget_reference();
    }
    int begin_session() override { return m_mode.begin_session(); }
    int process(const char* pcm, std::size_t bytes) override { return m_mode.process(pcm, bytes); }
    int end_session() override { return m_mode.end_session(); }
    int get_result(const YKASR_PronEvalRes** records, std::size_t* count) override {
        return m_mode.get_result(records, count);
    }

    Mode& mode() { return m_mode; }

private:
    Mode m_mode;
};

/// Position of a mode class in pron_eval_mode_table(): the mode id for ids 0 to 8, and
/// 9 for the real-time sentence class, which no id selects.
constexpr int k_mode_class_count = 10;
constexpr int k_sentence_realtime_index = 9;

/// A new object of the mode class at `index` of the mode table over `base`; null for an
/// index outside 0-9.
std::unique_ptr<pron_evaluate_mode_api> make_pron_evaluate_mode(int index,
                                                                pron_evaluate_server_base* base);

/// The answer of a session call whose mode has no evaluation yet: logs
/// "<class>::<operation> failed, function not support", forces 100108, returns 0.
int pron_evaluate_mode_not_available(const char* mode_class, const char* operation);

}  // namespace yk_asr_pronunciation_evaluate
