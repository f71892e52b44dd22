// The stress dictionary of the default English kit (YK_EN_KIT_DIR) loads into the same
// entries as a plain line-by-line reading of the same text: a stream, a copy of every
// field, stress positions worked out phone by phone.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/resource_packer.h"
#include "base/str_util.h"
#include "eval/modes/pron_evaluate_stress_dict.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict;
namespace str_util = base_tools::str_util;

// One phone of the reference: the recogniser phone with its '1' characters removed, the
// international phone as written, and the index of the phone whose mark supplies its stress, -1
// for none.
struct ref_mono {
    std::string yk, us;
    int stress = -1;
};
struct ref_pron {
    std::string key;
    std::vector<ref_mono> monos;
};
using ref_dict = std::unordered_map<std::string, std::vector<ref_pron>>;

// Removes the first occurrence of part, or all of them, searching again from the start after each
// erase. With all set, part must not be empty: an empty string is found at 0 every time and the
// loop would not end.
std::string without(std::string text, const std::string& part, bool all) {
    for (size_t at; (at = text.find(part)) != std::string::npos;) {
        text.erase(at, part.size());
        if (!all) break;
    }
    return text;
}

// Marked vowels carry their own stress; a marked consonant hands it to the next vowel.
std::vector<int> ref_positions(const std::vector<std::string>& phones, const std::set<std::string>& consonants) {
    // Gives one entry per phone. With s and t as consonants, 's t a gives {-1, -1, 0}: 's is
    // remembered as 0, plain t leaves that alone, and a takes the 0 and uses it up.
    std::vector<int> out;
    int remembered = -1;
    for (size_t i = 0; i < phones.size(); ++i) {
        std::string bare = without(phones[i], "1", true);
        const bool marked = bare.find('\'') != std::string::npos;
        // Primary marks all go, but only the first secondary mark does. The consonant lookup needs
        // the bare symbol, and marked was read beforehand because the quote is gone after this
        // line.
        bare = without(without(bare, "'", true), "\xCB\x8C", false);
        // Whatever is not listed as a consonant counts as a vowel, unknown symbols included.
        const bool vowel = consonants.count(bare) == 0;
        const int here = static_cast<int>(i);
        // The entry is pushed before remembered changes below; the other order would clear the
        // index before the vowel could take it.
        out.push_back(marked && vowel ? here : !marked && vowel && remembered >= 0 ? remembered : -1);
        if (marked && vowel) remembered = -1;
        else if (marked) remembered = here;
        else if (vowel && remembered >= 0) remembered = -1;
    }
    return out;
}

// The lines worth reading, field by field.
std::vector<std::vector<std::string>> ref_lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        str_util::strip(line, "\t \r\n");
        // Tested after stripping, so an indented ;; line is skipped too.
        if (line.empty() || line.rfind(";;", 0) == 0) continue;
        std::vector<std::string> fields;
        str_util::split(line, fields, " \t\r\n");
        lines.push_back(fields);
    }
    return lines;
}

// Three-field lines only (the kit's form); other lines must not be stored.
ref_dict ref_load(const std::string& text, const std::set<std::string>& consonants) {
    ref_dict dict;
    for (const auto& f : ref_lines(text)) {
        if (f.size() != 3) continue;
        std::vector<std::string> rec, intl;
        str_util::split(f[1], rec, '-');
        str_util::split(f[2], intl, '-');
        if (rec.size() != intl.size()) continue;
        const std::vector<int> pos = ref_positions(intl, consonants);
        ref_pron pron;
        for (size_t j = 0; j < rec.size(); ++j) {
            // The key joins the phones as written, with any '1' kept; only the stored phone loses
            // it.
            pron.key += rec[j];
            pron.monos.push_back({without(rec[j], "1", true), intl[j], pos[j]});
        }
        // A repeated word gains another pronunciation in line order, and the test compares
        // pronunciations by index.
        dict[f[0]].push_back(pron);
    }
    return dict;
}

std::string kit_resource(const std::string& rid) {
    yk_asr_resource_packer::resource_packer pack;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(pack.load_packer(std::string(YK_EN_KIT_DIR) + "/res.pack"));
    yk_asr_resource_packer::resource_t res;
    EXPECT_TRUE(pack.get_resource(rid, res)) << rid;
    return res.data;
}

TEST(StressDictEnKit, EveryWordOfTheKitAsAPlainReadingGivesIt) {
    const std::string consonants = kit_resource("stress_consonants");
    // The kit's lines, then lines of the forms it lacks: refused ones, a repeated word.
    const std::string text = kit_resource("stress_words") +
                             "\n;; comment\nqqshort a-b\nqquneven a-b-c 'a-b\nqqfour a b c\nthe d-ah 'd-ʌ\n";
    // A floor on the size keeps an empty or cut resource from passing as two equal but tiny
    // tables.
    ASSERT_GT(text.size(), 1000000u);
    std::set<std::string> us;
    for (const auto& f : ref_lines(consonants))
        if (f.size() == 2) us.insert(f[0]);
    ASSERT_FALSE(us.empty());
    const ref_dict expected = ref_load(text, us);
    ASSERT_GT(expected.size(), 100000u);

    ASSERT_EQ(pron_evaluate_stress_dict::init_str(text, consonants), 1);
    const auto& got = pron_evaluate_stress_dict::word_stress_map;
    EXPECT_EQ(pron_evaluate_stress_dict::us_consonant_set, us);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got.count("qqshort") + got.count("qquneven") + got.count("qqfour"), 0u);
    // One pronunciation at least comes from the kit and one from the line added above, so a loader
    // that overwrote repeats would fail here.
    EXPECT_GE(got.at("the").prons.size(), 2u);
    size_t differing = 0;
    for (const auto& [word, prons] : expected) {
        const auto entry = got.find(word);
        ASSERT_TRUE(entry) << word;
        EXPECT_EQ(entry->word, word);
        bool same = entry->prons.size() == prons.size();
        for (size_t p = 0; same && p < prons.size(); ++p) {
            const auto& a = entry->prons[p];
            // Sizes are compared before the elements, and same guards both loops, so no index runs
            // past the shorter list.
            same = a.key == prons[p].key && a.monos.size() == prons[p].monos.size();
            for (size_t m = 0; same && m < a.monos.size(); ++m)
                same = a.monos[m].yk_mono == prons[p].monos[m].yk && a.monos[m].us_mono == prons[p].monos[m].us &&
                       a.monos[m].stress_pos == prons[p].monos[m].stress;
        }
        // Each differing entry is counted, but only the first five are reported by name, which
        // keeps a broad failure readable.
        if (!same && ++differing <= 5) ADD_FAILURE() << "entry differs: " << word;
    }
    EXPECT_EQ(differing, 0u);
    // The tables are static, so the big dictionary would otherwise stay in memory for the rest of
    // the process.
    pron_evaluate_stress_dict::uninit();
}

}  // namespace
