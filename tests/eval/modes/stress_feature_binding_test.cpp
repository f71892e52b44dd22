/*
 * Runs the stress feature binding and the stress detection built on it against the real feature
 * library. The first tests compare the binding with direct library calls on a recording and check
 * that shutting a user down leaves the library running. The others let flite speak words and use
 * its phone timings as the reference: they either become the fake aligner's units or serve to fit
 * small models for the real aligner. stress_calc then marks the phones, and the marks are compared
 * with a dictionary loaded beforehand into static maps, which the fixture empties after each test.
 */
#include "eval/modes/stress_feature_binding.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "eval/modes/pron_evaluate_pitch_feature.h"
#include "eval/modes/pron_evaluate_stress.h"
#include "eval/modes/pron_evaluate_stress_dict.h"
#include "frontend/feature/yk_asr_feature.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/stress_fakes.h"

// POSIX leaves it to the program to declare this variable; it is handed to posix_spawn so that
// flite inherits the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using yk_asr_pronunciation_evaluate::align_mono_t;
using yk_asr_pronunciation_evaluate::pron_evaluate_pitch_feature;
using yk_asr_pronunciation_evaluate::pron_evaluate_stress;
using yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;
using yk_asr_pronunciation_evaluate::stress_feat_block;
using yk_asr_pronunciation_evaluate::stress_feature_binding;

const char* const kFlite = "/usr/bin/flite";

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns a string. A missing recording is therefore reported here, and the caller's size
// check stops the test.
std::string goforward() {
    const std::string path = yk_test::pocketsphinx_testdata("goforward.raw");
    EXPECT_TRUE(yk_test::debian_data_present(path));
    return yk_test::read_file(path);
}

TEST(StressFeatureBinding, HandsOutTheLibrarysFramesOfARealRecording) {
    const std::string audio = goforward();
    // At 16 kHz and two bytes a sample, 32000 bytes are one second of audio.
    ASSERT_GT(audio.size(), 32000u);
    stress_feature_binding binding;
    ASSERT_EQ(binding.FE_Init(), 0);
    void* h = nullptr;
    ASSERT_EQ(binding.FE_GetHandle(&h, "PLP_16k_E_P_14", nullptr, "cat.stress.feature"), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(binding.FE_Reset(h), 0);
    stress_feat_block block;
    ASSERT_EQ(binding.FE_ExtractFeat(h, audio.data(), audio.size(), &block, 1), 0);

    // The same audio through the library's own calls on a handle of its own.
    FE_HANDLE direct = nullptr;
    ASSERT_EQ(FE_GetHandle(&direct, "PLP_16k_E_P_14", nullptr, nullptr), 0);
    ASSERT_EQ(FE_Reset(direct), 0);
    FeatData* data = nullptr;
    ASSERT_EQ(FE_ExtractFeat(direct, audio.data(), audio.size(), &data, 1), 0);
    ASSERT_NE(data, nullptr);

    // Fourteen 4-byte floats make 56 bytes, the frame size used in the memcmp below.
    EXPECT_EQ(block.bytes_per_frame, 14 * 4);
    const std::int64_t samples = static_cast<std::int64_t>(audio.size() / 2);
    // The division rounds down: 32000 samples would give 31759 / 160 = 198 frames.
    EXPECT_EQ(block.frame_count, (samples - 241) / 160);  // 25-ms window, 10-ms step, pitch lag
    // The counts have to agree before the memcmp, which would otherwise read past the shorter of
    // the two buffers.
    ASSERT_EQ(block.frame_count, data->frame_num);
    ASSERT_NE(block.frames, nullptr);
    EXPECT_EQ(std::memcmp(block.frames, data->feat_data, static_cast<size_t>(block.frame_count) * 56), 0);
    EXPECT_EQ(FE_ReleaseHandle(&direct), 0);

    // A failing call leaves an empty block.
    block.frame_count = 7;
    // The count was set to 7 and frames still points at the earlier result, so both checks below
    // pass only if the failing call itself resets the block.
    EXPECT_EQ(binding.FE_ExtractFeat(nullptr, audio.data(), audio.size(), &block, 1), 1);
    EXPECT_EQ(block.frame_count, 0);
    EXPECT_EQ(block.frames, nullptr);
    EXPECT_EQ(binding.FE_ExtractFeat(h, audio.data(), audio.size(), nullptr, 1), 1);

    EXPECT_EQ(binding.FE_ReleaseHandle(&h), 0);
    EXPECT_EQ(h, nullptr);
    // The first release set the handle to null, so releasing it again is refused with 1 and not
    // treated as a success.
    EXPECT_EQ(binding.FE_ReleaseHandle(&h), 1);
}

TEST(StressFeatureBinding, NeverStopsTheLibrary) {
    {
        // The inner block ends the life of both objects before the library is tried again, so
        // their destructors are covered as well as UnInit and FE_UInit.
        pron_evaluate_pitch_feature pitch;  // the default binding
        ASSERT_EQ(pitch.Init("PLP_16k_E_P_14", "cat.stress.feature"), 0);
        const std::string audio = goforward();
        float* frames = nullptr;
        size_t count = 0;
        ASSERT_EQ(pitch.feature_extract(audio.data(), audio.size(), &frames, &count), 0);
        EXPECT_GT(count, 100u);
        EXPECT_EQ(pitch.UnInit(), 0);
        stress_feature_binding binding;
        EXPECT_EQ(binding.FE_UInit(), 0);
    }
    // Without a new FE_Init: the library still hands out handles.
    FE_HANDLE h = nullptr;
    EXPECT_EQ(FE_GetHandle(&h, "PLP_16k_E_P_14", nullptr, nullptr), 0);
    EXPECT_NE(h, nullptr);
    FE_ReleaseHandle(&h);
}

// --- Words synthesised by flite ---------------------------------------------------------

// Runs flite for one word; its phone timings (-psdur) go to `timings`.
bool synthesise(const std::string& word, const fs::path& wav, std::string& timings) {
    // The timings go to a file next to the wave file, so each word has its own pair of files.
    const fs::path out = wav.string() + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens this file as its standard output, which is where flite prints the timings.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"flite", "-voice", "kal16", "-psdur", "-t", word, "-o", wav.string()};
    std::vector<char*> argv;
    // argv only borrows the strings' buffers, so args must stay alive and unchanged until
    // posix_spawn returns. The closing null pointer marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kFlite, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Zero means only that a child was started;
    // whether flite succeeded is known after waitpid.
    if (rc != 0) return false;
    int status = 0;
    // Waiting for the exit also makes sure both output files are complete before they are read.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    timings = yk_test::read_file(out);
    return true;
}

// Copies the bytes because a chunk field need not be aligned for a 32-bit read. The caller must
// make sure that four bytes remain at this offset.
std::uint32_t le32(const std::string& b, size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The samples of a 16-bit mono 16-kHz PCM wave file; empty for any other file.
std::string wav_samples(const std::string& file) {
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return {};
    bool format_ok = false;
    // Walks the chunks after the 12-byte RIFF header. Each has a 4-byte name, a 4-byte size and
    // then its body, so at least 8 bytes must remain.
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = le32(file, at + 4);
        // The loop condition guarantees at + 8 <= file.size(), so this subtraction cannot wrap
        // below zero.
        if (size > file.size() - at - 8) return {};
        // The fields read below reach up to byte 16 of the body (bits per sample at 14 and 15),
        // hence the minimum size.
        if (file.compare(at, 4, "fmt ") == 0 && size >= 16) {
            std::uint16_t format = 0, channels = 0, bits = 0;
            std::memcpy(&format, file.data() + at + 8, 2);
            std::memcpy(&channels, file.data() + at + 10, 2);
            std::memcpy(&bits, file.data() + at + 22, 2);
            format_ok = format == 1 && channels == 1 && bits == 16 && le32(file, at + 12) == 16000;
        }
        // The format must have been seen before the data. An odd size loses its last byte, so that
        // only whole 16-bit samples are returned: 3201 becomes 3200.
        if (file.compare(at, 4, "data") == 0) return format_ok ? file.substr(at + 8, size & ~1u) : std::string();
        // Chunk bodies are padded to an even length: one of 5 bytes moves the position by 8 + 5 +
        // 1 = 14.
        at += 8 + size + (size & 1u);
    }
    return {};
}

// Only the end is kept, because a phone begins where the one before it ended. Times are in
// milliseconds from the start of the recording.
struct timed_phone {
    std::string name;
    int end_ms;
};

// "pau:0.220 ah:0.304 ..." -> phones with end times.
std::vector<timed_phone> parse_timings(const std::string& text) {
    std::vector<timed_phone> out;
    std::istringstream in(text);
    for (std::string item; in >> item;) {
        const size_t colon = item.find(':');
        // Skips items that have no colon or no name before it.
        if (colon == std::string::npos || colon == 0) continue;
        // Seconds become whole milliseconds, "0.220" giving 220. Rounding matters because a
        // decimal fraction times 1000 can land just below the whole number, and truncation would
        // lose a millisecond.
        out.push_back({item.substr(0, colon), static_cast<int>(std::lround(std::stod(item.substr(colon + 1)) * 1000))});
    }
    return out;
}

bool is_vowel(const std::string& phone) {
    // "ax" is not listed, so flite's names must be mapped to "ah" before they are tested here, or
    // syllables would be miscounted.
    static const std::set<std::string> vowels = {"aa", "ae", "ah", "ao", "aw", "ay", "eh", "er",
                                                 "ey", "ih", "iy", "ow", "oy", "uh", "uw"};
    return vowels.count(phone) != 0;
}

class FliteWords : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's files.
        m_dir = fs::temp_directory_path() / ("yk_flite_stress_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_config = (m_dir / "eval.cfg").string();
        yk_test::write_file(m_config, "[cat.stress]\nfeature.name = PLP_16k_E_P_14\n");
    }
    void TearDown() override {
        // The dictionary sets are static and would otherwise carry over into later tests of this
        // process.
        pron_evaluate_stress_dict::word_stress_map.clear();
        pron_evaluate_stress_dict::us_consonant_set.clear();
        pron_evaluate_stress_dict::yk_consonant_set.clear();
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    std::string m_config;
};

TEST_F(FliteWords, StressFallsOnTheDictionarysStressedVowel) {
    ASSERT_TRUE(yk_test::debian_data_present(kFlite));
    // The dictionary the build derived from cmudict-en-us.dict, festlex-cmu and espeak-ng.
    const std::string built = std::string(YK_TEST_BINARY_DIR) + "/stress_dict/";
    const std::string dict = yk_test::read_file(built + "stress_dict.txt");
    const std::string consonants = yk_test::read_file(built + "stress_consonants.txt");
    ASSERT_GT(dict.size(), 1000000u) << "build the stress_dict target";
    ASSERT_EQ(pron_evaluate_stress::load_res_str(dict, consonants), 1);

    // Words of two to four syllables and the syllable that carries primary stress
    // (checked by hand against an English dictionary).
    struct word_case {
        const char* word;
        int stressed;  // 1-based syllable
    };
    // These positions do not come from the built dictionary, so comparing the two further down
    // checks the dictionary as well as the detector.
    const word_case words[] = {
        {"table", 1},      {"happy", 1},       {"water", 1},    {"garden", 1},     {"yellow", 1},
        {"paper", 1},      {"family", 1},      {"animal", 1},   {"elephant", 1},   {"president", 1},
        {"about", 2},      {"banana", 2},      {"computer", 2}, {"hotel", 2},      {"begin", 2},
        {"return", 2},     {"important", 2},   {"remember", 2}, {"develop", 2},    {"together", 2},
        {"tomorrow", 2},   {"understand", 3},  {"afternoon", 3}, {"engineer", 3},  {"volunteer", 3},
        {"information", 3}, {"education", 3},  {"photography", 2}, {"electricity", 3},
    };

    // The test keeps its own pointer to the aligner, so it can give it new units for each word
    // while one stress object serves them all.
    auto aligner = std::make_shared<yk_test::fake_aligner>();
    pron_evaluate_stress stress(aligner, nullptr);  // the real feature library
    ASSERT_EQ(stress.Init(m_config, "cat.stress"), 0);

    // Misses are counted, not failed one by one. With 29 words the last check requires 4 x
    // detected >= 87, so 22 hits pass and 21 (84) do not.
    int detected = 0;
    std::string report;
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        const fs::path wav = m_dir / (std::string(w.word) + ".wav");
        std::string timing_text;
        ASSERT_TRUE(synthesise(w.word, wav, timing_text));
        const std::string pcm = wav_samples(yk_test::read_file(wav));
        // 3200 bytes are 100 ms of audio.
        ASSERT_GT(pcm.size(), 3200u);
        const std::vector<timed_phone> timed = parse_timings(timing_text);
        ASSERT_GE(timed.size(), 3u) << timing_text;

        // flite's segments as the aligner's units: a leading pause is the silence unit,
        // the trailing pause is not a phone of the word; festival's "ax" is our "ah".
        aligner->units.clear();
        YKASR_PronEvalRes res;
        YK_ASR_PronEval_Word word;
        word.word = w.word;
        int begin = 0;
        std::string phones;
        for (size_t i = 0; i < timed.size(); ++i) {
            const std::string name = timed[i].name == "ax" ? "ah" : timed[i].name;
            if (name == "pau") {
                // For "pau:0.220 ah:0.304" this adds silence from 0 to 220, and the next phone
                // then runs from 220 to 304. A later pause adds no unit and only moves the start
                // of what follows.
                if (i == 0) aligner->units.push_back(align_mono_t{0, timed[i].end_ms, "sil"});
                begin = timed[i].end_ms;
                continue;
            }
            aligner->units.push_back(align_mono_t{begin, timed[i].end_ms, name});
            begin = timed[i].end_ms;
            YK_ASR_PronEval_Phone phone;
            phone.phone = name;
            word.phones.push_back(phone);
            phones += name + " ";
        }
        res.words.push_back(word);

        // The hand-checked stressed syllable's vowel, counted in flite's phones.
        int hand = -1;
        // Counts vowels until the wanted syllable is reached. For "banana" (b ah n ae n ah,
        // syllable 2) the second vowel is at index 3. Too few vowels leave hand at -1, which the
        // next line catches.
        for (int i = 0, n = 0; i < static_cast<int>(word.phones.size()); ++i)
            if (is_vowel(word.phones[i].phone) && ++n == w.stressed) hand = i;
        ASSERT_GE(hand, 0) << phones;
        // The dictionary's stress position of the first pronunciation spelled by these phones.
        int vowel = -1;
        const auto entry = pron_evaluate_stress_dict::word_stress_map.find(w.word);
        ASSERT_TRUE(entry);
        bool matched = false;
        for (const auto& pron : entry->prons) {
            // Equal lengths are needed before the loop below can use one index for both lists.
            if (pron.monos.size() != word.phones.size()) continue;
            bool same = true;
            for (size_t i = 0; i < pron.monos.size(); ++i) same = same && pron.monos[i].yk_mono == word.phones[i].phone;
            if (!same) continue;
            matched = true;
            for (const auto& m : pron.monos) {
                // A negative position marks a phone without stress information. The others hold
                // the index of the stressed phone in the word and must all agree.
                if (m.stress_pos < 0) continue;
                ASSERT_TRUE(vowel == -1 || vowel == m.stress_pos) << phones << "one stress position expected";
                vowel = m.stress_pos;
            }
            break;
        }
        ASSERT_TRUE(matched) << phones << "not in the dictionary";
        ASSERT_GE(vowel, 0) << phones;
        EXPECT_EQ(vowel, hand) << phones;

        // Results are written into res; word is a separate copy and keeps the input phones.
        ASSERT_EQ(stress.stress_calc(res, pcm.data(), pcm.size(), 0), 0) << phones;
        const auto& out = res.words[0].phones;
        ASSERT_EQ(out.size(), word.phones.size());
        for (int i = 0; i < static_cast<int>(out.size()); ++i) {
            // `stress` exactly on the dictionary's stressed vowel; detection only there.
            EXPECT_EQ(out[i].stress, i == vowel) << phones << "phone " << i;
            if (i != vowel) {
                EXPECT_FALSE(out[i].stress_detected) << phones << "phone " << i;
            }
        }
        // vowel is a valid index here: it was checked to be at least 0, and the loop above tested
        // each phone against it.
        const bool hit = out[vowel].stress_detected;
        detected += hit;
        report += std::string(w.word) + " [" + phones + "] stressed " + out[vowel].phone + ": " +
                  (hit ? "detected" : "missed") + "\n";
    }
    std::printf("%s%d of %zu stressed vowels detected\n", report.c_str(), detected, std::size(words));
    // flite's intonation puts a pitch accent on the lexically stressed syllable, but an
    // isolated word's pitch also falls from start to end and the window search may
    // move up to 100 ms into a neighbour, so late stress is sometimes missed: at least
    // three words in four must be found.
    EXPECT_GE(detected * 4, static_cast<int>(std::size(words)) * 3) << report;
}

}  // namespace

namespace {

// One single-Gaussian HMM (3 states) per name, fitted to the feature frames that start
// inside that name's spans; variances floored at a tenth of the whole recording's.
std::string fitted_set(const FeatData& feat, const std::vector<std::pair<std::string, std::pair<int, int>>>& spans) {
    // feat_size is in bytes, and a value is a 4-byte float.
    const int dim = feat.feat_size / 4;
    // Frames lie one after another, so value d of frame t is at t * dim + d.
    auto frame = [&](int t, int d) { return static_cast<double>(feat.feat_data[static_cast<size_t>(t) * dim + d]); };
    std::vector<double> all_mean(dim, 0), all_var(dim, 0);
    for (int t = 0; t < feat.frame_num; ++t)
        for (int d = 0; d < dim; ++d) all_mean[d] += frame(t, d) / feat.frame_num;
    // A second pass, because the variance needs the finished means.
    for (int t = 0; t < feat.frame_num; ++t)
        for (int d = 0; d < dim; ++d) all_var[d] += std::pow(frame(t, d) - all_mean[d], 2) / feat.frame_num;
    // The set merges repeated names: in "banana" both "n" spans and both "ah" spans feed one model
    // each.
    std::set<std::string> names;
    for (const auto& s : spans) names.insert(s.first);
    std::string out;
    for (const auto& name : names) {
        std::vector<double> sum(dim, 0), sum2(dim, 0);
        int n = 0;
        for (const auto& [who, span] : spans) {
            if (who != name) continue;
            // Frame t starts at t x 10 ms, so a span from 220 to 304 takes frames 22 to 30. The
            // frame_num bound is needed because the last span can reach beyond the last full
            // analysis window.
            for (int t = span.first / 10; t * 10 < span.second && t < feat.frame_num; ++t, ++n)
                for (int d = 0; d < dim; ++d) {
                    sum[d] += frame(t, d);
                    sum2[d] += frame(t, d) * frame(t, d);
                }
        }
        // A span too short or too late to hold a frame gives no model; going on would divide by
        // zero.
        if (n == 0) continue;
        std::string mean, var;
        for (int d = 0; d < dim; ++d) {
            const double m = sum[d] / n;
            mean += std::to_string(m) + " ";
            // Mean of squares minus squared mean can come out as zero, or slightly negative
            // through rounding, when a name has few frames. The floor keeps the variance usable.
            var += std::to_string(std::max(sum2[d] / n - m * m, all_var[d] / 10)) + " ";
        }
        // In this HTK text form the three states include an entry and an exit state without
        // output, so only state 2 has a Gaussian. Staying there with 0.8 and leaving with 0.2
        // means 5 frames, or 50 ms, on average.
        out += "~h \"" + name + "\"\n<NUMSTATES> 3\n<STATE> 2\n<MEAN> " + std::to_string(dim) + "\n" + mean +
               "\n<VARIANCE> " + std::to_string(dim) + "\n" + var +
               "\n<TRANSP> 3\n0 1 0\n0 0.8 0.2\n0 0 0\n<ENDHMM>\n";
    }
    return out;
}

}  // namespace

// The models are fitted to the very recording they then align, so the aligner should find flite's
// boundaries again. This tests the path from configuration to stress marks, not how well such
// models generalise.
TEST_F(FliteWords, TheRealAlignerTimesTheWordsPhonesThroughStressDetection) {
    ASSERT_TRUE(yk_test::debian_data_present(kFlite));
    const std::string built = std::string(YK_TEST_BINARY_DIR) + "/stress_dict/";
    const std::string dict = yk_test::read_file(built + "stress_dict.txt");
    ASSERT_GT(dict.size(), 1000000u) << "build the stress_dict target";
    ASSERT_EQ(pron_evaluate_stress::load_res_str(dict, yk_test::read_file(built + "stress_consonants.txt")), 1);

    const fs::path wav = m_dir / "banana.wav";
    std::string timing_text;
    ASSERT_TRUE(synthesise("banana", wav, timing_text));
    const std::string pcm = wav_samples(yk_test::read_file(wav));
    const std::vector<timed_phone> timed = parse_timings(timing_text);
    // flite's segments: pauses are silence, "ax" is our "ah".
    std::vector<std::pair<std::string, std::pair<int, int>>> spans;
    std::vector<std::string> phones;
    int begin = 0;
    for (const auto& t : timed) {
        // Here every pause is kept as a span, since the aligner needs a fitted model for silence
        // too.
        const std::string name = t.name == "pau" ? "sil" : t.name == "ax" ? "ah" : t.name;
        spans.push_back({name, {begin, t.end_ms}});
        if (name != "sil") phones.push_back(name);
        begin = t.end_ms;
    }
    // Fixes the phone order, because the final loop expects the stress at index 3, the "ae".
    ASSERT_EQ(phones, (std::vector<std::string>{"b", "ah", "n", "ae", "n", "ah"})) << timing_text;

    // The aligner's models, fitted on the feature library's frames of this recording.
    ASSERT_EQ(FE_Init(), 0);
    FE_HANDLE fe = nullptr;
    ASSERT_EQ(FE_GetHandle(&fe, "FBank_16k_E_40", nullptr, nullptr), 0);
    FeatData* feat = nullptr;
    ASSERT_EQ(FE_ExtractFeat(fe, pcm.data(), pcm.size(), &feat, 1), 0);
    const std::string model = (m_dir / "banana.hmm").string();
    yk_test::write_file(model, fitted_set(*feat, spans));
    // Released only after the model has been written, since fitted_set reads the frames obtained
    // through this handle.
    FE_ReleaseHandle(&fe);
    // Replaces the fixture's configuration and must come before Init. The aligner's feature name
    // has to be the one used for fitting, as the means and variances are stored per feature
    // dimension; stress detection keeps its own PLP features.
    yk_test::write_file(m_config, "[cat.stress]\nfeature.name = PLP_16k_E_P_14\n[cat.stress.hmmalign]\nhmm_model = " +
                                      model + "\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n");

    // The default services: the real aligner and the real feature library.
    pron_evaluate_stress stress;
    ASSERT_EQ(stress.Init(m_config, "cat.stress"), 0);
    YKASR_PronEvalRes res;
    YK_ASR_PronEval_Word word;
    word.word = "banana";
    for (const auto& p : phones) {
        YK_ASR_PronEval_Phone phone;
        phone.phone = p;
        word.phones.push_back(phone);
    }
    res.words.push_back(word);
    ASSERT_EQ(stress.stress_calc(res, pcm.data(), pcm.size(), 0), 0);
    const auto& out = res.words[0].phones;
    ASSERT_EQ(out.size(), phones.size());
    // Each phone's aligned span within 40 ms of flite's, and the stress on "ae".
    size_t span = spans.front().first == "sil" ? 1 : 0;
    // With a leading silence, span runs one ahead of i, so each phone meets its own reference
    // times. This pairing holds only while there is no pause inside the word.
    for (size_t i = 0; i < out.size(); ++i, ++span) {
        EXPECT_NEAR(out[i].mbtm, spans[span].second.first, 40) << i << " " << phones[i];
        EXPECT_NEAR(out[i].metm, spans[span].second.second, 40) << i << " " << phones[i];
        EXPECT_EQ(out[i].stress, i == 3) << i;
    }
}
