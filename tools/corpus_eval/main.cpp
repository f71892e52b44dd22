// corpus_eval: evaluates a Kaldi-style data folder with the engine through its C
// functions, each recording against its own text and against altered references, and
// reports how well the scores and match tags tell them apart.
//
//   corpus_eval -c config [-g category] [-m mode] [--root DIR] [--jobs N] [--every N]
//               [--limit K] [--no-own|--no-other|--no-removed|--no-added]
//               [--no-merge] [--scores FILE] [--json FILE] [--documents] [--tsv FILE] [--log FILE]
//               DATA_DIR
//
// One engine Init per process; N handles, each on its own thread, take recordings from
// a shared queue. Texts are UTF-8 (converted to the engine's GBK); audio goes to the
// engine in 100 ms chunks as a host sends it. The engine's own output (log lines on
// standard error, the text front end's reports on standard output) goes to --log FILE
// or is dropped, so standard output carries the report alone.
// Exit status: 0 the run completed (failing evaluations are counted in the report),
// 1 the engine did not initialise, 2 bad arguments or input.
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "corpus_folder.h"
#include "corpus_metrics.h"
#include "eval/yk_asr_pron_eval.h"
#include "result_words.h"
#include "wav_reader.h"

using namespace corpus_eval;

namespace {

// Must stay even: evaluate sizes its buffer as kChunkBytes / 2 samples, so an odd value would
// leave the buffer one byte short of a full chunk and split a sample between two Process calls.
constexpr std::size_t kChunkBytes = 3200;  // 100 ms of 16 kHz 16-bit mono
// Limit on the file size read_bytes accepts. Each worker holds one recording at a time, so N jobs
// can need up to N times this much memory.
constexpr std::size_t kMaxWavBytes = 512u * 1024u * 1024u;
// The mode without a reference: SetReferenceText is skipped, only the own pass can run, and the
// heard words are compared with the transcript afterwards.
constexpr int kFreeTalk = 5;

// Settings of a run; parse_options overwrites the defaults given here. Once it succeeds, config
// and data_dir are non-empty, jobs lies in 1 to 256, every is at least 1 and a limit of 0 means
// none. The workers read this struct from several threads without a lock, so it must not change
// after they start.
struct options {
    std::string config, category = "yk_voice_asr_pron_eval", root, data_dir;
    std::string scores_path, json_path, tsv_path, log_path;
    long mode = 3;
    std::size_t jobs = 1, every = 1, limit = 0;
    std::array<bool, kPassCount> enabled{true, true, true, true};
    bool merge = true;  // the engine's session default
    bool documents = false;
};

void usage(FILE* out) {
    std::fprintf(
        out,
        "usage: corpus_eval -c config [-g category] [-m mode] [--root DIR] [--jobs N]\n"
        "                   [--every N] [--limit K] [--no-own] [--no-other] [--no-removed]\n"
        "                   [--no-added] [--no-merge] [--scores FILE] [--json FILE]\n"
        "                   [--documents] [--tsv FILE] [--log FILE] DATA_DIR\n"
        "  DATA_DIR holds wav.scp (\"<id> <path>\", relative paths taken from --root)\n"
        "  and text (\"<id> <words...>\", UTF-8); mode as pron_eval_wav (default 3);\n"
        "  --every N --limit K: every N-th recording from the first, at most K;\n"
        "  passes: own text, another recording's text, own text less its middle word,\n"
        "  own text with a word of another recording added (--no-<pass> turns one off);\n"
        "  --no-merge: every session with reference merging off (the reference's own\n"
        "  network instead of the free recognition with the reference mixed in);\n"
        "  --scores: human scores \"<id> <number>\" to correlate with;\n"
        "  --json/--tsv: per-recording rows; --documents: the --json rows carry each\n"
        "  pass's result document; --log: the engine's output (else dropped)\n");
}

// Accepts a string only if all of it is a decimal number of at least `min`; `out` stays untouched
// on failure. strtoll reports overflow through errno, hence the reset before the call, and the end
// pointer exposes empty strings and trailing characters: "12x" stops at the x and fails, "-1"
// parses but lies below any `min`.
bool parse_count(const char* text, std::size_t& out, std::size_t min) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < static_cast<long long>(min)) return false;
    out = static_cast<std::size_t>(v);
    return true;
}

// 0, or 2 after the usage on `err`.
int parse_options(int argc, char** argv, options& o, FILE* err) {
    // An option with a value matches only when another argument follows, so a trailing "--json"
    // falls through to the last branch and is refused. The value itself is taken as it stands,
    // even when it begins with a dash.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        bool ok = true;
        if (a == "-c" && has_value) {
            o.config = argv[++i];
        } else if (a == "-g" && has_value) {
            o.category = argv[++i];
        } else if (a == "-m" && has_value) {
            std::size_t m = 0;
            ok = parse_count(argv[++i], m, 0) && m <= 8;
            o.mode = static_cast<long>(m);
        } else if (a == "--root" && has_value) {
            o.root = argv[++i];
        } else if (a == "--jobs" && has_value) {
            ok = parse_count(argv[++i], o.jobs, 1) && o.jobs <= 256;
        } else if (a == "--every" && has_value) {
            ok = parse_count(argv[++i], o.every, 1);
        } else if ((a == "--limit" || a == "--first") && has_value) {
            // An explicit limit must be at least 1, because 0 is the internal mark for no limit.
            // "--first" is a synonym.
            ok = parse_count(argv[++i], o.limit, 1);
        } else if (a == "--scores" && has_value) {
            o.scores_path = argv[++i];
        } else if (a == "--json" && has_value) {
            o.json_path = argv[++i];
        } else if (a == "--tsv" && has_value) {
            o.tsv_path = argv[++i];
        } else if (a == "--log" && has_value) {
            o.log_path = argv[++i];
        } else if (a == "--documents") {
            o.documents = true;
        } else if (a == "--no-merge") {
            o.merge = false;
        } else if (a.rfind("--no-", 0) == 0) {
            // This prefix test has to come after the exact match of "--no-merge", which it would
            // otherwise swallow. The rest of the name is looked up in kPassNames, so a pass added
            // to that table gets its switch here without further code, while an unknown name
            // leaves ok false.
            ok = false;
            for (std::size_t p = 0; p < kPassCount; ++p)
                if (a == std::string("--no-") + kPassNames[p]) {
                    o.enabled[p] = false;
                    ok = true;
                }
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            std::exit(0);
        } else if (!a.empty() && a[0] != '-' && o.data_dir.empty()) {
            // Only the first bare argument gets here; a second one finds data_dir filled and ends
            // as a bad argument.
            o.data_dir = a;
        } else {
            ok = false;
        }
        if (!ok) {
            // For a malformed number i has already moved on to the value, so the message quotes
            // the value and not the option before it.
            std::fprintf(err, "corpus_eval: bad argument \"%s\"\n", argv[i]);
            usage(err);
            return 2;
        }
    }
    if (o.config.empty() || o.data_dir.empty()) {
        usage(err);
        return 2;
    }
    return 0;
}

// UTF-8 to GBK; false for text GBK cannot hold.
bool utf8_to_gbk(const std::string& text, std::string& out) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // A GBK character takes at most two bytes and a UTF-8 character at least one, so twice the
    // input length is always enough. The extra byte keeps the buffer non-empty for an empty text.
    std::string buf(text.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size(), out_left = buf.size();
    char* dst = buf.data();
    // iconv returns -1 for an invalid or cut-off UTF-8 sequence and for a character it cannot
    // convert; `out` is then left as it was.
    const bool ok = iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (ok) out = buf.substr(0, buf.size() - out_left);
    return ok;
}

// Loads a whole file with a single read sized by its end position. On failure `error` gets a short
// reason, to which worker adds "wav: ", and `out` must not be used, since it may be only partly
// filled.
bool read_bytes(const std::string& path, std::vector<unsigned char>& out, std::string& error) {
    // A folder opens as a stream whose end lies far out; say what it is.
    std::error_code ec;
    const auto kind = std::filesystem::status(path, ec).type();
    // A missing path and a failed status query are let through, so that opening the file below
    // decides about them; folders, pipes and devices stop here.
    if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular &&
        kind != std::filesystem::file_type::none) {
        error = "not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned, which would
    // turn -1 into a huge size.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxWavBytes) {
        error = size < 0 ? "cannot read" : "too large";
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), size);
    // Catches a file that became shorter between the size query and the read.
    if (in.gcount() != size) {
        error = "read error";
        return false;
    }
    return true;
}

// A "VmXXX:   n kB" field of /proc/self/status in megabytes; NaN when absent.
double status_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon keeps a field from matching a longer name that starts the same way. atof skips the
    // padding and stops at the unit, so "VmRSS:   204800 kB" yields 200.0.
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
    return std::nan("");
}

// CPU time of the calling thread alone: the difference taken in evaluate leaves out the other
// workers, but also any work done for the call on another thread.
double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// User plus system time of all threads in the process, so it includes work that thread_cpu_seconds
// cannot see from a worker.
double process_cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// The steady clock is immune to changes of the system time. Its epoch is arbitrary, so only the
// difference between two calls has a meaning.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Outcome of one evaluation. `ran` without `ok` marks a failure described in `failure`, and
// `result` may be used only when `ok` is set. `code` is filled by a failing engine call inside
// evaluate and stays 0 for other failures, including a worker that got no handle.
struct pass_row {
    bool ran = false;
    bool ok = false;
    std::string failure;  // "<code> <call>", or what was wrong with the input
    int code = 0;
    engine_result result;
    std::string document;  // the result JSON as the engine gave it
    double cpu_s = 0.0, wall_s = 0.0;
};

// Results of one recording, stored under the same index as its utterance, plan and GBK texts.
// Passes that were not planned keep `ran` false, and audio_s stays 0 when the file could not be
// read.
struct utterance_row {
    double audio_s = 0.0;
    std::array<pass_row, kPassCount> passes;
};

// One handle's evaluation of one reference; fills the row's outcome and timings.
void evaluate(void* handle, long mode, bool merge, const std::string& gbk_reference,
              const std::vector<unsigned char>& wav, const wav_info& info, pass_row& row) {
    // The session calls below form a chain in which `failed` records the name of the first one
    // that returns non-zero, and the remaining steps are skipped. That name and the error code
    // make up the failure text by which report groups its counts.
    row.ran = true;
    const char* json = nullptr;
    std::uint64_t json_len = 0;
    const char* failed = nullptr;
    // Aligned copy: the engine takes 16-bit samples at even addresses.
    std::int16_t chunk[kChunkBytes / 2];
    const double wall0 = now_seconds(), cpu0 = thread_cpu_seconds();
    if (MINGW_YK_VOICE_ASR_PronEval_SetParam(handle, static_cast<YKASR_ParamID>(mode), nullptr) != 0) {
        failed = "SetParam";
    } else if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(handle) != 0) {
        failed = "BeginSession";
    } else if (!merge && MINGW_YK_VOICE_ASR_PronEval_SetParam(handle, YKASR_PARAM_MERGE_REFERENCE, "false") != 0) {
        // The switch is sent anew in each session, after BeginSession, and only to turn merging
        // off, since on is the session default.
        failed = "SetParam";
    } else if (mode != kFreeTalk &&
               MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(handle, gbk_reference.data(),
                                                            gbk_reference.size(), &json,
                                                            &json_len) != 0) {
        // Free talk short-circuits past this call. It receives json and json_len too, but they are
        // read only after GetResult has succeeded.
        failed = "SetReferenceText";
    } else {
        for (std::size_t at = 0; failed == nullptr && at < info.data_size; at += kChunkBytes) {
            // The last chunk may be short: 8000 bytes go out as 3200, 3200 and 1600. With no audio
            // data the loop makes no Process call and the session ends at once.
            const std::size_t n = std::min(kChunkBytes, info.data_size - at);
            // Requires data_offset + data_size to lie within `wav`; nothing here checks it again.
            std::memcpy(chunk, wav.data() + info.data_offset + at, n);
            if (MINGW_YK_VOICE_ASR_PronEval_Process(handle, reinterpret_cast<const char*>(chunk), n) != 0)
                failed = "Process";
        }
        if (failed == nullptr && MINGW_YK_VOICE_ASR_PronEval_EndSession(handle) != 0)
            failed = "EndSession";
        if (failed == nullptr && MINGW_YK_VOICE_ASR_PronEval_GetResult(handle, &json, &json_len) != 0)
            failed = "GetResult";
    }
    if (failed != nullptr) row.code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    // The clocks stop before the document is copied and parsed, so the tool's own handling of the
    // result does not count towards the real-time factors.
    row.cpu_s = thread_cpu_seconds() - cpu0;
    row.wall_s = now_seconds() - wall0;
    if (failed != nullptr) {
        row.failure = std::to_string(row.code) + " " + failed;
        return;
    }
    if (json == nullptr) {
        row.failure = "no result document";
        return;
    }
    std::string why;
    // Copied by length and not up to a zero byte. The row then owns its text and does not depend
    // on the engine's pointer when the handle goes on to the next reference.
    row.document.assign(json, static_cast<std::size_t>(json_len));
    if (!parse_result(row.document, row.result, why)) {
        row.failure = "result document: " + why;
        return;
    }
    row.ok = true;
}

// What the workers share. The pointers refer to objects owned by main, which must outlive the
// threads. Plans, texts and options are only read; `rows` is written without a lock because `next`
// hands out each index once, so a single thread touches that element. The vector must therefore
// not be resized while workers run. `message_lock` guards the progress output alone.
struct run_state {
    const options* opt = nullptr;
    const std::vector<utterance>* utts = nullptr;
    const std::vector<utterance_plan>* plans = nullptr;
    const std::vector<std::array<std::string, kPassCount>>* gbk = nullptr;
    std::vector<utterance_row>* rows = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex message_lock;
    FILE* messages = nullptr;
};

// Body of one thread: gets a handle, draws recordings until none are left and releases the handle.
// If GetHandle fails, the worker keeps drawing and marks the planned passes of its recordings as
// failed, so that they still show up in the progress and in the report's failure counts.
void worker(run_state& s) {
    void* handle = nullptr;
    std::string handle_failure;
    if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&handle) != 0)
        handle_failure = std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode()) + " GetHandle";
    const std::size_t total = s.utts->size();
    // Gives roughly ten progress lines: 57 recordings make a step of 5, with messages at 5, 10 and
    // so on to 55, then at 57. The lower bound of 1 prevents a modulo by zero below ten
    // recordings.
    const std::size_t step = std::max<std::size_t>(1, total / 10);
    // The atomic increment gives each index to one worker only. Each worker overshoots the total
    // once on leaving, so `next` ends above it.
    for (std::size_t i = s.next++; i < total; i = s.next++) {
        utterance_row& row = (*s.rows)[i];
        const utterance_plan& plan = (*s.plans)[i];
        std::vector<unsigned char> wav;
        wav_info info{};
        std::string input_failure = handle_failure;
        if (input_failure.empty()) {
            // The file is read and parsed once and then serves all passes of the recording; a
            // failure here is copied to each planned pass below.
            std::string why;
            char reason[256];
            if (!read_bytes((*s.utts)[i].wav_path, wav, why)) {
                input_failure = "wav: " + why;
            } else if (wav_read(wav.data(), wav.size(), &info, reason, sizeof reason) != WAV_OK) {
                input_failure = std::string("wav: ") + reason;
            } else {
                // 16000 samples of two bytes make 32000 bytes a second, so 48000 bytes count as
                // 1.5 s.
                row.audio_s = static_cast<double>(info.data_size) / 32000.0;
            }
        }
        for (std::size_t p = 0; p < kPassCount; ++p) {
            if (!plan.passes[p].run) continue;
            if (!input_failure.empty()) {
                row.passes[p].ran = true;
                row.passes[p].failure = input_failure;
            } else if ((*s.gbk)[i][p].empty() && s.opt->mode != kFreeTalk) {
                // main leaves an entry empty when its conversion failed. Free talk is exempt from
                // the test because its reference may rightly be empty.
                row.passes[p].ran = true;
                row.passes[p].failure = "reference not convertible to GBK";
            } else {
                evaluate(handle, s.opt->mode, s.opt->merge, (*s.gbk)[i][p], wav, info, row.passes[p]);
                // The parsed result holds all that the report needs, so the raw text is dropped at
                // once; otherwise the documents of a large folder would pile up until the end.
                if (!s.opt->documents) row.passes[p].document.clear();
            }
        }
        // Each worker gets its own value from the increment, so exactly one sees the total. The
        // lock is taken only afterwards, so progress lines can appear out of order.
        const std::size_t done = ++s.done;
        if (done % step == 0 || done == total) {
            std::lock_guard<std::mutex> lock(s.message_lock);
            std::fprintf(s.messages, "corpus_eval: %zu/%zu recordings\n", done, total);
            std::fflush(s.messages);
        }
    }
    if (handle != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&handle);
}

// Turns the NaN of an undefined figure into "n/a"; otherwise `decimals` feeds the ".*" precision,
// so 0.87654 with 2 decimals becomes "0.88".
std::string fixed(double v, int decimals) {
    if (std::isnan(v)) return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The empty set is caught before the division. For k = 3 and n = 8 the text is " 37.5 % (3 of 8)",
// padded so that percentages line up.
std::string share(std::size_t k, std::size_t n) {
    if (n == 0) return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%5.1f %% (%zu of %zu)", 100.0 * static_cast<double>(k) / n, k, n);
    return buf;
}

std::string spread_line(const char* name, const std::vector<double>& values) {
    const spread s = spread_of(values);
    char buf[256];
    // The c_str() pointers belong to temporaries that live until the end of this statement, which
    // is long enough for snprintf to copy them.
    std::snprintf(buf, sizeof buf, "  %-26s %8zu %8s %8s %8s %8s\n", name, s.count,
                  fixed(s.mean, 2).c_str(), fixed(s.median, 2).c_str(), fixed(s.p10, 2).c_str(),
                  fixed(s.p90, 2).c_str());
    return buf;
}

// Memory and timing figures of the run.
struct run_figures {
    double init_s = 0.0, rss_after_init_mb = 0.0, hwm_after_init_mb = 0.0, hwm_end_mb = 0.0;
    double elapsed_s = 0.0, process_cpu_s = 0.0;
};

// The report on `out`; returns the figures as JSON for --json.
nlohmann::json report(FILE* out, const options& o, std::size_t folder_size,
                      const std::vector<utterance>& utts, const std::vector<utterance_plan>& plans,
                      const std::vector<utterance_row>& rows,
                      const std::map<std::string, double>& human, const run_figures& fig) {
    // A single walk over the rows collects the counts and value lists, and the printing below only
    // reads them. The tag shares are taken over the evaluations that succeeded, whose number is
    // scores[p].size(), and not over those started.
    nlohmann::json summary;
    std::array<std::size_t, kPassCount> runs{}, fails{};
    std::map<std::string, std::size_t> failures;
    double audio_s = 0.0, eval_audio_s = 0.0, cpu_s = 0.0, wall_s = 0.0;
    std::array<std::vector<double>, kPassCount> scores, accuracies;
    std::vector<double> word_acc, phone_acc, own_fluency, own_completion;
    std::size_t own_zero = 0, own_ins = 0, own_del = 0;
    std::size_t rem_ins = 0, rem_near = 0, add_del = 0, add_word_del = 0;
    std::size_t heard_errors = 0, heard_reference_words = 0;
    std::size_t paired = 0;
    double paired_wins = 0.0;
    std::vector<double> human_x, human_score, human_acc;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const utterance_row& r = rows[i];
        // Counted once per recording, whereas eval_audio_s grows with each successful pass: a 4 s
        // recording with three good passes adds 4 here and 12 there. The real-time factors divide
        // by the latter.
        audio_s += r.audio_s;
        for (std::size_t p = 0; p < kPassCount; ++p) {
            const pass_row& pr = r.passes[p];
            if (!pr.ran) continue;
            ++runs[p];
            if (!pr.ok) {
                ++fails[p];
                // Keyed by the full text, so the same code from two different calls is counted
                // separately.
                ++failures[pr.failure];
                continue;
            }
            eval_audio_s += r.audio_s;
            cpu_s += pr.cpu_s;
            wall_s += pr.wall_s;
            scores[p].push_back(pr.result.score);
            accuracies[p].push_back(pr.result.accuracy);
            const auto& words = pr.result.words;
            const std::size_t position = plans[i].passes[p].position;
            if (p == kPassOwn) {
                own_zero += pr.result.score <= 0.0;
                own_ins += has_tag(words, kTagInsertion);
                own_del += has_tag(words, kTagDeletion);
                // -1 is the engine's "none" (no matched word, free talk): not a value.
                if (pr.result.fluency >= 0.0) own_fluency.push_back(pr.result.fluency);
                if (pr.result.completion >= 0.0) own_completion.push_back(pr.result.completion);
                for (const result_word& w : words) {
                    // An inserted word was heard but has no counterpart in the reference, so its
                    // accuracy would distort the figures for reference words. Negative accuracies
                    // are left out as well, here and for phones.
                    if (w.tag == kTagInsertion || w.accuracy < 0.0) continue;
                    word_acc.push_back(w.accuracy);
                    for (double a : w.phone_accuracies)
                        if (a >= 0.0) phone_acc.push_back(a);
                }
                // Free talk has no reference: its words against the transcript.
                if (o.mode == kFreeTalk && utts[i].has_text) {
                    const std::vector<std::string> reference = split_words(utts[i].text);
                    // Errors and words are summed before the division further down, so a long
                    // transcript weighs more than a short one, unlike in a mean of per-recording
                    // rates.
                    heard_errors += word_errors(reference, heard_words(words));
                    heard_reference_words += reference.size();
                }
                const auto h = human.find(utts[i].id);
                if (h != human.end()) {
                    // The three lists grow together, so equal indices mean the same recording, as
                    // pearson requires. A recording without a human score, or whose own pass
                    // failed, is absent from all of them.
                    human_x.push_back(h->second);
                    human_score.push_back(pr.result.score);
                    human_acc.push_back(pr.result.accuracy);
                }
            } else if (p == kPassRemoved) {
                rem_ins += has_tag(words, kTagInsertion);
                rem_near += insertion_near(words, position);
            } else if (p == kPassAdded) {
                add_del += has_tag(words, kTagDeletion);
                add_word_del += reference_tag(words, position) == kTagDeletion;
            }
        }
        const pass_row& own = r.passes[kPassOwn];
        const pass_row& other = r.passes[kPassOther];
        // A recording counts only if both passes succeeded. The AUC compares own and other scores
        // across recordings; this compares them within one, so differences in level between
        // recordings drop out.
        if (own.ok && other.ok) {
            ++paired;
            // Own and other scores of 80/60, 70/70 and 50/90 give 1 + 0.5 + 0 = 1.5 wins, a share
            // of 0.5 over three recordings.
            paired_wins += own.result.score > other.result.score
                               ? 1.0
                               : own.result.score == other.result.score ? 0.5 : 0.0;
        }
    }

    std::fprintf(out, "corpus_eval report\n");
    std::fprintf(out, "  data folder                %s\n", o.data_dir.c_str());
    std::fprintf(out, "  recordings                 %zu of %zu (every %zu, limit %zu)\n",
                 utts.size(), folder_size, o.every, o.limit);
    std::fprintf(out, "  mode, jobs                 %ld, %zu\n", o.mode, o.jobs);
    std::fprintf(out, "  audio                      %.1f s (%.1f s evaluated over all passes)\n",
                 audio_s, eval_audio_s);
    std::fprintf(out, "\nevaluations\n  %-26s %8s %8s\n", "pass", "run", "failed");
    std::size_t all_fails = 0;
    for (std::size_t p = 0; p < kPassCount; ++p) {
        std::fprintf(out, "  %-26s %8zu %8zu\n", kPassNames[p], runs[p], fails[p]);
        all_fails += fails[p];
    }
    std::fprintf(out, "  failures                   %zu\n", all_fails);
    if (!failures.empty()) {
        std::fprintf(out, "\nfailures by error code\n");
        for (const auto& [what, n] : failures) std::fprintf(out, "  %-40s %6zu\n", what.c_str(), n);
    }

    const double auc_score = auc(scores[kPassOwn], scores[kPassOther]);
    const double auc_acc = auc(accuracies[kPassOwn], accuracies[kPassOther]);
    const double paired_share = paired ? paired_wins / static_cast<double>(paired) : std::nan("");
    std::fprintf(out, "\nown text against another recording's text\n");
    std::fprintf(out, "  AUC of the score           %s\n", fixed(auc_score, 4).c_str());
    std::fprintf(out, "  AUC of the accuracy        %s\n", fixed(auc_acc, 4).c_str());
    std::fprintf(out, "  own above other, paired    %s (%zu recordings, ties one half)\n",
                 fixed(paired_share, 4).c_str(), paired);

    std::fprintf(out, "\nown text\n");
    std::fprintf(out, "  score 0                    %s\n", share(own_zero, scores[kPassOwn].size()).c_str());
    std::fprintf(out, "  any insertion tag          %s\n", share(own_ins, scores[kPassOwn].size()).c_str());
    std::fprintf(out, "  any deletion tag           %s\n", share(own_del, scores[kPassOwn].size()).c_str());
    if (o.mode == kFreeTalk) {
        // The rate can exceed 100 %, as insertions count too: three errors against two transcript
        // words print 150.0.
        std::fprintf(out, "  word errors (free talk)    %zu of %zu transcript words (%s %%)\n", heard_errors,
                     heard_reference_words,
                     fixed(heard_reference_words ? 100.0 * static_cast<double>(heard_errors) /
                                                       static_cast<double>(heard_reference_words)
                                                 : std::nan(""),
                           1)
                         .c_str());
        summary["word_errors"] = heard_errors;
        summary["transcript_words"] = heard_reference_words;
    }
    std::fprintf(out, "\nmiddle word removed from the reference\n");
    std::fprintf(out, "  insertion anywhere         %s\n", share(rem_ins, scores[kPassRemoved].size()).c_str());
    std::fprintf(out, "  insertion at/next to it    %s\n", share(rem_near, scores[kPassRemoved].size()).c_str());
    std::fprintf(out, "\nword of another recording added to the reference\n");
    std::fprintf(out, "  deletion anywhere          %s\n", share(add_del, scores[kPassAdded].size()).c_str());
    std::fprintf(out, "  added word tagged deletion %s\n", share(add_word_del, scores[kPassAdded].size()).c_str());

    std::fprintf(out, "\ndistributions\n  %-26s %8s %8s %8s %8s %8s\n", "", "n", "mean", "median",
                 "p10", "p90");
    std::fprintf(out, "%s", spread_line("own score", scores[kPassOwn]).c_str());
    std::fprintf(out, "%s", spread_line("own accuracy", accuracies[kPassOwn]).c_str());
    std::fprintf(out, "%s", spread_line("own fluency", own_fluency).c_str());
    std::fprintf(out, "%s", spread_line("own completion", own_completion).c_str());
    std::fprintf(out, "%s", spread_line("own word accuracy", word_acc).c_str());
    std::fprintf(out, "%s", spread_line("own phone accuracy", phone_acc).c_str());
    for (std::size_t p = kPassOther; p < kPassCount; ++p) {
        const std::string name = std::string(kPassNames[p]) + " score";
        std::fprintf(out, "%s", spread_line(name.c_str(), scores[p]).c_str());
    }

    // cpu_s and wall_s add up the calls of all workers, while the elapsed time belongs to the run
    // as a whole. Four jobs with 400 s of summed wall time over 1000 s of audio have a factor of
    // 0.4 per handle, though the run may take only some 100 s, or 0.1 s per audio second. Failed
    // evaluations add nothing to the first two sums but do lengthen the run.
    const double cpu_rtf = eval_audio_s > 0 ? cpu_s / eval_audio_s : std::nan("");
    const double wall_rtf = eval_audio_s > 0 ? wall_s / eval_audio_s : std::nan("");
    const double elapsed_rtf = eval_audio_s > 0 ? fig.elapsed_s / eval_audio_s : std::nan("");
    const double proc_rtf = eval_audio_s > 0 ? fig.process_cpu_s / eval_audio_s : std::nan("");
    std::fprintf(out, "\nspeed and memory\n");
    std::fprintf(out, "  Init                       %.2f s\n", fig.init_s);
    std::fprintf(out, "  evaluation calls CPU       %.1f s, real-time factor %s\n", cpu_s,
                 fixed(cpu_rtf, 3).c_str());
    std::fprintf(out, "  evaluation calls wall      %.1f s, real-time factor %s (per handle)\n",
                 wall_s, fixed(wall_rtf, 3).c_str());
    std::fprintf(out, "  run elapsed                %.1f s, %s s per audio second (%zu jobs)\n",
                 fig.elapsed_s, fixed(elapsed_rtf, 3).c_str(), o.jobs);
    std::fprintf(out, "  process CPU of the run     %.1f s, %s s per audio second\n",
                 fig.process_cpu_s, fixed(proc_rtf, 3).c_str());
    std::fprintf(out, "  memory after Init          %.1f MB resident (peak %.1f MB)\n",
                 fig.rss_after_init_mb, fig.hwm_after_init_mb);
    std::fprintf(out, "  peak resident memory       %.1f MB\n", fig.hwm_end_mb);

    // Without --scores both series are empty and pearson returns NaN, which is then neither
    // printed nor stored.
    const double r_score = pearson(human_score, human_x);
    const double r_acc = pearson(human_acc, human_x);
    if (!o.scores_path.empty()) {
        std::fprintf(out, "\nhuman scores (%zu recordings)\n", human_x.size());
        std::fprintf(out, "  Pearson, score             %s\n", fixed(r_score, 4).c_str());
        std::fprintf(out, "  Pearson, accuracy          %s\n", fixed(r_acc, 4).c_str());
    }

    // JSON has no NaN, so an undefined figure becomes null and cannot be mistaken for 0.
    auto json_number = [](double v) { return std::isnan(v) ? nlohmann::json() : nlohmann::json(v); };
    summary["recordings"] = utts.size();
    summary["audio_s"] = audio_s;
    // Becomes an object that maps each failure text to its count, and an empty object when nothing
    // failed.
    summary["failures"] = failures;
    summary["auc_score"] = json_number(auc_score);
    summary["auc_accuracy"] = json_number(auc_acc);
    summary["own_above_other"] = json_number(paired_share);
    summary["cpu_rtf"] = json_number(cpu_rtf);
    summary["wall_rtf"] = json_number(wall_rtf);
    summary["peak_rss_mb"] = fig.hwm_end_mb;
    summary["rss_after_init_mb"] = fig.rss_after_init_mb;
    if (!o.scores_path.empty()) {
        summary["pearson_score"] = json_number(r_score);
        summary["pearson_accuracy"] = json_number(r_acc);
    }
    return summary;
}

nlohmann::json pass_json(const pass_plan& plan, const pass_row& r, bool document) {
    nlohmann::json j;
    j["reference"] = plan.reference;
    // The position is written only along with a changed word; for a pass without one it would be a
    // meaningless 0.
    if (!plan.word.empty()) {
        j["word"] = plan.word;
        j["position"] = plan.position;
    }
    j["ok"] = r.ok;
    if (!r.ok) {
        // A failed pass ends here, so its object has no score, tag or timing keys. Readers should
        // look at "ok" first.
        j["failure"] = r.failure;
        j["code"] = r.code;
        return j;
    }
    j["score"] = r.result.score;
    j["accuracy"] = r.result.accuracy;
    j["fluency"] = r.result.fluency;
    j["completion"] = r.result.completion;
    nlohmann::json tags = nlohmann::json::array();
    nlohmann::json texts = nlohmann::json::array();
    // The two arrays run in parallel: tags[k] belongs to words[k].
    for (const result_word& w : r.result.words) {
        tags.push_back(w.tag);
        texts.push_back(w.text);
    }
    j["tags"] = tags;
    j["words"] = texts;
    j["cpu_s"] = r.cpu_s;
    j["wall_s"] = r.wall_s;
    // Embedded as a JSON value, not as a quoted string. With exceptions turned off, text that does
    // not parse gives a discarded value instead of ending the program.
    if (document) j["document"] = nlohmann::json::parse(r.document, nullptr, false);
    return j;
}

// Counts of a tag among the words.
std::size_t tag_count(const engine_result& r, int tag) {
    std::size_t n = 0;
    for (const result_word& w : r.words) n += w.tag == tag;
    return n;
}

bool write_outputs(const options& o, const std::vector<utterance>& utts,
                   const std::vector<utterance_plan>& plans, const std::vector<utterance_row>& rows,
                   const std::map<std::string, double>& human, const nlohmann::json& summary,
                   FILE* err) {
    // Writes the files that were asked for, JSON first. The first failure ends the function, so
    // when the JSON file cannot be written the TSV is not attempted.
    if (!o.json_path.empty()) {
        nlohmann::json doc;
        doc["summary"] = summary;
        nlohmann::json& list = doc["recordings"] = nlohmann::json::array();
        for (std::size_t i = 0; i < utts.size(); ++i) {
            nlohmann::json u;
            u["id"] = utts[i].id;
            u["wav"] = utts[i].wav_path;
            u["audio_s"] = rows[i].audio_s;
            const auto h = human.find(utts[i].id);
            if (h != human.end()) u["human"] = h->second;
            // The "passes" member comes into being with the first pass that ran, so a recording
            // without any pass has no such key.
            for (std::size_t p = 0; p < kPassCount; ++p)
                if (rows[i].passes[p].ran)
                    u["passes"][kPassNames[p]] = pass_json(plans[i].passes[p], rows[i].passes[p], o.documents);
            list.push_back(std::move(u));
        }
        std::ofstream f(o.json_path);
        // The ids, paths and texts come straight from input files and may hold invalid UTF-8, on
        // which dump throws by default; the replace handler writes U+FFFD instead. The whole
        // document is built in memory before anything reaches the file.
        f << doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        // Rows shorter than the stream's buffer are written, and can fail, only here.
        f.close();
        // A stream that never opened is in the failed state too, so this one test covers opening,
        // writing and closing.
        if (!f) {
            std::fprintf(err, "corpus_eval: cannot write %s\n", o.json_path.c_str());
            return false;
        }
    }
    if (!o.tsv_path.empty()) {
        std::ofstream f(o.tsv_path);
        f << "id\tpass\tok\tfailure\tscore\taccuracy\tfluency\tcompletion\tinsertions\tdeletions"
             "\tsubstitutions\tchanged_word_flag\treference\n";
        for (std::size_t i = 0; i < utts.size(); ++i) {
            for (std::size_t p = 0; p < kPassCount; ++p) {
                const pass_row& r = rows[i].passes[p];
                if (!r.ran) continue;
                const pass_plan& plan = plans[i].passes[p];
                f << utts[i].id << '\t' << kPassNames[p] << '\t' << (r.ok ? 1 : 0) << '\t'
                  << r.failure << '\t';
                if (r.ok) {
                    // The tag figure the pass is about: an insertion near the removed
                    // word, the added word tagged deletion.
                    int flag = -1;
                    // `flag` keeps its -1 in the own and other passes, where no word was changed.
                    if (p == kPassRemoved) flag = insertion_near(r.result.words, plan.position);
                    if (p == kPassAdded)
                        flag = reference_tag(r.result.words, plan.position) == kTagDeletion;
                    f << r.result.score << '\t' << r.result.accuracy << '\t' << r.result.fluency
                      << '\t' << r.result.completion << '\t' << tag_count(r.result, kTagInsertion)
                      << '\t' << tag_count(r.result, kTagDeletion) << '\t'
                      << tag_count(r.result, kTagSubstitution) << '\t' << flag;
                } else {
                    // The eight empty fields from score to changed_word_flag are separated by
                    // seven tabs; the tab before the reference ends the last one. A column added
                    // to the header needs one more here as well.
                    f << "\t\t\t\t\t\t\t";
                }
                f << '\t' << plan.reference << '\n';
            }
        }
        f.close();
        if (!f) {
            std::fprintf(err, "corpus_eval: cannot write %s\n", o.tsv_path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// Runs in phases whose order matters. Arguments, folder, scores and plans come first, while errors
// can still go to the real standard error. Then the standard descriptors are redirected, the
// engine is initialised, the workers run and are joined, and the engine is shut down. The report
// and the files are made last, from the finished rows. Once redirected, anything meant for the
// user has to go through `report_out` or `messages`, because stderr leads to the log.
int main(int argc, char** argv) {
    options o;
    if (parse_options(argc, argv, o, stderr) != 0) return 2;

    std::vector<utterance> all;
    std::string error;
    if (!read_folder(o.data_dir, o.root, all, error)) {
        std::fprintf(stderr, "corpus_eval: %s\n", error.c_str());
        return 2;
    }
    std::map<std::string, double> human;
    if (!o.scores_path.empty()) {
        std::ifstream in(o.scores_path);
        if (!in) error = "cannot open";
        // After a failed open the left side is already true, so read_scores is not called and the
        // "cannot open" text survives.
        if (!in || !read_scores(in, human, error)) {
            std::fprintf(stderr, "corpus_eval: %s: %s\n", o.scores_path.c_str(), error.c_str());
            return 2;
        }
    }
    // Rows, plans and GBK texts are all indexed by this selection; `all` is needed later only for
    // the folder size in the report.
    const std::vector<utterance> utts = select(all, o.every, o.limit);
    std::array<bool, kPassCount> enabled = o.enabled;
    if (o.mode == kFreeTalk) enabled = {enabled[kPassOwn], false, false, false};
    std::vector<utterance_plan> plans = plan_passes(utts, enabled);
    // plan_passes gives no pass to a recording without text, but free talk can evaluate it all the
    // same, so the own pass is switched on again for each recording unless --no-own was given.
    if (o.mode == kFreeTalk)
        for (utterance_plan& p : plans) p.passes[kPassOwn].run = enabled[kPassOwn];
    // All references are converted before the threads start, so the workers only read them. A
    // failed conversion leaves its entry empty, which costs that one pass and not the whole run.
    std::vector<std::array<std::string, kPassCount>> gbk(utts.size());
    for (std::size_t i = 0; i < utts.size(); ++i)
        for (std::size_t p = 0; p < kPassCount; ++p)
            if (plans[i].passes[p].run && !utf8_to_gbk(plans[i].passes[p].reference, gbk[i][p]))
                gbk[i][p].clear();

    // Standard output and error kept for the report and our messages; the engine's
    // output goes to the log or nowhere.
    std::fflush(stdout);
    // Text still buffered when the descriptors change would end up in the log.
    std::fflush(stderr);
    // These duplicates go on pointing at the original outputs after descriptors 1 and 2 have been
    // replaced.
    const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
    const int log_fd = open(o.log_path.empty() ? "/dev/null" : o.log_path.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Tested before any redirection, so this message still reaches the user.
    if (saved_out < 0 || saved_err < 0 || log_fd < 0) {
        std::fprintf(stderr, "corpus_eval: cannot set the engine's output aside: %s\n",
                     std::strerror(errno));
        return 2;
    }
    FILE* report_out = fdopen(saved_out, "w");
    FILE* messages = fdopen(saved_err, "w");
    if (report_out == nullptr || messages == nullptr) return 2;
    // Replacing the descriptors, and not just the FILE objects, catches printf, C++ streams and
    // raw writes alike, from any code in the process.
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    // Descriptors 1 and 2 now hold the log open by themselves.
    close(log_fd);

    run_figures fig;
    const double init0 = now_seconds();
    if (MINGW_YK_VOICE_ASR_PronEval_Init(o.config.c_str(), o.category.c_str()) != 0) {
        std::fprintf(messages, "corpus_eval: Init failed, ErrorCode %d%s\n",
                     MINGW_YK_VOICE_ASR_PronEval_ErrorCode(),
                     o.log_path.empty() ? " (--log FILE keeps the engine's output)" : "");
        return 1;
    }
    fig.init_s = now_seconds() - init0;
    fig.rss_after_init_mb = status_mb("VmRSS");
    // This is the peak so far, so it can exceed the resident size if Init released memory again.
    fig.hwm_after_init_mb = status_mb("VmHWM");

    std::vector<utterance_row> rows(utts.size());
    run_state state;
    state.opt = &o;
    state.utts = &utts;
    state.plans = &plans;
    state.gbk = &gbk;
    state.rows = &rows;
    state.messages = messages;
    // Taken after Init, so the time spent there is reported separately and does not enter the
    // run's elapsed or CPU figures.
    const double wall0 = now_seconds(), cpu0 = process_cpu_seconds();
    {
        std::vector<std::thread> threads;
        // std::thread copies its arguments, and run_state cannot be copied because of its atomics
        // and mutex; std::ref passes the one shared object.
        for (std::size_t t = 0; t < o.jobs; ++t) threads.emplace_back(worker, std::ref(state));
        // The join also makes the workers' writes visible to this thread, so the rows can be read
        // without a lock from here on.
        for (std::thread& t : threads) t.join();
    }
    fig.elapsed_s = now_seconds() - wall0;
    fig.process_cpu_s = process_cpu_seconds() - cpu0;
    // The kernel's peak value covers the whole life of the process, Init included, and not just
    // the evaluation.
    fig.hwm_end_mb = status_mb("VmHWM");
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
    std::fflush(stdout);
    std::fflush(stderr);

    const nlohmann::json summary =
        report(report_out, o, all.size(), utts, plans, rows, human, fig);
    const bool written = write_outputs(o, utts, plans, rows, human, summary, messages);
    // A full disk or a closed pipe may show only when the buffer is written out, so the exit
    // status waits for this flush.
    const bool flushed = std::fflush(report_out) == 0;
    return written && flushed ? 0 : 2;
}
