// Real speech: the an4 continuous model of the CMU Sphinx test data, converted to an
// aligner set, aligns recordings of that data through HSEG_DecodeFeat with features made
// as the model's own front end makes them (no built-in feature category matches them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "hseg_model.h"
#include "recognizer/acoustic/aligner/hseg.h"
#include "tests/support/an4_force_align.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kModelDir = yk_test::pocketsphinx_testdata("an4_ci_cont");
const std::string kDict = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");

// Phones of each word's first pronunciation in the dictionary.
std::vector<std::string> phones_of(const std::vector<std::string>& words) {
    std::map<std::string, std::vector<std::string>> wanted;
    for (const auto& w : words) wanted[w];
    std::ifstream in(kDict);
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        auto it = wanted.find(word);
        if (it == wanted.end() || !it->second.empty()) continue;
        for (std::string p; ls >> p;) it->second.push_back(p);
    }
    std::vector<std::string> out;
    for (const auto& w : words) {
        EXPECT_FALSE(wanted[w].empty()) << w << " not in the dictionary";
        out.insert(out.end(), wanted[w].begin(), wanted[w].end());
    }
    return out;
}

// Onset and offset of speech in ms: the first and last 10 ms frame whose energy rises
// above the quiet level (the tenth percentile of the frame energies) by a third of the
// range up to the loudest frame.
std::pair<int, int> speech_span(const std::vector<int16_t>& pcm) {
    std::vector<double> db;
    for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
        double e = 0;
        for (size_t i = at; i < at + 160; ++i) e += static_cast<double>(pcm[i]) * pcm[i];
        db.push_back(10 * std::log10(e / 160 + 1));
    }
    std::vector<double> sorted = db;
    std::sort(sorted.begin(), sorted.end());
    const double quiet = sorted[sorted.size() / 10];
    const double threshold = quiet + (sorted.back() - quiet) / 3;
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(db.size()); ++i) {
        if (db[i] > threshold) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first * 10, (last + 1) * 10};
}

class An4Aligner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(yk_test::debian_data_present(kModelDir));
        ASSERT_TRUE(yk_test::debian_data_present(kDict));
        m_dir = fs::temp_directory_path() / ("yk_hseg_an4_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        HmmModelSet set;
        std::string error;
        ASSERT_EQ(sphinx2hseg::convert_model_dir(kModelDir, {}, set, error), 0) << error;
        const std::string model = (m_dir / "an4.bin").string();
        ASSERT_TRUE(set.WriteFile(model.c_str(), true));
        const std::string config = (m_dir / "eval.cfg").string();
        yk_test::write_file(config, "[cat.hmmalign]\nhmm_model = " + model +
                                        "\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n");
        ASSERT_EQ(HSEG_GetHandle(&m_handle, config.c_str(), "cat.hmmalign"), 0);
        ASSERT_EQ(an4kit::make_model(m_reference, error), 0) << error;
    }
    void TearDown() override {
        if (m_handle != nullptr) HSEG_ReleaseHandle(&m_handle);
        fs::remove_all(m_dir);
    }

    void align(const std::string& recording, const std::vector<std::string>& words, int tolerance_ms = 100) {
        SCOPED_TRACE(recording);
        ASSERT_TRUE(yk_test::debian_data_present(recording));
        std::vector<int16_t> pcm;
        std::string error;
        ASSERT_EQ(an4kit::read_pcm16(recording, pcm, error), 0) << error;
        std::vector<float> frames;
        for (const auto& f : an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm))) frames.insert(frames.end(), f.begin(), f.end());
        const std::vector<std::string> phones = phones_of(words);
        FeatData feat{39 * 4, 16000, 25, 10, static_cast<int32_t>(frames.size() / 39), 39 * 4, frames.data()};
        std::vector<align_mono_t> out;
        ASSERT_EQ(HSEG_DecodeFeat(m_handle, &feat, {phones}, out), 0);
        std::string report;
        for (const auto& u : out) report += u.mono + "[" + std::to_string(u.begin_ms) + "," + std::to_string(u.end_ms) + "] ";
        const auto [onset, offset] = speech_span(pcm);
        std::printf("%s: speech %d..%d ms: %s\n", fs::path(recording).filename().c_str(), onset, offset, report.c_str());
        // The phones in list order between optional silences, contiguous times.
        const size_t lead = !out.empty() && out.front().mono == "sil" ? 1 : 0;
        ASSERT_EQ(out.size(), lead + phones.size() + 1);
        EXPECT_EQ(out.back().mono, "sil");
        EXPECT_EQ(out.front().begin_ms, 0);
        for (size_t i = 0; i < phones.size(); ++i) EXPECT_EQ(out[lead + i].mono, phones[i]) << i;
        for (size_t i = 1; i < out.size(); ++i) {
            EXPECT_EQ(out[i].begin_ms, out[i - 1].end_ms) << i;
            EXPECT_GE(out[i].end_ms, out[i].begin_ms) << i;
        }
        // Where the leading silence ends (0 when the speech starts at once) and the trailing one begins.
        EXPECT_NEAR(out[lead].begin_ms, onset, tolerance_ms) << "onset " << onset;
        EXPECT_NEAR(out.back().begin_ms, offset, tolerance_ms) << "offset " << offset;

        // Every phone boundary against the independent alignment of the same model and
        // features (optional silence, the phones, optional silence): each phone's begin
        // and the last phone's end.
        const int sil = m_reference.getHMM("sil");
        ASSERT_GE(sil, 0);
        std::vector<yk_test::Unit> units{{sil, true}};
        for (const auto& p : phones) {
            units.push_back({m_reference.getHMM(p), false});
            ASSERT_GE(units.back().hmm, 0) << p;
        }
        units.push_back({sil, true});
        const auto spans = yk_test::force_align(m_reference, an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm)), units);
        std::string ref;
        for (size_t i = 0; i < phones.size(); ++i) {
            const auto [first, last] = spans[i + 1];
            ASSERT_GE(first, 0) << i;
            ref += phones[i] + "[" + std::to_string(first * 10) + "," + std::to_string((last + 1) * 10) + "] ";
            m_errors.push_back(std::abs(out[lead + i].begin_ms - first * 10));
        }
        m_errors.push_back(std::abs(out.back().begin_ms - (spans[phones.size()].second + 1) * 10));
        std::printf("  reference: %s\n", ref.c_str());
    }

    std::vector<int> m_errors;  // ms from the independent alignment, every boundary aligned so far
    DX_SR::GmmModelSet m_reference;

    fs::path m_dir;
    HSEG_HANDLE m_handle = nullptr;
};

const std::string kGoForward = yk_test::pocketsphinx_testdata("goforward.raw");
const std::vector<std::string> kGoForwardWords = {"go", "forward", "ten", "meters"};

struct Card {
    const char* file;
    std::vector<std::string> words;
    int tolerance_ms;
};

const Card kCards[] = {
    {"001.wav", {"ten", "of", "clubs"}, 100},
    // Starts inside the F of "four": no leading silence, and the energy onset falls
    // after the faint fricative's first frames.
    {"002.wav", {"four", "queen", "of", "clubs"}, 150},
    {"003.wav", {"seven", "of", "clubs"}, 100},
    {"004.wav", {"five", "five"}, 100},
    {"005.wav", {"eight", "of", "spades", "four", "of", "clubs", "seven", "of", "hearts"}, 100},
};

std::string card_path(const Card& c) { return yk_test::pocketsphinx_testdata(std::string("cards/") + c.file); }

TEST_F(An4Aligner, GoForward) {
    // The context-free models place this recording's boundaries coarsely: a faint noise
    // at 180..240 ms, which the silence model's last state scores badly, goes to the
    // closure state of G (the silence passes once), and the end of "meters" sounds more
    // like S than the dictionary's Z, so Z ends early (some 470 ms before the energy offset,
    // which a faint tail keeps late). Hence a much wider tolerance here.
    align(kGoForward, kGoForwardWords, 500);
}

TEST_F(An4Aligner, Cards) {
    for (const auto& c : kCards) align(card_path(c), c.words, c.tolerance_ms);
}

// The phone boundaries of all six recordings (95: each phone's begin and each
// recording's last phone's end) against a plain Viterbi over the same model and
// features. A boundary's time is the aligner's frame in which the earlier phone was
// left, so where both paths agree it lies up to one 10-ms frame before the reference's
// first frame of the next phone. The aligner also lets a phone's first state take the
// frame in which its predecessor was left (one frame counts twice at each boundary),
// where the reference gives every frame to one state: most boundaries agree within a
// frame, but where the path is ambiguous (the short phones of "of clubs" in 002 and 005)
// they part by up to 400 ms.
// Measured: median 10 ms, 90th percentile 90 ms, 73 of 95 within one frame.
// Asserted: median at most 10 ms (the one frame of the time convention is the margin),
// 90th percentile at most 150 ms (60 ms of margin), at least 70 % within one frame.
TEST_F(An4Aligner, PhoneBoundariesFollowAnIndependentViterbi) {
    align(kGoForward, kGoForwardWords, 500);
    for (const auto& c : kCards) align(card_path(c), c.words, c.tolerance_ms);
    ASSERT_EQ(m_errors.size(), 95u);
    std::vector<int> sorted = m_errors;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[sorted.size() / 2];
    const int p90 = sorted[sorted.size() * 9 / 10];
    const auto within_frame = std::count_if(sorted.begin(), sorted.end(), [](int e) { return e <= 10; });
    std::string all;
    for (int e : sorted) all += " " + std::to_string(e);
    std::printf("boundary errors (ms), median %d, 90th percentile %d, %d within a frame:%s\n", median, p90,
                static_cast<int>(within_frame), all.c_str());
    EXPECT_LE(median, 10);
    EXPECT_LE(p90, 150);
    EXPECT_GE(within_frame * 10, static_cast<long>(sorted.size()) * 7);
}

}  // namespace
