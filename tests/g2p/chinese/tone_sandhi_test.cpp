/*
 * Checks the change of a third tone before another third tone and the later step that brings the
 * pinyin text in line with the codes. The rig builds by hand what both steps work on: a list of
 * syllable elements and one handle record per character, matched by position. ToneSandhi is judged
 * by the numeric code of each syllable, PyCorrect by the pinyin string it derives from that code.
 * PyCorrect therefore belongs after ToneSandhi.
 */
#include "g2p/chinese/tone_sandhi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "g2p/pinyin.h"
#include "tests/support/iconv_text.h"

namespace {

struct syl {
    const char* text;    // UTF-8 character
    const char* pinyin;  // reading the syllable starts with
    // Code of the break after the syllable. In the cases below 0 lies inside a word, 1 and -2 end
    // a word, 3 is a pause, 5 is named no break, 6 a blank and 7 a bar; the last syllable carries
    // 4.
    int boundary;
};

// One syllable element per entry with pinyin, code and boundary code, and the handle's
// per-character records (the ones listed in `tagged` marked as fixed by a tag).
struct rig {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    TUTTERANCE* utt = AllocUtterance(nullptr);

    rig(const std::vector<syl>& syls, const std::vector<int>& tagged = {}) {
        handle->char_count = static_cast<uint16_t>(syls.size());
        // calloc zeroes the records, so a character counts as tagged only if the next loop marks
        // it. The indexes in tagged must be below syls.size().
        handle->chars = static_cast<TCHARINFOCHS*>(std::calloc(syls.size(), sizeof(TCHARINFOCHS)));
        for (int t : tagged) handle->chars[t].tagged = 1;
        for (const syl& s : syls) {
            TELEMENT* e = NewElement(kElementSyllable, 10);
            std::strcpy(e->text, yk_test::gbk(s.text).c_str());
            auto* a = static_cast<TSYLLABLEATTR*>(e->attributes);
            std::strcpy(a->pinyin, s.pinyin);
            // The result is cut to 16 bits, also for a reading without a code of its own such as
            // the empty one in the PyCorrect test.
            a->code = static_cast<uint16_t>(GetiCodeMandarin(s.pinyin));
            a->boundary = static_cast<int8_t>(s.boundary);
            AddElementToUtterance(utt, e);
        }
    }
    // The rig owns both objects, so they are freed even when an ASSERT leaves the test early.
    ~rig() {
        FreeUtterance(utt);
        TextFreeCHS(handle);
    }
    // Readings as the codes stand.
    std::vector<std::string> readings() const {
        std::vector<std::string> out;
        for (const TELEMENT* e = utt->syllables; e != nullptr; e = e->next) {
            char text[16] = {};
            const uint16_t code = static_cast<const TSYLLABLEATTR*>(e->attributes)->code;
            // A code without a reading is shown as its number, such as "#65535", so that a failed
            // comparison still tells what was there.
            if (GetPinyinMandarin(code, text) == 0) std::snprintf(text, sizeof text, "#%u", code);
            out.emplace_back(text);
        }
        return out;
    }
    // Counts k elements from the head of the list without a bound check; k must be below the
    // number of syllables.
    TSYLLABLEATTR* attr(int k) const {
        TELEMENT* e = utt->syllables;
        while (k-- > 0) e = e->next;
        return static_cast<TSYLLABLEATTR*>(e->attributes);
    }
};

using readings = std::vector<std::string>;

TEST(ToneSandhi, ThirdTonesInAndAcrossWords) {
    struct sandhi_case {
        const char* name;
        std::vector<syl> syls;
        readings expected;
    };
    // Breaks 0, 1 and -2 let the change through, 3, 5, 6 and 7 stop it. In the row of three each
    // syllable is judged by the original tone of the next: zhan3 sees lan3 and lan3 sees guan3, so
    // both change. Working in place from the right would turn lan3 into lan2 first and leave zhan3
    // as it was. The reading dianr3 comes out as dian2, without its r.
    const sandhi_case cases[] = {
        {"inside a word", {{"你", "ni3", 0}, {"好", "hao3", 4}}, {"ni2", "hao3"}},
        {"across a word end", {{"买", "mai3", 1}, {"米", "mi3", 4}}, {"mai2", "mi3"}},
        {"tagged word boundary", {{"买", "mai3", -2}, {"米", "mi3", 4}}, {"mai2", "mi3"}},
        {"blank blocks", {{"买", "mai3", 6}, {"米", "mi3", 4}}, {"mai3", "mi3"}},
        {"bar blocks", {{"买", "mai3", 7}, {"米", "mi3", 4}}, {"mai3", "mi3"}},
        {"pause blocks", {{"买", "mai3", 3}, {"米", "mi3", 4}}, {"mai3", "mi3"}},
        {"no break blocks", {{"买", "mai3", 5}, {"米", "mi3", 4}}, {"mai3", "mi3"}},
        {"three in a row", {{"展", "zhan3", 0}, {"览", "lan3", 0}, {"馆", "guan3", 4}}, {"zhan2", "lan2", "guan3"}},
        {"not before another tone", {{"你", "ni3", 0}, {"们", "men5", 4}}, {"ni3", "men5"}},
        {"erhua third tone", {{"点", "dianr3", 0}, {"好", "hao3", 4}}, {"dian2", "hao3"}},
    };
    for (const auto& c : cases) {
        rig r(c.syls);
        ToneSandhi(r.handle, r.utt);
        EXPECT_EQ(r.readings(), c.expected) << c.name;
    }
}

TEST(ToneSandhi, TaggedSyllableKeepsItsToneButStillCountsAsTheNext) {
    // The 1 marks 好 as tagged. Without it the result would be ni2 hao2 ma3, because 吗 is given a
    // third tone here.
    rig r({{"你", "ni3", 0}, {"好", "hao3", 0}, {"吗", "ma3", 4}}, {1});
    ToneSandhi(r.handle, r.utt);
    EXPECT_EQ(r.readings(), (readings{"ni2", "hao3", "ma3"}));
}

TEST(ToneSandhi, UnknownCodesAreLeftAlone) {
    rig r({{"你", "ni3", 0}, {"好", "hao3", 4}});
    r.attr(1)->code = 0xFFFF;  // an unknown reading from a tag
    ToneSandhi(r.handle, r.utt);
    // A check of the last digit alone would take this code for a third tone. At the second call
    // both codes are unknown, and both must come out as they went in.
    r.attr(0)->code = 4603;    // beyond the table, ends in 3
    ToneSandhi(r.handle, r.utt);
    EXPECT_EQ(r.attr(0)->code, 4603);
    EXPECT_EQ(r.attr(1)->code, 0xFFFF);
}

TEST(ToneSandhi, NullArgumentsAreReported) {
    rig r({{"你", "ni3", 4}});
    ::testing::internal::CaptureStdout();
    // The results here are only visible in the printed text, as the calls hand nothing back to
    // compare.
    ToneSandhi(nullptr, r.utt);
    ToneSandhi(r.handle, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Text handle is NULL!\nError! Pointer of utterance is NULL!");
}

TEST(PyCorrect, PinyinFollowsTheCode) {
    // The readings cover a code that no longer fits its text, one that fits, the short form n2
    // that becomes en2, an r form that becomes hua1, a neutral tone and an empty reading.
    rig r({{"你", "ni3", 0}, {"好", "hao3", 0}, {"嗯", "n2", 0}, {"花", "huar1", 0}, {"的", "de5", 0}, {"了", "", 4}});
    // Now the text says ni3 and the code says ni2; the code has to win.
    r.attr(0)->code = static_cast<uint16_t>(GetiCodeMandarin("ni2"));  // as the sandhi leaves it
    // The code of an empty reading is read back instead of being assumed, then compared after the
    // call.
    const uint16_t empty_code = r.attr(5)->code;
    ASSERT_EQ(PyCorrect(r.handle, r.utt), 1);
    const char* expected[] = {"ni2", "hao3", "en2", "hua1", "de5", ""};
    for (int k = 0; k < 6; ++k) {
        EXPECT_STREQ(r.attr(k)->pinyin, expected[k]) << k;
        if (k < 5) EXPECT_EQ(r.attr(k)->code, GetiCodeMandarin(expected[k])) << k;
    }
    EXPECT_EQ(r.attr(5)->code, empty_code);
}

TEST(PyCorrect, LeavesUnknownCodesAndTheCantoneseVarietyAlone) {
    rig r({{"你", "ni3", 4}});
    // No reading can be found for this code, so the old text is kept, and the call still returns
    // 1.
    r.attr(0)->code = 0xFFFF;
    ASSERT_EQ(PyCorrect(r.handle, r.utt), 1);
    EXPECT_STREQ(r.attr(0)->pinyin, "ni3");
    EXPECT_EQ(r.attr(0)->code, 0xFFFF);

    rig c({{"你", "ni3", 4}});
    // Text and code differ as in the Mandarin test, but with this variety the text must not be
    // rewritten from a Mandarin code. Skipping counts as success, whereas the null arguments below
    // return 0.
    c.handle->variety = 1;
    c.attr(0)->code = static_cast<uint16_t>(GetiCodeMandarin("ni2"));
    ASSERT_EQ(PyCorrect(c.handle, c.utt), 1);
    EXPECT_STREQ(c.attr(0)->pinyin, "ni3");

    EXPECT_EQ(PyCorrect(nullptr, c.utt), 0);
    EXPECT_EQ(PyCorrect(c.handle, nullptr), 0);
}

}  // namespace
