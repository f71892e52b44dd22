// The default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit) carries the text
// front end's data: a reference word that no CMU lexicon holds is evaluated with phones
// from the front end, on a real held-out recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "an4_features.h"
#include "eval/yk_asr_pron_eval.h"
#include "g2p/g2p_text_front_end.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"

namespace {

namespace fs = std::filesystem;

const std::string kKit = YK_EN_KIT_DIR;
// A made-up name: in neither pocketsphinx-en-us's nor festlex-cmu's lexicon.
const std::string kMadeUp = "zorblin";

// The value of `key` in the kit's eval.cfg ("key = value"), empty when absent.
std::string setting(const std::string& key) {
    std::ifstream in(kKit + "/eval.cfg");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t eq = line.find('=', key.size());
        if (eq == std::string::npos || line.find_first_not_of(" \t", key.size()) != eq) continue;
        const size_t v = line.find_first_not_of(" \t", eq + 1);
        return v == std::string::npos ? "" : line.substr(v, line.find_last_not_of(" \t\r") - v + 1);
    }
    return "";
}

bool lexicon_has(const std::string& path, const std::string& head) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, head.size(), head) == 0) return true;
    return false;
}

TEST(EnKitG2p, TheConfigurationNamesTheFrontEndsData) {
    ASSERT_TRUE(fs::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
    const std::string dir = setting("dyn_net.g2p_model_path");
    ASSERT_FALSE(dir.empty()) << kKit << "/eval.cfg sets no dyn_net.g2p_model_path";
    EXPECT_TRUE(fs::path(dir).is_absolute()) << dir;
    EXPECT_TRUE(fs::equivalent(dir, fs::path(kKit) / "g2p")) << dir;
    for (const char* f : {"Conv1.dat", "Conv2.dat", "word_data.dat", "EnText.dat", "polyphoneRules.txt"}) {
        std::error_code ec;
        EXPECT_TRUE(fs::is_regular_file(dir + "/" + f)) << f;
        EXPECT_GT(fs::file_size(dir + "/" + f, ec), 0u) << f;
    }
}

// The kit's front end pronunciation of the made-up name, one phone a field.
std::vector<std::string> front_end_phones(std::string& why) {
    std::vector<std::string> out;
    const std::string dir = setting("dyn_net.g2p_model_path");
    if (dir.empty()) return (why = kKit + "/eval.cfg sets no dyn_net.g2p_model_path", out);
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    const auto fe = yk_asr_pronunciation_evaluate::open_text_front_end(dir);
    std::string phones;
    if (fe == nullptr || !fe->prepare(kMadeUp, phones)) return (why = "the front end over " + dir + " failed", out);
    std::istringstream in(phones);
    for (std::string p; in >> p;) out.push_back(p);
    return out;
}

// Hand-worked from the spelling: "z" first, "blin" read b l ih n at the end.
void expect_sounded_out(const std::vector<std::string>& phones, const std::string& what) {
    ASSERT_GE(phones.size(), 5u) << what;
    EXPECT_EQ(phones.front(), "z") << what;
    EXPECT_EQ(std::vector<std::string>(phones.end() - 4, phones.end()),
              (std::vector<std::string>{"b", "l", "ih", "n"}))
        << what;
}

TEST(EnKitG2p, TheKitsFrontEndSoundsTheMadeUpNameOut) {
    std::string why;
    const std::vector<std::string> phones = front_end_phones(why);
    ASSERT_FALSE(phones.empty()) << why;
    expect_sounded_out(phones, "front end");
}

// Sentence mode on cards003 ("seven of clubs") with the last word replaced by the
// made-up name, the reference alone aligned (no merging with the free recognition, which
// would tag the unspoken name a substitution without phones): the result lists the name,
// tagged WT_OOV (4, a word whose phones came from the front end), with every phone of
// the front end's pronunciation, silence before it included. Without the front end's
// data the reference text is refused (error 100004, "find OOV word").
TEST(EnKitG2p, AWordNoLexiconHoldsIsEvaluated) {
    const std::string ps_dict = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
    ASSERT_TRUE(yk_test::debian_data_present(ps_dict));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("cards/cards.transcription")));
    ASSERT_FALSE(lexicon_has(ps_dict, kMadeUp + " ")) << kMadeUp;
    ASSERT_FALSE(lexicon_has(ps_dict, kMadeUp + "(")) << kMadeUp;
    ASSERT_FALSE(lexicon_has(yk_test::kFestlexCmu, "(\"" + kMadeUp + "\"")) << kMadeUp;
    ASSERT_TRUE(fs::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";

    // The kit's phone set, one a line.
    std::set<std::string> phones;
    {
        std::ifstream in(kKit + "/en.mono");
        for (std::string p; in >> p;) phones.insert(p);
    }
    ASSERT_GT(phones.size(), 30u);
    std::string why;
    const std::vector<std::string> expected = front_end_phones(why);
    ASSERT_FALSE(expected.empty()) << why;

    std::vector<int16_t> samples;
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(yk_test::pocketsphinx_testdata("cards/003.wav"), samples, error), 0) << error;
    const std::string pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);

    const yk_test::an4_engine_start started = yk_test::start_engine(kKit + "/eval.cfg");
    ASSERT_EQ(started.result, 0) << started.code << "\n" << started.log.substr(0, 4000);
    void* h = nullptr;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    yk_test::an4_session s;
    s.mode = YKASR_PARAM_MODE_SENTENCE;
    s.reference = "seven of " + kMadeUp;
    s.merge = "false";
    const nlohmann::json doc = yk_test::run_an4_session(h, s, pcm, &why);
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
    ASSERT_FALSE(doc.is_null()) << why;
    std::printf("%s\n", doc.dump().c_str());

    ASSERT_TRUE(doc.contains("words") && doc["words"].is_array()) << doc.dump();
    const auto it = std::find_if(doc["words"].begin(), doc["words"].end(),
                                 [](const nlohmann::json& w) { return w.value("word", "") == kMadeUp; });
    ASSERT_NE(it, doc["words"].end()) << doc.dump();
    ASSERT_TRUE((*it)["phones"].is_array()) << it->dump();
    std::vector<std::string> got;
    for (const auto& p : (*it)["phones"]) got.push_back(p.value("phone", ""));
    EXPECT_EQ((*it)["tag"], 4) << it->dump();
    EXPECT_EQ(got, expected) << it->dump();
    expect_sounded_out(got, it->dump());
    for (const auto& p : got) EXPECT_TRUE(phones.count(p)) << p << " is not a phone of the kit";
}

// The phones of the kit lexicon's one pronunciation of `word` (en.lexicon lines: key, word,
// phones); empty when it has none or several.
std::vector<std::string> kit_lexicon_phones(const std::string& word) {
    std::vector<std::vector<std::string>> found;
    std::ifstream in(kKit + "/en.lexicon");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key, text;
        if (!(fields >> key >> text) || text != word) continue;
        found.emplace_back();
        for (std::string p; fields >> p;) found.back().push_back(p);
    }
    return found.size() == 1 ? found.front() : std::vector<std::string>();
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A reference word that no lexicon holds but the front end cuts into pieces it knows (a
// hyphenated compound, kept whole in word mode; an apostrophe word, whose 's after a
// hissing sound such as the z of "clubs" sounds as "is") is evaluated with the phones of
// every piece, not of the first alone. A number the lexicon lacks (a part of a hyphenated
// word, or a number with a plural s) is read in English: the front end once guessed
// Chinese for a word of mostly digits, which left the word without phones and the whole
// reference refused as out of vocabulary (decades such as 10s are in the kit's word map).
// Expected phones: the kit lexicon's entries of the pieces, and for the plural its z
// (after the voiced v).
TEST(EnKitG2p, AWordTheLexiconLacksGetsThePhonesOfAllItsPieces) {
    ASSERT_TRUE(fs::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("cards/cards.transcription")));
    const std::vector<std::string> seven = kit_lexicon_phones("seven"), clubs = kit_lexicon_phones("clubs"),
                                    is = kit_lexicon_phones("is"), twelve = kit_lexicon_phones("twelve");
    ASSERT_FALSE(seven.empty() || clubs.empty() || is.empty() || twelve.empty());
    for (const char* w : {"seven-clubs", "clubs's", "12", "12s"}) ASSERT_TRUE(kit_lexicon_phones(w).empty()) << w;
    std::vector<int16_t> samples;
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(yk_test::pocketsphinx_testdata("cards/003.wav"), samples, error), 0) << error;
    const std::string pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);

    const yk_test::an4_engine_start started = yk_test::start_engine(kKit + "/eval.cfg");
    ASSERT_EQ(started.result, 0) << started.code << "\n" << started.log.substr(0, 4000);
    void* h = nullptr;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    const struct {
        int mode;
        const char* reference;
        std::string word;
        std::vector<std::string> phones;
    } cases[] = {
        {YKASR_PARAM_MODE_WORD, "seven-clubs", "seven-clubs", joined(seven, clubs)},
        {YKASR_PARAM_MODE_SENTENCE, "seven of clubs's", "clubs's", joined(clubs, is)},
        {YKASR_PARAM_MODE_SENTENCE, "seven of clubs-12", "12", twelve},
        {YKASR_PARAM_MODE_SENTENCE, "seven of 12s", "12s", joined(twelve, {"z"})},
    };
    for (const auto& c : cases) {
        yk_test::an4_session s;
        s.mode = c.mode;
        s.reference = c.reference;
        if (c.mode == YKASR_PARAM_MODE_SENTENCE) s.merge = "false";
        std::string why;
        const nlohmann::json doc = yk_test::run_an4_session(h, s, pcm, &why);
        ASSERT_FALSE(doc.is_null()) << c.reference << ": " << why;
        ASSERT_TRUE(doc.contains("words") && doc["words"].is_array()) << doc.dump();
        const auto it = std::find_if(doc["words"].begin(), doc["words"].end(),
                                     [&](const nlohmann::json& w) { return w.value("word", "") == c.word; });
        ASSERT_NE(it, doc["words"].end()) << doc.dump();
        ASSERT_TRUE((*it)["phones"].is_array()) << it->dump();
        std::vector<std::string> got;
        for (const auto& p : (*it)["phones"]) got.push_back(p.value("phone", ""));
        EXPECT_EQ((*it)["tag"], 4) << it->dump();
        EXPECT_EQ(got, c.phones) << it->dump();
    }
    MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
}

}  // namespace
