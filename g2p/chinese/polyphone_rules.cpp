/*
 * Chooses among the readings of a character once the utterance has syllables and words: first by
 * fixed tone rules for 一, 不 and 地, then by a table of rules loaded from a data file. Loading
 * parses lines into PhoneticRule objects and publishes a new copy of the table under a lock; an
 * analysis takes one shared pointer to it and reads on without the lock. The result goes into the
 * syllable attributes. Words, parts of speech and the link from syllable to word must already be
 * in place, since the weekday test, the 地 rule and the word conditions read them.
 */
#include "g2p/chinese/polyphone_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>

#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"
#include "base/regular_file.h"

namespace {

constexpr int kMaxDistance = 20;

// Guards the pointer below, not the map behind it. A published map is const and is replaced as a
// whole, so a reader holds the lock just long enough to copy the pointer.
std::mutex s_rulesLock;
std::shared_ptr<const PhoneticRuleMap> s_allRules = std::make_shared<const PhoneticRuleMap>();

void report_bad_rule() { g2p_print("err in read polyphone rules!!\n"); }

TSYLLABLEATTR* attr_of(TELEMENT* syl) { return static_cast<TSYLLABLEATTR*>(syl->attributes); }

// A syllable's index is also the index of its record. `handle->chars` must not be null, which both
// callers check first; a syllable past the last record counts as untagged.
bool fixed_by_tag(const TTEXTHANDLECHS* handle, const TELEMENT* syl) {
    return syl->index < handle->char_count && handle->chars[syl->index].tagged != 0;
}

bool valid_code(uint16_t code) { return code < kMaxSyllableCode; }

// Swaps the last decimal digit, the tone, and keeps the rest: code 121 with tone 4 gives 121 / 10
// * 10 + 4 = 124. The pinyin text is not touched.
void set_tone(TSYLLABLEATTR* attr, int tone) { attr->code = static_cast<uint16_t>(attr->code / 10 * 10 + tone); }

// Tone digit of a syllable, -1 when it has no usable code.
int tone_of(const TELEMENT* syl) {
    if (syl == nullptr || syl->attributes == nullptr) return -1;
    const uint16_t code = static_cast<const TSYLLABLEATTR*>(syl->attributes)->code;
    return valid_code(code) ? code % 10 : -1;
}

// Turns the condition into an index into one of three lists and looks up the text there. With
// char_index 5, a kBeforeChar condition of distance 2 tests chars[3]. An index outside the list
// fails the condition, so a rule cannot match past either end of the utterance.
bool holds(const PhoneticRule::condition& c, int char_index, int word_index, const std::vector<std::string>& chars,
           const std::vector<std::string>& words, const std::vector<std::string>& pos) {
    const std::vector<std::string>* list = nullptr;
    int at = 0;
    switch (c.type) {
        case PhoneticRule::kBeforeChar: list = &chars, at = char_index - c.distance; break;
        case PhoneticRule::kAfterChar: list = &chars, at = char_index + c.distance; break;
        case PhoneticRule::kBeforePos: list = &pos, at = word_index - c.distance; break;
        case PhoneticRule::kAfterPos: list = &pos, at = word_index + c.distance; break;
        case PhoneticRule::kBeforeWord: list = &words, at = word_index - c.distance; break;
        case PhoneticRule::kAfterWord: list = &words, at = word_index + c.distance; break;
        default: return false;
    }
    // The range test below is not enough for a syllable without a word: from index -1, an
    // after-condition of distance 1 would land on word 0. The comparison relies on the word kinds
    // being numbered from kBeforePos upward.
    if (c.type >= PhoneticRule::kBeforePos && word_index < 0) return false;
    if (at < 0 || at >= static_cast<int>(list->size())) return false;
    return c.values.count((*list)[at]) != 0;
}

// Whether 一 after `prev` (and before `next`) keeps its first tone whatever follows: an
// ordinal (第一次 di4 yi1 ci4), a number that ends in it (十一点, 一百零一), and the words
// that end in it (统一, 唯一, 单一, 专一, 划一, 之一, 初一, and 万一 "in case" but not a
// number's 一万一千).
bool is_text(const TELEMENT* e, const char* gbk) { return e != nullptr && std::strcmp(e->text, gbk) == 0; }

template <std::size_t N>
bool is_any(const TELEMENT* e, const char* const (&texts)[N]) {
    return std::any_of(std::begin(texts), std::end(texts), [e](const char* t) { return is_text(e, t); });
}

// The first table decides by `prev` alone. 万 is handled apart because the next character matters:
// before 千 the 一 counts thousands and the answer is false, while before another character, or with
// a null `next`, it is true.
bool yi_keeps_first_tone(const TELEMENT* prev, const TELEMENT* next) {
    if (prev == nullptr) return false;
    static const char* const kBefore[] = {"\xB5\xDA", "\xCA\xAE", "\xC1\xE3", "\xCD\xB3", "\xCE\xA8",
                                          "\xB5\xA5", "\xD7\xA8", "\xBB\xAE", "\xD6\xAE", "\xB3\xF5"};
    if (is_any(prev, kBefore)) return true;
    if (!is_text(prev, "\xCD\xF2")) return false;  // 万
    static const char* const kUnits[] = {"\xCA\xAE", "\xB0\xD9", "\xC7\xA7", "\xCD\xF2", "\xD2\xDA",
                                         "\xC1\xE3"};  // 十 百 千 万 亿 零
    return !is_any(next, kUnits);
}

// Whether 一 at `syl` names a weekday, which keeps its first tone (星期一早上, 礼拜一下午, 周一上午): after 星期 or
// 礼拜, or after 周 in one word with it (每周一上午 "every Monday morning"). A count keeps the sandhi: before a
// measure word (每周一次, 一星期一次, 每周一|节课), after a 周 that ends the word before (周|一次, 这周|一直), after
// 学期 (学期一开始), and beginning a word after 星期 or 礼拜 but for a time of day (礼拜|一下午, not 星期|一直).
bool weekday_yi(const TELEMENT* syl) {
    const TELEMENT* prev = syl->prev;
    const TELEMENT* next = syl->next;
    if (prev == nullptr) return false;
    static const char* const kCounts[] = {"\xB4\xCE", "\xBB\xD8", "\xB1\xE9", "\xCC\xCB", "\xBD\xDA", "\xC6\xAA",
                                          "\xB8\xF6", "\xB7\xDD", "\xB1\xBE", "\xB3\xA1", "\xB6\xD9", "\xCC\xC3",
                                          "\xC6\xDA"};  // 次 回 遍 趟 节 篇 个 份 本 场 顿 堂 期
    // Tested before the week names, so that 每周一次 is taken as a count although 周 and 一 may stand in
    // one word.
    if (is_any(next, kCounts)) return false;
    // Two syllables without a word both have a null parent; the null test keeps them from passing
    // as one word.
    const bool one_word = prev->parent != nullptr && prev->parent == syl->parent;
    if (is_text(prev, "\xD6\xDC")) return one_word;  // 周
    const bool week = (is_text(prev, "\xC6\xDA") && is_text(prev->prev, "\xD0\xC7")) ||   // 星期
                      (is_text(prev, "\xB0\xDD") && is_text(prev->prev, "\xC0\xF1"));     // 礼拜
    if (!week || one_word) return week;
    const TELEMENT* word = syl->parent;
    // Two bytes are one GBK character. A word of 一 alone, or 一 at the end of the utterance, has no
    // following character inside its word that could turn it into a count.
    if (word == nullptr || std::strlen(word->text) <= 2 || next == nullptr) return true;
    static const char* const kTimesOfDay[] = {"\xC9\xCF", "\xCF\xC2", "\xD4\xE7", "\xD6\xD0",
                                              "\xCD\xED"};  // 上 下 早 中 晚
    return is_any(next, kTimesOfDay);
}

}  // namespace

// Runs of delimiters, and those at either end, give no empty pieces: "a//b" split at "/" gives "a"
// and "b". The test is made byte by byte, which does not cut GBK characters at blank, ":" or "/",
// because the second byte of a GBK character is 0x40 or higher.
std::vector<std::string> split(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (delimiters.find(c) != std::string::npos) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

PhoneticRule::PhoneticRule(const std::string& rule_text) {
    const std::vector<std::string> fields = split(rule_text, " ");
    if (fields.empty()) return;
    pinyin = fields[0];
    for (size_t f = 1; f < fields.size(); ++f) {
        const std::vector<std::string> parts = split(fields[f], ":");
        if (parts.size() != 2 || fields[f].find(':') == std::string::npos || parts[0].size() <= 2) {
            report_bad_rule();
            continue;
        }
        const std::string& key = parts[0];
        condition c;
        // A key with another first letter keeps the type kNeverHolds. Its condition is still
        // stored, so the whole rule can never apply.
        if (key[0] == 'b' || key[0] == 'a') {
            const bool before = key[0] == 'b';
            switch (key[1]) {
                case 'c': c.type = before ? kBeforeChar : kAfterChar; break;
                case 'p': c.type = before ? kBeforePos : kAfterPos; break;
                case 'w': c.type = before ? kBeforeWord : kAfterWord; break;
                default: report_bad_rule(); return;
            }
        }
        // The number follows the two letters, so "bc2" gives distance 2. A number too large for
        // long comes back as the largest long and fails the range test.
        const long distance = std::strtol(key.c_str() + 2, nullptr, 10);
        if (distance < 0 || distance > kMaxDistance) {
            report_bad_rule();
            continue;
        }
        c.distance = static_cast<int>(distance);
        for (const std::string& v : split(parts[1], "/")) c.values.insert(v);
        conditions.push_back(std::move(c));
    }
}

namespace {

int load_rules(const char* directory) {
    std::ifstream in = base_tools::ifstream_regular(std::string(directory) + "/polyphoneRules.txt", std::ios::binary);
    if (!in) return 0;
    PhoneticRuleMap added;
    std::string line;
    while (std::getline(in, line)) {
        // Two bytes of character and one separator come before the rule text. The minimum of 5
        // leaves at least 4 bytes after a carriage return is removed, so substr(3) stays within
        // the line.
        if (line.size() < 5) continue;
        if (line.back() == '\r') line.pop_back();
        PhoneticRule rule(line.substr(3));
        // A rule without conditions would hold wherever its character appears, so a line whose
        // conditions were all malformed is dropped as a whole.
        if (rule.conditions.empty()) continue;
        // A reading without a syllable code would put an unusable code into the syllable.
        if (rule.pinyin.size() >= sizeof(TSYLLABLEATTR::pinyin) || GetiCodeMandarin(rule.pinyin.c_str()) < 0) {
            report_bad_rule();
            continue;
        }
        added[line.substr(0, 2)].push_back(std::move(rule));
    }
    // The file is parsed before the lock is taken. The current table is then copied, extended and
    // swapped in, so analyses holding the old pointer are undisturbed. New rules go behind those
    // of earlier loads, which therefore win when both match.
    std::lock_guard<std::mutex> guard(s_rulesLock);
    auto table = std::make_shared<PhoneticRuleMap>(*s_allRules);
    for (auto& [ch, rules] : added) {
        auto& dest = (*table)[ch];
        dest.insert(dest.end(), rules.begin(), rules.end());
    }
    s_allRules = std::move(table);
    return 1;
}

}  // namespace

int InitPolyphoneRules(const char* directory) {
    if (directory == nullptr) return 0;
    // The table is swapped as the last step of load_rules, so an exception on the way leaves the
    // old table in force.
    try {
        return load_rules(directory);
    } catch (const std::exception& e) {
        g2p_print("\nError! Polyphone rules cannot be loaded: %s!", e.what());
        return 0;
    }
}

void clearPolyphoneRules() {
    std::lock_guard<std::mutex> guard(s_rulesLock);
    s_allRules = std::make_shared<const PhoneticRuleMap>();
}

std::shared_ptr<const PhoneticRuleMap> PolyphoneRules() {
    std::lock_guard<std::mutex> guard(s_rulesLock);
    return s_allRules;
}

int processYiAndBu(TTEXTHANDLECHS* handle, TUTTERANCE* utt) {
    if (handle == nullptr || utt == nullptr || handle->chars == nullptr) return 0;
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) {
        if (syl->attributes == nullptr || fixed_by_tag(handle, syl)) continue;
        TSYLLABLEATTR* attr = attr_of(syl);
        const TELEMENT* prev = syl->prev;
        const TELEMENT* next = syl->next;
        const bool punctuation_follows = attr->first_punctuation > 0;
        if (std::strcmp(syl->text, "\xD2\xBB") == 0) {  // 一
            if (!valid_code(attr->code)) continue;
            // Tested first, so a repeated character around 一, as in 看一看, takes precedence over the
            // other cases.
            if (prev != nullptr && next != nullptr && std::strcmp(prev->text, next->text) == 0) {
                set_tone(attr, 5);
            } else if (punctuation_follows || yi_keeps_first_tone(prev, next) || weekday_yi(syl)) {
                set_tone(attr, 1);
            } else if (next != nullptr) {
                const int t = tone_of(next);
                // A following syllable in tone 5 or without a usable code matches neither test,
                // and 一 keeps the tone it has.
                if (t == 4) set_tone(attr, 2);
                else if (t >= 0 && t <= 3) set_tone(attr, 4);
            }
        } else if (std::strcmp(syl->text, "\xB2\xBB") == 0) {  // 不
            if (!valid_code(attr->code)) continue;
            if (attr->code % 10 != 5 && !punctuation_follows && tone_of(next) == 4) set_tone(attr, 2);
        } else if (std::strcmp(syl->text, "\xB5\xD8") == 0) {  // 地
            const TELEMENT* word = syl->parent;
            // Lengths are in GBK bytes: 2 is a one-character word, 8 is four characters. Unlike
            // the tone changes above, this rule replaces the pinyin as well as the code.
            if (word != nullptr && std::strlen(word->text) == 2 && word->prev != nullptr &&
                std::strlen(word->prev->text) >= 8) {
                std::memset(attr->pinyin, 0, sizeof attr->pinyin);
                std::memcpy(attr->pinyin, "de5", 3);
                attr->code = static_cast<uint16_t>(GetiCodeMandarin("de5"));
            }
        }
    }
    return 1;
}

int PolyphoneProcess(TTEXTHANDLECHS* handle, TUTTERANCE* utt) {
    processYiAndBu(handle, utt);
    if (handle == nullptr || utt == nullptr) return 0;
    if (handle->variety == 1) return 1;
    if (handle->chars == nullptr) return 0;
    // The rules look at texts and parts of speech collected here, not at readings, so a reading
    // changed for one syllable does not affect the match for another.
    std::vector<std::string> chars, words, pos;
    for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next) chars.emplace_back(s->text);
    for (const TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        words.emplace_back(w->text);
        pos.emplace_back(w->attributes != nullptr ? static_cast<const TWORDATTR*>(w->attributes)->pos : "");
    }
    const std::shared_ptr<const PhoneticRuleMap> rules = PolyphoneRules();
    int char_index = 0;
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next, ++char_index) {
        if (syl->attributes == nullptr || fixed_by_tag(handle, syl)) continue;
        const auto found = rules->find(syl->text);
        if (found == rules->end()) continue;
        const int word_index = syl->parent != nullptr ? syl->parent->index : -1;
        // The first rule whose conditions all hold wins, so the order in the file is the order of
        // precedence.
        for (const PhoneticRule& rule : found->second) {
            bool all = true;
            for (const auto& c : rule.conditions)
                if (!holds(c, char_index, word_index, chars, words, pos)) {
                    all = false;
                    break;
                }
            if (!all) continue;
            TSYLLABLEATTR* attr = attr_of(syl);
            // The loader accepts only readings shorter than the field, so zeroing it first leaves
            // a terminating NUL behind the copied bytes.
            std::memset(attr->pinyin, 0, sizeof attr->pinyin);
            std::memcpy(attr->pinyin, rule.pinyin.data(), rule.pinyin.size());
            attr->code = static_cast<uint16_t>(GetiCodeMandarin(rule.pinyin.c_str()));
            break;
        }
    }
    // Covers syllables that no rule matched too. Only the last character of the pinyin changes,
    // not the code; a field without a terminating NUL gives n equal to its size and is skipped.
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) {
        if (syl->attributes == nullptr) continue;
        char* py = attr_of(syl)->pinyin;
        const size_t n = strnlen(py, sizeof attr_of(syl)->pinyin);
        if (n > 0 && n < sizeof attr_of(syl)->pinyin && py[n - 1] == '0') py[n - 1] = '5';
    }
    return 1;
}
