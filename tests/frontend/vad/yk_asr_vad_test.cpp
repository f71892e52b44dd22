/*
 * Drives the YK_ASR_VAD_* functions through opaque handles, first for their return values and
 * stored error codes, then on recorded speech. The handles fixture writes kConfig to a temporary
 * file and opens one detector per mode, and most tests share that pair. A call's outcome has two
 * parts, the return value (1 for failure) and a per-thread code read with YK_ASR_VAD_ErrorCode, so
 * the code has to be read before the next call replaces it. The speech tests compute expected
 * positions from the waveform with energy_span and compare them in milliseconds with what the
 * detectors report.
 */
#include "frontend/vad/yk_asr_vad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/frontend/vad/vad_test_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

using namespace yk_vad_test;

namespace {

// Each section serves one outcome: "on", "off" and "off_trim" open, while the last three each
// break one rule. "cased" shows that the mode is compared case-sensitively, "no_mode" leaves
// vad_mode out, and "no_stringent" names a classifier type without its required stringent value.
// Adding vad_mode or stringent to one of those three would turn its expected failure into a
// success.
const char* const kConfig =
    "[on]\n"
    "vad_mode = online\n"
    "online_frame_classifier.stringent = 2\n"
    "[off]\n"
    "vad_mode = offline\n"
    "offline_frame_classifier.stringent = 2\n"
    "[off_trim]\n"
    "vad_mode = offline\n"
    "offline_frame_classifier.stringent = 2\n"
    "offline_remove_sil = 1\n"
    "[cased]\n"
    "vad_mode = Online\n"
    "[no_mode]\n"
    "opt_spk_time = 1000\n"
    "[no_stringent]\n"
    "vad_mode = online\n"
    "online_frame_classifier.type = gmm_rtc\n";

// Opens the online and the offline detector of kConfig; releases them at the end.
struct handles {
    // Members are initialised in declaration order, and cfg is written through dir, so dir has to
    // stay above cfg.
    temp_dir dir;
    std::string cfg = dir.write("vad.cfg", kConfig);
    // Both start as null, so that the destructor can tell an opened detector from one that failed
    // to open or was already released.
    void* on = nullptr;
    void* off = nullptr;
    // Uses EXPECT because the fatal ASSERT macros do not compile in a constructor. A failed open
    // therefore does not stop the test here, and tests that need a handle check it against null
    // themselves.
    handles() {
        // Googletest allows one stdout capture at a time, so each CaptureStdout needs its
        // GetCapturedStdout before the next capture starts.
        testing::internal::CaptureStdout();
        EXPECT_EQ(YK_ASR_VAD_GetHandle(&on, cfg.c_str(), "on"), 0);
        EXPECT_EQ(YK_ASR_VAD_GetHandle(&off, cfg.c_str(), "off"), 0);
        testing::internal::GetCapturedStdout();
    }
    // The null checks matter because a test may release a handle itself, which nulls the member,
    // and releasing null counts as a failure. The body runs before the members are destroyed, so
    // the detectors go before the temporary directory object does.
    ~handles() {
        if (on != nullptr) YK_ASR_VAD_Release(&on);
        if (off != nullptr) YK_ASR_VAD_Release(&off);
    }
};

// Creation fails at successive stages: the file, the category, the mode key, the mode's value, and
// finally the classifier. The first three share code 100000, so only the logged message tells them
// apart.
TEST(VadInterface, CreationCodes) {
    temp_dir dir;
    const std::string cfg = dir.write("vad.cfg", kConfig);
    struct Case {
        const char* path;
        const char* category;
        int code;
        const char* message;
    };
    // Held in a named string because the table keeps only the c_str() pointer, which would dangle
    // if it came from a temporary.
    const std::string missing = (dir.path() / "none.cfg").string();
    const Case cases[] = {
        {missing.c_str(), "on", 100000, "libvad: read configure failed"},
        {cfg.c_str(), "absent", 100000, "libvad: load configure failed, category : absent not exist !"},
        {cfg.c_str(), "no_mode", 100000, "libvad: read configure failed, property : vad_mode : (online or offline) must have"},
        {cfg.c_str(), "cased", 100008, "libvad: invalid vad_mode: Online instance failed"},
        // The classifier's own failure stores no code.
        {cfg.c_str(), "no_stringent", 0, "init failed, stringent property must specify "},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a message logged by an earlier case from satisfying
        // this one.
        log_capture log;
        // Starts as a non-null address, so the null check below proves that a failed creation
        // overwrites the caller's handle.
        void* h = &log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(YK_ASR_VAD_GetHandle(&h, c.path, c.category), 1) << c.category;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(h, nullptr);
        // The last case expects 0 right after a case that stored 100008, so it also shows that
        // creation clears the old code before it starts.
        EXPECT_EQ(YK_ASR_VAD_ErrorCode(), c.code) << c.category;
        EXPECT_TRUE(log.contains(c.message)) << c.category << "\n" << log.all();
        EXPECT_TRUE(log.contains("VAD_GetHandle failed ,create EnergyEndpointer failed"));
    }
    EXPECT_EQ(YK_ASR_VAD_GetHandle(nullptr, cfg.c_str(), "on"), 1);
    EXPECT_EQ(YK_ASR_VAD_ErrorCode(), 100005);
}

// Runs every call against bad arguments, and the mode-specific ones against a detector of the
// wrong mode. The codes separate three causes: 100005 for a missing or unacceptable argument,
// 100007 for the wrong mode, and 100010 for audio that is not whole, aligned 16-bit samples.
TEST(VadInterface, ArgumentAndKindCodes) {
    handles h;
    ASSERT_NE(h.on, nullptr);
    ASSERT_NE(h.off, nullptr);
    // The alignment makes pcm an even address and pcm + 1 certainly odd, which the odd-address
    // cases rely on. The zeros are silence, so online calls that succeed return 3, and the longest
    // read, 1280 bytes, fits.
    alignas(4) char pcm[1284] = {};
    const char* out = nullptr;
    size_t n = 0;
    const VadSeg* segs = nullptr;
    size_t count = 0;
    // 7 is neither of the sizes expected later, so finding 640 there proves that the call wrote
    // it.
    size_t block = 7;
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        int code;
    };
    // The cases run in table order on the same two handles, so state carries over: "set" changes a
    // value, "push" comes after it, and "pop" follows that push. Keep this order when adding rows.
    // The two modes differ on empty input: a null pointer with 0 bytes is accepted online as the
    // end of the stream, while offline refuses both.
    const std::vector<Case> cases = {
        {"reset null", [&] { return YK_ASR_VAD_Reset(nullptr, 0); }, 1, 100005},
        {"reset", [&] { return YK_ASR_VAD_Reset(h.on, 1); }, 0, 0},
        {"block null handle", [&] { return YK_ASR_VAD_GetOnlineBlockDataSize(nullptr, &block); }, 1, 100005},
        {"block null out", [&] { return YK_ASR_VAD_GetOnlineBlockDataSize(h.on, nullptr); }, 1, 100005},
        {"online null handle", [&] { return YK_ASR_VAD_OnlineProcess(nullptr, pcm, 640, 0, &out, &n); }, 1, 100005},
        {"online null out", [&] { return YK_ASR_VAD_OnlineProcess(h.on, pcm, 640, 0, nullptr, &n); }, 1, 100005},
        {"online null size", [&] { return YK_ASR_VAD_OnlineProcess(h.on, pcm, 640, 0, &out, nullptr); }, 1, 100005},
        {"online odd bytes", [&] { return YK_ASR_VAD_OnlineProcess(h.on, pcm, 641, 0, &out, &n); }, 1, 100010},
        {"online odd address", [&] { return YK_ASR_VAD_OnlineProcess(h.on, pcm + 1, 640, 0, &out, &n); }, 1, 100010},
        {"online on offline", [&] { return YK_ASR_VAD_OnlineProcess(h.off, pcm, 640, 0, &out, &n); }, 1, 100007},
        {"online silence", [&] { return YK_ASR_VAD_OnlineProcess(h.on, pcm, 640, 0, &out, &n); }, 3, 0},
        {"online empty end", [&] { return YK_ASR_VAD_OnlineProcess(h.on, nullptr, 0, 1, &out, &n); }, 3, 0},
        {"offline null handle", [&] { return YK_ASR_VAD_OfflineProcess(nullptr, pcm, 640, &segs, &count); }, 1, 100005},
        {"offline null pcm", [&] { return YK_ASR_VAD_OfflineProcess(h.off, nullptr, 640, &segs, &count); }, 1, 100005},
        {"offline no bytes", [&] { return YK_ASR_VAD_OfflineProcess(h.off, pcm, 0, &segs, &count); }, 1, 100005},
        {"offline null out", [&] { return YK_ASR_VAD_OfflineProcess(h.off, pcm, 640, nullptr, &count); }, 1, 100005},
        {"offline null count", [&] { return YK_ASR_VAD_OfflineProcess(h.off, pcm, 640, &segs, nullptr); }, 1, 100005},
        {"offline odd bytes", [&] { return YK_ASR_VAD_OfflineProcess(h.off, pcm, 639, &segs, &count); }, 1, 100010},
        {"offline odd address", [&] { return YK_ASR_VAD_OfflineProcess(h.off, pcm + 1, 640, &segs, &count); }, 1, 100010},
        {"offline on online", [&] { return YK_ASR_VAD_OfflineProcess(h.on, pcm, 640, &segs, &count); }, 1, 100007},
        {"offline silence", [&] { return YK_ASR_VAD_OfflineProcess(h.off, pcm, 1280, &segs, &count); }, 0, 0},
        {"set null handle", [&] { return YK_ASR_VAD_SetParam(nullptr, "online_sil_timeout", "250"); }, 1, 100005},
        {"set null key", [&] { return YK_ASR_VAD_SetParam(h.on, nullptr, "250"); }, 1, 100005},
        {"set empty key", [&] { return YK_ASR_VAD_SetParam(h.on, "", "250"); }, 1, 100005},
        {"set null value", [&] { return YK_ASR_VAD_SetParam(h.on, "online_sil_timeout", nullptr); }, 1, 100005},
        {"set empty value", [&] { return YK_ASR_VAD_SetParam(h.on, "online_sil_timeout", ""); }, 1, 100005},
        {"set unknown key", [&] { return YK_ASR_VAD_SetParam(h.on, "online_sil", "250"); }, 1, 100005},
        {"set no number", [&] { return YK_ASR_VAD_SetParam(h.on, "online_sil_timeout", "abc"); }, 1, 100005},
        {"set window beyond 32 bits", [&] { return YK_ASR_VAD_SetParam(h.on, "online_begin_win", "2147483647"); }, 1, 100005},
        {"set negative padding", [&] { return YK_ASR_VAD_SetParam(h.on, "online_begin_padding_ms", "-2147483648"); }, 1, 100005},
        {"set on offline", [&] { return YK_ASR_VAD_SetParam(h.off, "online_sil_timeout", "250"); }, 1, 100007},
        {"set", [&] { return YK_ASR_VAD_SetParam(h.on, "online_sil_timeout", "250"); }, 0, 0},
        {"push null", [&] { return YK_ASR_VAD_PushParam(nullptr); }, 1, 100005},
        {"push on offline", [&] { return YK_ASR_VAD_PushParam(h.off); }, 1, 100007},
        {"push", [&] { return YK_ASR_VAD_PushParam(h.on); }, 0, 0},
        {"pop null", [&] { return YK_ASR_VAD_PopParam(nullptr); }, 1, 100005},
        {"pop on offline", [&] { return YK_ASR_VAD_PopParam(h.off); }, 1, 100007},
        {"pop", [&] { return YK_ASR_VAD_PopParam(h.on); }, 0, 0},
        {"base null", [&] { return YK_ASR_VAD_ResetBaseParam(nullptr); }, 1, 100005},
        {"base on offline", [&] { return YK_ASR_VAD_ResetBaseParam(h.off); }, 1, 100007},
        {"base", [&] { return YK_ASR_VAD_ResetBaseParam(h.on); }, 0, 0},
        {"release null", [&] { return YK_ASR_VAD_Release(nullptr); }, 1, 100005},
    };
    testing::internal::CaptureStdout();  // settings changes print the settings
    for (const Case& c : cases) {
        // A failure first, so that a success must clear the code.
        YK_ASR_VAD_Reset(nullptr, 0);
        // Created after the deliberate failure above, because that call logs a 100005 line of its
        // own, which would otherwise satisfy the log check of every case expecting 100005.
        log_capture log;
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(YK_ASR_VAD_ErrorCode(), c.code) << c.name;
        // Only 1 is a failure. The online silence cases return 3, which is a normal result with
        // code 0 and no failure line.
        if (c.result == 1) {
            EXPECT_TRUE(log.contains("call failed,error_code:" + std::to_string(c.code))) << c.name << "\n" << log.all();
        }
    }
    testing::internal::GetCapturedStdout();
    // 640 bytes is one 20 ms frame: 16000 samples/s x 0.02 s x 2 bytes. Asking an offline detector
    // is no wrong-mode error here, unlike the processing and parameter calls; it succeeds and
    // reports 0.
    EXPECT_EQ(YK_ASR_VAD_GetOnlineBlockDataSize(h.on, &block), 0);
    EXPECT_EQ(block, 640u);
    EXPECT_EQ(YK_ASR_VAD_GetOnlineBlockDataSize(h.off, &block), 0);
    EXPECT_EQ(block, 0u);
    // An oversized block is accepted with a warning.
    log_capture log;
    EXPECT_EQ(YK_ASR_VAD_OnlineProcess(h.on, pcm, 1280, 0, &out, &n), 3);
    EXPECT_TRUE(log.contains(2, "vad find input block size: 1280 > input_block_bytes_size: 640 ,may be smoething wrong") ||
                log.contains("vad find input block size: 1280 > input_block_bytes_size: 640 ,may be smoething wrong"))
        << log.all();
}

// Release takes the handle's address so that it can null the caller's variable. The second call
// then sees null and is refused with 100005 instead of freeing the detector again, and the
// fixture's destructor skips it too.
TEST(VadInterface, ReleaseTwice) {
    handles h;
    EXPECT_EQ(YK_ASR_VAD_Release(&h.on), 0);
    EXPECT_EQ(h.on, nullptr);
    EXPECT_EQ(YK_ASR_VAD_Release(&h.on), 1);
    EXPECT_EQ(YK_ASR_VAD_ErrorCode(), 100005);
}

// The main thread stores 100005, a new thread must start from 0 and then store 100010, and the
// main thread must still read its own 100005 afterwards.
TEST(VadInterface, CodesArePerThread) {
    EXPECT_EQ(YK_ASR_VAD_Reset(nullptr, 0), 1);
    ASSERT_EQ(YK_ASR_VAD_ErrorCode(), 100005);
    int fresh = -1;
    int after = -1;
    std::thread other([&] {
        fresh = YK_ASR_VAD_ErrorCode();
        alignas(2) char pcm[4] = {};
        const char* out = nullptr;
        size_t n = 0;
        // The handle is only the address of the buffer, not a detector, so this call depends on
        // the byte count of 3 being refused before the handle is used. The even alignment of pcm
        // leaves the odd count as the reason for the refusal.
        YK_ASR_VAD_OnlineProcess(reinterpret_cast<void*>(pcm), pcm, 3, 0, &out, &n);
        after = YK_ASR_VAD_ErrorCode();
    });
    other.join();
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(after, 100010);
    EXPECT_EQ(YK_ASR_VAD_ErrorCode(), 100005);
}

// ---------------------------------------------------------------------------------
// Real speech (pocketsphinx-testdata)

const size_t kPad = 32000;  // one second of 16 kHz 16-bit silence

// Raw files have no header and are returned whole; other names go through the WAV reader. The
// length test comes first because size() - 4 would wrap around for a shorter name.
std::string pocketsphinx_pcm(const std::string& relative) {
    const std::string path = yk_test::pocketsphinx_testdata(relative);
    if (relative.size() > 4 && relative.substr(relative.size() - 4) == ".raw") return yk_test::read_file(path);
    return read_wav_pcm(path);
}

// First and last 20 ms frame whose RMS exceeds a tenth of the loudest frame's.
std::pair<size_t, size_t> energy_span(const std::string& pcm) {
    // The result is a pair of inclusive frame indexes, so callers add 1 to the last one to get its
    // end. A trailing piece shorter than 640 bytes is ignored. The input needs at least one whole
    // frame that is not silent.
    std::vector<double> rms;
    for (size_t off = 0; off + 640 <= pcm.size(); off += 640) {
        double s = 0;
        for (size_t i = 0; i < 320; ++i) {
            int16_t v;
            // memcpy reads the sample without assuming that the string's bytes are aligned for
            // int16_t.
            std::memcpy(&v, &pcm[off + 2 * i], 2);
            s += static_cast<double>(v) * v;
        }
        rms.push_back(std::sqrt(s / 320));
    }
    // The threshold is relative to the peak: with a loudest frame of 3000, frames up to 300 count
    // as quiet. The loudest frame itself stops both scans, since a peak above zero exceeds a tenth
    // of itself.
    const double top = *std::max_element(rms.begin(), rms.end());
    size_t first = 0;
    while (rms[first] <= top / 10) ++first;
    size_t last = rms.size() - 1;
    while (rms[last] <= top / 10) --last;
    return {first, last};
}

// Each recording between 1 s of silence before and 2 s after, fed in 20-ms blocks.
// Where the speech lies comes from the waveform (energy_span, computed here). The
// detector must hand out one contiguous copy of the input, from 0 to 400 ms before the
// energy onset (measured: 200 to 300 ms; it hands out its begin window once speech is
// confirmed) to 0 to 1000 ms after the energy offset (measured: 500 to 820 ms; it waits
// out its silence timeout, and the energy threshold at a tenth of the peak amplitude
// misses quiet final fricatives), and report exactly one stretch of speech.
TEST(VadRealSpeech, OnlineDetectorHandsOutTheUtterance) {
    const std::vector<std::string> files = {"goforward.raw", "cards/001.wav", "cards/002.wav", "cards/003.wav",
                                            "cards/004.wav", "cards/005.wav"};
    handles h;
    ASSERT_NE(h.on, nullptr);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata(file)));
        const std::string speech = pocketsphinx_pcm(file);
        ASSERT_GT(speech.size(), 16000u);
        // Cutting the speech to a multiple of 640 makes the whole string a multiple of 640, as
        // both pads are (32000 = 50 x 640). Every block read below is then complete, and waveform
        // frames line up with fed blocks.
        const std::string padded = std::string(kPad, '\0') + speech.substr(0, speech.size() / 640 * 640) +
                                   std::string(2 * kPad, '\0');
        const auto [onset, offset] = energy_span(speech);
        // 16 kHz 16-bit audio has 32 bytes per ms, so the pad adds 1000 ms. An onset in frame 10
        // lies at 1000 + 200 = 1200 ms, and a last loud frame 79 ends at 1000 + 80 x 20 = 2600 ms.
        const size_t onset_ms = kPad / 32 + onset * 20, offset_ms = kPad / 32 + (offset + 1) * 20;
        // One handle serves all recordings, so the stream state left by the previous one has to be
        // dropped first.
        ASSERT_EQ(YK_ASR_VAD_Reset(h.on, 0), 0);
        std::vector<int> results;
        std::string first_chunk, handed;
        for (size_t off = 0; off < padded.size(); off += 640) {
            const char* out = nullptr;
            size_t n = 0;
            // The end flag stays 0 throughout, so the end of speech has to be found from the
            // trailing silence and not from a final flush.
            results.push_back(YK_ASR_VAD_OnlineProcess(h.on, padded.data() + off, 640, 0, &out, &n));
            ASSERT_NE(results.back(), 1);
            if (n > 0 && first_chunk.empty()) first_chunk.assign(out, n);
            if (n > 0) handed.append(out, n);
        }
        ASSERT_FALSE(first_chunk.empty()) << "no speech handed out";
        // Locates the hand-out by content, since the interface returns no position. This works
        // because the first chunk contains speech; zeros alone would match at the very start. If
        // nothing matches, start equals padded.size() and the next check stops the test.
        const size_t start = static_cast<size_t>(
            std::search(padded.begin(), padded.end(), first_chunk.begin(), first_chunk.end()) - padded.begin());
        ASSERT_LT(start, padded.size());
        EXPECT_EQ(padded.compare(start, handed.size(), handed), 0) << "handed-out audio is not one copy of the input";
        const size_t begin_ms = start / 32, end_ms = (start + handed.size()) / 32;
        std::printf("%s: energy %zu-%zu ms, handed out %zu-%zu ms\n", file.c_str(), onset_ms, offset_ms, begin_ms,
                    end_ms);
        EXPECT_LE(begin_ms, onset_ms);
        EXPECT_GE(begin_ms + 400, onset_ms);
        EXPECT_GE(end_ms, offset_ms);
        EXPECT_LE(end_ms, offset_ms + 1000);
        // One stretch: no speech, speech, no speech.
        std::vector<int> runs{results.front()};
        // Collapses repeats, so 3 3 2 2 3 becomes 3 2 3. An utterance split at a pause would give
        // 3 2 3 2 3 and fail.
        for (int r : results)
            if (r != runs.back()) runs.push_back(r);
        EXPECT_EQ(runs, (std::vector<int>{3, 2, 3}));
    }
}

// The order here is the order in the joined audio, and segment i is compared with entry i.
const std::vector<std::string> kBook = {"0870", "0880", "0890", "0920", "0930"};

// The five LibriVox recordings joined by 1 s of silence. Where each one's speech lies
// comes from the waveform (energy_span of each recording alone). The segmenter must
// find exactly five segments, one per recording, each holding that recording's speech:
// - by default the segments tile the whole audio (first from 0, each from the previous
//   one's end, the last to the end of the audio), every cut inside a gap of silence;
// - with the silence removed each segment lies inside its recording, 100 ms of margin
//   on either side (measured: each begins at its recording's start, where the
//   recording's noise floor follows digital silence, and ends 20 to 200 ms before the
//   recording's end).
TEST(VadRealSpeech, SegmenterFindsEachRecording) {
    std::string joined;
    struct Part {
        size_t begin, end;                // ms, the recording inside the joined audio
        size_t speech_begin, speech_end;  // ms, its energy span
    };
    std::vector<Part> parts;
    for (size_t i = 0; i < kBook.size(); ++i) {
        const std::string file = "librivox/sense_and_sensibility_01_austen_64kb-" + kBook[i] + ".wav";
        ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata(file)));
        std::string pcm = pocketsphinx_pcm(file);
        ASSERT_GT(pcm.size(), 32000u) << file;
        // Whole frames keep each later recording on a 20 ms boundary of the joined audio, so the
        // divisions by 32 below are exact.
        pcm.resize(pcm.size() / 640 * 640);
        if (i > 0) joined += std::string(kPad, '\0');
        const auto [onset, offset] = energy_span(pcm);
        // Taken after the gap is appended and before the recording is. If the first recording
        // lasts 10000 ms, the second starts at 11000.
        const size_t at = joined.size() / 32;
        parts.push_back({at, at + pcm.size() / 32, at + onset * 20, at + (offset + 1) * 20});
        joined += pcm;
    }
    const size_t total_ms = joined.size() / 32;
    handles h;
    ASSERT_NE(h.off, nullptr);
    for (const char* category : {"off", "off_trim"}) {
        SCOPED_TRACE(category);
        const bool trimmed = std::string(category) == "off_trim";
        // For "off" this is a copy of the fixture's handle, which the fixture releases; for
        // "off_trim" it is replaced by a detector this test owns. Hence the release below only
        // when trimmed: releasing the copy would leave h.off non-null and the destructor would
        // release it again.
        void* handle = h.off;
        if (trimmed) {
            testing::internal::CaptureStdout();
            EXPECT_EQ(YK_ASR_VAD_GetHandle(&handle, h.cfg.c_str(), category), 0);
            testing::internal::GetCapturedStdout();
            ASSERT_NE(handle, nullptr);
        }
        const VadSeg* segs = nullptr;
        size_t count = 0;
        ASSERT_EQ(YK_ASR_VAD_OfflineProcess(handle, joined.data(), joined.size(), &segs, &count), 0);
        // Copied before the release on the next line, so the checks do not depend on what segs
        // points to once the detector is gone.
        std::vector<VadSeg> got(segs, segs + count);
        if (trimmed) YK_ASR_VAD_Release(&handle);
        // Printed before the count is checked, so a wrong number of segments can be diagnosed.
        // There may then be more segments than recordings, hence the bounds tests on parts.
        for (size_t i = 0; i < got.size(); ++i)
            std::printf("%s: %llu-%llu ms (recording %zu-%zu ms, energy %zu-%zu ms)\n", category,
                        static_cast<unsigned long long>(got[i].begin), static_cast<unsigned long long>(got[i].end),
                        i < parts.size() ? parts[i].begin : 0, i < parts.size() ? parts[i].end : 0,
                        i < parts.size() ? parts[i].speech_begin : 0, i < parts.size() ? parts[i].speech_end : 0);
        // Fatal, because the loop below indexes got by recording.
        ASSERT_EQ(got.size(), parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            EXPECT_EQ(got[i].type, 0) << i;
            EXPECT_LE(got[i].begin, p.speech_begin) << i;
            EXPECT_GE(got[i].end, p.speech_end) << i;
            if (trimmed) {
                // The margin is added to the left side because the first recording begins at 0,
                // and subtracting 100 from that unsigned value would wrap around.
                EXPECT_GE(got[i].begin + 100, p.begin) << i;
                EXPECT_LE(got[i].end, p.end + 100) << i;
            } else if (i + 1 < parts.size()) {
                // The last recording has no following segment and is left out of this branch; its
                // end is checked after the loop.
                EXPECT_EQ(got[i].end, got[i + 1].begin) << i;
                EXPECT_GE(got[i].end, p.end) << i << ": cut before the gap";
                EXPECT_LE(got[i].end, parts[i + 1].begin) << i << ": cut after the gap";
            }
        }
        if (!trimmed) {
            EXPECT_EQ(got.front().begin, 0u);
            // The classifier's last whole frame ends within 40 ms of the audio's end.
            EXPECT_LE(got.back().end, total_ms);
            EXPECT_GE(got.back().end + 40, total_ms);
        }
    }
}

}  // namespace
