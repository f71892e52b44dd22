/*
 * Checks the text handle's settings, punctuation names, tag parsing, remembered searches and the
 * splitting of tag values, mostly from tables of input and expected output. ParseTag returns the
 * position after the tag, or null with its three output strings emptied. TagScan and
 * NextOccurrence carry state from one call to the next, so their tests keep one object over one
 * text, jump forwards and backwards, and compare with a stateless answer: ParseTag without a scan,
 * or strstr. Such an object must stay with the text it has already searched.
 */
#include "g2p/chinese/text_handle_chs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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
    // Both settings move away from their starting values (0 to 1, 1 to 0), so the checks after the
    // clear can tell a kept setting from one that was reset.
    SetReadPuncCHS(h, 1);
    SetReturnIsEndCHS(h, 0);
    h->text_kind = 2;
    h->char_count = 3;
    // The handle takes over both blocks: nothing here frees them, and the clear must leave both
    // pointers null.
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
    // An unknown name gives 0, so 0 cannot serve as the code of a real mark.
    EXPECT_EQ(PuncCodeOfName("comma"), 0);
}

// One input and what ParseTag should make of it. When is_tag is false the four strings are not
// read; the loop expects null and empty outputs instead.
struct tag_case {
    std::string text;
    bool is_tag;
    std::string name, value, content;
    std::string rest;  // text after the tag
};

TEST(TextHandleChs, ParseTagKindsAndRejections) {
    const std::string zhong = gbk("重");
    // The accepted rows show three shapes. sil, silratio and punc end at their own ">" and leave
    // the content empty. py, num and word take content up to a closing tag whose name is not
    // compared. letter runs to "</letter>", so the py tag nested in it stays in the content
    // unparsed.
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
        for (const bool scanned : {false, true}) {
            // Filled beforehand so that a string left unwritten shows up, for instance the empty
            // value of "<nobreak>".
            std::string name = "old", value = "old", content = "old";
            // A new scan for each case, because each case is a different text.
            TagScan scan;
            const char* end = scanned ? ParseTag(c.text.c_str(), name, value, content, scan)
                                      : ParseTag(c.text.c_str(), name, value, content);
            if (!c.is_tag) {
                EXPECT_EQ(end, nullptr) << c.text;
                EXPECT_TRUE(name.empty() && value.empty() && content.empty()) << c.text;
                continue;
            }
            // Stops the test on null, since std::string(end) below needs a real pointer.
            ASSERT_NE(end, nullptr) << c.text;
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(content, c.content) << c.text;
            EXPECT_EQ(std::string(end), c.rest) << c.text;
        }
    }
    std::string n = "x", v = "x", t = "x";
    EXPECT_EQ(ParseTag("<bad>", n, v, t), nullptr);
    EXPECT_TRUE(n.empty() && v.empty() && t.empty());
}

// One scan kept over a text reads tags at its positions in any order exactly as ParseTag
// does alone.
TEST(TextHandleChs, ParseTagWithOneScanOverATextAgreesEverywhere) {
    const std::string text = "<py=a<py=b>x<sil=1><letter>q<py=c>z</py>r</letter><nobreak>k</nobreak><py=d" +
                             gbk("重") + "<punc=dou<word=w>v";
    std::vector<const char*> starts;
    // Takes each byte as a start, including the inside of tags and the second byte of the
    // double-byte character.
    for (const char* p = text.c_str(); *p != '\0'; ++p) starts.push_back(p);
    std::vector<const char*> order = starts;
    // The backward half asks about positions before those already searched, where a remembered
    // result could be wrongly reused.
    order.insert(order.end(), starts.rbegin(), starts.rend());  // forwards, then backwards
    TagScan scan;
    int tags = 0;
    for (const char* p : order) {
        std::string n1, v1, c1, n2, v2, c2;
        const char* alone = ParseTag(p, n1, v1, c1);
        EXPECT_EQ(ParseTag(p, n2, v2, c2, scan), alone) << p;
        EXPECT_EQ(n2, n1) << p;
        EXPECT_EQ(v2, v1) << p;
        EXPECT_EQ(c2, c1) << p;
        if (alone != nullptr) ++tags;
    }
    // <py=a<py=b>x<sil=1>, <py=b>, <sil=1>, <letter>, <py=c>, <nobreak> and <punc=dou<word=w>
    EXPECT_EQ(tags, 2 * 7);
}

TEST(TextHandleChs, NextOccurrenceFindsTheFirstFromAnyPosition) {
    const std::string text = "ab</x>cd</x>e";
    const char* t = text.c_str();
    NextOccurrence close("</x>");
    struct row {
        int from;
        int found;  // -1: none
    };
    // Forwards, backwards, jumping past what was found and back before it.
    const row rows[] = {{0, 2}, {1, 2}, {2, 2}, {3, 8}, {8, 8}, {9, -1}, {12, -1}, {13, -1},
                        {10, -1}, {4, 8}, {0, 2}, {12, -1}, {5, 8}, {2, 2}};
    for (const row& r : rows) {
        const char* found = close.find(t + r.from);
        EXPECT_EQ(found, r.found < 0 ? nullptr : t + r.found) << "from " << r.from;
    }
    NextOccurrence none("");
    // Differs from strstr, which would return the text itself for an empty needle.
    EXPECT_EQ(none.find(t), nullptr);
    EXPECT_EQ(close.find(nullptr), nullptr);
}

// Random texts and random orders of look-ups, each checked against strstr from that
// position: what a find remembers must never hide an occurrence nor invent one.
TEST(TextHandleChs, NextOccurrenceAgreesWithAPlainSearchInAnyOrder) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(20261215);
    const char* const needles[] = {">", "</x>", "ab", "aa"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i) text += "ab</x>"[rng() % 6];
        const char* t = text.c_str();
        const char* needle = needles[rng() % 4];
        // One object serves all 40 probes of a round, so later answers depend on what earlier ones
        // left behind. The needle "aa" can overlap itself: in "aaa" a search from 1 must find 1,
        // even after one from 0 found 0.
        NextOccurrence next(needle);
        for (int probe = 0; probe < 40; ++probe) {
            // May equal the text's size, which searches the empty string at the terminator.
            const size_t from = rng() % (text.size() + 1);
            ASSERT_EQ(next.find(t + from), std::strstr(t + from, needle))
                << "text \"" << text << "\" needle \"" << needle << "\" from " << from;
        }
    }
}

TEST(TextHandleChs, SplitValueCutsAtSlashesWithinItsSlots) {
    char slots[kTagValueSlots][kTagValueSlotSize];
    // Leaves no zero bytes in the slots, so the string comparisons pass only if SplitValue writes
    // the terminators itself.
    std::memset(slots, 'z', sizeof slots);
    // The result is the index of the last slot filled, not the number of parts: three parts give
    // 2, and an empty value gives 0 with one empty slot.
    EXPECT_EQ(SplitValue("a/b/c", slots, kTagValueSlots), 2);
    EXPECT_STREQ(slots[0], "a");
    EXPECT_STREQ(slots[1], "b");
    EXPECT_STREQ(slots[2], "c");

    EXPECT_EQ(SplitValue("", slots, kTagValueSlots), 0);
    EXPECT_STREQ(slots[0], "");

    // Empty parts count too: "a", "", "b" and the one after the final slash make four, so the
    // result is 3.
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
    // On the heap at its exact size, so a memory checker can notice a write past the last slot.
    auto* heap = new char[kTagValueSlots][kTagValueSlotSize];
    EXPECT_EQ(SplitValue(many.c_str(), heap, kTagValueSlots), kTagValueSlots - 1);
    EXPECT_STREQ(heap[kTagValueSlots - 1], "v");
    delete[] heap;
    // With no slots there is no last index, hence -1.
    EXPECT_EQ(SplitValue("a", slots, 0), -1);
}

}  // namespace
