// The pinyin mode over the real engine on a stand-in Chinese set-up: no Mandarin acoustic
// model is to be had, so every Mandarin phone (initial, or final with its tone) is tied to
// the nearest English phone model of the default English kit (YK_EN_KIT_DIR; table
// kNearestEnglish), and triphones to the English triphone of the tied phones where the
// kit has one. The speech is Mandarin read by espeak-ng's "cmn-latn-pinyin" voice.
//
// The set-up, written into a scratch folder by the suite:
//   zh.jmbi          the kit's model with one HMM per Mandarin phone and triphone
//   zh.* lists, alphabet, lexicon tree: syllables ("zhong1 zh ong1") and GBK characters
//                    with their readings (the polyphones zhong1|zhong4 and chang2|zhang3)
//   zh_main.wfst     a loop over the loop syllables only: ta1, chang2 and zhang3 can never
//                    be recognised, so a reference of them matches nothing
//   zh_gram.bin      trigram grammar of a few syllable sentences and every loop syllable
//   words.txt        segmenter dictionary and adaptation word list (characters, syllables)
//   sr.conf          the kit's extractor section (its cms/hlda copied), set "zh"
//   res.pack         Chinese tables: syllable phones, character readings, rescoring,
//                    syllable-to-character and similar-phone tables, fluency model
//   eval.cfg         category "zh" (eval_lang_type 1), every channel on set "zh"
// Acoustically the tie is rough (tones are not told apart at all), so only the structure
// of the results is checked, never scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "an4_features.h"
#include "base/logger.h"
#include "en_kit.h"
#include "eval/yk_asr_pron_eval.h"
#include "kit_common.h"
#include "program_runner.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "tests/support/log_capture.h"
#include "tests/support/stream_invariance.h"
#include "tests/text/w2p_kit.h"

namespace {

const std::string kKit = YK_EN_KIT_DIR;
const std::string kTone = "{::cmd{f_tdet=true}}";

// Mandarin phone (tone dropped) -> nearest English phone of the kit.
// clang-format off
const std::map<std::string, std::string> kNearestEnglish = {
    // initials; those spelled like an English phone keep it
    {"b", "b"}, {"p", "p"}, {"m", "m"}, {"f", "f"}, {"d", "d"}, {"t", "t"}, {"n", "n"}, {"l", "l"},
    {"g", "g"}, {"k", "k"}, {"h", "hh"}, {"j", "jh"}, {"q", "ch"}, {"x", "sh"}, {"zh", "zh"}, {"ch", "ch"},
    {"sh", "sh"}, {"r", "r"}, {"z", "z"}, {"c", "s"}, {"s", "s"}, {"w", "w"}, {"y", "y"},
    // finals
    {"a", "aa"}, {"o", "ao"}, {"e", "ah"}, {"i", "iy"}, {"u", "uw"}, {"ai", "ay"}, {"ei", "ey"}, {"ao", "aw"},
    {"ou", "ow"}, {"an", "ae"}, {"en", "ah"}, {"ang", "aa"}, {"eng", "ah"}, {"ong", "ow"}, {"er", "er"},
    {"ia", "aa"}, {"ie", "eh"}, {"iao", "aw"}, {"iu", "ow"}, {"ian", "eh"}, {"in", "ih"}, {"iang", "aa"},
    {"ing", "ih"}, {"uo", "ao"}, {"ui", "ey"}, {"uan", "aa"}, {"un", "ah"}};
// clang-format on

// Syllables: phones (initial, toned final), and whether the recogniser's loop has them.
struct Syllable {
    const char* name;
    std::vector<std::string> phones;
    bool loop;
};
// clang-format off
const std::vector<Syllable> kSyllables = {
    {"wo3", {"w", "o3"}, true},      {"ai4", {"ai4"}, true},          {"zhong1", {"zh", "ong1"}, true},
    {"zhong4", {"zh", "ong4"}, true}, {"guo2", {"g", "uo2"}, true},    {"ni3", {"n", "i3"}, true},
    {"hao3", {"h", "ao3"}, true},     {"shi4", {"sh", "i4"}, true},    {"ren2", {"r", "en2"}, true},
    {"da4", {"d", "a4"}, true},       {"xiao3", {"x", "iao3"}, true},  {"bu4", {"b", "u4"}, true},
    {"mei3", {"m", "ei3"}, true},     {"hen3", {"h", "en3"}, true},    {"lai2", {"l", "ai2"}, true},
    {"kan4", {"k", "an4"}, true},     {"ta1", {"t", "a1"}, false},     {"chang2", {"ch", "ang2"}, false},
    {"zhang3", {"zh", "ang3"}, false}};
// clang-format on

// GBK characters, their UTF-8 form (what the document shows) and readings.
struct Character {
    std::string gbk, utf8;
    std::vector<std::string> readings;
};
const std::vector<Character> kCharacters = {
    {"\xCE\xD2", "\xE6\x88\x91", {"wo3"}},                // wo
    {"\xB0\xAE", "\xE7\x88\xB1", {"ai4"}},                // ai
    {"\xD6\xD0", "\xE4\xB8\xAD", {"zhong1", "zhong4"}},   // zhong
    {"\xB9\xFA", "\xE5\x9B\xBD", {"guo2"}},               // guo
    {"\xCB\xFB", "\xE4\xBB\x96", {"ta1"}},                // ta
    {"\xB3\xA4", "\xE9\x95\xBF", {"chang2", "zhang3"}}};  // chang / zhang

// What espeak-ng reads.
const std::string kSpoken = "wo3 ai4 zhong1 guo2";

const Syllable& syllable(const std::string& name) {
    for (const auto& s : kSyllables)
        if (name == s.name) return s;
    static const Syllable none{"", {}, false};
    return none;
}

std::string base_phone(const std::string& phone) {
    std::string out = phone;
    while (!out.empty() && std::isdigit(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

// Writes the set-up described above into `dir` (absolute); 0, or -1 with `error`.
int write_setup(const std::string& dir, std::string& error) {
    const std::string base = dir + "/";
    DX_SR::GmmModelSet model;
    if (model.read_binary(kKit + "/en.jmbi") != 0)
        return (error = "cannot read " + kKit + "/en.jmbi", -1);
    std::set<std::string> english;
    for (const auto& h : model.hmms())
        english.insert(std::string(DX_SR::GmmModelSet::name_text(h.name)));

    std::vector<std::string> lexicon, main_lexicon, main_words;
    std::set<std::string> phones;
    for (const auto& s : kSyllables) {
        lexicon.push_back(std::string(s.name) + "_0 " + s.name + " " + enkit::join(s.phones));
        if (s.loop) {
            main_lexicon.push_back(lexicon.back());
            main_words.push_back(s.name);
        }
        phones.insert(s.phones.begin(), s.phones.end());
    }
    for (const auto& c : kCharacters)
        for (size_t k = 0; k < c.readings.size(); ++k)
            lexicon.push_back(c.gbk + "_" + std::to_string(k) + " " + c.gbk + " " +
                              enkit::join(syllable(c.readings[k]).phones));

    const auto english_of = [&](const std::string& phone) -> std::string {
        if (phone == "sil") return phone;
        const auto it = kNearestEnglish.find(base_phone(phone));
        return it == kNearestEnglish.end() ? "" : it->second;
    };
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const auto& p : phones) {
        const std::string target = english_of(p);
        if (target.empty() || !english.count(target))
            return (error = "no English phone for " + p, -1);
        if (target != p) aliases.emplace_back(p, target);
    }
    const std::vector<std::string> triphones = enkit::triphone_names(lexicon);
    for (const auto& t : triphones) {
        const size_t minus = t.find('-'), plus = t.find('+');
        const std::string centre = english_of(t.substr(minus + 1, plus - minus - 1));
        const std::string tied =
            english_of(t.substr(0, minus)) + "-" + centre + "+" + english_of(t.substr(plus + 1));
        aliases.emplace_back(t, english.count(tied) ? tied : centre);
    }
    if (enkit::add_hmm_aliases(model, aliases, error) != 0) return -1;
    if (model.write_binary(base + "zh.jmbi") != 0) return (error = "cannot write zh.jmbi", -1);

    enkit::RecogniserSet set;
    set.prefix = "zh";
    set.model = &model;
    set.lexicon = lexicon;
    set.main_lexicon = main_lexicon;
    set.main_words = main_words;
    set.lm_corpus =
        kSpoken +
        "\nni3 hao3\nwo3 shi4 zhong1 guo2 ren2\nni3 lai2 kan4\nwo3 hen3 hao3\nbu4 da4 bu4 xiao3\n";
    for (const auto& w : main_words) set.lm_corpus += w + "\n";
    set.tied = {SILENCE_WORD, SHORT_PAUSE_WORD};
    set.tied.insert(set.tied.end(), triphones.begin(), triphones.end());
    if (enkit::write_recogniser_set(base, set, error) != 0) return -1;

    // The kit's extractor settings and the files they name.
    std::string sr;
    if (!enkit::read_text(kKit + "/sr.conf", sr))
        return (error = "cannot read the kit's sr.conf", -1);
    const size_t open = sr.find("<Extractor>\n<en>\n"), close = sr.find("</en>\n</Extractor>");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return (error = "the kit's sr.conf has no extractor section \"en\"", -1);
    const size_t body = open + std::string("<Extractor>\n<en>\n").size();
    const std::string extractor = sr.substr(body, close - body);
    for (const std::string& value : enkit::extractor_values(extractor)) {
        std::error_code missing, ec;
        if (value.find('/') != std::string::npos ||
            !std::filesystem::is_regular_file(kKit + "/" + value, missing))
            continue;
        std::filesystem::copy_file(kKit + "/" + value, base + value,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return (error = "cannot copy " + value + ": " + ec.message(), -1);
    }
    if (!enkit::write_text(base + "sr.conf",
                           enkit::sr_configuration("zh", "zh", extractor, "zh.jmbi")))
        return (error = "cannot write sr.conf", -1);

    std::string words, base_words, word2pinyin, mono_syll;
    for (const auto& c : kCharacters) {
        words += c.gbk + "\n";
        base_words += c.gbk + "\n";
        word2pinyin += c.gbk + " " + enkit::join(c.readings) + "\n";
    }
    for (const auto& s : kSyllables) {
        words += std::string(s.name) + "\n";
        std::string counts;
        for (size_t k = 0; k < s.phones.size(); ++k) counts += k == 0 ? "1" : "-1";
        mono_syll += std::string(s.name) + " " + enkit::join(s.phones, "-") + " " +
                     enkit::join(s.phones, "-") + " " + counts + "\n";
    }
    if (!enkit::write_text(base + "words.txt", words))
        return (error = "cannot write words.txt", -1);
    const std::map<std::string, std::string> resources = {
        {"base_words", base_words},
        {"punctuation", ",\n.\n?\n!\n"},
        {"fluency", enkit::fluency_model(model)},
        {"mono_syll", mono_syll},
        {"word2pinyin", word2pinyin},
        {"pinyin_rescore", "wo3 1.0\n"},
        {"syll2word", "wo3 \xCE\xD2\nguo2 \xB9\xFA\n"},
        {"pinyin_monosim", "zh z 0.8\nong eng 0.8\n"},
    };
    if (enkit::write_resource_package(base, "zh", "stand-in Chinese resources", resources, error) !=
        0)
        return -1;

    std::string cfg = "[zh]\neval_lang_type = 1\ndxsr_env = " + dir + "\n";
    const std::map<std::string, std::string> keys = {
        {"dyn_net.alphabet", base + "zh.alphabet"},
        {"dyn_net.lex", base + "zh.lextree"},
        {"dyn_net.expend_pron_dict", base + "words.txt"},
        {"dyn_net.expend_word_dict_rid", "expand_words"},
        {"dynlm_adapt_word_dict", base + "words.txt"},
        {"dynlm_adapt_alphabet", base + "zh.alphabet"},
        {"resource.package", base + "res.pack"},
        {"reference_processor.base_word_dict_rid", "base_words"},
        {"reference_processor.punctuation_dict_rid", "punctuation"},
        {"fluency.model_rid", "fluency"},
        {"mono_converter.chinese.mono_syll_dict_rid", "mono_syll"},
        {"compare.chinese.word2pinyin_dict_rid", "word2pinyin"},
        {"score_optimization.pinyin_dict_rid", "pinyin_rescore"},
        {"word_substitution.syll2word_dict_rid", "syll2word"},
        {"score_optimization.pinyin_monosim_dict_rid", "pinyin_monosim"},
        {"sentence.max_words_num", "16"},
        {"decoder.rescore.beam", "400"},
        {"word.insert_threshold", "0.01"},
        {"online.mode.vad.vad_mode", "online"},
        {"online.mode.vad.online_frame_classifier.type", "gmm_rtc"},
        {"online.mode.vad.online_frame_classifier.stringent", "2"},
    };
    for (const auto& [k, v] : keys) cfg += k + " = " + v + "\n";
    for (const char* channel : {"rnn", "dnn", "mono_decoder", "pinyin_decoder"})
        for (const char* key : {"feat", "amodel", "wfstdecoder"})
            cfg += std::string(channel) + ".configure." + key + " = zh\n";
    if (!enkit::write_text(base + "eval.cfg", cfg)) return (error = "cannot write eval.cfg", -1);
    return 0;
}

// espeak-ng's Mandarin reading of `pinyin`, at 16 kHz with 0.5 s of silence either side.
// Read slowly with short gaps: at the default rate the tied English models let one
// syllable swallow the next.
int speak(const std::string& dir, const std::string& pinyin, std::vector<int16_t>& pcm,
          std::string& error) {
    const std::string espeak = enkit::find_program("espeak-ng"), sox = enkit::find_program("sox");
    if (espeak.empty() || sox.empty())
        return (error = "espeak-ng or sox missing (scripts/setup installs them)", -1);
    const std::string raw = dir + "/spoken_raw.wav", wav = dir + "/spoken.wav";
    if (enkit::run_program(
            {espeak, "-v", "cmn-latn-pinyin", "-s", "110", "-g", "4", "-w", raw, pinyin}, "", "",
            error) != 0)
        return (error = "espeak-ng failed " + error, -1);
    if (enkit::run_program(
            {sox, "-R", raw, "-r", "16000", "-b", "16", "-c", "1", wav, "pad", "0.5", "0.5"}, "", "",
            error) != 0)
        return (error = "sox failed " + error, -1);
    return an4kit::read_pcm16(wav, pcm, error);
}

class PinyinEnKit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new w2p_kit::scratch_dir();
        const std::string dir = scratch_->dir().string();
        if (!std::filesystem::exists(kKit + "/en.jmbi")) {
            setup_error_ = "no kit at " + kKit + ": run tools/enkit/build_kit (scripts/setup)";
            return;
        }
        if (dir.empty() || write_setup(dir, setup_error_) != 0) return;
        std::vector<int16_t> samples;
        if (speak(dir, kSpoken, samples, setup_error_) != 0) return;
        pcm_.assign(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
        // Speech span: first and last sample above 1000 (3 % of full scale).
        size_t first = samples.size(), last = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::abs(static_cast<int>(samples[i])) > 1000) {
                first = std::min(first, i);
                last = i;
            }
        speech_begin_ms_ = static_cast<int>(first / 16);
        speech_end_ms_ = static_cast<int>(last / 16);
        testing::internal::CaptureStderr();
        init_ = MINGW_YK_VOICE_ASR_PronEval_Init((dir + "/eval.cfg").c_str(), "zh");
        init_code_ = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
        init_log_ = testing::internal::GetCapturedStderr();
    }
    static void TearDownTestSuite() {
        if (init_ == 0) MINGW_YK_VOICE_ASR_PronEval_UnInit();
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(setup_error_.empty()) << setup_error_;
        ASSERT_EQ(init_, 0) << init_code_ << "\n" << init_log_.substr(0, 4000);
        ASSERT_GT(speech_end_ms_, speech_begin_ms_ + 500);
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h_), 0)
            << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    }
    void TearDown() override {
        if (h_ != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h_);
    }

    // One pinyin-mode session on the spoken audio; the document, or null with the step.
    nlohmann::json run(const std::string& reference, std::string& why) {
        const auto fail = [&](const char* step) {
            why = std::string(step) + " " + std::to_string(MINGW_YK_VOICE_ASR_PronEval_ErrorCode());
            return nlohmann::json();
        };
        if (MINGW_YK_VOICE_ASR_PronEval_SetParam(h_, YKASR_PARAM_MODE_PINYIN, nullptr) != 0)
            return fail("mode");
        if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(h_) != 0) return fail("begin");
        const char* words = nullptr;
        std::uint64_t words_len = 0;
        if (MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h_, reference.data(), reference.size(),
                                                         &words, &words_len) != 0)
            return fail("reference");
        for (size_t at = 0; at < pcm_.size(); at += 3200)
            if (MINGW_YK_VOICE_ASR_PronEval_Process(h_, pcm_.data() + at,
                                                    std::min<size_t>(3200, pcm_.size() - at)) != 0)
                return fail("process");
        if (MINGW_YK_VOICE_ASR_PronEval_EndSession(h_) != 0) return fail("end");
        const char* json = nullptr;
        std::uint64_t len = 0;
        if (MINGW_YK_VOICE_ASR_PronEval_GetResult(h_, &json, &len) != 0 || json == nullptr)
            return fail("result");
        return nlohmann::json::parse(std::string(json, len));
    }

    // Every reference character has one result word, in order, that shows the character,
    // carries a reading of it, and is timed inside the speech (40 ms of slack for the
    // frame grid); insertions are skipped. The readings given, in order.
    std::vector<std::string> check_words(const nlohmann::json& doc,
                                         const std::vector<const Character*>& ref) {
        std::vector<std::string> readings;
        EXPECT_TRUE(doc.contains("words") && doc["words"].is_array()) << doc.dump();
        if (!doc.contains("words") || !doc["words"].is_array()) return readings;
        size_t i = 0;
        for (const auto& w : doc["words"]) {
            std::printf("  %s/%s tag %d %d-%d\n", w["word"].get<std::string>().c_str(),
                        w["rword"].get<std::string>().c_str(), w["tag"].get<int>(),
                        w["mbtm"].get<int>(), w["metm"].get<int>());
            if (w["tag"].get<int>() == 1) continue;
            if (i >= ref.size()) {
                ADD_FAILURE() << "more result words than reference characters: " << doc.dump();
                break;
            }
            const Character& c = *ref[i++];
            EXPECT_EQ(w["word"].get<std::string>(), c.utf8);
            EXPECT_EQ(w["tag"].get<int>(), 0) << c.utf8;
            const std::string reading = w["rword"].get<std::string>();
            EXPECT_NE(std::find(c.readings.begin(), c.readings.end(), reading), c.readings.end())
                << c.utf8 << " read as \"" << reading << "\"";
            readings.push_back(reading);
            const int begin = w["mbtm"].get<int>(), end = w["metm"].get<int>();
            EXPECT_LT(begin, end) << c.utf8;
            EXPECT_GE(begin, speech_begin_ms_ - 40) << c.utf8;
            EXPECT_LE(end, speech_end_ms_ + 40) << c.utf8;
        }
        EXPECT_EQ(i, ref.size()) << doc.dump();
        return readings;
    }

    static w2p_kit::scratch_dir* scratch_;
    static std::string setup_error_, init_log_, pcm_;
    static int init_, init_code_, speech_begin_ms_, speech_end_ms_;
    void* h_ = nullptr;
};
w2p_kit::scratch_dir* PinyinEnKit::scratch_ = nullptr;
std::string PinyinEnKit::setup_error_;
std::string PinyinEnKit::init_log_;
std::string PinyinEnKit::pcm_;
int PinyinEnKit::init_ = -1;
int PinyinEnKit::init_code_ = 0;
int PinyinEnKit::speech_begin_ms_ = 0;
int PinyinEnKit::speech_end_ms_ = 0;

// Debug entries reach the observer while this lives.
struct debug_logging {
    debug_logging() : level(yk_corvath_logger::logger::instance()->get_logger_leve()) {
        yk_corvath_logger::logger::instance()->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
    }
    ~debug_logging() { yk_corvath_logger::logger::instance()->set_logger_leve(level); }
    yk_corvath_logger::LogLevel level;
};

const char* const kNothingMatched = "pinyin mode with detect tone decode result is empty";

std::string gbk_of(const std::vector<const Character*>& chars) {
    std::string out;
    for (const Character* c : chars) out += c->gbk;
    return out;
}

// The characters read, with tone detection: each gets a result word inside the speech,
// and the polyphone zhong1|zhong4 comes out as one of its readings.
TEST_F(PinyinEnKit, ReadCharactersGetTimedWordsAndThePolyphoneResolves) {
    const std::vector<const Character*> ref = {&kCharacters[0], &kCharacters[1], &kCharacters[2],
                                               &kCharacters[3]};
    debug_logging debug;
    log_capture log;
    std::string why;
    const nlohmann::json doc = run(kTone + gbk_of(ref), why);
    ASSERT_FALSE(doc.is_null()) << why;
    std::printf("speech %d-%d ms\n", speech_begin_ms_, speech_end_ms_);
    // Recognised, not forced: the alignment path stays unused.
    EXPECT_TRUE(log.contains("PronMode : Pinyin")) << log.all().substr(0, 4000);
    EXPECT_FALSE(log.contains(kNothingMatched));
    const std::vector<std::string> readings = check_words(doc, ref);
    ASSERT_EQ(readings.size(), 4u);
    EXPECT_EQ(readings[2].find('|'), std::string::npos);
}

// A reference of syllables the recogniser's loop lacks matches nothing: the forced
// alignment over both readings of the polyphone places every character in the speech,
// and the polyphone takes the reading of the candidate chosen.
TEST_F(PinyinEnKit, NothingMatchedRunsTheForcedAlignment) {
    const std::vector<const Character*> ref = {&kCharacters[4], &kCharacters[5]};
    debug_logging debug;
    log_capture log;
    std::string why;
    const nlohmann::json doc = run(kTone + gbk_of(ref), why);
    ASSERT_FALSE(doc.is_null()) << why;
    EXPECT_TRUE(log.contains(kNothingMatched)) << log.all().substr(0, 4000);
    // One candidate group per reading of the polyphone, in order.
    EXPECT_TRUE(log.contains("BuildNet ReferenceTxt: ta1 chang2 /ta1 zhang3 "))
        << log.all().substr(0, 4000);
    const std::vector<std::string> readings = check_words(doc, ref);
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0], "ta1");
}

// Both sessions above, however the audio is cut into Process calls and whatever the
// handle did before, give the document of the whole buffer on a fresh handle; degenerate
// audio ends cleanly (tests/support/stream_invariance.h).
TEST_F(PinyinEnKit, StreamingAndRepeatedSessionsGiveOneDocument) {
    using namespace yk_test::stream_invariance;
    const std::vector<Case> cases = {
        {"pinyin", YKASR_PARAM_MODE_PINYIN,
         kTone + gbk_of({&kCharacters[0], &kCharacters[1], &kCharacters[2], &kCharacters[3]}), pcm_},
        {"pinyin forced", YKASR_PARAM_MODE_PINYIN, kTone + gbk_of({&kCharacters[4], &kCharacters[5]}), pcm_},
    };
    check_cuts(cases);
    check_histories(cases);
    check_degenerate(cases);
}

}  // namespace
