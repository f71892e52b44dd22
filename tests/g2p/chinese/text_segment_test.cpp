/*
 * Checks Chinese word segmentation by comparing the utterance it leaves, and the text it prints,
 * with values worked out by hand. make_utterance builds the input; emorna_segment_utt turns it
 * into records of begin and length, and the setEMornaSeg functions write codes, boundaries and
 * parts of speech from such records back to the syllables and words. The SegmentStep tests depend
 * on one segmenter reached through global calls, so the fixture loads it before each test and
 * unloads it afterwards. The OldTextSegment tests do without it and read a lexicon file that is
 * assembled byte by byte.
 */
#include "g2p/chinese/text_segment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "g2p/chinese/emorna_segment_api.h"
#include "g2p/text_tools.h"
#include "tests/support/iconv_text.h"
#include "tests/support/word_data_rig.h"

namespace {

using yk_test::gbk;

// Syllable codes by hand from the syllable table: zhong 399, guo 112, ren 277, hua 127.
word_data::dictionary small_dictionary() {
    // The last digit of a code is the tone: 399 * 10 + 1 = 3991 comes back as "zhong1", and 3992
    // is the same syllable in tone 2.
    word_data::dictionary d;
    d.pos_names = {"n", "ns", "v"};
    d.total_from_words = false;
    d.total_frequency = 1000;
    d.default_weight = -20.0;
    // Columns: text, codes for variety 0, codes for variety 1, index into pos_names, frequency. 中国
    // has index 1 and so reads "ns"; 人 has index 2 and reads "v". The two code lists of 中国 differ
    // on purpose, so a test can tell which variety was taken.
    d.words = {
        {gbk("中"), {3991}, {3995}, 0, 100},
        {gbk("国"), {1122}, {}, 0, 100},
        {gbk("人"), {2772}, {}, 2, 100},
        {gbk("中国"), {3991, 1122}, {3992, 1123}, 1, 500},
    };
    return d;
}

// An utterance of one syllable element per two-byte character, with the given
// boundary codes (0 when not given).
TUTTERANCE* make_utterance(const std::string& text, const std::vector<int>& boundaries = {}) {
    // The caller owns the result and must pass it to FreeUtterance.
    TUTTERANCE* utt = AllocUtterance(nullptr);
    // Steps over whole byte pairs, so 中国 (4 bytes) gives i = 0 and 2. A single byte left at the
    // end would be skipped, not read past.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        // Three bytes of text: one two-byte character and its terminating zero.
        TELEMENT* syl = NewElement(kElementSyllable, 3);
        std::memcpy(syl->text, text.data() + i, 2);
        syl->text[2] = '\0';
        const size_t k = i / 2;
        // A boundary list shorter than the text is allowed; the syllables beyond it get 0.
        static_cast<TSYLLABLEATTR*>(syl->attributes)->boundary =
            static_cast<int8_t>(k < boundaries.size() ? boundaries[k] : 0);
        AddElementToUtterance(utt, syl);
    }
    return utt;
}

// Flat copy of the syllable fields that the tests compare. The defaulted equality lets whole
// vectors go into one EXPECT_EQ.
struct syl_view {
    std::string text;
    int index, boundary, code;
    std::string pinyin;
    bool operator==(const syl_view&) const = default;
};

// Walks the linked list itself and ignores syllable_count, so the tests can check that counter
// separately.
std::vector<syl_view> syllables(const TUTTERANCE* utt) {
    std::vector<syl_view> out;
    for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next) {
        const auto* a = static_cast<const TSYLLABLEATTR*>(s->attributes);
        // The text is converted to UTF-8 so that it can be compared with plain literals from this
        // source. Strings are copied, so a view stays valid after FreeUtterance.
        out.push_back({yk_test::iconv_text(s->text, "GBK", "UTF-8"), s->index, a->boundary, a->code, a->pinyin});
    }
    return out;
}

// Loads small_dictionary into the global segmenter and makes a fresh text handle for each test.
class SegmentStep : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        // The return value is kept and asserted only after the capture has ended; a fatal
        // assertion in between would leave stdout captured.
        const int r = emorna_segment_init_res(rig.write(small_dictionary()).c_str());
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(r, 1);
        handle = TextInitialCHS(nullptr, 0);
    }
    void TearDown() override {
        TextFreeCHS(handle);
        // Runs after every test, including those that have already unloaded the segmenter or left
        // it without one, so unloading twice has to be harmless.
        emorna_segment_uninit_res();
    }
    yk_test::word_data_rig rig;
    TTEXTHANDLECHS* handle = nullptr;
};

// A failed load returns 0 and leaves no instance. The fixture's segmenter is unloaded first,
// otherwise the null check at the end would not show what the failed load itself leaves behind.
TEST_F(SegmentStep, InitFailsOnAMissingDictionary) {
    emorna_segment_uninit_res();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(emorna_segment_init_res((rig.dir() / "none").c_str()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("eMornaWordDataDic init fail!\n"), std::string::npos) << out;
    EXPECT_EQ(DOZUvodure::pEMornaSegmentInstance(), nullptr);
}

// Loads again from the folder SetUp has written, with no unload in between. The segmentation that
// follows shows that the new instance really works, beyond the pointer being set.
TEST_F(SegmentStep, SecondInitReplacesTheSegmenter) {
    ASSERT_NE(DOZUvodure::pEMornaSegmentInstance(), nullptr);
    EXPECT_EQ(emorna_segment_init_res(rig.dir().c_str()), 1);
    EXPECT_NE(DOZUvodure::pEMornaSegmentInstance(), nullptr);
    TUTTERANCE* utt = make_utterance(gbk("中国"));
    EMORNA_SEG_RESULT result;
    EXPECT_EQ(emorna_segment_utt(utt, &result), 1);
    EXPECT_EQ(result.count, 1u);
    emorna_segment_release_result(&result);
    FreeUtterance(utt);
}

// Positions count syllables, not bytes: 人 begins at 2 although its text starts at byte 4.
TEST_F(SegmentStep, UtteranceResultRecords) {
    TUTTERANCE* utt = make_utterance(gbk("中国人"));
    EMORNA_SEG_RESULT result;
    ASSERT_EQ(emorna_segment_utt(utt, &result), 1);  // all boundary codes 0: one chunk
    ASSERT_EQ(result.count, 2u);
    EXPECT_EQ(result.words[0].begin, 0);
    EXPECT_EQ(result.words[0].length, 2);
    EXPECT_EQ(result.words[0].codes[0], 3991);
    EXPECT_EQ(result.words[0].codes[1], 1122);
    // The codes array holds variety 0 from slot 0 and variety 1 from slot 8, one per syllable, so
    // 中国 fills slots 0, 1, 8 and 9.
    EXPECT_EQ(result.words[0].codes[8], 3992);
    EXPECT_EQ(result.words[0].codes[9], 1123);
    EXPECT_STREQ(result.words[0].pos, "ns");
    EXPECT_EQ(result.words[1].begin, 2);
    EXPECT_EQ(result.words[1].length, 1);
    EXPECT_STREQ(result.words[1].pos, "v");
    emorna_segment_release_result(&result);
    // Release also resets the count and the pointer, and a null result is accepted.
    EXPECT_EQ(result.count, 0u);
    EXPECT_EQ(result.words, nullptr);
    emorna_segment_release_result(nullptr);
    FreeUtterance(utt);
}

// The text is cut after 中, so the second chunk starts at syllable 1. Its records still count from
// the start of the utterance: the 国 that opens the chunk reports begin 1, not 0.
TEST_F(SegmentStep, BoundaryCodesCloseChunksWithTheirOffsets) {
    // A pause after 中 keeps 中国 apart; code 5 (no break) does not close a chunk.
    TUTTERANCE* utt = make_utterance(gbk("中国人中国"), {3, 0, 5, 0, 0});
    EMORNA_SEG_RESULT result;
    ASSERT_EQ(emorna_segment_utt(utt, &result), 1);
    std::vector<std::pair<int, int>> got;
    for (uint32_t i = 0; i < result.count; ++i) got.emplace_back(result.words[i].begin, result.words[i].length);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}, {3, 2}}));
    emorna_segment_release_result(&result);
    FreeUtterance(utt);
}

// The warning gives begin and length of the skipped range. The call still succeeds, and the
// records simply leave a gap: 中 at 0, then 国 at 2.
TEST_F(SegmentStep, UnknownCharacterIsDroppedWithAWarning) {
    TUTTERANCE* utt = make_utterance(gbk("中天国"));
    EMORNA_SEG_RESULT result;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(emorna_segment_utt(utt, &result), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[WARN] Segment ignored str range: 1,1\n");
    ASSERT_EQ(result.count, 2u);
    EXPECT_EQ(result.words[1].begin, 2);
    emorna_segment_release_result(&result);
    FreeUtterance(utt);
}

// A null and an empty utterance are refused with the same message. They are tried while the
// segmenter is still loaded, so that message cannot come from a missing one; the unload then
// brings out the other message.
TEST_F(SegmentStep, UtteranceEntryRejections) {
    EMORNA_SEG_RESULT result;
    TUTTERANCE* empty = AllocUtterance(nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(emorna_segment_utt(nullptr, &result), 0);
    EXPECT_EQ(emorna_segment_utt(empty, &result), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "eMornaSegment fail: param error!\neMornaSegment fail: param error!\n");
    emorna_segment_uninit_res();
    TUTTERANCE* utt = make_utterance(gbk("中"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(emorna_segment_utt(utt, &result), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "eMornaSegment fail: not inited!\n");
    FreeUtterance(utt);
    FreeUtterance(empty);
}

// Boundary 0 marks a syllable inside a word, 1 the end of a word and 4 the end of the sentence,
// hence 0, 1, 4 for 中国 and 人.
TEST_F(SegmentStep, WholeStepBuildsWordsWithCodesPinyinAndPartsOfSpeech) {
    TUTTERANCE* utt = make_utterance(gbk("中国人"));
    ASSERT_EQ(TextSegment_emorna(handle, utt, nullptr), 1);
    EXPECT_EQ(syllables(utt), (std::vector<syl_view>{{"中", 0, 0, 3991, "zhong1"},
                                                      {"国", 1, 1, 1122, "guo2"},
                                                      {"人", 2, 4, 2772, "ren2"}}));
    ASSERT_EQ(utt->word_count, 2);
    const TELEMENT* w = utt->words;
    EXPECT_EQ(std::string(w->text), gbk("中国"));
    EXPECT_EQ(w->child_count, 2);
    // A word does not hold copies of its syllables: it points at its first one in the utterance's
    // own list, and the syllable points back through parent.
    EXPECT_EQ(w->first_child, utt->syllables);
    EXPECT_EQ(utt->syllables->parent, w);
    EXPECT_STREQ(static_cast<const TWORDATTR*>(w->attributes)->pos, "ns");
    EXPECT_EQ(std::string(w->next->text), gbk("人"));
    EXPECT_STREQ(static_cast<const TWORDATTR*>(w->next->attributes)->pos, "v");
    FreeUtterance(utt);
}

// With variety 1 the codes come from the second list of the dictionary entry: 3992 and 1123
// instead of 3991 and 1122.
TEST_F(SegmentStep, TraditionalVarietyTakesTheSecondCodes) {
    handle->variety = 1;
    TUTTERANCE* utt = make_utterance(gbk("中国"));
    ASSERT_EQ(TextSegment_emorna(handle, utt, nullptr), 1);
    const auto s = syllables(utt);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].code, 3992);
    EXPECT_EQ(s[1].code, 1123);
    FreeUtterance(utt);
}

// Both characters are unknown, so no records come back and both syllables are deleted, yet the
// step returns 1. The second message says index 1 although deletion renumbers the list: messages
// count places in the original utterance.
TEST_F(SegmentStep, UnsegmentableUtteranceLosesItsSyllablesButSucceeds) {
    TUTTERANCE* utt = make_utterance(gbk("天地"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextSegment_emorna(handle, utt, nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[WARN] Segment ignored str range: 0,1\n[WARN] Segment ignored str range: 1,1\n"
              "WARN: delete unseged syl at index: 0\nWARN: delete unseged syl at index: 1\n");
    EXPECT_EQ(utt->syllable_count, 0);
    EXPECT_EQ(utt->syllables, nullptr);
    EXPECT_EQ(utt->word_count, 0);
    FreeUtterance(utt);
}

// Hand-made results against three syllables 中国人.
struct result_case {
    std::vector<std::pair<int, int>> records;  // begin, length
    int expected;
    std::string message;
    std::vector<int> boundaries;  // of the syllables left
    std::vector<int> indexes;
};

// Covers how records are matched to syllables from left to right: syllables before a record's
// begin are deleted with a warning, and so are those after the last record.
TEST_F(SegmentStep, ResultRecordsAgainstTheSyllables) {
    // The failing cases show that earlier changes stay. With {0,2},{1,1} two syllables are used
    // when a record starts at 1, behind position 2; 中国 already has its boundaries 0 and 1, but 人
    // keeps 0 because the sentence end is never set. With {5,1} all three syllables are deleted
    // while looking for position 5. With {1,3} 国 and 人 are used up and the third syllable is
    // missing, so no word end is written either.
    const std::vector<result_case> cases = {
        {{{0, 2}, {2, 1}}, 1, "", {0, 1, 4}, {0, 1, 2}},
        {{{1, 2}}, 1, "WARN: delete unseged syl at index: 0\n", {0, 4}, {0, 1}},
        // The sentence end goes to the syllable that is last after the removals.
        {{{0, 1}}, 1, "WARN: delete unseged syl at index: 1\nWARN: delete unseged syl at index: 2\n", {4}, {0}},
        {{{0, 1}, {2, 1}}, 1, "WARN: delete unseged syl at index: 1\n", {1, 4}, {0, 1}},
        {{{0, 2}, {1, 1}}, 0, "ERROR! setEMornaSegResultToUtterance unexception sylIndex 2, start: 1\n", {0, 1, 0}, {0, 1, 2}},
        {{{5, 1}}, 0,
         "WARN: delete unseged syl at index: 0\nWARN: delete unseged syl at index: 1\n"
         "WARN: delete unseged syl at index: 2\n"
         "ERROR! setEMornaSegResultToUtterance unexception  NULL Syl sylIndex:3, start: 5\n",
         {}, {}},
        {{{1, 3}}, 0,
         "WARN: delete unseged syl at index: 0\nERROR! setJiebaResultToUtterance unexception Syl NULL at index:3\n",
         {0, 0}, {0, 1}},
    };
    for (const auto& c : cases) {
        TUTTERANCE* utt = make_utterance(gbk("中国人"));
        std::vector<EMORNA_SEG_WORD> words;
        for (const auto& [begin, length] : c.records) {
            EMORNA_SEG_WORD w{};
            w.begin = begin;
            w.length = length;
            // Fills all the variety 0 slots with a valid code, so the outcome depends on begin and
            // length alone.
            for (int k = 0; k < 8; ++k) w.codes[k] = 1122;
            words.push_back(w);
        }
        EMORNA_SEG_RESULT result;
        result.count = static_cast<uint32_t>(words.size());
        // The records belong to the vector, so this result is not handed to
        // emorna_segment_release_result. The pointer is taken after the last push_back, since
        // growth could move the records.
        result.words = words.data();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(setEMornaSegResultToUtterance(handle, &result, utt), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
        std::vector<int> boundaries, indexes;
        for (const auto& s : syllables(utt)) {
            boundaries.push_back(s.boundary);
            indexes.push_back(s.index);
        }
        EXPECT_EQ(boundaries, c.boundaries);
        EXPECT_EQ(indexes, c.indexes);
        EXPECT_EQ(utt->syllable_count, c.indexes.size());
        FreeUtterance(utt);
    }
}

// Record lengths are added up until they fill a word exactly: 1 + 0 + 1 completes 中国, and the next
// 1 completes 人. A sum that overshoots (3 against 2) fails, and so does a record left over when no
// word remains. No records at all is accepted.
TEST_F(SegmentStep, PartsOfSpeechMustCoverTheWords) {
    struct pos_case {
        std::vector<int> record_lengths;
        int expected;
        std::string message;
    };
    // Words of the utterance: 中国 (2) and 人 (1).
    const std::vector<pos_case> cases = {
        {{2, 1}, 1, ""},
        {{1, 0, 1, 1}, 1, ""},  // two records make the first word; a zero length is passed over
        {{3}, 0, "setEMornaSegPosToUtterance unexcept wordLen:2, resultLen:3\n"},
        {{2, 1, 1}, 0, "setEMornaSegPosToUtterance unexcept word null\n"},
        {{}, 1, ""},
    };
    for (const auto& c : cases) {
        // AddWordToUtterance cuts words at the boundary codes, so 0, 1, 4 must be in place
        // beforehand to give 中国 and 人.
        TUTTERANCE* utt = make_utterance(gbk("中国人"), {0, 1, 4});
        ASSERT_EQ(AddWordToUtterance(utt), 1);
        std::vector<EMORNA_SEG_WORD> words;
        for (int len : c.record_lengths) {
            EMORNA_SEG_WORD w{};
            w.length = len;
            // In the successful cases the last record has length 1, so the second word must end up
            // as "v".
            std::strcpy(w.pos, len == 1 ? "v" : "n");
            words.push_back(w);
        }
        EMORNA_SEG_RESULT result;
        result.count = static_cast<uint32_t>(words.size());
        result.words = words.data();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(setEMornaSegPosToUtterance(handle, &result, utt), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
        // Without records no part of speech is written, so there is nothing to compare.
        if (c.expected == 1 && !words.empty()) {
            EXPECT_STREQ(static_cast<const TWORDATTR*>(utt->words->next->attributes)->pos, "v");
        }
        FreeUtterance(utt);
    }
}

// Deletion returns the syllable that follows the removed one, so a caller can go on walking the
// list. Removing 国 returns 人; removing the head 中 makes 人 the new head, with index 0 and no
// predecessor, and 民 moves from index 3 to 1.
TEST(SegmentStepHelpers, DeleteSyllableRenumbersAndMovesTheHead) {
    TUTTERANCE* utt = make_utterance(gbk("中国人民"));
    TELEMENT* second = utt->syllables->next;
    TELEMENT* third = second->next;
    EXPECT_EQ(delSylBeforeSeg(utt, second), third);
    TELEMENT* next = delSylBeforeSeg(utt, utt->syllables);
    EXPECT_EQ(next, utt->syllables);
    EXPECT_EQ(utt->syllable_count, 2);
    EXPECT_EQ(std::string(utt->syllables->text), gbk("人"));
    EXPECT_EQ(utt->syllables->index, 0);
    EXPECT_EQ(utt->syllables->prev, nullptr);
    EXPECT_EQ(utt->syllables->next->index, 1);
    EXPECT_EQ(GetSylPauseType(utt->syllables), 0);
    // A null syllable gives -1, which keeps it apart from the 0 of a syllable without a boundary.
    EXPECT_EQ(GetSylPauseType(nullptr), -1);
    EXPECT_FALSE(isCustomPauseType(1));
    // The custom pause codes run from 2 to 7 inclusive; both edges are tested from either side.
    EXPECT_TRUE(isCustomPauseType(2));
    EXPECT_TRUE(isCustomPauseType(7));
    EXPECT_FALSE(isCustomPauseType(8));
    FreeUtterance(utt);
}

}  // namespace

namespace {

// Writes the low byte first: 1122 is 0x0462 and is stored as 62 04.
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// One word of a character's block. The first character is left out of the text because the
// position table already selects the block by it.
struct lex_word {
    std::string rest;              // GBK characters after the first
    std::vector<uint16_t> codes;   // variety 0, one per character
    uint8_t pos;
    uint16_t freq;
};

// One character's block: words of 1 and 2 characters (sorted by the caller).
std::string block_of(const std::vector<lex_word>& one, const std::vector<lex_word>& two) {
    std::string data;
    // An entry of n characters takes 2(n-1) bytes of text, 2n of codes, 2n of zero codes, 1 for
    // the part of speech and 2 for the frequency: 7 bytes for one character, 13 for two.
    auto entry = [&data](const lex_word& w) {
        data += w.rest;
        for (uint16_t c : w.codes) put16(data, c);
        for (size_t k = 0; k < w.codes.size(); ++k) put16(data, 0);
        data += static_cast<char>(w.pos);
        put16(data, w.freq);
    };
    for (const auto& w : one) entry(w);
    const uint16_t two_start = static_cast<uint16_t>(data.size());
    for (const auto& w : two) entry(w);
    // The header is 32 bytes: 16 zeros, then eight 16-bit values. The first is where the
    // two-character words start and the last is where the data ends, both counted from the end of
    // the header. For 中 they are 7 and 20, and the block is 52 bytes long.
    std::string b(16, '\0');
    put16(b, two_start);
    for (int k = 1; k < 7; ++k) put16(b, 0);
    put16(b, static_cast<uint16_t>(data.size()));
    return b + data;
}

// A lexicon file laid out by hand: part-of-speech names, the position table and blocks
// for 中, 国 and 人 (天 has none).
std::string lexicon_file(uint16_t freq_zhongguo, uint16_t freq_guoren) {
    std::string f;
    // Each name takes exactly three bytes, padded with zeros, so "ns" gets one and "n" gets two.
    for (const char* name : {"n", "ns", "v"}) f += std::string(name) + std::string(3 - std::strlen(name), '\0');
    // Reserves the names and the whole position table before any block is added, so the first
    // block starts at 90 + 3 * 6766 = 20388.
    f.resize(90 + 3 * 6766, '\0');
    auto place = [&f](const std::string& ch, const std::string& block) {
        const int index = GetIndex(static_cast<uint8_t>(ch[0]), static_cast<uint8_t>(ch[1]));
        const size_t start = f.size();
        f += block;
        const size_t end = f.size();
        // Starts are file offsets in three bytes, low byte first. The entry at index + 1 is shared
        // with the next character, so one with that index would have to be placed directly
        // afterwards.
        for (int k = 0; k < 3; ++k) f[90 + 3 * index + k] = static_cast<char>((start >> (8 * k)) & 0xFF);
        // The next character's start closes the block.
        for (int k = 0; k < 3; ++k) f[90 + 3 * (index + 1) + k] = static_cast<char>((end >> (8 * k)) & 0xFF);
    };
    place(gbk("中"), block_of({{"", {3991}, 0, 1}}, {{gbk("国"), {3991, 1122}, 1, freq_zhongguo}}));
    place(gbk("国"), block_of({{"", {1122}, 0, 1}}, {{gbk("人"), {1122, 2772}, 0, freq_guoren}}));
    place(gbk("人"), block_of({{"", {2772}, 2, 1}}, {}));
    return f;
}

struct old_case {
    uint16_t zhongguo, guoren;
    std::vector<std::string> words;
    std::vector<std::string> pos;
    std::vector<int> boundaries;
};

// The weight of a split is the product of its word frequencies, and single characters have
// frequency 1. In the second case forward gives 10 * 1 = 10 and backward 1 * 100 = 100, so 中 and
// 国人 are chosen. The leading 天 has no block and is deleted first.
TEST(OldTextSegment, HeavierMatchingWinsWhereForwardAndBackwardDiffer) {
    const std::vector<old_case> cases = {
        {100, 10, {"中国", "人"}, {"ns", "v"}, {0, 1, 4}},  // forward 100 * 1 beats backward 1 * 10
        {10, 100, {"中", "国人"}, {"n", "n"}, {1, 0, 4}},   // backward wins
    };
    for (const auto& c : cases) {
        yk_test::word_data_rig dir;  // a folder of its own for the file
        const auto path = dir.dir() / "lexicon.bin";
        yk_test::write_file(path, lexicon_file(c.zhongguo, c.guoren));
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char names[90];
        ASSERT_EQ(std::fread(names, 1, 90, f), 90u);
        // Only the names and their count are filled in here. The words themselves have to come
        // through the open file, so it is closed after TextSegment has run.
        TLEXICON table{};
        table.pos_count = kLexiconPosCount;
        std::memcpy(table.pos_names, names, sizeof names);
        TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
        TUTTERANCE* utt = make_utterance(gbk("天中国人"));
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(TextSegment(handle, utt, TLEXICONFILE{f, 0, &table}), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WARN: delete unseged syl at index: 0\n");
        std::vector<std::string> words, parts;
        for (const TELEMENT* w = utt->words; w != nullptr; w = w->next) {
            words.push_back(yk_test::iconv_text(w->text, "GBK", "UTF-8"));
            parts.push_back(static_cast<const TWORDATTR*>(w->attributes)->pos);
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(parts, c.pos);
        std::vector<int> boundaries;
        for (const auto& s : syllables(utt)) boundaries.push_back(s.boundary);
        EXPECT_EQ(boundaries, c.boundaries);
        const auto s = syllables(utt);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[0].pinyin, "zhong1");
        EXPECT_EQ(s[2].pinyin, "ren2");
        // The handle keeps one property record for each word, and both splits have two words.
        EXPECT_EQ(handle->word_prop_count, 2);
        FreeUtterance(utt);
        TextFreeCHS(handle);
        std::fclose(f);
    }
}

// The utterance counts its words in one byte; a sentence of more words than that still
// gets one property record per word.
TEST(OldTextSegment, MoreThan255WordsEachGetTheirRecord) {
    yk_test::word_data_rig dir;
    const auto path = dir.dir() / "lexicon.bin";
    yk_test::write_file(path, lexicon_file(100, 10));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    TLEXICON table{};
    table.pos_count = kLexiconPosCount;
    ASSERT_EQ(std::fread(table.pos_names, 1, 90, f), 90u);
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    std::string text;
    for (int i = 0; i < 300; ++i) text += gbk("人");  // no word of two: 300 words of one
    TUTTERANCE* utt = make_utterance(text);
    ASSERT_EQ(TextSegment(handle, utt, TLEXICONFILE{f, 0, &table}), 1);
    size_t words = 0;
    // Counted by walking the list, since 300 does not fit in one byte and would be left as 300 -
    // 256 = 44.
    for (const TELEMENT* w = utt->words; w != nullptr; w = w->next) ++words;
    EXPECT_EQ(words, 300u);
    ASSERT_EQ(handle->word_prop_count, 300);
    const auto* infos = static_cast<const TWORDINFOCHS*>(handle->word_props);
    // Index 299 is the last of the 300 records, so this shows that they were filled in right to
    // the end.
    EXPECT_EQ(infos[299].count, 1);
    EXPECT_EQ(infos[299].props[0].codes[0][0], 2772);  // ren2
    const auto s = syllables(utt);
    ASSERT_EQ(s.size(), 300u);
    EXPECT_EQ(s[299].pinyin, "ren2");
    FreeUtterance(utt);
    TextFreeCHS(handle);
    std::fclose(f);
}

// An empty lexicon knows no character, so the only syllable is deleted and the call returns 0.
// TextSegment_emorna differs here: it returns 1 when nothing is left.
TEST(OldTextSegment, NothingLeftFails) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    TUTTERANCE* utt = make_utterance(gbk("天"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextSegment(handle, utt, TLEXICONFILE{}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WARN: delete unseged syl at index: 0\n");
    EXPECT_EQ(utt->syllable_count, 0);
    EXPECT_EQ(TextSegment(nullptr, utt, TLEXICONFILE{}), 0);
    FreeUtterance(utt);
    TextFreeCHS(handle);
}

}  // namespace
