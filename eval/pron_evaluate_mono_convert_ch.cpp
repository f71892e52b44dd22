/*
 * Regroups runs of Chinese phones into the syllables or units named by a dictionary. init has to
 * run first, since it fills the static tables that conversion reads. Conversion joins a word's
 * phone names into a key, lets choose_first_pass pick among the dictionary lines sharing that key,
 * and rewrites the phones from the chosen line. Result words go through mono_convert_core, which
 * adds a second pass over the word-to-syllable table and merges times and accuracies; the word_t
 * methods use the first pass alone and only rename or collapse phones.
 */
#include "eval/pron_evaluate_mono_convert_ch.h"

#include <sstream>

#include "base/logger.h"
#include "base/str_util.h"

namespace yk_asr_pronunciation_evaluate {

std::unordered_map<std::string, std::vector<ch_syll_mono_item>>
    pron_evaluate_mono_convert_ch::ch_syll_mono_map;
std::unordered_set<std::string> pron_evaluate_mono_convert_ch::ch_pinyin_set;
std::unordered_map<std::string, std::unordered_set<std::string>>
    pron_evaluate_mono_convert_ch::ch_word_sylls_set;

namespace {

using base_tools::str_util::split;
using base_tools::str_util::strip;

std::string join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) out += sep;
        out += parts[i];
    }
    return out;
}

std::string units_text(const ch_syll_mono_item& item) { return join(item.units, "-"); }

// A marker is "#<syllable>#"; a lone "#" or "#x" is an ordinary phone name.
bool is_marker(const std::string& name) {
    return name.size() >= 2 && name.front() == '#' && name.back() == '#';
}

int count_sum(const ch_syll_mono_item& item) {
    int sum = 0;
    for (int c : item.phone_counts) sum += c;
    return sum;
}

// First pass: the line whose syllable is the word itself, or else the first line that
// groups the phones into more than one unit when there is a choice.
const ch_syll_mono_item* choose_first_pass(const std::string& text, const std::string& key,
                                           const std::vector<ch_syll_mono_item>& items) {
    // A word that is itself a known syllable is matched by that exact syllable or not at all:
    // without such a line the result is null, never a line chosen by its shape. Of two lines with
    // the same syllable the first wins.
    const auto& pinyins = pron_evaluate_mono_convert_ch::ch_pinyin_set;
    if (pinyins.find(text) != pinyins.end()) {
        const ch_syll_mono_item* chosen = nullptr;
        for (const auto& item : items) {
            if (chosen == nullptr && item.syllable == text) {
                chosen = &item;
            } else {
                YK_LOG(0,
                       "pron_evaluate_mono_convert_ch::%s, skip same mono strs but different "
                       "words, word: %s phone sequence: %s",
                       "choose_item", text.c_str(), key.c_str());
            }
        }
        return chosen;
    }
    // Where several lines share the key, those with one unit are passed over, and null results if
    // all have one unit. A line that is alone is taken whatever its unit count. The returned
    // pointer refers into the table, so it is valid only until the next init.
    for (const auto& item : items) {
        if (items.size() > 1 && item.units.size() == 1) {
            YK_LOG(0,
                   "pron_evaluate_mono_convert_ch::%s, filter out mono strs which belongs to "
                   "shengmu and yunmu, word: %s mono strs: %s",
                   "choose_item", text.c_str(), units_text(item).c_str());
            continue;
        }
        return &item;
    }
    return nullptr;
}

bool merge(YK_ASR_PronEval_Word& word, const ch_syll_mono_item& item) {
    // The key has no separators, so phones cut differently can share it: "zh" + "ong1" and a
    // single "zhong1" both give "zhong1". This check rejects such a word before the loop below
    // could index past its phones.
    const int sum = count_sum(item);
    if (static_cast<size_t>(sum) != word.phones.size()) {
        YK_LOG(3, "pron_evaluate_mono_processor::%s failed, mono num:%u not equal with match mono num:%u",
               "mono_convert_core", static_cast<unsigned>(word.phones.size()),
               static_cast<unsigned>(sum));
        return false;
    }
    std::vector<YK_ASR_PronEval_Phone> out;
    out.reserve(item.units.size());
    size_t src = 0;
    for (size_t k = 0; k < item.units.size(); ++k) {
        // Each unit starts as a copy of its first phone and keeps that phone's start time; later
        // phones supply the end time and their share of the mean accuracy. Counts 1 and 2 over
        // accuracies 60, 80, 90 give units with 60 and 85.
        YK_ASR_PronEval_Phone phone = word.phones[src];
        phone.phone = item.units[k];
        float acc = word.phones[src].pron_accuracy;
        ++src;
        for (int c = 1; c < item.phone_counts[k]; ++c, ++src) {
            phone.metm = word.phones[src].metm;
            acc += word.phones[src].pron_accuracy;
        }
        phone.pron_accuracy = acc / static_cast<float>(item.phone_counts[k]);
        out.push_back(std::move(phone));
    }
    word.phones = std::move(out);
    return true;
}

std::string phone_key(const std::vector<YK_ASR_PronEval_Phone>& phones) {
    std::string key;
    for (const auto& p : phones) key += p.phone;
    return key;
}

std::string phone_key(const std::vector<phone_t>& phones) {
    std::string key;
    for (const auto& p : phones) key += p.name;
    return key;
}

}  // namespace

bool pron_evaluate_mono_convert_ch::init(const std::string& mono_syll_text,
                                         const std::string& word_pinyin_text) {
    if (mono_syll_text.empty() || word_pinyin_text.empty()) {
        YK_LOG(3, "pron_evaluate_mono_convert_ch::%s failed ,input res data is null", "init");
        return false;
    }
    std::istringstream mono_syll(mono_syll_text);
    std::istringstream word_pinyin(word_pinyin_text);
    return init(mono_syll, word_pinyin);
}

bool pron_evaluate_mono_convert_ch::init(std::istream& mono_syll, std::istream& word_pinyin) {
    // A second initialisation replaces the tables, never adds to them.
    ch_syll_mono_map.clear();
    ch_pinyin_set.clear();
    ch_word_sylls_set.clear();
    if (mono_syll.fail()) {
        YK_LOG(3, "pron_evaluate_mono_processor::%s failed, input resource instream is bad", "init");
        return false;
    }
    std::string line;
    std::vector<std::string> fields, units, phones, counts;
    // The columns are syllable, units, phones and counts, as in "zhong1 zhong1 zh-ong1 2", where
    // one unit covers two phones. A malformed line returns at once: lines before it stay in the
    // tables and the word-to-pinyin stream is not read.
    while (std::getline(mono_syll, line)) {
        split(line, fields, " \t\r\n");
        const std::string shown = base_tools::str_util::printable(line);
        if (fields.size() < 4 || split(fields[1], units, '-') == 0 ||
            split(fields[2], phones, '-') == 0 || split(fields[3], counts, '-') == 0) {
            YK_LOG(3, "pron_evaluate_mono_processor::%s failed,invalid format: %s", "init", shown.c_str());
            return false;
        }
        if (counts.size() != units.size()) {
            YK_LOG(3, "pron_evaluate_mono_processor::%s failed,invalid format: %s : %u %u", "init",
                   shown.c_str(), static_cast<unsigned>(phones.size()),
                   static_cast<unsigned>(counts.size()));
            return false;
        }
        ch_syll_mono_item item;
        item.syllable = fields[0];
        item.units = units;
        size_t sum = 0;
        for (const std::string& c : counts) {
            // A count of 0 would make a unit that covers no phone.
            if (c.size() != 1 || c[0] < '1' || c[0] > '9') {
                YK_LOG(3, "pron_evaluate_mono_processor::%s failed,invalid format: %s : %s", "init",
                       shown.c_str(), base_tools::str_util::printable(c).c_str());
                return false;
            }
            item.phone_counts.push_back(c[0] - '0');
            sum += static_cast<size_t>(c[0] - '0');
        }
        // Together with counts of at least 1, this ensures that units never outnumber phones,
        // which process(std::vector<word_t>&) relies on when it indexes phones by unit.
        if (sum != phones.size()) {
            YK_LOG(3, "pron_evaluate_mono_processor::%s failed,invalid format: %s", "init", shown.c_str());
            return false;
        }
        // The syllable is copied here because item is moved into the table below. Lines with the
        // same key are kept in file order, and that order decides which one a search meets first.
        ch_pinyin_set.insert(item.syllable);
        std::string key;
        for (const std::string& p : phones) key += p;
        ch_syll_mono_map[key].push_back(std::move(item));
    }
    YK_LOG(0, "ch_syll_mono_map : size: %u", static_cast<unsigned>(ch_syll_mono_map.size()));

    while (std::getline(word_pinyin, line)) {
        strip(line, " \t\r\n");
        split(line, fields, " \t\r\n");
        if (fields.size() < 2) {
            YK_LOG(3, "load word_2_pinyin dict %s failed with length less than 2,",
                   base_tools::str_util::printable(line).c_str());
            continue;
        }
        // A word on several lines gets the union of their syllables.
        auto& sylls = ch_word_sylls_set[fields[0]];
        for (size_t i = 1; i < fields.size(); ++i) sylls.insert(fields[i]);
    }
    YK_LOG(0, "ch_word_sylls_set : size: %u", static_cast<unsigned>(ch_word_sylls_set.size()));
    return true;
}

bool pron_evaluate_mono_convert_ch::mono_convert_core(YK_ASR_PronEval_Word& word, std::string key) {
    const auto found = ch_syll_mono_map.find(key);
    // An unknown key counts as handled: the result is true although the phones are gone, so false
    // means only a count mismatch.
    if (found == ch_syll_mono_map.end()) {
        YK_LOG(3, "pron_evaluate_mono_processor::%s failed, asr mono list not find in mono to syll dict",
               "mono_convert_core");
        word.phones.clear();
        return true;
    }
    const auto& items = found->second;
    if (const ch_syll_mono_item* item = choose_first_pass(word.word, key, items)) {
        if (!merge(word, *item)) return false;
        YK_LOG(0, "pron_evaluate_mono_convert_ch::%s find valid word: %s mono strs: %s",
               "mono_convert_core", word.word.c_str(), units_text(*item).c_str());
        return true;
    }
    // Reached when the first pass found nothing, for instance because every candidate has one
    // unit. The word's listed syllables then decide, and the first line in file order that spells
    // one of them is merged. A word with no entry keeps its phones.
    const auto sylls = ch_word_sylls_set.find(word.word);
    if (sylls == ch_word_sylls_set.end()) return true;
    for (const auto& item : items) {
        if (sylls->second.find(item.syllable) == sylls->second.end()) continue;
        if (!merge(word, item)) return false;
        YK_LOG(0, "pron_evaluate_mono_convert_ch::%s second pass find valid word: %s mono strs: %s",
               "mono_convert_core", word.word.c_str(), units_text(item).c_str());
        return true;
    }
    return true;
}

bool pron_evaluate_mono_convert_ch::process(std::vector<YK_ASR_PronEval_Word>& words) {
    for (auto& word : words) {
        if (word.phones.empty()) continue;
        const std::string key = phone_key(word.phones);
        YK_LOG(0, "mono convert before word: %s mono: %s", word.word.c_str(), key.c_str());
        bool has_marker = false;
        for (const auto& p : word.phones) has_marker = has_marker || is_marker(p.phone);
        if (!has_marker) {
            // A count mismatch concerns this word alone: its phones stay as they were and the loop
            // goes on.
            if (!mono_convert_core(word, key)) continue;
        } else {
            // Phones "#ni3#", "n", "i3", "#hao3#", "h", "ao3" form two groups, word "ni3" with n
            // and i3, and word "hao3" with h and ao3.
            std::vector<YK_ASR_PronEval_Phone> converted;
            YK_ASR_PronEval_Word group;
            bool open = false;
            // Converts the current group and appends what is left of it. The return value is not
            // needed: an unknown key leaves nothing to append, and a mismatch leaves the original
            // phones. The open flag stops the first marker from flushing a group that has not
            // begun.
            auto flush = [&]() {
                if (!open) return;
                mono_convert_core(group, phone_key(group.phones));
                for (auto& p : group.phones) converted.push_back(std::move(p));
            };
            for (const auto& p : word.phones) {
                if (is_marker(p.phone)) {
                    flush();
                    group = YK_ASR_PronEval_Word{};
                    group.word = p.phone.substr(1, p.phone.size() - 2);
                    open = true;
                    continue;
                }
                // Phones ahead of the first marker form a group of their own, which has no marker
                // text as its word.
                if (!open) {
                    group = YK_ASR_PronEval_Word{};
                    open = true;
                }
                group.phones.push_back(p);
            }
            // The last group has no marker after it to trigger its flush.
            flush();
            word.phones = std::move(converted);
            // Runs once the groups are joined, since the tone comes from the last phone of the
            // whole word.
            unify_tones(word);
        }
        YK_LOG(0, "mono convert after word: %s mono: %s", word.word.c_str(),
               phone_key(word.phones).c_str());
    }
    return true;
}

bool pron_evaluate_mono_convert_ch::process(std::vector<word_t>& words) {
    for (auto& word : words) {
        for (auto& pron : word.prons) {
            const std::string key = phone_key(pron.phones);
            if (key.empty()) continue;
            const auto found = ch_syll_mono_map.find(key);
            if (found == ch_syll_mono_map.end()) {
                YK_LOG(3, "pron_evaluate_mono_processor::%s failed, asr mono list not find in mono to syll dict",
                       "process");
                pron.phones.clear();
                continue;
            }
            const ch_syll_mono_item* item = choose_first_pass(word.word, key, found->second);
            // There is no second pass here: without a first-pass line the pronunciation keeps its
            // phones.
            if (item == nullptr) continue;
            const int sum = count_sum(*item);
            if (static_cast<size_t>(sum) != pron.phones.size()) {
                YK_LOG(3, "pron_evaluate_mono_processor::%s failed, mono num:%u not equal with match mono num:%u",
                       "process", static_cast<unsigned>(pron.phones.size()), static_cast<unsigned>(sum));
                return false;
            }
            // Unit k takes over the phone at index k, not the first phone it covers, and the
            // surplus at the end is cut off. With three phones and counts 1 and 2, phones 0 and 1
            // are renamed and phone 2 is dropped.
            for (size_t k = 0; k < item->units.size(); ++k) pron.phones[k].name = item->units[k];
            pron.phones.resize(item->units.size());
            YK_LOG(0, "pron_evaluate_mono_convert_ch::%s find valid word: %s mono strs: %s", "process",
                   word.word.c_str(), units_text(*item).c_str());
        }
    }
    return true;
}

bool pron_evaluate_mono_convert_ch::process2syll(std::vector<word_t>& words) {
    for (auto& word : words) {
        for (auto& pron : word.prons) {
            const std::string key = phone_key(pron.phones);
            if (key.empty()) continue;
            const auto found = ch_syll_mono_map.find(key);
            // Unlike process, an unknown key leaves the pronunciation as it is.
            if (found == ch_syll_mono_map.end()) {
                YK_LOG(3, "%s failed, mono list not find in mono to syll dict", "process2syll");
                continue;
            }
            const ch_syll_mono_item* item = choose_first_pass(word.word, key, found->second);
            if (item == nullptr) continue;
            // Copied out because assign replaces the vector's elements. The counts are not
            // consulted, as one syllable stands for all the phones however they are cut.
            phone_t first = pron.phones.front();
            first.name = item->syllable;
            pron.phones.assign(1, std::move(first));
        }
    }
    return true;
}

void pron_evaluate_mono_convert_ch::unify_tones(YK_ASR_PronEval_Word& word) {
    if (word.phones.empty() || word.phones.back().phone.empty()) return;
    const char tone = word.phones.back().phone.back();
    // A last phone "ma5" changes nothing, while "yi1", "ding4" become "yi4", "ding4".
    if (tone < '1' || tone > '4') return;
    for (auto& p : word.phones)
        for (char& c : p.phone)
            if (c >= '1' && c <= '4') c = tone;
}

}  // namespace yk_asr_pronunciation_evaluate
