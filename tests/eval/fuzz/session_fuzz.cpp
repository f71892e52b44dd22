// libFuzzer target: whole evaluation sessions through the exported functions on the an4
// evaluator resources (<build>/an4_eval, target an4_eval_resources), so that any
// reference text travels the whole way: words, reference network, decoding, alignment,
// result document.
//
// Input:
//   byte 0  mode: value % 13; 0..8 the modes of the header, 9 the ignored id (the mode
//           stays sentence), 10..12 the invalid ids -1, 13 and INT32_MIN
//   byte 1  flags: bit 0 reference merging on (else off; set after BeginSession, which
//           turns it back on), bit 1 middle results on (a GetResult after every
//           Process), bit 2 CheckReferenceText first, bit 3 audio in 20 ms calls (else
//           100 ms)
//   byte 2  audio: value % 4; 0 at most one second of a recording: with v = value / 4,
//           recording v % 10 (the five cards, then the five LibriVox ones) from v / 10
//           quarter seconds in; 1 half a second of digital silence; 2 three bytes (an
//           odd count, always refused); 3 none
//   rest    the reference text, GBK bytes as they are
// Missing bytes count as 0. One handle serves every input (as one learner's app would
// use it); each input sets the mode and both switches again and then calls everything in
// order whatever fails. What a session leaves in the handle (a recognition still running
// after a session without speech) reaches the next one, so a finding may need the input
// before it: replay the two in one process.
//
// Traps: a call returning other than 0 or 1, a failure without a six-digit error code,
// an odd audio count accepted, or a returned document (reference words, check, result,
// middle result) that is not valid UTF-8, lacks its terminator or does not parse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "an4_eval_resources.h"
#include "an4_features.h"
#include "base/logger.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

constexpr int kModeChoices = 13;
constexpr std::int32_t kInvalidModes[] = {-1, 13, INT32_MIN};
constexpr std::size_t kSecond = 32000;  // bytes of 16-bit audio at 16 kHz
constexpr std::size_t kQuarter = kSecond / 4;

struct rig {
    void* handle = nullptr;
    std::vector<std::string> recordings;  // 16-bit little-endian samples
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "session_fuzz: %s\n", what);
    __builtin_trap();
}

rig& the_rig() {
    static rig* r = [] {
        auto* made = new rig();
        if (MINGW_YK_VOICE_ASR_PronEval_Init(YK_AN4_EVAL_DIR "/eval.cfg", "en") != 0) {
            std::fprintf(stderr, "session_fuzz: Init on %s failed: %d\n", YK_AN4_EVAL_DIR,
                         MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
            std::abort();
        }
        if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&made->handle) != 0) {
            std::fprintf(stderr, "session_fuzz: GetHandle failed: %d\n",
                         MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
            std::abort();
        }
        for (const auto& u : an4kit::eval_utterances()) {
            std::vector<int16_t> samples;
            std::string error;
            if (an4kit::read_pcm16(u.audio, samples, error) != 0) {
                std::fprintf(stderr, "session_fuzz: %s\n", error.c_str());
                std::abort();
            }
            made->recordings.emplace_back(reinterpret_cast<const char*>(samples.data()),
                                          samples.size() * 2);
        }
        if (made->recordings.empty()) {
            std::fprintf(stderr, "session_fuzz: no recordings\n");
            std::abort();
        }
        // The handle table is gone by the leak check at exit, so the handle goes first.
        std::atexit([] {
            MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&the_rig().handle);
            MINGW_YK_VOICE_ASR_PronEval_UnInit();
        });
        // Every refused reference logs; the log would cost more than the session.
        yk_corvath_logger::logger::instance()->set_logger_leve(yk_corvath_logger::LOG_LEVEL_ERROR + 1);
        return made;
    }();
    return *r;
}

// A call's result: 0, or 1 with a six-digit code.
int checked(int rc) {
    if (rc == 0) return 0;
    if (rc != 1) fail("a call returned neither 0 nor 1");
    const int code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    if (code < 100000 || code > 999999) fail("a failure without a six-digit error code");
    return 1;
}

bool valid_utf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        std::size_t more = 0;
        unsigned min = 0, cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, min = 0x80, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, min = 0x800, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i - 1 < more) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// A document lent by the engine: null with length 0, or valid UTF-8 followed by a
// terminator that parses.
nlohmann::json check_document(const char* json, std::uint64_t len, const char* what) {
    if (json == nullptr) {
        if (len != 0) fail(what);
        return nlohmann::json();
    }
    if (json[len] != '\0') fail(what);
    if (!valid_utf8(reinterpret_cast<const unsigned char*>(json), len)) {
        std::fprintf(stderr, "session_fuzz: not UTF-8: %.*s\n", static_cast<int>(len), json);
        fail(what);
    }
    nlohmann::json doc = nlohmann::json::parse(json, json + len, nullptr, false);
    if (doc.is_discarded()) {
        std::fprintf(stderr, "session_fuzz: does not parse: %.*s\n", static_cast<int>(len), json);
        fail(what);
    }
    return doc;
}

void result_document(void* h, const char* what) {
    const char* json = nullptr;
    std::uint64_t len = 0;
    if (checked(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len)) == 0)
        check_document(json, len, what);
}

std::string audio_of(const rig& r, unsigned choice) {
    switch (choice % 4) {
        case 0: {
            const unsigned v = choice / 4;
            const std::string& pcm = r.recordings[v % 10 % r.recordings.size()];
            std::size_t start = v / 10 * kQuarter;
            if (start >= pcm.size()) start = 0;
            return pcm.substr(start, kSecond);
        }
        case 1:
            return std::string(kSecond / 2, '\0');
        case 2:
            return std::string("\x01\x02\x03", 3);
        default:
            return std::string();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rig& r = the_rig();
    void* h = r.handle;
    auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    const unsigned mode_choice = byte(0) % kModeChoices, flags = byte(1);
    const std::int32_t mode = mode_choice <= 9 ? static_cast<std::int32_t>(mode_choice)
                                               : kInvalidModes[mode_choice - 10];
    const bool merge = (flags & 1u) != 0, middle = (flags & 2u) != 0,
               check_first = (flags & 4u) != 0;
    const std::size_t chunk = (flags & 8u) != 0 ? 640 : 3200;
    // Aligned storage: Process refuses audio at an odd address.
    const std::string audio = audio_of(r, byte(2));
    const std::string reference =
        size > 3 ? std::string(reinterpret_cast<const char*>(data) + 3, size - 3) : std::string();

    if (checked(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MODE_SENTENCE, nullptr)) != 0)
        fail("the sentence mode refused");
    const bool mode_set = checked(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr)) == 0;
    if (mode_set != (mode_choice <= 9)) fail("a mode id accepted or refused against the header");
    if (checked(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_OUTPUT_MIDDLE_RESULT,
                                                     middle ? "1" : "0")) != 0)
        fail("a switch refused");

    if (check_first) {
        const char* json = nullptr;
        std::uint64_t len = 0;
        if (checked(MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, reference.data(),
                                                                   reference.size(), &json, &len)) == 0)
            check_document(json, len, "check document");
    }
    checked(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h));
    // BeginSession turns merging back on.
    if (checked(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, YKASR_PARAM_MERGE_REFERENCE,
                                                     merge ? "true" : "false")) != 0)
        fail("a switch refused");
    {
        const char* json = nullptr;
        std::uint64_t len = 0;
        if (checked(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, reference.data(), reference.size(),
                                                                 &json, &len)) == 0) {
            const nlohmann::json words = check_document(json, len, "reference words");
            if (!words.is_array()) fail("reference words not an array");
            for (const auto& w : words)
                if (!w.is_string()) fail("reference word not a string");
        }
    }
    for (std::size_t at = 0; at < audio.size(); at += chunk) {
        const std::size_t n = std::min(chunk, audio.size() - at);
        const bool ok = checked(MINGW_YK_VOICE_ASR_PronEval_Process(h, audio.data() + at, n)) == 0;
        if (ok && n % 2 != 0) fail("an odd byte count accepted");
        if (!ok && n % 2 != 0 && MINGW_YK_VOICE_ASR_PronEval_ErrorCode() != 100106)
            fail("an odd byte count refused with another code");
        if (ok && middle) result_document(h, "middle result");
    }
    checked(MINGW_YK_VOICE_ASR_PronEval_EndSession(h));
    result_document(h, "result");
    return 0;
}
