#include "g2p/chinese/text_handle_chs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "g2p/text_tools.h"
#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

TEST(TextHandleChs, StartsWithDocumentedSettingsAndClearKeepsThem) {
    int library = 0;
    TTEXTHANDLECHS* h = TextInitialCHS(&library, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->library, &library);
    EXPECT_EQ(GetReturnIsEndCHS(h), 1);
    EXPECT_EQ(GetReadPuncCHS(h), 0);
    EXPECT_EQ(h->variety, 1);
    SetReadPuncCHS(h, 1);
    SetReturnIsEndCHS(h, 0);
    h->text_kind = 2;
    h->char_count = 3;
    h->chars = static_cast<TCHARINFOCHS*>(mem_alloc(3 * sizeof(TCHARINFOCHS)));
    h->word_props = mem_alloc(16);
    h->emotion = 3;
    h->leading_punc_count = 2;
    h->leading_punc[0] = 4;
    EXPECT_EQ(ClearTextInfoCHS(h), 1);
    EXPECT_EQ(h->chars, nullptr);
    EXPECT_EQ(h->word_props, nullptr);
    EXPECT_EQ(h->char_count, 0);
    EXPECT_EQ(h->emotion, 0);
    EXPECT_EQ(h->leading_punc_count, 0);
    EXPECT_EQ(h->leading_punc[0], 0);
    EXPECT_EQ(GetReadPuncCHS(h), 1);
    EXPECT_EQ(GetReturnIsEndCHS(h), 0);
    EXPECT_EQ(h->text_kind, 2);
    EXPECT_EQ(h->variety, 1);
    EXPECT_EQ(ClearTextInfoCHS(nullptr), 0);
    EXPECT_EQ(TextFreeCHS(h), 1);
}

TEST(TextHandleChs, PunctuationCodesByName) {
    EXPECT_EQ(PuncCodeOfName("dun"), 1);
    EXPECT_EQ(PuncCodeOfName("ju"), 4);
    EXPECT_EQ(PuncCodeOfName("shenglue"), 14);
    EXPECT_EQ(PuncCodeOfName("pozhe"), 15);
    EXPECT_EQ(PuncCodeOfName("comma"), 0);
}

struct tag_case {
    std::string text;
    bool is_tag;
    std::string name, value, content;
    std::string rest;  // text after the tag
};

TEST(TextHandleChs, ParseTagKindsAndRejections) {
    const std::string zhong = gbk("重");
    const std::vector<tag_case> cases = {
        {"<sil=300>x", true, "sil", "300", "", "x"},
        {"<silratio=5>", true, "silratio", "5", "", ""},
        {"<punc=dou>" + zhong, true, "punc", "dou", "", zhong},
        {"<py=zhong4>" + zhong + "</py>after", true, "py", "zhong4", zhong, "after"},
        {"<py=fen1>" + zhong + "<py>z", true, "py", "fen1", zhong, "z"},          // any closing name
        {"<num=tel>110</anything>!", true, "num", "tel", "110", "!"},
        {"<word=a=b==c>w</word>", true, "word", "abc", "w", ""},                  // further "=" dropped
        {"<nobreak>ab</nobreak>c", true, "nobreak", "", "ab", "c"},
        {"<letter><py=ei1>A</py></letter>rest", true, "letter", "", "<py=ei1>A</py>", "rest"},
        {"<foo=1>x</foo>", false, "", "", "", ""},                                // unknown name
        {"<" + std::string(50, 'p') + ">x</p>", false, "", "", "", ""},           // 50-byte name
        {"<" + std::string(200, 'p') + ">x</p>", false, "", "", "", ""},
        {"<>x", false, "", "", "", ""},                                           // empty name
        {"<=1>x", false, "", "", "", ""},
        {"py=1>x</py>", false, "", "", "", ""},                                   // no "<"
        {"<py=zhong4", false, "", "", "", ""},                                    // unterminated opening
        {"<sil", false, "", "", "", ""},
        {"<py=a>content", false, "", "", "", ""},                                 // no content end
        {"<py=a>c</py", false, "", "", "", ""},                                   // no closing ">"
        {"<letter>abc</py>", false, "", "", "", ""},                              // no "</letter>"
    };
    for (const auto& c : cases) {
        std::string name = "old", value = "old", content = "old";
        const char* end = ParseTag(c.text.c_str(), name, value, content);
        if (!c.is_tag) {
            EXPECT_EQ(end, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(content, c.content) << c.text;
        EXPECT_EQ(std::string(end), c.rest) << c.text;
    }
    std::string n = "x", v = "x", t = "x";
    EXPECT_EQ(ParseTag("<bad>", n, v, t), nullptr);
    EXPECT_TRUE(n.empty() && v.empty() && t.empty());
}

TEST(TextHandleChs, SplitValueCutsAtSlashesWithinItsSlots) {
    char slots[kTagValueSlots][kTagValueSlotSize];
    std::memset(slots, 'z', sizeof slots);
    EXPECT_EQ(SplitValue("a/b/c", slots, kTagValueSlots), 2);
    EXPECT_STREQ(slots[0], "a");
    EXPECT_STREQ(slots[1], "b");
    EXPECT_STREQ(slots[2], "c");

    EXPECT_EQ(SplitValue("", slots, kTagValueSlots), 0);
    EXPECT_STREQ(slots[0], "");

    EXPECT_EQ(SplitValue("a//b/", slots, kTagValueSlots), 3);
    EXPECT_STREQ(slots[1], "");
    EXPECT_STREQ(slots[2], "b");
    EXPECT_STREQ(slots[3], "");

    // A part longer than 15 bytes is cut; the slot stays terminated.
    EXPECT_EQ(SplitValue("0123456789abcdefghij/x", slots, kTagValueSlots), 1);
    EXPECT_STREQ(slots[0], "0123456789abcde");
    EXPECT_STREQ(slots[1], "x");

    // More parts than slots: the rest is dropped, nothing is written past the array.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "v/";
    auto* heap = new char[kTagValueSlots][kTagValueSlotSize];
    EXPECT_EQ(SplitValue(many.c_str(), heap, kTagValueSlots), kTagValueSlots - 1);
    EXPECT_STREQ(heap[kTagValueSlots - 1], "v");
    delete[] heap;
    EXPECT_EQ(SplitValue("a", slots, 0), -1);
}

}  // namespace
