#include "eval/modes/pron_evaluate_stress_dict.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"

namespace yk_asr_pronunciation_evaluate {

std::unordered_map<std::string, word_model::word_t> pron_evaluate_stress_dict::word_stress_map;
std::set<std::string> pron_evaluate_stress_dict::us_consonant_set;
std::set<std::string> pron_evaluate_stress_dict::yk_consonant_set;

namespace {

using base_tools::str_util::printable;
using base_tools::str_util::split;

const std::string kPrimary = "'";
const std::string kSecondary = "\xCB\x8C";  // U+02CC

// The next line worth reading, split into fields; false at the end of the stream.
bool next_entry(std::istream& in, std::string& line, std::vector<std::string>& fields) {
    while (std::getline(in, line)) {
        base_tools::str_util::strip(line, "\t \r\n");
        if (line.empty() || line.compare(0, 2, ";;") == 0) continue;
        split(line, fields, " \t\r\n");
        return true;
    }
    return false;
}

void erase_all(std::string& text, char c) { std::erase(text, c); }

void erase_first(std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
}

std::string concat(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

// The pronunciation of `entry` whose recogniser phones are the word's phone texts.
const word_model::pron_t* matching_pron(const word_model::word_t& entry, const YK_ASR_PronEval_Word& word,
                                        bool log) {
    for (const auto& pron : entry.prons) {
        if (log) {
            YK_LOG(0, "Debug phone in dict");
            for (const auto& m : pron.monos) YK_LOG(0, "%s", m.yk_mono.c_str());
        }
        if (pron.monos.size() != word.phones.size()) continue;
        bool same = true;
        for (size_t i = 0; i < pron.monos.size() && same; ++i) same = pron.monos[i].yk_mono == word.phones[i].phone;
        if (same) return &pron;
    }
    return nullptr;
}

void clear_flags(YK_ASR_PronEval_Word& word) {
    for (auto& p : word.phones) {
        p.stress = false;
        p.stress_detected = false;
    }
}

}  // namespace

int pron_evaluate_stress_dict::init_str(const std::string& stress_dict, const std::string& consonants) {
    std::istringstream dict(stress_dict);
    std::istringstream cons(consonants);
    return init(dict, cons);
}

int pron_evaluate_stress_dict::init(std::istream& stress_dict, std::istream& consonants) {
    // A second initialisation replaces the tables, never adds to them.
    word_stress_map.clear();
    us_consonant_set.clear();
    yk_consonant_set.clear();
    if (consonants.fail()) {
        YK_LOG(3, "%s failed, read consonant mono stream failed", "init");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_CONSONANT_LIST_READ;
        return 0;
    }
    std::string line;
    std::vector<std::string> fields;
    unsigned consonant_count = 0;
    while (next_entry(consonants, line, fields)) {
        if (fields.size() != 2) {
            YK_LOG(3, "invalid entry: %s", printable(line).c_str());
            continue;
        }
        ++consonant_count;
        yk_consonant_set.insert(fields[1]);
        us_consonant_set.insert(fields[0]);
    }
    YK_LOG(1, "stress load consonant size: %u", consonant_count);

    if (stress_dict.fail()) {
        YK_LOG(3, "%s read stress dict stream failed", "init");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_STRESS_DICT_READ;
        return 0;
    }
    unsigned items = 0;
    std::vector<std::string> rec, intl, fine;
    std::vector<int> pos;
    while (next_entry(stress_dict, line, fields)) {
        // Only refused lines are shown, so the printable copy is made for them alone.
        const auto shown = [&line] { return printable(line); };
        if (fields.size() < 3) {
            YK_LOG(3, "found invalid entity: %s", shown().c_str());
            continue;
        }
        ++items;
        if (fields.size() == 4) {
            // Neither form: a five-field line missing a field.
            YK_LOG(3, "found invalid entity: %s", shown().c_str());
            continue;
        }
        if (fields.size() == 3) {
            split(fields[1], rec, '-');
            split(fields[2], intl, '-');
            merge_vowel(intl, pos, us_consonant_set);
        } else {
            split(fields[3], rec, '-');
            split(fields[4], intl, '-');
            split(fields[2], fine, '-');
            if (patch_get_gb_mono_type(fine, intl, pos) != 0 || concat(fine) != concat(intl)) {
                YK_LOG(3, "fine mono list does not spell us mono list: %s", shown().c_str());
                continue;
            }
        }
        if (rec.size() != intl.size()) {
            YK_LOG(3, "yk mono list size does not match us mono list: %s", shown().c_str());
            for (const auto& r : rec) YK_LOG(3, "yk_mono_list: %s", printable(r).c_str());
            for (const auto& i : intl) YK_LOG(3, "us_mono_list: %s", printable(i).c_str());
            continue;
        }
        word_model::word_t& entry = word_stress_map[fields[0]];
        entry.word = fields[0];
        word_model::pron_t pron;
        pron.key = concat(rec);
        pron.monos.reserve(rec.size());
        for (size_t j = 0; j < rec.size(); ++j) {
            word_model::mono_info_t mono;
            mono.yk_mono = rec[j];
            erase_all(mono.yk_mono, '1');
            mono.us_mono = intl[j];
            mono.stress_pos = pos[j];
            pron.monos.push_back(std::move(mono));
        }
        entry.prons.push_back(std::move(pron));
    }
    YK_LOG(0, "load stress file done. load item size: %u", items);
    return 1;
}

int pron_evaluate_stress_dict::merge_vowel(std::vector<std::string>& phones, std::vector<int>& stress_pos,
                                           const std::set<std::string>& consonants) {
    stress_pos.clear();
    int remembered = -1;
    for (size_t i = 0; i < phones.size(); ++i) {
        std::string copy = phones[i];
        erase_all(copy, '1');
        const bool marked = copy.find(kPrimary) != std::string::npos;
        if (marked) erase_all(copy, '\'');
        erase_first(copy, kSecondary);
        const bool vowel = consonants.find(copy) == consonants.end();
        const int index = static_cast<int>(i);
        if (marked && vowel) {
            stress_pos.push_back(index);
            remembered = -1;
        } else if (marked) {
            stress_pos.push_back(-1);
            remembered = index;
        } else if (vowel && remembered >= 0) {
            stress_pos.push_back(remembered);
            remembered = -1;
        } else {
            stress_pos.push_back(-1);
        }
    }
    return 0;
}

int pron_evaluate_stress_dict::patch_get_gb_mono_type(std::vector<std::string>& fine,
                                                      std::vector<std::string>& coarse,
                                                      std::vector<int>& stress_pos) {
    stress_pos.clear();
    std::vector<bool> marked(fine.size()), vowel(fine.size());
    for (size_t j = 0; j < fine.size(); ++j) {
        std::string copy = fine[j];
        const size_t mark = copy.find(kPrimary);
        marked[j] = mark != std::string::npos;
        if (marked[j]) copy.erase(mark, kPrimary.size());
        erase_first(copy, kSecondary);
        vowel[j] = us_consonant_set.find(copy) == us_consonant_set.end();
    }
    enum class state { none, plain, pending, stressed };
    size_t cursor = 0;
    int remembered = -1;
    for (size_t i = 0; i < coarse.size(); ++i) {
        const std::string& text = coarse[i];
        size_t position = 0;
        state s = state::none;
        while (cursor < fine.size() && !fine[cursor].empty() &&
               text.compare(position, fine[cursor].size(), fine[cursor]) == 0) {
            position += fine[cursor].size();
            if (marked[cursor] && vowel[cursor]) {
                s = state::stressed;
            } else if (marked[cursor]) {
                if (s != state::stressed) s = state::pending;
            } else if (vowel[cursor] && s == state::pending) {
                s = state::stressed;
            } else if (vowel[cursor] && (s == state::none || s == state::plain)) {
                s = state::plain;
            }
            ++cursor;
        }
        if (position != text.size()) return 1;
        const int index = static_cast<int>(i);
        switch (s) {
            case state::stressed:
                stress_pos.push_back(index);
                remembered = -1;
                break;
            case state::pending:
                stress_pos.push_back(-1);
                remembered = index;
                break;
            case state::plain:
                stress_pos.push_back(remembered);
                remembered = -1;
                break;
            case state::none:
                stress_pos.push_back(-1);
                break;
        }
    }
    return 0;
}

int pron_evaluate_stress_dict::merge_vowel(const std::string& word, std::vector<YK_ASR_PronEval_Phone>& phones) {
    const auto entry = word_stress_map.find(word);
    if (entry == word_stress_map.end()) return 1;
    std::string joined;
    for (const auto& p : phones) joined += p.phone;
    const word_model::pron_t* pron = nullptr;
    for (const auto& candidate : entry->second.prons) {
        if (candidate.key == joined) {
            pron = &candidate;
            break;
        }
    }
    if (pron == nullptr) return 1;

    struct group_t {
        std::int32_t begin = 268435456;
        std::int32_t end = -1;
        float sum = 0.0f;
        int count = 0;
        bool detected = false;
    };
    std::vector<group_t> groups;
    size_t cursor = 0;
    for (const auto& d : pron->monos) {
        const size_t n = d.yk_mono.size();
        group_t g;
        size_t length = 0;
        while (cursor < phones.size() && length + phones[cursor].phone.size() <= n) {
            const auto& p = phones[cursor];
            length += p.phone.size();
            g.begin = std::min(g.begin, p.mbtm);
            g.end = std::max(g.end, p.metm);
            g.sum += p.pron_accuracy;
            ++g.count;
            g.detected = g.detected || p.stress_detected;
            ++cursor;
        }
        // A result phone that straddles dictionary phones cannot be grouped.
        if (g.count == 0 || length != n) return 1;
        groups.push_back(g);
    }
    if (cursor != phones.size()) return 1;
    for (size_t k = 0; k < groups.size(); ++k) {
        auto& p = phones[k];
        p.mbtm = groups[k].begin;
        p.metm = groups[k].end;
        p.pron_accuracy = groups[k].sum / static_cast<float>(groups[k].count);
        p.phone = pron->monos[k].yk_mono;
        p.stress_detected = groups[k].detected;
    }
    phones.resize(groups.size());
    return 0;
}

int pron_evaluate_stress_dict::check_stress_pos_match(YK_ASR_PronEval_Word& word) {
    const auto entry = word_stress_map.find(word.word);
    if (entry == word_stress_map.end()) {
        YK_LOG(0, "%s word: %s is not in stress map", "check_stress_pos_match", word.word.c_str());
        clear_flags(word);
        return 0;
    }
    YK_LOG(0, "Debug phone for word: %s", word.word.c_str());
    for (const auto& p : word.phones) YK_LOG(0, "%s", p.phone.c_str());
    const word_model::pron_t* pron = matching_pron(entry->second, word, true);
    if (pron == nullptr) {
        clear_flags(word);
        return 0;
    }
    YK_LOG(0, "Debug stress for %s", word.word.c_str());
    for (const auto& m : pron->monos) YK_LOG(0, "%s, stress flag: %d", m.us_mono.c_str(), m.stress_pos);
    const int size = static_cast<int>(word.phones.size());
    for (int k = 0; k < size; ++k) {
        const int t = pron->monos[static_cast<size_t>(k)].stress_pos;
        YK_LOG(0, "%s index: %d, stress flag: %d", pron->monos[static_cast<size_t>(k)].us_mono.c_str(), k, t);
        auto& phone = word.phones[static_cast<size_t>(k)];
        if (t < 0 || t >= size) {
            phone.stress = false;
            phone.stress_detected = false;
            continue;
        }
        auto& target = word.phones[static_cast<size_t>(t)];
        target.stress = true;
        target.stress_detected = phone.stress_detected;
        if (k != t) {
            phone.stress = false;
            phone.stress_detected = false;
        }
    }
    return 0;
}

int pron_evaluate_stress_dict::to_international(YK_ASR_PronEval_Word& word) {
    const auto entry = word_stress_map.find(word.word);
    if (entry == word_stress_map.end()) {
        YK_LOG(0, "%s word: %s is not in stress map", "to_international", word.word.c_str());
        word.phones.clear();
        return 0;
    }
    const word_model::pron_t* pron = matching_pron(entry->second, word, false);
    if (pron == nullptr) {
        word.phones.clear();
        return 0;
    }
    for (size_t i = 0; i < word.phones.size(); ++i) word.phones[i].phone = pron->monos[i].us_mono;
    return 0;
}

int pron_evaluate_stress_dict::get_mono(const std::string& word, std::vector<std::vector<std::string>>* out) {
    if (out == nullptr) {
        YK_LOG(3, "input vector is NULL");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_INVALID_PARAM_VALUE;
        return 1;
    }
    out->clear();
    const auto entry = word_stress_map.find(word);
    if (entry == word_stress_map.end()) return 0;
    for (const auto& pron : entry->second.prons) {
        std::vector<std::string> monos;
        for (const auto& m : pron.monos) {
            std::printf(" [%s %d]", m.yk_mono.c_str(), m.stress_pos);
            monos.push_back(m.yk_mono);
        }
        std::printf("\n");
        out->push_back(std::move(monos));
    }
    return 0;
}

int pron_evaluate_stress_dict::ToLower(std::string& text) {
    base_tools::str_util::tolower(text);
    return 0;
}

int pron_evaluate_stress_dict::uninit() {
    word_stress_map.clear();
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate
