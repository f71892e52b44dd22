/*
 * Scores Chinese words by their dictionary readings, and pinyin syllables by a table of similar
 * pairs. Loading turns words and syllables into integer ids, so comparing two words comes down to
 * finding a common id in two lists. The functions handed out capture the shared instance and read
 * its tables without a lock, so loading and clearing must not overlap with comparisons. Loading
 * adds to the tables; a fresh start needs clear_tables first.
 */
#include "text/chinese_comparer.h"

#include <sstream>

#include "base/logger.h"
#include "base/str_util.h"
#include "text/edit_distance.h"

namespace yk_asr_txt_pron_eval {

using yk_asr_pronunciation_evaluate::word_t;

namespace {

constexpr int kBadResource = 200051;
constexpr int kUserPron = 104;

bool share_id(const std::vector<int>& a, const std::vector<int>& b) {
    for (int x : a)
        for (int y : b)
            if (x == y) return true;
    return false;
}

}  // namespace

Chinese_Comparer* Chinese_Comparer::Instance() {
    static Chinese_Comparer instance;
    return &instance;
}

ED_Comparer::str_comp_fun Chinese_Comparer::Comp() {
    return [this](const std::string& a, const std::string& b) { return IsChineseWordSame(a, b); };
}

ED_Comparer::word_comp_fun Chinese_Comparer::Comp2() {
    return [this](const word_t& a, const word_t& b) { return IsChineseWordSame2(a, b); };
}

ED_Comparer::str_comp_fun Chinese_Comparer::CompPinyin() {
    return [this](const std::string& a, const std::string& b) { return IsPinyinWordSame(a, b); };
}

ED_Comparer::str_comp_fun Chinese_Comparer::CompPinyinStrict() {
    return [this](const std::string& a, const std::string& b) {
        return IsPinyinWordSameStrict(a, b);
    };
}

// The id maps and the tables keyed by those ids have to go together. New ids start from the map's
// size, so readings left behind would attach themselves to whichever word next received the same
// id.
void Chinese_Comparer::clear_tables() {
    m_word_ids.clear();
    m_pinyin_ids.clear();
    m_toned.clear();
    m_toneless.clear();
    m_similar.clear();
}

int Chinese_Comparer::load_res_str(const std::string& word2pinyin, const std::string& sim_pinyin) {
    // Both texts are checked before either is parsed, so an empty second text cannot leave only
    // the dictionary loaded.
    if (word2pinyin.empty() || sim_pinyin.empty()) {
        YK_LOG(3, "Chinese_Comparer::%s failed,input  resource data is null", "load_res_str");
        yk_asr_audio_libvad_error_code_20171120 = kBadResource;
        return 0;
    }
    std::istringstream dict(word2pinyin);
    std::istringstream sim(sim_pinyin);
    return load_res(dict, sim);
}

int Chinese_Comparer::load_res(std::istream& word2pinyin, std::istream& sim_pinyin) {
    if (word2pinyin.fail() || sim_pinyin.fail()) {
        // The comma is a GBK full-width one.
        YK_LOG(3, "Chinese_Comparer::%s failed, input res stream is bad\xA3\xAC" "word2pinyin load failed",
               "load_res");
        yk_asr_audio_libvad_error_code_20171120 = kBadResource;
        return 0;
    }
    std::string line;
    std::vector<std::string> fields;
    while (std::getline(word2pinyin, line)) {
        base_tools::str_util::strip(line, "\t \r\n");
        base_tools::str_util::split(line, fields, " \t\n\r");
        if (fields.size() < 2) {
            YK_LOG(3, "load word_2_pinyin dict %s failed with length less than 2,", line.c_str());
            continue;
        }
        // The qualifier is needed because this class's own Word2ID, a plain lookup, hides the
        // numbering function of the base. A word repeated on a later line gets its old id, and its
        // readings are added to the earlier ones.
        const int word_id = ED_Comparer::Word2ID(m_word_ids, fields[0]);
        std::vector<int>& toned = m_toned[word_id];
        std::vector<int>& toneless = m_toneless[word_id];
        for (size_t k = 1; k < fields.size(); ++k) {
            toned.push_back(ED_Comparer::Word2ID(m_pinyin_ids, fields[k]));
            // Toned and bare forms share one numbering. In fresh tables, a line "w ma1 ma3" gives
            // ma1 id 0, ma id 1 and ma3 id 2, so the toned list is 0, 2 and the bare list 1, 1.
            std::string bare = fields[k];
            base_tools::str_util::skip_tune(bare);
            toneless.push_back(ED_Comparer::Word2ID(m_pinyin_ids, bare));
        }
    }
    YK_LOG(1, "load word2pinyin size: %u", static_cast<unsigned>(m_word_ids.size()));

    while (std::getline(sim_pinyin, line)) {
        base_tools::str_util::strip(line, "\t \r\n");
        base_tools::str_util::split(line, fields, " \t\n\r");
        // Exactly two syllables. The score optimisation's phone table ("an ang 0.7") is
        // handed over as this resource too; its pairs are phones with a similarity, not
        // syllables heard alike, and reading them here would score a zero-initial "an"
        // heard as "ang" as a match.
        if (fields.empty()) continue;
        if (fields.size() < 2) {
            YK_LOG(2, "load simpinyin skip bad case %s, part length less than 2", line.c_str());
            continue;
        }
        if (fields.size() > 2) continue;
        // Stored in both directions so that syllable_similar needs a single lookup. The relation
        // is not extended: pairs a-b and b-c do not make a and c similar.
        m_similar[fields[0]].insert(fields[1]);
        m_similar[fields[1]].insert(fields[0]);
    }
    YK_LOG(1, "load simpinyin size: %u", static_cast<unsigned>(m_similar.size()));
    return 1;
}

float Chinese_Comparer::IsChineseWordSame(const std::string& a, const std::string& b) const {
    if (a == b) return word_sim_level_0;
    auto ia = m_word_ids.find(a);
    auto ib = m_word_ids.find(b);
    if (ia == m_word_ids.end() || ib == m_word_ids.end()) return word_sim_level_3;
    // Toned readings come first, because words sharing one also share its bare form and would
    // otherwise stop at 0.23. One common reading is enough; ma1 against ma3 fails here and gets
    // 0.23 below.
    auto toned_a = m_toned.find(ia->second);
    auto toned_b = m_toned.find(ib->second);
    if (toned_a != m_toned.end() && toned_b != m_toned.end() &&
        share_id(toned_a->second, toned_b->second))
        return word_sim_level_0;
    auto bare_a = m_toneless.find(ia->second);
    auto bare_b = m_toneless.find(ib->second);
    if (bare_a != m_toneless.end() && bare_b != m_toneless.end() &&
        share_id(bare_a->second, bare_b->second))
        return word_sim_level_2;
    return word_sim_level_3;
}

float Chinese_Comparer::IsChineseWordSame2(const word_t& a, const word_t& b) const {
    // Only the reference word's type is examined, so swapping the arguments can change the score.
    // If either word has no pronunciations, the texts decide.
    if (a.type == kUserPron && !a.prons.empty() && !b.prons.empty())
        return pron_equal(a, b) ? word_sim_level_0 : word_sim_level_3;
    return IsChineseWordSame(a.word, b.word);
}

bool Chinese_Comparer::pron_equal(const word_t& a, const word_t& b) {
    return share_pronunciation(a, b);
}

bool Chinese_Comparer::syllable_similar(const std::string& a, const std::string& b) const {
    if (a == b) return true;
    auto it = m_similar.find(a);
    return it != m_similar.end() && it->second.count(b) != 0;
}

float Chinese_Comparer::IsPinyinWordSame(const std::string& a, const std::string& b) const {
    if (a == b) return word_sim_level_0;
    // Digits go from both sides, so a tone difference costs nothing here: ma1 against ma3 scores
    // 1.0, unlike in IsChineseWordSame.
    std::string bare_a = a;
    std::string bare_b = b;
    base_tools::str_util::remove_digit(bare_a);
    base_tools::str_util::remove_digit(bare_b);
    if (syllable_similar(bare_a, bare_b)) return word_sim_level_0;
    // Only the reference side is split. For "zi|zhi" against "zhi4", the unsplit string finds no
    // match, then the second alternative equals zhi and gives 1.0.
    if (bare_a.find('|') != std::string::npos) {
        std::vector<std::string> alternatives;
        base_tools::str_util::split(bare_a, alternatives, '|');
        for (const std::string& p : alternatives)
            if (syllable_similar(p, bare_b)) return word_sim_level_0;
    }
    return word_sim_level_3;
}

float Chinese_Comparer::IsPinyinWordSameStrict(const std::string& a, const std::string& b) const {
    return a == b ? word_sim_level_0 : word_sim_level_3;
}

int Chinese_Comparer::Word2ID(const std::string& word, int& id) const {
    auto it = m_word_ids.find(word);
    if (it == m_word_ids.end()) return -1;
    id = it->second;
    return 0;
}

}  // namespace yk_asr_txt_pron_eval
