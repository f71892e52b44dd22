// The phone-letter dictionary of the default English kit (YK_EN_KIT_DIR) loads into the
// same entries as a plain line-by-line reading of the same text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/resource_packer.h"
#include "base/str_util.h"
#include "eval/pron_evaluate_mono_letter_mapper.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_mono_letter_mapper;
namespace str_util = base_tools::str_util;

struct ref_pron {
    std::string pron, letters;
    size_t count = 0;
};

// Every line through a stream and copies of its fields; digits leave the phones.
std::unordered_map<std::string, std::vector<ref_pron>> ref_load(const std::string& text) {
    std::unordered_map<std::string, std::vector<ref_pron>> dict;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields, phones, letters;
        str_util::split(line, fields, " \t\r\n");
        if (fields.size() != 3) continue;
        str_util::remove_digit(fields[1]);
        str_util::split(fields[1], phones, '#');
        str_util::split(fields[2], letters, '#');
        if (phones.size() != letters.size()) continue;
        ref_pron p;
        p.count = phones.size();
        for (size_t i = 0; i < phones.size(); ++i) {
            p.pron += (i ? "-" : "") + phones[i];
            p.letters += (i ? "#" : "") + letters[i];
        }
        dict[fields[0]].push_back(p);
    }
    return dict;
}

TEST(LetterMapperEnKit, EveryWordOfTheKitAsAPlainReadingGivesIt) {
    yk_asr_resource_packer::resource_packer pack;
    ASSERT_TRUE(pack.load_packer(std::string(YK_EN_KIT_DIR) + "/res.pack"));
    yk_asr_resource_packer::resource_t res;
    ASSERT_TRUE(pack.get_resource("phone_letters", res));
    // The kit's lines, then forms it lacks: a refused line, doubled marks, no phones, a repeat.
    const std::string text = res.data + "\nqqbad ah#b a\nqqodd ah1##b a#b#\nqqnone 1 ##\nthe dh#ah t#he\n";
    const auto expected = ref_load(text);
    ASSERT_GT(expected.size(), 100000u);

    pron_evaluate_mono_letter_mapper mapper;
    ASSERT_TRUE(mapper.init(text));
    const auto& got = pron_evaluate_mono_letter_mapper::phone_letter_map_dict;
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got.count("qqbad"), 0u);
    EXPECT_EQ(got.at("qqodd").at(0).pron, "ah-b");
    size_t differing = 0;
    for (const auto& [word, prons] : expected) {
        const auto entry = got.find(word);
        ASSERT_TRUE(entry) << word;
        bool same = entry->size() == prons.size();
        for (size_t p = 0; same && p < prons.size(); ++p)
            same = (*entry)[p].pron == prons[p].pron && (*entry)[p].letters == prons[p].letters &&
                   (*entry)[p].count == prons[p].count;
        if (!same && ++differing <= 5) ADD_FAILURE() << "entry differs: " << word;
    }
    EXPECT_EQ(differing, 0u);
    pron_evaluate_mono_letter_mapper::phone_letter_map_dict.clear();
}

}  // namespace
