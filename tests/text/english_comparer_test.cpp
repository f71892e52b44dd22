#include "text/english_comparer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "text/edit_distance.h"
#include "text/mono_comparer.h"

using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_t;
using yk_asr_pronunciation_evaluate::word_t;
using yk_asr_txt_pron_eval::English_Comparer;
using yk_asr_txt_pron_eval::Mono_Comparer;
using yk_asr_txt_pron_eval::yk_asr_audio_libvad_error_code_20171120;

namespace {

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(YK_TEST_FIXTURES) + "/text/comparers/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

word_t make_word(const std::string& text, const std::vector<std::vector<std::string>>& prons) {
    word_t w;
    w.word = text;
    for (const auto& names : prons) {
        pron_t p;
        for (const auto& n : names) p.phones.push_back(phone_t{n});
        w.prons.push_back(p);
    }
    return w;
}

// The process-wide comparer (and through it the phone comparer) loaded once with the
// fixtures: cat k ae t, cut k ah t, kat k ae t, read r iy d | r eh d, red r eh d,
// cats k ae t s; phones aa>ah 0.6, ae>ah 0.5, ah>ae 0.5, iy>ih 0.7.
English_Comparer* loaded() {
    static const bool once = [] {
        return English_Comparer::Instance()->read_model_str(read_fixture("english_words.txt"),
                                                            read_fixture("mono_sim.txt")) == 1;
    }();
    EXPECT_TRUE(once);
    return English_Comparer::Instance();
}

struct text_case {
    const char* a;
    const char* b;
    float expected;
    const char* why;
};

}  // namespace

TEST(EnglishComparer, WrittenWordsOutsideTheModel) {
    English_Comparer empty;  // no word model: letters and length only
    const std::vector<text_case> cases = {
        {"cat", "cat", 1.0f, "equal texts"},
        // c=c, a/u substituted, t=t: 2 of 3 letters; lengths equal.
        {"cat", "cut", static_cast<float>(0.666 * (2.0f / 3.0f) + 0.333 * 1.0), "cat/cut"},
        {"", "abc", 0.0f, "three insertions, length 0/3"},
        // Four aligned letters, three matches; length 3/4.
        {"cat", "cats", static_cast<float>(0.666 * 0.75 + 0.333 * 0.75), "one insertion"},
        // Keeping y=y (1.0) beats two 0.01 substitutions: x deleted, y matched, x
        // inserted, 1 of 3 positions; length 2/2.
        {"xy", "yx", static_cast<float>(0.666 * (1.0f / 3.0f) + 0.333), "swapped letters"},
    };
    for (const text_case& c : cases) EXPECT_FLOAT_EQ(empty.IsEnglishWordSame(c.a, c.b), c.expected) << c.why;
    EXPECT_NEAR(empty.IsEnglishWordSame("cat", "cut"), 0.777f, 0.001f);
}

TEST(EnglishComparer, WrittenWordsInTheModel) {
    English_Comparer* cmp = loaded();
    const std::vector<text_case> cases = {
        {"cat", "kat", 1.0f, "a shared pronunciation"},
        {"red", "read", 1.0f, "the second pronunciation of read is shared"},
        // Phones k=k, ae/ah 0.5 substituted, t=t: 2 of 3 exact; letters 2/3; length 1.
        {"cat", "cut", static_cast<float>(0.4 * (2.0f / 3.0f) + 0.4 * (2.0f / 3.0f) + 0.2), "cat/cut"},
        // Phones k ae t against k ae t s: 3 of 4; letters 3/4; length 3/4.
        {"cat", "cats", static_cast<float>(0.4 * 0.75 + 0.4 * 0.75 + 0.2 * 0.75), "cat/cats"},
        // dog is not in the model: three substitutions, no letter matches; length 1.
        {"cat", "dog", static_cast<float>(0.333), "one word outside the model"},
    };
    for (const text_case& c : cases) EXPECT_FLOAT_EQ(cmp->IsEnglishWordSame(c.a, c.b), c.expected) << c.why;
    EXPECT_FLOAT_EQ(cmp->Comp()("cat", "kat"), 1.0f);
}

TEST(EnglishComparer, WordsWithPronunciations) {
    English_Comparer* cmp = loaded();
    struct word_case {
        word_t a;
        word_t b;
        float expected;
        const char* why;
    };
    const float two_thirds = 2.0f / 3.0f;
    const std::vector<word_case> cases = {
        // k=k 1 + ae>ah 0.5 + t=t 1 over 3 positions; length ratio 1.
        {make_word("cat", {{"k", "ae", "t"}}), make_word("cut", {{"k", "ah", "t"}}),
         static_cast<float>(0.4 * two_thirds + 0.4 * (2.5f / 3.0f) + 0.2), "summed phone similarity"},
        // r=r 1 + iy>ih 0.7 + d=d 1 over 3; letters and length 1.
        {make_word("read", {{"r", "iy", "d"}}), make_word("read", {{"r", "ih", "d"}}),
         static_cast<float>(0.4 + 0.4 * (2.7f / 3.0f) + 0.2), "equal texts, no common pronunciation"},
        // ih>iy has no line (it was malformed): 0, so the tie keeps both gaps: r, -ih, +iy, d
        // gives 2 over 4 positions.
        {make_word("read", {{"r", "ih", "d"}}), make_word("read", {{"r", "iy", "d"}}),
         static_cast<float>(0.4 + 0.4 * 0.5 + 0.2), "the phone table is directional"},
        // Texts differ, so a shared pronunciation gives no 1.0: letters r e d of r e a d
        // 3/4, length 3/4, best combined phone similarity 1.
        {make_word("read", {{"r", "iy", "d"}}), make_word("red", {{"x"}, {"r", "iy", "d"}}),
         static_cast<float>(0.4 * 0.75 + 0.4 * 1.0 + 0.2 * 0.75), "shared pronunciation, different texts"},
        // 3 matches of 4 positions, then the length ratio 3/4; letters 3/4, length 3/4.
        {make_word("cat", {{"k", "ae", "t"}}), make_word("cats", {{"k", "ae", "t", "s"}}),
         static_cast<float>(0.4 * 0.75 + 0.4 * (0.75f * 0.75f) + 0.2 * 0.75), "length ratio 0.75"},
        {make_word("@@", {{"k", "ae", "t"}}), make_word("cut", {{"k", "ah", "t"}}),
         static_cast<float>(0.4 * (2.5f / 3.0f)), "placeholder: phones only"},
        {make_word("cut", {{"k", "ae", "t"}}), make_word("@@", {{"k", "ah", "t"}}),
         static_cast<float>(0.4 * (2.5f / 3.0f)), "placeholder on the recognised side"},
        {make_word("@@", {{"k", "ae", "t"}}), make_word("cut", {{"x"}, {"k", "ae", "t"}}), 1.0f,
         "placeholder with a shared pronunciation"},
        {make_word("@@", {{}}), make_word("cut", {{"k", "ah", "t"}}), 0.0f,
         "placeholder without phones"},
        // Empty pronunciation lists fall back to the model: cat k ae t against cut.
        {make_word("cat", {{}}), make_word("cut", {{"k", "ah", "t"}}),
         static_cast<float>(0.4 * two_thirds + 0.4 * (2.5f / 3.0f) + 0.2), "model pronunciations"},
        // Neither has phones anywhere: letters 0 of 3 (xyz/abc), length 1.
        {make_word("xyz", {{}}), make_word("abc", {{}}), static_cast<float>(0.333), "no phones at all"},
        // Empty texts: letters and length count as equal (nothing to divide); zz/qq are
        // unrelated, so both phones become gaps: 0 over 2 positions.
        {make_word("", {{"zz"}}), make_word("", {{"qq"}}), static_cast<float>(0.4 + 0.2),
         "empty texts"},
        // No pronunciation at all: the written-word comparison.
        {make_word("cat", {}), make_word("cut", {{"k", "ah", "t"}}),
         static_cast<float>(0.4 * two_thirds + 0.4 * two_thirds + 0.2), "written form"},
    };
    for (const word_case& c : cases) {
        EXPECT_FLOAT_EQ(cmp->IsEnglishWordSame2(c.a, c.b), c.expected) << c.why;
        EXPECT_FLOAT_EQ(cmp->Comp2()(c.a, c.b), c.expected) << c.why;
    }
}

TEST(EnglishComparer, PronunciationHelpers) {
    const word_t a = make_word("a", {{}, {"ah"}, {"ey", "x"}});
    const word_t b = make_word("b", {{"ey", "x"}});
    const word_t c = make_word("c", {{}});
    EXPECT_TRUE(English_Comparer::pron_equal(a, b));
    EXPECT_FALSE(English_Comparer::pron_equal(c, c));
    EXPECT_FALSE(English_Comparer::pron_equal(a, c));

    English_Comparer::phone_lists out{{"kept"}};
    EXPECT_EQ(English_Comparer::pron_to_monos(a, out), 1);
    EXPECT_EQ(out, (English_Comparer::phone_lists{{"kept"}, {"ah"}, {"ey", "x"}}));
}

TEST(EnglishComparer, LoadMessagesAndBadLines) {
    log_capture log;
    English_Comparer cmp;
    EXPECT_EQ(cmp.read_model_str("pen p eh n\nlonely\n\npen p ih n\n", "eh ih 0.4\n"), 1);
    EXPECT_TRUE(log.contains(3, "English_Comparer::read_model skip bad case lonely, part length less than 2"));
    EXPECT_TRUE(log.contains(1, "English_Comparer::read_model load word size: 1"));
    EXPECT_TRUE(log.contains(1, "Mono_Comparer::read_model size: 1"));
    // "lonely" is not in the model: letters and length only.
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame("lonely", "lonely!"),
                    static_cast<float>(0.666 * (6.0f / 7.0f) + 0.333 * (6.0f / 7.0f)));
    // pen has two pronunciations, pin none in this model.
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame2(make_word("pen", {{}}), make_word("pin", {{"p", "ih", "n"}})),
                    static_cast<float>(0.4 * (2.0f / 3.0f) + 0.4 * 1.0 + 0.2));
}

TEST(EnglishComparer, FailedWordStreamLoadsNothing) {
    log_capture log;
    yk_asr_audio_libvad_error_code_20171120 = 0;
    English_Comparer cmp;
    std::istringstream words("dot d aa t\n");
    std::istringstream sims("qq ww 0.3\n");
    words.setstate(std::ios::failbit);
    EXPECT_EQ(cmp.read_model(words, sims), 0);
    EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 200051);
    EXPECT_FLOAT_EQ(Mono_Comparer::Instance()->MonoSim("qq", "ww"), 0.0f);  // table not read
    EXPECT_TRUE(log.contains(3, "English_Comparer::read_model failed, input res stream is bad\xA3\xAC"
                                "word2pinyin load failed"));
    yk_asr_audio_libvad_error_code_20171120 = 0;
}

TEST(EnglishComparer, FailedPhoneStreamKeepsTheWords) {
    yk_asr_audio_libvad_error_code_20171120 = 0;
    English_Comparer cmp;
    std::istringstream words("dot d aa t\ndaut d aa t\n");
    std::istringstream sims("qq ww 0.3\n");
    sims.setstate(std::ios::failbit);
    EXPECT_EQ(cmp.read_model(words, sims), 0);
    EXPECT_EQ(yk_asr_audio_libvad_error_code_20171120, 0);
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame("dot", "daut"), 1.0f);
}

TEST(EnglishComparer, InstanceKindAndThreshold) {
    English_Comparer* cmp = English_Comparer::Instance();
    EXPECT_EQ(cmp, English_Comparer::Instance());
    EXPECT_EQ(cmp->Type(), 0);
    EXPECT_EQ(cmp->Init(), 0);
    EXPECT_FALSE(cmp->CompPinyin());
    English_Comparer fresh;
    EXPECT_FLOAT_EQ(fresh.english_wer_threshold(), 0.3f);
    fresh.SetEnglishWerThreshold(0.45f);
    EXPECT_FLOAT_EQ(fresh.english_wer_threshold(), 0.45f);
}

TEST(EnglishComparer, ConcurrentAlignmentsAgree) {
    English_Comparer* cmp = loaded();
    std::vector<word_t> ref = {make_word("cat", {{"k", "ae", "t"}}), make_word("read", {{"r", "iy", "d"}}),
                               make_word("red", {})};
    std::vector<word_t> hyp = {make_word("cut", {{"k", "ah", "t"}}), make_word("red", {{"r", "eh", "d"}})};
    const auto sim = cmp->Comp2();
    auto run = [&] {
        std::vector<std::string> r, h;
        std::vector<yk_asr_txt_pron_eval::MatchStatus> st;
        const float total = yk_asr_txt_pron_eval::EditDistance::Instance()->Process(ref, hyp, &r, &h, &st, sim);
        return std::make_pair(total, st);
    };
    const auto expected = run();
    std::vector<decltype(run())> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) results[t] = run();
        });
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

// A model with a word on two lines, a one-field line and an empty one, all ending in CRLF.
TEST(EnglishComparer, ModelLinesRepeatedWordsBadLinesAndCrlf) {
    log_capture log;
    English_Comparer cmp;
    const std::string model =
        "tomato t ah m ey t ow\r\n"
        "zed z eh d\r\n"
        "x\r\n"
        "\r\n"
        "  tomato\tt ah m aa t ow \r\n"
        "tomahto t ah m aa t ow\r\n"
        "potato p ah t ey t ow";  // last line without an end
    EXPECT_EQ(cmp.read_model_str(model, ""), 1);
    EXPECT_TRUE(log.contains(3, "English_Comparer::read_model skip bad case x, part length less than 2"));
    EXPECT_TRUE(log.contains(1, "English_Comparer::read_model load word size: 4"));

    // tomato/tomahto: letters t o m a +h t o, 6 matches of 7 positions; length 6/7.
    const float six_sevenths = 6.0f / 7.0f;
    const std::vector<text_case> cases = {
        {"tomato", "tomahto", 1.0f, "only tomato's second pronunciation is tomahto's"},
        {"tomahto", "tomato", 1.0f, "the same from the other side"},
        // Outside the model on either side: z=z, e/a 0.01, d=d gives 2 of 3; length 1.
        {"zed", "zad", static_cast<float>(0.666 * (2.0f / 3.0f) + 0.333), "recognised word missing"},
        {"zad", "zed", static_cast<float>(0.666 * (2.0f / 3.0f) + 0.333), "reference word missing"},
    };
    for (const text_case& c : cases) EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame(c.a, c.b), c.expected) << c.why;

    // Texts differ, so the pronunciations decide: tomato's second one (read from the model,
    // its CR gone) equals the given one, combined phone similarity 1.
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame2(make_word("tomato", {{}}),
                                           make_word("tomahto", {{"t", "ah", "m", "aa", "t", "ow"}})),
                    static_cast<float>(0.4 * six_sevenths + 0.4 * 1.0 + 0.2 * six_sevenths));
    // potato's last phone has no line end after it: ow equals the given ow.
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame2(make_word("potato", {{}}),
                                           make_word("potahto", {{"p", "ah", "t", "ey", "t", "ow"}})),
                    static_cast<float>(0.4 * six_sevenths + 0.4 * 1.0 + 0.2 * six_sevenths));
}

TEST(EnglishComparer, ModelsReadInTurnAddUpUntilCleared) {
    English_Comparer cmp;
    {
        log_capture log;
        // The first text does not end its line: the second must not run into it.
        EXPECT_EQ(cmp.read_model_str("pen p eh n", ""), 1);
        EXPECT_EQ(cmp.read_model_str("pin p eh n\npen p ih n\n", ""), 1);
        EXPECT_TRUE(log.contains(1, "English_Comparer::read_model load word size: 2"));
    }
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame("pen", "pin"), 1.0f);
    // pen p ih n (second text) against pit: no model line for pit, letters p=p e/i t/n.
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame2(make_word("pen", {{}}), make_word("pit", {{"p", "ih", "n"}})),
                    static_cast<float>(0.4 * (1.0f / 3.0f) + 0.4 * 1.0 + 0.2));

    cmp.clear_tables();
    {
        log_capture log;
        std::istringstream words("zad z ae d\nzed z ae d\n");
        std::istringstream sims("");
        EXPECT_EQ(cmp.read_model(words, sims), 1);
        EXPECT_TRUE(log.contains(1, "English_Comparer::read_model load word size: 2"));
    }
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame("zed", "zad"), 1.0f);
    // pen and pin are gone: letters p=p e/i n=n 2 of 3, length 1.
    EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame("pen", "pin"), static_cast<float>(0.666 * (2.0f / 3.0f) + 0.333));

    // clear_tables cleared the shared phone table too: put the fixture's back for the
    // tests that share this process.
    std::istringstream table(read_fixture("mono_sim.txt"));
    EXPECT_EQ(Mono_Comparer::Instance()->read_model(table), 1);
}

// A model sorted by word (as the kit's is), longer than any read buffer, a word on two
// adjacent lines: the words at its end keep their phones, both lines count once.
TEST(EnglishComparer, LongSortedModelStream) {
    std::string text = "ended eh n d ih d\nendid eh n d ih d\nfiler f ay l er\n";
    char word[16];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(word, sizeof word, "filler%04d", i);
        text += std::string(word) + " f ih l er\n";
        if (i == 1500) text += std::string(word) + " f ay l er\n";
    }
    text += "zz z iy z iy\nzzz z iy z iy";
    log_capture log;
    English_Comparer cmp;
    std::istringstream words(text);
    std::istringstream sims("");
    EXPECT_EQ(cmp.read_model(words, sims), 1);
    EXPECT_TRUE(log.contains(1, "English_Comparer::read_model load word size: 3005"));
    const std::vector<text_case> cases = {
        {"ended", "endid", 1.0f, "first lines"},
        {"filler0000", "filler2999", 1.0f, "either side of the buffer"},
        {"filler1500", "filer", 1.0f, "second line of a word"},
        {"zz", "zzz", 1.0f, "last line, without an end"},
        // f ih l er against f ay l er: ih>ay has no value, so both gaps, 3 of 5 positions;
        // letters f i l (l) e r (1 4 9 9): 5 matches of 10 positions, length 5/10.
        {"filler1499", "filer", static_cast<float>(0.4 * 0.5 + 0.4 * (3.0f / 5.0f) + 0.2 * 0.5),
         "the word before the one on two lines"},
    };
    for (const text_case& c : cases) EXPECT_FLOAT_EQ(cmp.IsEnglishWordSame(c.a, c.b), c.expected) << c.why;
}
