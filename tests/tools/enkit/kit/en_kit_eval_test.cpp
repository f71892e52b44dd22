// The default English kit (YK_EN_KIT_DIR, made by tools/enkit/build_kit) through the
// exported interface over the real engine, on the held-out recordings of
// pocketsphinx-testdata (five card and five LibriVox recordings, never trained on):
// Init, every English mode, and quality checks with their thresholds stated at each
// test. Every case is printed so that a drift shows where it happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "an4_features.h"
#include "base/resource_packer.h"
#include "eval/modes/pron_evaluate_server_mode_sentence_realtime.h"
#include "eval/pron_evaluate_server.h"
#include "eval/pron_evaluate_server_testing.h"
#include "en_kit.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/an4_eval_stream.h"
#include "tests/support/debian_data.h"
#include "tests/support/token_distance.h"

namespace {

namespace pe = yk_asr_pronunciation_evaluate;
using yk_test::an4_session;
using yk_test::join_words;

const std::string kKit = YK_EN_KIT_DIR;

struct Recording {
    std::string name, audio;
    std::vector<std::string> words;
    std::string pcm;
    /// The teacher's word alignment: (start frame, end frame) per transcript word.
    std::vector<std::pair<int, int>> teacher;
};

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// heldout/utterances.txt ("name|audio|transcript") and heldout/<name>.words.
std::vector<Recording> load_held_out(std::string& error) {
    std::vector<Recording> out;
    std::ifstream in(kKit + "/heldout/utterances.txt");
    if (!in) return (error = "no " + kKit + "/heldout/utterances.txt: build the kit (scripts/setup)", out);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        Recording r{line.substr(0, a), line.substr(a + 1, b - a - 1), split(line.substr(b + 1)), "", {}};
        std::vector<int16_t> samples;
        if (an4kit::read_pcm16(r.audio, samples, error) != 0) return out;
        r.pcm.assign(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
        std::ifstream words(kKit + "/heldout/" + r.name + ".words");
        int s = 0, e = 0;
        std::string w;
        while (words >> s >> e >> w) r.teacher.emplace_back(s, e);
        out.push_back(std::move(r));
    }
    return out;
}

class EnKitEval : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        const yk_test::an4_engine_start started = yk_test::start_engine(kKit + "/eval.cfg");
        init_ = started.result;
        init_code_ = started.code;
        init_log_ = started.log;
        recordings_ = load_held_out(load_error_);
    }
    static void TearDownTestSuite() { MINGW_YK_VOICE_ASR_PronEval_UnInit(); }
    void SetUp() override {
        ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
        ASSERT_TRUE(std::filesystem::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
        ASSERT_EQ(init_, 0) << init_code_ << "\n" << init_log_.substr(0, 4000);
        ASSERT_EQ(recordings_.size(), 10u) << load_error_;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h_), 0) << MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    }
    void TearDown() override {
        if (h_ != nullptr) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h_);
    }

    nlohmann::json run(int mode, const std::string& reference, const std::string& pcm, const char* merge = nullptr) {
        an4_session s;
        s.mode = mode;
        s.reference = reference;
        s.merge = merge;
        std::string why;
        nlohmann::json doc = yk_test::run_an4_session(h_, s, pcm, &why);
        EXPECT_FALSE(doc.is_null()) << "mode " << mode << " \"" << reference << "\": " << why;
        return doc;
    }
    const Recording& find(const std::string& name) {
        for (const auto& r : recordings_)
            if (r.name == name) return r;
        ADD_FAILURE() << "no recording " << name;
        return recordings_.front();
    }

    static int init_, init_code_;
    static std::string init_log_, load_error_;
    static std::vector<Recording> recordings_;
    void* h_ = nullptr;
};
int EnKitEval::init_ = -1;
int EnKitEval::init_code_ = 0;
std::string EnKitEval::init_log_;
std::string EnKitEval::load_error_;
std::vector<Recording> EnKitEval::recordings_;

double num(const nlohmann::json& v) { return v.is_number() ? v.get<double>() : -1.0; }

// Bounds: each the figure measured on the current kit plus a stated slack. The scores
// run on the calibrated scale (a correct reading near 80-95) and the vocabulary of the
// free recognition holds none of the transcripts' rarer words; the figures before both
// changes are given in brackets.
// Own transcript against the best other one (no merging): smallest margin 0.76 points
// (cards003, "seven of clubs", 94.95 against "ten of clubs" 94.19: the two transcripts
// differ in one short word; the others 27.0 to 60.2), so at least 0.5 (3.6, bound 2).
constexpr double kOwnTranscriptMargin = 0.76 - 0.26;
// Entries other than the expected tag that are not matches: with a word added, 3 of 92
// spoken words and their insertions (9 over a vocabulary of 3,000 words, 3 before the
// calibration); with the middle word removed, 2 (7, 4); the own transcript with
// merging, 3 (5, 3) insertion or deletion tags over its 92 words. Slack 3 each.
constexpr int kAddedWordFalseAlarms = 3 + 3, kRemovedWordFalseAlarms = 2 + 3, kOwnTextTags = 3 + 3;
// Free talk over the ten recordings: 70 word errors over 92 words, 76.1 % (71 over a
// vocabulary of 3,000 words; 56, 60.9 %, when the transcripts' words were in it); slack
// 5 words (at most 81.5 %).
constexpr std::size_t kFreeTalkWordErrors = 70 + 5;
// Own transcripts with merging: median sentence score 89.3 (target 85; 62.5 before the
// calibration), lowest 81.2 (53.7 while readings whose free recognition matched less
// than half of the words skipped the forced alignment: cards001, "ten" and "clubs",
// outside the vocabulary, heard as other words), slack 10.
constexpr double kNativeMedianScore = 85.0, kNativeLowestScore = 81.2 - 10.0;

size_t word_count(const nlohmann::json& doc) {
    return doc.contains("words") && doc["words"].is_array() ? doc["words"].size() : 0;
}

// `bytes` of 16-bit PCM noise, uniform within `half_width` of zero, from a seeded generator.
std::string faint_noise(size_t bytes, unsigned seed, int half_width) {
    std::string pcm(bytes, '\0');
    unsigned x = seed;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        x = x * 1664525u + 1013904223u;
        const int16_t s = static_cast<int16_t>(static_cast<int>(x >> 16) % (2 * half_width + 1) - half_width);
        pcm[i] = static_cast<char>(s & 0xFF);
        pcm[i + 1] = static_cast<char>((s >> 8) & 0xFF);
    }
    return pcm;
}

std::string tags_of(const nlohmann::json& doc) {
    std::string out;
    if (word_count(doc) > 0)
        for (const auto& w : doc["words"])
            out += (out.empty() ? "" : " ") + w["word"].get<std::string>() + ":" + std::to_string(w["tag"].get<int>());
    return out;
}

// Every mode the English category serves gives a result with a score on the 0-100
// scale and result words, on a real held-out recording.
TEST_F(EnKitEval, ServesEveryEnglishMode) {
    const Recording& card3 = find("cards003");  // "seven of clubs"
    const Recording& card4 = find("cards004");  // "five five"
    const Recording& book = find("librivox0880");
    const Recording& other = find("librivox0890");
    const struct {
        int mode;
        std::string reference;
        const Recording* audio;
        bool words;  // result words expected
    } cases[] = {
        {YKASR_PARAM_MODE_WORD, "seven", &card3, true},
        {YKASR_PARAM_MODE_WORD_REALTIME, "five|nine|queen", &card4, true},
        {YKASR_PARAM_MODE_SENTENCE, join_words(book.words), &book, true},
        {YKASR_PARAM_MODE_PARAGRAPH, join_words(book.words), &book, true},
        {YKASR_PARAM_MODE_FREETALK, "", &book, true},
        {YKASR_PARAM_MODE_DIALOGUE, join_words(other.words) + "|" + join_words(book.words), &book, true},
        {YKASR_PARAM_MODE_MULTI_SENTENCE, join_words(other.words) + " | " + join_words(book.words), &book, true},
    };
    for (const auto& c : cases) {
        const nlohmann::json doc = run(c.mode, c.reference, c.audio->pcm);
        ASSERT_FALSE(doc.is_null()) << c.mode;
        std::printf("mode %d on %s: score %.2f: %s\n", c.mode, c.audio->name.c_str(), num(doc["score"]),
                    tags_of(doc).c_str());
        EXPECT_GE(num(doc["score"]), 0.0) << c.mode;
        EXPECT_LE(num(doc["score"]), 100.0) << c.mode;
        if (c.words) {
            EXPECT_GT(word_count(doc), 0u) << c.mode << " " << doc.dump();
        }
    }
}

// The debug word mode runs on the kit's own monophone channel (no second folder): one
// result word, the reference word, tagged 0, whose reference phones spell the kit's
// pronunciation of "seven" (pocketsphinx-en-us: S EH V AH N) with times inside the
// recording; the record's accuracy stays on 0-1 and its score -1.
TEST_F(EnKitEval, ServesTheWordDebugModeFromItsPhoneWordChannel) {
    const Recording& card3 = find("cards003");  // "seven of clubs"
    const nlohmann::json doc = run(YKASR_PARAM_MODE_WORD_DEBUG, "seven", card3.pcm);
    ASSERT_FALSE(doc.is_null());
    std::printf("mode 1 on %s: %s\n", card3.name.c_str(), doc.dump().c_str());
    ASSERT_EQ(word_count(doc), 1u) << doc.dump();
    const auto& w = doc["words"][0];
    EXPECT_EQ(w["word"], "seven");
    EXPECT_EQ(w["tag"], 0);
    EXPECT_GE(num(doc["pron_accuracy"]), 0.0);
    EXPECT_LE(num(doc["pron_accuracy"]), 1.0);
    EXPECT_EQ(num(doc["score"]), -1.0);
    std::vector<std::string> reference;
    const int duration_ms = static_cast<int>(card3.pcm.size() / 32);
    for (const auto& p : w["phones"]) {
        if (p["tag"].get<int>() != 1) reference.push_back(p["rphone"].get<std::string>());
        if (p["mbtm"].get<int>() != -1) {
            EXPECT_LE(p["mbtm"].get<int>(), p["metm"].get<int>()) << p.dump();
            EXPECT_LE(p["metm"].get<int>(), duration_ms) << p.dump();
        }
    }
    EXPECT_EQ(reference, (std::vector<std::string>{"s", "eh", "v", "ah", "n"}));
}

// Phone-words stay inside the debug mode: the reference processing splits "_ih_" at its
// underscores into the word "ih" (which the dictionary lacks: tagged 4), the other
// words' tags are those of the text without it, and the free talk mode's recognition
// (the English channel's loop) says no phone-word.
TEST_F(EnKitEval, PhoneWordsStayOutOfOtherModes) {
    const Recording& book = find("librivox0880");  // "he was not an ill disposed young man"
    std::vector<std::string> with = book.words;
    with.insert(with.begin() + 4, "_ih_");
    const nlohmann::json plain = run(YKASR_PARAM_MODE_SENTENCE, join_words(book.words), book.pcm, "false");
    const nlohmann::json marked = run(YKASR_PARAM_MODE_SENTENCE, join_words(with), book.pcm, "false");
    std::printf("without: %s\nwith \"_ih_\": %s\n", tags_of(plain).c_str(), tags_of(marked).c_str());
    ASSERT_EQ(word_count(plain), book.words.size()) << plain.dump();
    ASSERT_EQ(word_count(marked), book.words.size() + 1) << marked.dump();
    for (size_t i = 0, j = 0; j < word_count(marked); ++j) {
        const auto& w = marked["words"][j];
        if (j == 4) {
            EXPECT_EQ(w["word"], "ih") << w.dump();
            EXPECT_EQ(w["tag"], 4) << w.dump();
            continue;
        }
        EXPECT_EQ(w["word"], plain["words"][i]["word"]) << j;
        EXPECT_EQ(w["tag"], plain["words"][i]["tag"]) << j;
        ++i;
    }
    const nlohmann::json free = run(YKASR_PARAM_MODE_FREETALK, "", book.pcm);
    std::printf("free talk: %s\n", tags_of(free).c_str());
    ASSERT_GT(word_count(free), 0u) << free.dump();
    for (const auto& w : free["words"]) EXPECT_EQ(w["word"].get<std::string>().find('_'), std::string::npos) << w.dump();
}

// The kit's eval.cfg puts the monophone channel on the network and decoder set "mono"
// of sr.conf over the kit's extractor and model "en" (loaded once), and the set's
// networks and grammars are files of the kit, over the kit's alphabet and tree.
// The free recognition's vocabulary is the 5,000 most probable words alone: the
// held-out transcripts' rarer words (checked by hand against the word list's
// probabilities) stay out of it, so free talk on the held-out recordings is not handed
// their words, while the common ones are there on their own merit.
TEST(EnKitFiles, MainVocabularyHoldsNoRareHeldOutWord) {
    std::ifstream in(kKit + "/main_words.txt");
    ASSERT_TRUE(in) << "no " << kKit << "/main_words.txt: run scripts/setup";
    std::set<std::string> main;
    for (std::string w; std::getline(in, w);)
        if (!w.empty()) main.insert(w);
    EXPECT_EQ(main.size(), 5000u);
    for (const char* rare : {"dashwood", "amiable", "prudently", "disposed", "spades", "clubs", "queen", "leisure"})
        EXPECT_EQ(main.count(rare), 0u) << rare;
    for (const char* common : {"the", "of", "was", "man", "young", "four", "seven"}) EXPECT_EQ(main.count(common), 1u) << common;
}

// Every part of a spoken number in the word map is a lexicon word, so the kit joins the
// compounds' pronunciations from lexicon pronunciations.
TEST(EnKitFiles, NumberWordsAreMadeOfLexiconWords) {
    std::ifstream words_in(kKit + "/words.txt");
    ASSERT_TRUE(words_in) << "no " << kKit << "/words.txt: run scripts/setup";
    std::set<std::string> words;
    for (std::string w; std::getline(words_in, w);) words.insert(w);
    std::istringstream map(enkit::spoken_word_map());
    size_t parts = 0;
    for (std::string written, spoken; map >> written >> spoken;) {
        std::istringstream pieces(spoken);
        for (std::string part; std::getline(pieces, part, '-'); ++parts)
            EXPECT_EQ(words.count(part), 1u) << written << " " << spoken << ": " << part;
    }
    EXPECT_GT(parts, 200u);
}

std::string kit_resource(const std::string& rid) {
    yk_asr_resource_packer::resource_packer pack;
    EXPECT_TRUE(pack.load_packer(kKit + "/res.pack"));
    yk_asr_resource_packer::resource_t res;
    EXPECT_TRUE(pack.get_resource(rid, res)) << rid;
    return res.data;
}

// Per word, the rest of each of its lines (fields after the first, joined by one blank).
std::map<std::string, std::vector<std::string>> lines_by_word(const std::string& text) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string word, field, rest;
        if (!(f >> word)) continue;
        while (f >> field) rest += (rest.empty() ? "" : " ") + field;
        out[word].push_back(rest);
    }
    return out;
}

// One item of each list joined by `sep`, every combination, the first list's varying slowest.
std::vector<std::string> every_join(const std::vector<std::vector<std::string>>& lists,
                                    const std::string& sep) {
    std::vector<std::string> out = {""};
    for (size_t k = 0; k < lists.size(); ++k) {
        std::vector<std::string> longer;
        for (const auto& head : out)
            for (const auto& item : lists[k]) longer.push_back(k == 0 ? item : head + sep + item);
        out = longer;
    }
    return out;
}

std::vector<std::string> hyphen_parts(const std::string& word) {
    std::vector<std::string> parts;
    std::istringstream in(word);
    for (std::string part; std::getline(in, part, '-');) parts.push_back(part);
    return parts;
}

// Every spoken form of the word map is a lexicon word, the compounds outside the free
// recognition's main loop. A compound's pronunciations are every combination of its parts'
// (eleven's two and hundreds' three make six); its stress lines every combination of its parts'
// (the dictionary's own line of twenty-first, without stress marks, is gone); each of its
// pronunciations has a phone-letter line spelling it, hyphen included, phones spelt
// together sharing their letters (the x of sixty spells k and s).
TEST(EnKitFiles, SpokenFormsAreLexiconWordsOutsideTheMainLoop) {
    std::set<std::string> words, main;
    {
        std::ifstream words_in(kKit + "/words.txt"), main_in(kKit + "/main_words.txt");
        ASSERT_TRUE(words_in && main_in) << "no kit at " << kKit << ": run scripts/setup";
        for (std::string w; std::getline(words_in, w);) words.insert(w);
        for (std::string w; std::getline(main_in, w);) main.insert(w);
    }
    std::map<std::string, std::vector<std::string>> lexicon;  // word -> phones, blank-separated
    {
        std::ifstream in(kKit + "/en.lexicon");
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            std::string label, word, phone, pron;
            f >> label >> word;
            while (f >> phone) pron += (pron.empty() ? "" : " ") + phone;
            lexicon[word].push_back(pron);
        }
    }
    const auto stress = lines_by_word(kit_resource("stress_words"));
    const auto letters = lines_by_word(kit_resource("phone_letters"));
    std::set<std::string> forms;
    std::istringstream map(enkit::spoken_word_map());
    for (std::string written, spoken; map >> written >> spoken;) forms.insert(spoken);
    size_t compounds = 0;
    for (const auto& form : forms) {
        EXPECT_EQ(words.count(form), 1u) << form;
        if (form.find('-') == std::string::npos) continue;
        EXPECT_EQ(main.count(form), 0u) << form;
        ++compounds;
        std::vector<std::vector<std::string>> part_prons, part_stress;
        for (const auto& part : hyphen_parts(form)) {
            part_prons.push_back(lexicon[part]);
            part_stress.push_back(stress.count(part) ? stress.at(part)
                                                     : std::vector<std::string>());
        }
        const std::vector<std::string> prons = every_join(part_prons, " ");
        EXPECT_EQ(lexicon[form], prons) << form;
        // Stress lines: "phones marked-phones", each field joined across the parts.
        std::vector<std::vector<std::string>> phones_of, marks_of;
        for (const auto& lines : part_stress) {
            phones_of.emplace_back();
            marks_of.emplace_back();
            for (const auto& l : lines) {
                phones_of.back().push_back(l.substr(0, l.find(' ')));
                marks_of.back().push_back(l.substr(l.find(' ') + 1));
            }
        }
        const std::vector<std::string> joined_phones = every_join(phones_of, "-"),
                                       joined_marks = every_join(marks_of, "-");
        std::vector<std::string> expected_stress;
        for (size_t i = 0; i < joined_phones.size(); ++i)
            expected_stress.push_back(joined_phones[i] + " " + joined_marks[i]);
        ASSERT_TRUE(stress.count(form)) << form;
        EXPECT_EQ(stress.at(form), expected_stress) << form;
        for (const auto& pron : prons) {
            std::string dashed = pron, hashed = pron;
            std::replace(dashed.begin(), dashed.end(), ' ', '-');
            std::replace(hashed.begin(), hashed.end(), ' ', '#');
            EXPECT_TRUE(
                std::any_of(stress.at(form).begin(), stress.at(form).end(),
                            [&](const std::string& l) { return l.rfind(dashed + " ", 0) == 0; }))
                << form << ": " << pron;
            const std::vector<std::string>& lines =
                letters.count(form) ? letters.at(form) : std::vector<std::string>();
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind(hashed + " ", 0) == 0;
            });
            if (line == lines.end()) {
                ADD_FAILURE() << form << ": " << pron << " has no letters";
                continue;
            }
            // A group repeated on the next phone is the same letters spelling both.
            std::string spelt, last;
            std::istringstream groups(line->substr(hashed.size() + 1));
            for (std::string group; std::getline(groups, group, '#'); last = group)
                if (group != last) spelt += group;
            EXPECT_EQ(spelt, form) << *line;
        }
    }
    EXPECT_EQ(compounds, 172u);
    EXPECT_EQ(lexicon["eleven-hundreds"].size(), 6u);
    EXPECT_EQ(letters.at("sixty-fifth").at(0), "s#ih#k#s#t#iy#f#ih#f#th s#i#x#x#t#y-#f#i#f#th");
    EXPECT_EQ(letters.at("twenty-second").at(0),
              "t#w#eh#n#t#iy#s#eh#k#ah#n#d t#w#e#n#t#y-#s#e#c#o#n#d");
    EXPECT_EQ(stress.at("twenty-second").at(0),
              "t-w-eh-n-t-iy-s-eh-k-ah-n-d t-w-'\xC9\x9B-n-t-i-s-'\xC9\x9B-k-\xC9\x99-n-d");
    for (const auto& l : stress.at("twenty-first")) EXPECT_NE(l.find('\''), std::string::npos) << l;
}

TEST(EnKitFiles, NamesItsPhoneWordChannel) {
    ASSERT_TRUE(std::filesystem::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
    std::ifstream cfg_in(kKit + "/eval.cfg");
    std::map<std::string, std::string> cfg;
    for (std::string line; std::getline(cfg_in, line);) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) cfg[line.substr(0, eq)] = line.substr(eq + 3);
    }
    EXPECT_EQ(cfg["mono_decoder.configure.feat"], "en");
    EXPECT_EQ(cfg["mono_decoder.configure.amodel"], "en");
    EXPECT_EQ(cfg["mono_decoder.configure.wfstdecoder"], "mono");
    for (const char* channel : {"rnn", "dnn"}) EXPECT_EQ(cfg[std::string(channel) + ".configure.wfstdecoder"], "en");
    // One alphabet and tree, the kit's, serve the network builder, the word-to-pronunciation
    // service and the adaptation grammar of every mode.
    for (const char* key : {"dyn_net.alphabet", "dynlm_adapt_alphabet"}) {
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::equivalent(cfg[key], kKit + "/en.alphabet", ec)) << key << " " << cfg[key];
    }

    std::ifstream conf_in(kKit + "/sr.conf");
    std::stringstream conf_text;
    conf_text << conf_in.rdbuf();
    const std::string conf = conf_text.str();
    // "<section>...</section>" under "<list>" as key -> value.
    auto section = [&](const std::string& list, const std::string& name) {
        std::map<std::string, std::string> out;
        const size_t from = conf.find("<" + list + ">"), to = conf.find("</" + list + ">");
        if (from == std::string::npos || to == std::string::npos) return out;
        const size_t begin = conf.find("<" + name + ">\n", from), end = conf.find("</" + name + ">", begin);
        if (begin == std::string::npos || begin > to || end == std::string::npos) return out;
        std::istringstream lines(conf.substr(begin, end - begin));
        for (std::string line; std::getline(lines, line);) {
            const size_t blank = line.find(' ');
            out[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
        }
        out["<present>"] = "1";
        return out;
    };
    EXPECT_TRUE(section("Models", "mono").empty()) << "the channel shares the model \"en\"";
    auto net = section("WfstNetwork", "mono");
    ASSERT_EQ(net["<present>"], "1") << conf;
    EXPECT_EQ(net["dict_file"], "en.alphabet");
    EXPECT_EQ(net["lexicon_tree"], "en.lextree");
    EXPECT_EQ(net["bin_file"], "mono_main.wfst");
    EXPECT_EQ(net["big_lm"], "mono_lm.bin");
    EXPECT_EQ(net["gram_wfst"], "mono_gram.bin");
    EXPECT_EQ(net["reverse_gram_wfst"], "mono_rgram.bin");
    for (const char* key : {"dict_file", "lexicon_tree", "bin_file", "big_lm", "gram_wfst", "reverse_gram_wfst"})
        EXPECT_GT(std::filesystem::file_size(kKit + "/" + net[key]), 0u) << key;
    const auto decoder = section("WfstDecoder", "mono");
    ASSERT_EQ(decoder.count("0"), 1u) << conf;
    EXPECT_EQ(decoder.at("0"), "mono");
    // The English channel keeps its own networks, which hold no phone-word.
    EXPECT_EQ(section("WfstNetwork", "en")["bin_file"], "en_main.wfst");
}

// The real-time sentence class, which no mode id selects, over the engine base of a
// handle: every reference word gets a result word once the session ends.
TEST_F(EnKitEval, ServesTheRealtimeSentenceMode) {
    const Recording& book = find("librivox0880");
    pe::pron_evaluate_server_mode_sentence_realtime mode(pe::server_of_handle(h_)->engine_base());
    ASSERT_EQ(mode.begin_session(), 1);
    const std::string reference = join_words(book.words);
    ASSERT_EQ(mode.set_reference_text(reference.data(), reference.size(), nullptr), 1);
    for (size_t at = 0; at < book.pcm.size(); at += 3200)
        ASSERT_EQ(mode.process(book.pcm.data() + at, std::min<size_t>(3200, book.pcm.size() - at)), 1) << at;
    ASSERT_EQ(mode.end_session(), 1);
    const YKASR_PronEvalRes* records = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(mode.get_result(&records, &count), 1);
    ASSERT_EQ(count, 1u);
    nlohmann::json doc;
    YKASR_PronEvalRes_to_json(*records, doc);
    std::printf("realtime sentence: score %.2f: %s\n", num(doc["score"]), tags_of(doc).c_str());
    EXPECT_EQ(word_count(doc), book.words.size());
    EXPECT_GT(num(doc["score"]), 0.0);
}

// Forced alignment (sentence mode against the own transcript, no merging): at least 85 %
// of the words start and end within 50 ms of the teacher's alignment.
TEST_F(EnKitEval, WordBoundariesFollowTheTeacher) {
    int words = 0, close = 0;
    for (const auto& r : recordings_) {
        ASSERT_EQ(r.teacher.size(), r.words.size()) << "teacher alignment of " << r.name;
        const nlohmann::json doc = run(YKASR_PARAM_MODE_SENTENCE, join_words(r.words), r.pcm, "false");
        ASSERT_EQ(word_count(doc), r.words.size()) << r.name << " " << doc.dump();
        std::string line = r.name + ":";
        for (size_t i = 0; i < r.words.size(); ++i) {
            const auto& w = doc["words"][i];
            const int begin = w["mbtm"].get<int>(), end = w["metm"].get<int>();
            const int tb = r.teacher[i].first * 10, te = r.teacher[i].second * 10;
            const bool ok = std::abs(begin - tb) <= 50 && std::abs(end - te) <= 50;
            char cell[96];
            std::snprintf(cell, sizeof cell, " %s %d-%d/%d-%d%s", r.words[i].c_str(), begin, end, tb, te, ok ? "" : "!");
            line += cell;
            ++words;
            close += ok ? 1 : 0;
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("%d of %d words within 50 ms\n", close, words);
    EXPECT_GE(close * 100, words * 85);
}

// Correct native readings score high: the median sentence score of the ten recordings
// against their own transcripts (with merging, as a host evaluates) is at least 85 (the
// kit's calibration target; measured 87.6, the lowest 53.7). The calibration was chosen on
// learner speech, never on these recordings.
TEST_F(EnKitEval, NativeReadingsScoreHigh) {
    std::vector<double> scores;
    for (const auto& r : recordings_) {
        scores.push_back(num(run(YKASR_PARAM_MODE_SENTENCE, join_words(r.words), r.pcm, "true")["score"]));
        std::printf("%s: %.1f\n", r.name.c_str(), scores.back());
    }
    ASSERT_EQ(scores.size(), 10u);
    std::sort(scores.begin(), scores.end());
    const double median = (scores[4] + scores[5]) / 2;
    std::printf("median %.1f\n", median);
    EXPECT_GE(median, kNativeMedianScore);
    EXPECT_GE(scores.front(), kNativeLowestScore);
}

// Each recording scores higher against its own transcript than against every other
// recording's transcript (sentence mode, no merging), by at least kOwnTranscriptMargin
// points: all ten. One test per recording (ten evaluations each), so that the ten run side
// by side.
class EnKitEvalOwnTranscript : public EnKitEval, public ::testing::WithParamInterface<int> {};

TEST_P(EnKitEvalOwnTranscript, ScoresHighest) {
    const Recording& r = recordings_[static_cast<size_t>(GetParam())];
    double own = -1, best_other = -1;
    std::string line = r.name;
    for (const auto& t : recordings_) {
        const double score = num(run(YKASR_PARAM_MODE_SENTENCE, join_words(t.words), r.pcm, "false")["score"]);
        if (&r == &t)
            own = score;
        else
            best_other = std::max(best_other, score);
        char cell[32];
        std::snprintf(cell, sizeof cell, " %6.2f%s", score, &r == &t ? "*" : " ");
        line += cell;
    }
    std::printf("%s: margin %.2f\n", line.c_str(), own - best_other);
    EXPECT_GE(own - best_other, kOwnTranscriptMargin);
}

INSTANTIATE_TEST_SUITE_P(EachHeldOutRecording, EnKitEvalOwnTranscript, ::testing::Range(0, 10));

// A reference word the recording does not say comes back as a deletion, in at least 9 of
// the 10 recordings (10 on the current model), while the spoken words stay matches (up to
// kAddedWordFalseAlarms entries otherwise), so that tagging every word a deletion fails.
TEST_F(EnKitEval, AddedWordIsTaggedAsDeletion) {
    const std::vector<std::string> unspoken = {"garden", "yellow", "window", "letter", "money"};
    int deleted = 0, false_alarms = 0;
    for (size_t i = 0; i < recordings_.size(); ++i) {
        const Recording& r = recordings_[i];
        const size_t cut = r.words.size() / 2;
        std::vector<std::string> more = r.words;
        more.insert(more.begin() + static_cast<long>(cut), unspoken[i % unspoken.size()]);
        const nlohmann::json b = run(YKASR_PARAM_MODE_SENTENCE, join_words(more), r.pcm, "true");
        bool gone = false;
        int refs = 0;
        if (word_count(b) > 0)
            for (const auto& w : b["words"]) {
                const int tag = w["tag"].get<int>();
                if (tag == 1) {
                    ++false_alarms;
                } else if (refs++ == static_cast<int>(cut)) {
                    gone = tag == 2;
                } else if (tag != 0) {
                    ++false_alarms;
                }
            }
        deleted += gone ? 1 : 0;
        std::printf("%s with \"%s\": %s: %s\n", r.name.c_str(), more[cut].c_str(), tags_of(b).c_str(),
                    gone ? "deletion" : "NO deletion");
    }
    std::printf("%d other entries not tagged 0\n", false_alarms);
    EXPECT_GE(deleted, 9);
    EXPECT_LE(false_alarms, kAddedWordFalseAlarms);
}

// A spoken word left out of the reference comes back as an insertion at its place, in at
// least 8 of the 10 recordings (8 on the current kit, 9 before the calibration and the
// vocabulary without the transcripts' rarer words: in cards001 the short "of" between
// "ten" and "clubs", both outside the vocabulary, is not heard as a word of its own, and
// in cards002 the insertion lands one word early, before "queen"). Every other entry
// stays a match, up to kRemovedWordFalseAlarms.
TEST_F(EnKitEval, RemovedWordIsTaggedAsInsertion) {
    int inserted = 0, false_alarms = 0;
    for (const Recording& r : recordings_) {
        const size_t cut = r.words.size() / 2;
        std::vector<std::string> fewer = r.words;
        fewer.erase(fewer.begin() + static_cast<long>(cut));
        const nlohmann::json a = run(YKASR_PARAM_MODE_SENTENCE, join_words(fewer), r.pcm, "true");
        bool found = false;
        int refs = 0;  // reference words before the entry
        if (word_count(a) > 0)
            for (const auto& w : a["words"]) {
                const int tag = w["tag"].get<int>();
                const bool expected =
                    !found && tag == 1 &&
                    (refs == static_cast<int>(cut) ||
                     (r.words[cut - 1] == r.words[cut] && refs == static_cast<int>(cut) - 1));
                found = found || expected;
                if (!expected && tag != 0) ++false_alarms;
                if (tag != 1) ++refs;
            }
        inserted += found ? 1 : 0;
        std::printf("%s without \"%s\": %s: %s\n", r.name.c_str(), r.words[cut].c_str(), tags_of(a).c_str(),
                    found ? "insertion" : "NO insertion");
    }
    std::printf("%d other entries not tagged 0\n", false_alarms);
    EXPECT_GE(inserted, 8);
    EXPECT_LE(false_alarms, kRemovedWordFalseAlarms);
}

// Read against its own transcript with merging (the free recognition's words join the
// reference network), a recording keeps its words matched: insertion and deletion tags
// over the ten recordings stay at most kOwnTextTags.
TEST_F(EnKitEval, OwnTextStaysNearlyFreeOfInsertionsAndDeletions) {
    int tagged = 0, words = 0;
    for (const Recording& r : recordings_) {
        const nlohmann::json doc = run(YKASR_PARAM_MODE_SENTENCE, join_words(r.words), r.pcm, "true");
        ASSERT_GT(word_count(doc), 0u) << r.name << " " << doc.dump();
        for (const auto& w : doc["words"]) {
            const int tag = w["tag"].get<int>();
            tagged += tag == 1 || tag == 2 ? 1 : 0;
            words += tag == 1 ? 0 : 1;
        }
        std::printf("%s: %s\n", r.name.c_str(), tags_of(doc).c_str());
    }
    std::printf("%d insertion or deletion tags over %d reference words\n", tagged, words);
    EXPECT_EQ(words, 92);
    EXPECT_LE(tagged, kOwnTextTags);
}

// The pause a learner leaves before stopping the recording leaves the evaluation as it
// was: after 1 s and after 2 s of faint noise (within 8 of 32,768) each reading gets the
// same score and tags, and the median move from the reading without the pause stays
// within kPauseMedianMove points. While the whole-recording statistics took the pause in,
// 2 s moved the scores by a median of 4.8 points (cards004 94.2 -> 70.1) and 1 s and 2 s
// differed. (cards002 ends 0.24 s after its last word, inside the statistics' margin, so
// any pause moves its statistics: 93.9 -> 86.5.)
TEST_F(EnKitEval, APauseBeforeTheRecordingStopsLeavesTheScore) {
    constexpr double kPauseMedianMove = 1.0, kPauseLargestMove = 10.0;
    const std::string pause = faint_noise(64000, 777, 8);
    std::vector<double> moves;
    for (const Recording& r : recordings_) {
        const std::string reference = join_words(r.words);
        const nlohmann::json plain = run(YKASR_PARAM_MODE_SENTENCE, reference, r.pcm, "true");
        const nlohmann::json one = run(YKASR_PARAM_MODE_SENTENCE, reference, r.pcm + pause.substr(0, 32000), "true");
        const nlohmann::json two = run(YKASR_PARAM_MODE_SENTENCE, reference, r.pcm + pause, "true");
        std::printf("%s: %.2f, after 1 s %.2f, after 2 s %.2f\n", r.name.c_str(), num(plain["score"]),
                    num(one["score"]), num(two["score"]));
        ASSERT_GT(word_count(two), 0u) << r.name << " " << two.dump();
        EXPECT_NEAR(num(one["score"]), num(two["score"]), 0.01) << r.name;
        EXPECT_EQ(tags_of(one), tags_of(two)) << r.name;
        moves.push_back(std::fabs(num(two["score"]) - num(plain["score"])));
    }
    std::sort(moves.begin(), moves.end());
    std::printf("moves by the pause: median %.2f, largest %.2f\n", (moves[4] + moves[5]) / 2, moves.back());
    EXPECT_LE((moves[4] + moves[5]) / 2, kPauseMedianMove);
    EXPECT_LE(moves.back(), kPauseLargestMove);
}

// A reading recorded in a window of more than 10 whole seconds (2 s of faint noise
// before it and after it up to 11.1 s) is confirmed by forced alignment like a short
// one: an in-vocabulary word the free recognition heard as another becomes the
// reference word's match, so no substitution tag remains. Scored on the free
// recognition alone, these four readings kept 1, 4, 2 and 2 substitutions. (librivox0870
// is left out: its 23 words multiply to more pronunciations than a reference network
// takes, so its forced alignment cannot be built.)
TEST_F(EnKitEval, ReadingInALongWindowIsConfirmedByForcedAlignment) {
    for (const char* name : {"librivox0880", "librivox0890", "librivox0920", "librivox0930"}) {
        const Recording& r = find(name);
        const std::string noise = faint_noise(11 * 32000 + 3200, 12345, 30);
        ASSERT_LT(r.pcm.size() + 64000, noise.size()) << name;
        const std::string pcm = noise.substr(0, 64000) + r.pcm + noise.substr(64000 + r.pcm.size());
        const nlohmann::json doc = run(YKASR_PARAM_MODE_SENTENCE, join_words(r.words), pcm, "true");
        std::printf("%s in 11.1 s: %s\n", name, tags_of(doc).c_str());
        ASSERT_GT(word_count(doc), 0u) << name << " " << doc.dump();
        for (const auto& w : doc["words"])
            EXPECT_NE(w["tag"].get<int>(), 3) << name << ": " << w["word"].get<std::string>();
    }
}

// Written ordinals, decades and the at sign are read as spoken: 2nd as "second" (a
// lexicon word, so a match), 22nd and 1990s as the kit's words joined from their parts
// (lexicon words too, not out of vocabulary), 90's as 90s; phones as cmudict gives the
// words. Before, 2nd was read "two" and the letters n, d, and a reference with 1990s, 90's
// or @ was refused.
TEST_F(EnKitEval, WrittenOrdinalsDecadesAndTheAtSignAreReadAsSpoken) {
    const Recording& card1 = find("cards001");  // "ten of clubs"
    const struct {
        const char* reference;
        const char* word;
        const char* phones;
        int tag;
    } cases[] = {
        {"2nd of clubs", "second", "s eh k ah n d", 0},
        // Both of twenty's pronunciations join second; the card says "ten", closer to "twenny".
        {"22nd of clubs", "twenty-second", "t w eh n iy s eh k ah n d", 0},
        {"1990s clubs", "nineteen-nineties", "n ay n t iy n n ay n t iy z", 0},
        {"90's clubs", "nineties", "n ay n t iy z", 0},
        {"90\xA1\xAFs clubs", "nineties", "n ay n t iy z", 0},  // typeset apostrophe
        {"10th of clubs", "tenth", "t eh n th", 0},
        {"@ clubs", "at", "ae t", 0},
    };
    for (const auto& c : cases) {
        const nlohmann::json doc = run(YKASR_PARAM_MODE_SENTENCE, c.reference, card1.pcm, "true");
        ASSERT_GT(word_count(doc), 0u) << c.reference << " " << doc.dump();
        const nlohmann::json* first = nullptr;
        for (const auto& w : doc["words"])
            if (w["tag"].get<int>() != 1) {
                first = &w;
                break;
            }
        ASSERT_NE(first, nullptr) << c.reference;
        EXPECT_EQ((*first)["word"].get<std::string>(), c.word) << c.reference;
        EXPECT_EQ((*first)["tag"].get<int>(), c.tag) << c.reference;
        std::string phones;
        if ((*first)["phones"].is_array())
            for (const auto& p : (*first)["phones"]) phones += (phones.empty() ? "" : " ") + p["phone"].get<std::string>();
        EXPECT_EQ(phones, c.phones) << c.reference;
    }
}

// A compound of the word map is a lexicon word with what every lexicon word has: in the
// word mode with phone letters asked for, "22nd" is "twenty-second", tagged 0, its phones
// spell one of the kit's pronunciations of it, each phone has letters, the letters spell
// the word with the hyphen riding after twenty's, and stress stands on the primary vowel
// of each part (twenty, second: one "eh" each).
TEST_F(EnKitEval, ACompoundOfTheWordMapHasLettersAndStress) {
    std::set<std::string> prons;
    {
        std::ifstream lexicon(kKit + "/en.lexicon");
        ASSERT_TRUE(lexicon) << "no " << kKit << "/en.lexicon: run scripts/setup";
        for (std::string line; std::getline(lexicon, line);) {
            std::istringstream f(line);
            std::string label, word, phone, pron;
            f >> label >> word;
            if (word != "twenty-second") continue;
            while (f >> phone) pron += (pron.empty() ? "" : " ") + phone;
            prons.insert(pron);
        }
    }
    EXPECT_EQ(prons,
              (std::set<std::string>{"t w eh n t iy s eh k ah n d", "t w eh n iy s eh k ah n d"}));

    const Recording& card1 = find("cards001");  // "ten of clubs"
    const nlohmann::json doc = run(YKASR_PARAM_MODE_WORD, "{::cmd{f_p2l=true}} 22nd", card1.pcm);
    ASSERT_EQ(word_count(doc), 1u) << doc.dump();
    const nlohmann::json& word = doc["words"][0];
    EXPECT_EQ(word["word"], "twenty-second");
    EXPECT_EQ(word["tag"], 0);
    ASSERT_TRUE(word["phones"].is_array()) << word.dump();
    std::string phones, letters, stressed;
    for (const auto& p : word["phones"]) {
        const std::string phone = p["phone"].get<std::string>(),
                          rletter = p["rletter"].get<std::string>();
        EXPECT_FALSE(rletter.empty()) << phone << " " << word.dump();
        phones += (phones.empty() ? "" : " ") + phone;
        letters += rletter;
        if (p["stress"].get<bool>()) stressed += (stressed.empty() ? "" : " ") + phone;
    }
    EXPECT_EQ(prons.count(phones), 1u) << phones;
    EXPECT_EQ(letters, "twenty-second");
    EXPECT_EQ(stressed, "eh eh");
}

// Letters that spell two phones reach the result: in the word mode with phone letters
// asked for, the x of "box" and of "65th" (sixty-fifth) is the letters of both its k and
// its s, and the letters spell the word once a group repeated on the next phone counts once.
TEST_F(EnKitEval, PhonesSpeltTogetherShareTheirLetters) {
    struct Case {
        const char* reference;
        const char* word;
    };
    const Recording& card1 = find("cards001");  // "ten of clubs"
    for (const Case& c : {Case{"box", "box"}, Case{"65th", "sixty-fifth"}}) {
        const nlohmann::json doc = run(YKASR_PARAM_MODE_WORD, std::string("{::cmd{f_p2l=true}} ") + c.reference,
                                       card1.pcm);
        ASSERT_EQ(word_count(doc), 1u) << doc.dump();
        const nlohmann::json& word = doc["words"][0];
        EXPECT_EQ(word["word"], c.word);
        ASSERT_TRUE(word["phones"].is_array()) << word.dump();
        std::vector<std::string> phones, rletters;
        std::string letters;
        for (const auto& p : word["phones"]) {
            phones.push_back(p["phone"].get<std::string>());
            rletters.push_back(p["rletter"].get<std::string>());
            EXPECT_FALSE(rletters.back().empty()) << phones.back() << " " << word.dump();
            if (rletters.size() < 2 || rletters.back() != rletters[rletters.size() - 2]) letters += rletters.back();
        }
        const size_t k = static_cast<size_t>(std::find(phones.begin(), phones.end(), "k") - phones.begin());
        ASSERT_LT(k + 1, phones.size()) << word.dump();
        EXPECT_EQ(phones[k + 1], "s");
        EXPECT_EQ(rletters[k], "x");
        EXPECT_EQ(rletters[k + 1], "x");
        EXPECT_EQ(letters, c.word) << word.dump();
    }
}

// Free talk (no reference) on each held-out recording: the recognised words against the
// transcript, word errors (substitutions, insertions, deletions) over the 92 transcript
// words at most kFreeTalkWordErrors.
TEST_F(EnKitEval, FreeTalkWordErrorsStayUnderTheMeasuredFigure) {
    std::size_t errors = 0, words = 0;
    for (const Recording& r : recordings_) {
        const nlohmann::json doc = run(YKASR_PARAM_MODE_FREETALK, "", r.pcm);
        std::vector<std::string> heard;
        if (word_count(doc) > 0)
            for (const auto& w : doc["words"]) heard.push_back(w["word"].get<std::string>());
        const std::size_t e = yk_test::edit_distance(r.words, heard);
        std::printf("%s: %zu errors over %zu words: %s\n", r.name.c_str(), e, r.words.size(), join_words(heard).c_str());
        errors += e;
        words += r.words.size();
    }
    std::printf("free talk: %zu word errors over %zu words (%.1f %%)\n", errors, words,
                words > 0 ? 100.0 * static_cast<double>(errors) / static_cast<double>(words) : 0.0);
    EXPECT_EQ(words, 92u);
    EXPECT_LE(errors, kFreeTalkWordErrors);
}

}  // namespace
