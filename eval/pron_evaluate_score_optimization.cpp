/*
 * Rescores Chinese words after alignment, using process-wide tables that init_res_ch must fill
 * before scoring reads them. Loading links word to syllable to mono id, so the syllable file is
 * read before the word file. process then branches by language: English words get a neutral factor
 * each, while Chinese words go to process_chinese, which either scales phone scores by syllable or
 * compares the recognised phones of a substituted word with its known pronunciations. That
 * comparison feeds monocomp to the edit-distance aligner and weighs the result by a tone check.
 * Scoring changes the caller's words in place and leaves the tables alone.
 */
#include "eval/pron_evaluate_score_optimization.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "base/decimal.h"
#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/pron_eval_param.h"
#include "text/edit_distance.h"
#include "text/strutil.h"

#define SCOREOPT_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_score_optimization", __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_pronunciation_evaluate {

std::unordered_map<std::string, float> pron_evaluate_score_optimization::ch_pinyin_rescore_map;
std::vector<std::string> pron_evaluate_score_optimization::ch_mono_list;
// Inverse of ch_mono_list: for each stored pair, ch_mono_list[id] is the key. The two are cleared
// together and grow together in mono2id; clearing one alone would make old ids point at the wrong
// string.
std::unordered_map<std::string, int> pron_evaluate_score_optimization::ch_mono2idx_map;
std::unordered_map<std::string, std::set<int>> pron_evaluate_score_optimization::ch_word2monoidx_map;
std::unordered_map<std::string, std::unordered_map<std::string, float>>
    pron_evaluate_score_optimization::ch_mono_similarity_map;

namespace {

constexpr int kModeParagraph = 4;
constexpr int kModePinyin = 8;
constexpr int kLangChinese = 1;
constexpr int kTagMatch = 0;
constexpr int kTagSubstitute = 3;
// Contains the carriage return, so lines of a text with CRLF endings strip to the same content as
// LF ones.
constexpr const char* kLineBlanks = "\t \r\n";

// Reads the next non-empty stripped line split into fields; false at the end.
bool next_fields(std::istream& in, std::string& line, std::vector<std::string>& fields) {
    while (std::getline(in, line)) {
        yk_asr_txt_pro::strutil::strip(line, kLineBlanks);
        if (line.empty()) continue;
        base_tools::str_util::split(line, fields, " \t\r\n");
        return true;
    }
    return false;
}

// Accepts the text only when the number fills it completely: "0.8" passes, while "0.8x" leaves the
// end pointer on the x and is refused. errno is cleared first because the check afterwards would
// otherwise see an error left by an earlier call.
bool parse_number(const std::string& text, float& value) {
    errno = 0;
    const char* end = nullptr;
    value = base_tools::read_float(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(value);
}

// A coefficient beyond the float range would make every rescored phone score infinite or NaN.
bool finite_coefficient(const std::string& text) {
    const double value = base_tools::read_double(text.c_str());
    // The comparison is made in double, before the caller narrows to float. A coefficient of 1e39
    // is finite as a double but above the largest float, about 3.4e38, so it is refused here.
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

// Takes the string by value because remove_digit edits it in place and callers still need the
// tones. "m-a3" becomes the two phones "m" and "a".
std::vector<std::string> bare_monos(std::string pron) {
    base_tools::str_util::remove_digit(pron);
    std::vector<std::string> monos;
    base_tools::str_util::split(pron, monos, '-');
    return monos;
}

}  // namespace

// Both parameters are copied at construction, so a later change of asr_param does not reach an
// object that already exists.
pron_evaluate_score_optimization::pron_evaluate_score_optimization()
    : sim_threshold(asr_param.score_optimization_paragrapha_mode_ch_sim_threshold),
      sim_tone_coeff(asr_param.score_optimization_paragrapha_mode_ch_sim_tone_coeff) {}

bool pron_evaluate_score_optimization::init_res_ch(const std::string& rescore, const std::string& mono_syll,
                                                   const std::string& word_pinyin,
                                                   const std::string& mono_sim) {
    // This check runs before the stream form empties the tables, so a call refused here leaves
    // what was loaded earlier in place.
    if (rescore.empty() || mono_syll.empty() || word_pinyin.empty() || mono_sim.empty()) {
        SCOREOPT_LOG(3, "%s failed ,input res data is null", "init_res_ch");
        return false;
    }
    std::istringstream a(rescore), b(mono_syll), c(word_pinyin), d(mono_sim);
    return init_res_ch(a, b, c, d);
}

bool pron_evaluate_score_optimization::init_res_ch(std::istream& rescore, std::istream& mono_syll,
                                                   std::istream& word_pinyin, std::istream& mono_sim) {
    // Clearing comes before the stream check, so a call with a failed stream leaves all five
    // tables empty. A failure later, in the rescore text, keeps the rescore lines read so far and
    // leaves the other tables empty.
    ch_pinyin_rescore_map.clear();
    ch_mono_list.clear();
    ch_mono2idx_map.clear();
    ch_word2monoidx_map.clear();
    ch_mono_similarity_map.clear();
    if (rescore.fail() || mono_syll.fail() || word_pinyin.fail() || mono_sim.fail()) {
        SCOREOPT_LOG(3, "%s failed, input resource instream is bad", "init_res_ch");
        return false;
    }
    std::string line;
    std::vector<std::string> fields;

    while (next_fields(rescore, line, fields)) {
        const std::string shown = base_tools::str_util::printable(line);
        if (fields.size() != 2 || !finite_coefficient(fields[1])) {
            SCOREOPT_LOG(3, "%s failed,invalid format: %s", "init_res_ch", shown.c_str());
            return false;
        }
        if (ch_pinyin_rescore_map.find(fields[0]) != ch_pinyin_rescore_map.end()) {
            SCOREOPT_LOG(3, "%s read duplicate syll-rescore_coeff pair syll: %s", "init_res_ch",
                         base_tools::str_util::printable(fields[0]).c_str());
            return false;
        }
        const float coefficient = static_cast<float>(base_tools::read_double(fields[1].c_str()));
        ch_pinyin_rescore_map.emplace(fields[0], coefficient);
    }
    SCOREOPT_LOG(0, "ch_pinyin_rescore_map : size: %u", static_cast<unsigned>(ch_pinyin_rescore_map.size()));

    // Needed only while loading: it bridges the syllables of this text and the word text read
    // next. A syllable may stand on several lines, and the set gathers the distinct mono ids of
    // them all.
    std::unordered_map<std::string, std::set<int>> syll_ids;
    while (next_fields(mono_syll, line, fields)) {
        if (fields.size() != 4) {
            SCOREOPT_LOG(3, "%s failed,invalid mono2syll format: %s", "init_res_ch",
                         base_tools::str_util::printable(line).c_str());
            continue;
        }
        // The first field is the syllable and the third its mono string. The other two must be
        // present for the line to count but are not used.
        syll_ids[fields[0]].insert(mono2id(fields[2]));
    }

    while (next_fields(word_pinyin, line, fields)) {
        if (fields.size() < 2) {
            SCOREOPT_LOG(3, "%s failed,invalid word2pinyin format: %s", "init_res_ch",
                         base_tools::str_util::printable(line).c_str());
            continue;
        }
        // The entry is created before a syllable is matched, so a word whose syllables are all
        // unknown is stored with an empty set. process_chinese therefore tests for an empty set as
        // well as for a missing word.
        auto& ids = ch_word2monoidx_map[fields[0]];
        for (size_t i = 1; i < fields.size(); ++i) {
            const auto found = syll_ids.find(fields[i]);
            if (found != syll_ids.end()) ids.insert(found->second.begin(), found->second.end());
        }
    }
    SCOREOPT_LOG(0, "ch_word2monoidx_map : size: %u", static_cast<unsigned>(ch_word2monoidx_map.size()));

    int stored = 0;
    int three_fields = 0;
    while (next_fields(mono_sim, line, fields)) {
        // The Chinese comparer reads the first two fields of these same lines.
        if (fields.size() != 3) continue;
        ++three_fields;
        float sim = 0.0f;
        if (!parse_number(fields[2], sim)) {
            SCOREOPT_LOG(2, "%s skip similarity line with a value that is not a number: %s", "init_res_ch",
                         base_tools::str_util::printable(line).c_str());
            continue;
        }
        // A repeated pair overwrites the earlier value but still raises the stored count, so the
        // logged size counts accepted lines, not distinct pairs.
        ch_mono_similarity_map[fields[0]][fields[1]] = sim;
        ++stored;
    }
    if (three_fields == 0) {
        SCOREOPT_LOG(2,
                     "%s, no line of score_optimization.pinyin_monosim_dict_rid has three fields "
                     "(mono, mono, similarity): the similarity table is empty",
                     "init_res_ch");
    }
    SCOREOPT_LOG(0, "ch_monoidx_similarity_map : size: %d", stored);
    return true;
}

bool pron_evaluate_score_optimization::process(std::vector<word_t>& words, int mode, int lang_type) {
    std::vector<float> factors;
    return process(words, mode, lang_type, factors);
}

bool pron_evaluate_score_optimization::process(std::vector<word_t>& words, int mode, int lang_type,
                                               std::vector<float>& factors) {
    SCOREOPT_LOG(0, "%s, score optimization pron mode: %d lang_type: %d", "process", mode, lang_type);
    if (lang_type == kLangChinese) return process_chinese(words, mode, factors);
    return process_english(words, mode, factors);
}

bool pron_evaluate_score_optimization::process_english(std::vector<word_t>& words, int /*mode*/,
                                                       std::vector<float>& factors) {
    // assign discards what the caller's vector held, so the factors line up with the words by
    // index.
    factors.assign(words.size(), 1.0f);
    return true;
}

bool pron_evaluate_score_optimization::process_chinese(std::vector<word_t>& words, int mode,
                                                       std::vector<float>& factors) {
    if (mode == kModePinyin) {
        for (auto& word : words) {
            // Rescoring touches just the first pronunciation, and a word without one is skipped so
            // that front() is never called on an empty vector.
            if (word.type != kTagMatch || word.prons.empty()) continue;
            const auto coeff = ch_pinyin_rescore_map.find(word.word);
            if (coeff == ch_pinyin_rescore_map.end()) continue;
            for (auto& phone : word.prons.front().phones) phone.score *= coeff->second;
            SCOREOPT_LOG(0, "%s pinyin recore %s", "process_chinese", word.word.c_str());
        }
        return true;
    }
    if (mode != kModeParagraph) {
        SCOREOPT_LOG(3, "function not support");
        set_error_code(EC_NOT_SUPPORTED, true);
        return false;
    }
    // From here on each pass of the loop pushes exactly one factor, including on the early exits.
    // A new branch must do the same, or the factors after it shift against the words.
    factors.clear();
    const auto* aligner = yk_asr_txt_pron_eval::EditDistance::Instance();
    const mono_sim_fun sim_fun = monocomp_fun();
    for (auto& word : words) {
        if (word.type != kTagSubstitute) {
            factors.push_back(1.0f);
            continue;
        }
        const auto ids = ch_word2monoidx_map.find(word.word);
        if (ids == ch_word2monoidx_map.end() || ids->second.empty()) {
            SCOREOPT_LOG(0, "%s, para rescore skip word: %s, which has no corresponding pron", "process_chinese",
                         word.word.c_str());
            factors.push_back(1.0f);
            continue;
        }
        std::string hyp_pron;
        if (!word.prons.empty()) {
            for (const auto& phone : word.prons.front().phones) {
                // The phones are joined with their tone digits, in the same form as ch_mono_list,
                // because the tone check needs the digits that bare_monos removes.
                if (!hyp_pron.empty()) hyp_pron += "-";
                hyp_pron += phone.name;
            }
        }
        const std::vector<std::string> hyp_monos = bare_monos(hyp_pron);
        if (hyp_monos.empty()) {
            // Nothing was recognised to compare with: keep the substitution.
            SCOREOPT_LOG(0, "%s, para rescore skip word: %s, which has no recognised phone", "process_chinese",
                         word.word.c_str());
            factors.push_back(1.0f);
            continue;
        }
        // Starting below zero lets a candidate that scores 0 still be chosen, so the log can name
        // its pronunciation.
        float best = -1.0f;
        int best_id = -1;
        std::vector<std::string> ref_out, hyp_out;
        std::vector<yk_asr_txt_pron_eval::MatchStatus> status;
        for (int id : ids->second) {
            if (id < 0 || static_cast<size_t>(id) >= ch_mono_list.size()) continue;
            const std::string& ref_pron = ch_mono_list[static_cast<size_t>(id)];
            // Tones are compared on the full strings and phones on the bare ones, so a wrong tone
            // costs one factor instead of also making the vowels differ. With "m-a1" against
            // "m-a3" the phones are equal and just sim_tone_coeff lowers the score.
            const float tone = pinyin_tone_check(ref_pron, hyp_pron) ? 1.0f : sim_tone_coeff;
            const std::vector<std::string> ref_monos = bare_monos(ref_pron);
            const float sim = aligner->Process2(ref_monos, hyp_monos, &ref_out, &hyp_out, &status, sim_fun);
            // Never zero, since an empty hyp_monos was turned away above.
            const size_t longest = std::max(ref_monos.size(), hyp_monos.size());
            // Dividing by the longer side makes extra or absent phones lower the score. A
            // similarity of 2 for two reference and three recognised phones gives 2 / 3, about
            // 0.67; with a tone coefficient of 0.9 that becomes 0.6. The cap keeps table values
            // above 1 from giving more than a full match.
            const float score = std::min(1.0f, sim / static_cast<float>(longest)) * tone;
            // The strict comparison keeps the first of equal scores, which is the lowest id
            // because the set is ordered.
            if (score > best) {
                best = score;
                best_id = id;
            }
        }
        const std::string ref_pron = best_id >= 0 ? ch_mono_list[static_cast<size_t>(best_id)] : std::string();
        // A score equal to the threshold is accepted.
        if (best < sim_threshold) {
            SCOREOPT_LOG(0,
                         "%s, para max simscore is less than threshold, hyp pron: %s, ref word: %s, ref pron: %s",
                         "process_chinese", hyp_pron.c_str(), word.word.c_str(), ref_pron.c_str());
            factors.push_back(1.0f);
            continue;
        }
        // The phone scores stay as they are; the closeness is handed to the caller through the
        // factor instead.
        word.type = kTagMatch;
        factors.push_back(best);
        SCOREOPT_LOG(0, "%s, para max simscore: %f, hyp pron: %s, ref word: %s, ref pron: %s", "process_chinese",
                     best, hyp_pron.c_str(), word.word.c_str(), ref_pron.c_str());
    }
    return true;
}

// The new id is the list size before the append, so the first string gets 0 and ids stay dense, as
// the range check in process_chinese expects.
int pron_evaluate_score_optimization::mono2id(const std::string& mono) {
    const auto found = ch_mono2idx_map.find(mono);
    if (found != ch_mono2idx_map.end()) return found->second;
    const int id = static_cast<int>(ch_mono_list.size());
    ch_mono_list.push_back(mono);
    ch_mono2idx_map.emplace(mono, id);
    return id;
}

// The lookup has a direction: a pair stored only as b then a gives 0 for a then b. Equal phones
// need no table line, so a phone absent from the table still matches itself.
float pron_evaluate_score_optimization::monocomp(const std::string& a, const std::string& b) const {
    if (a == b) return 1.0f;
    const auto row = ch_mono_similarity_map.find(a);
    if (row == ch_mono_similarity_map.end()) return 0.0f;
    const auto cell = row->second.find(b);
    return cell == row->second.end() ? 0.0f : cell->second;
}

// The returned function holds this object's address and must not be called after the object is
// gone.
pron_evaluate_score_optimization::mono_sim_fun pron_evaluate_score_optimization::monocomp_fun() const {
    return [this](const std::string& a, const std::string& b) { return monocomp(a, b); };
}

// Digits are compared by value, not by position: "b-a3" and "zh-ang3" agree. A 5 is not searched
// for, so "a5" and "a" both count as toneless and agree, while "a5" and "a1" do not.
bool pron_evaluate_score_optimization::pinyin_tone_check(const std::string& a, const std::string& b) const {
    const size_t ta = a.find_first_of("1234");
    const size_t tb = b.find_first_of("1234");
    if (ta == std::string::npos && tb == std::string::npos) return true;
    if (ta == std::string::npos || tb == std::string::npos) return false;
    return a[ta] == b[tb];
}

}  // namespace yk_asr_pronunciation_evaluate
