// Real data: a GBK dictionary made from pinyin-database's phrase table and the Chinese
// messages of apt's zh_CN catalogue, segmented from the parsed text and from its cache.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "networks/segmenter/scws.h"
#include "segmenter_data.h"
#include "segmenter_test_kit.h"
#include "tests/support/debian_data.h"

namespace {

using namespace seg_test;

// Accepts a span only when it is made of whole two-byte characters: the byte at each even position
// must be 0x81 or above and have a partner inside the span. An odd length fails on its last step
// (off 0, len 3: at i = 2, i + 1 reaches 3). Second bytes are not tested, since in GBK they may
// fall in the ASCII range.
bool all_two_byte(const std::string& text, int off, int len) {
    for (int i = off; i < off + len; i += 2)
        if (static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) < 0x81 || i + 1 >= off + len) return false;
    return true;
}

TEST(ScwsPinyin, SegmentsAptMessagesFromTheTreeAndTheCacheAlike) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kPinyinDatabase));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kAptZhCnCatalog));
    scoped_tmpdir tmp;
    const auto dict = tmp.dir() / "pinyin.txt";
    const std::vector<std::string> words = yk_test::write_pinyin_gbk_dictionary(yk_test::kPinyinDatabase, dict.string());
    ASSERT_GT(words.size(), 500000u);
    const std::unordered_set<std::string> known(words.begin(), words.end());
    const std::vector<std::string> sentences = yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog);
    ASSERT_GT(sentences.size(), 200u);

    std::vector<std::vector<std::pair<int, int>>> outputs[2];
    // The order of the loads matters: the first parses the text and leaves a cache in the fresh
    // TMPDIR folder, which the second then opens. The xmode check proves which source is in use.
    for (int load = 0; load < 2; ++load) {
        scws_t s = scws_new();
        scws_set_charset(s, "gbk");
        ASSERT_EQ(scws_set_dict(s, dict.c_str(), DICT_OPEN_TEXT), 0);
        EXPECT_EQ(s->d->xmode, load == 0 ? SCWS_XDICT_MEM : SCWS_XDICT_XDB);
        scws_set_ignore(s, 1);
        std::size_t multi_char_words = 0;
        for (const std::string& sentence : sentences) {
            const auto got = spans(s, sentence);
            int end = 0;
            for (const auto& [off, len] : got) {
                ASSERT_GE(off, end) << sentence;  // in order, no overlap
                ASSERT_LE(off + len, static_cast<int>(sentence.size())) << sentence;
                end = off + len;
                // Four bytes are two characters. Shorter spans are left out because a single
                // character may be output without being in the dictionary.
                if (len >= 4 && all_two_byte(sentence, off, len)) {
                    ++multi_char_words;
                    EXPECT_TRUE(known.count(sentence.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len))))
                        << "not a dictionary word at " << off << " in " << sentence;
                }
            }
            outputs[load].push_back(got);
        }
        EXPECT_GT(multi_char_words, sentences.size());  // the dictionary is really used
        scws_free(s);
    }
    // Compares offsets and lengths only; attributes and weights are not part of spans().
    EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
