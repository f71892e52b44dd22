/*
 * Keeps a dictionary that pairs recogniser phones with international phones and works out which
 * phone carries each syllable's stress. Loading takes the consonants first, then checks the
 * dictionary lines and stores those that fit as plain text. A lookup splits the stored lines of
 * one word again and builds its pronunciations, with stress positions from vowel_stress or
 * coarse_stress depending on the form of the line. The functions that merge, flag or rename the
 * phones of a scored word start from such a lookup. Loading empties shared static tables, so it
 * must not overlap with lookups.
 */
#include "eval/modes/pron_evaluate_stress_dict.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"

namespace yk_asr_pronunciation_evaluate {

stress_word_table pron_evaluate_stress_dict::word_stress_map;
std::set<std::string> pron_evaluate_stress_dict::us_consonant_set;
std::set<std::string> pron_evaluate_stress_dict::yk_consonant_set;

namespace {

using base_tools::str_util::printable;
using base_tools::str_util::split_view;

// The primary mark is one byte and can be dropped by character with erase_all, while the secondary
// mark is two bytes and has to be removed as a substring with erase_first.
const std::string kPrimary = "'";
const std::string kSecondary = "\xCB\x8C";  // U+02CC

void split_view(std::string_view text, std::vector<std::string_view>& out, char delim) {
    split_view(text, out, [delim](char c) { return c == delim; });
}

// The field separators of both files.
bool blank(char c) { return c == '\t' || c == ' ' || c == '\r' || c == '\n'; }

// The lines of a text as getline cuts them, stripped of blanks; empty lines and
// ";;" comments are skipped. Works in place over the text: the dictionary has over a
// hundred thousand lines and is read at every start.
class entry_reader {
public:
    // Keeps a view, so the text passed in must outlive the reader and the lines it hands out.
    explicit entry_reader(std::string_view text) : m_text(text) {}
    // The next line worth reading, split into fields; false at the end of the text.
    bool next(std::string_view& line, std::vector<std::string_view>& fields) {
        while (m_at < m_text.size()) {
            // For a last line without a newline, find returns npos and the minimum turns that into
            // the end of the text. m_at then lands one past the size, which ends the loop at the
            // next call.
            const size_t end = std::min(m_text.find('\n', m_at), m_text.size());
            line = strip_blanks(m_text.substr(m_at, end - m_at));
            m_at = end + 1;
            if (line.empty() || line.starts_with(";;")) continue;
            split_view(line, fields, blank);
            return true;
        }
        return false;
    }

private:
    static std::string_view strip_blanks(std::string_view s) {
        while (!s.empty() && blank(s.back())) s.remove_suffix(1);
        while (!s.empty() && blank(s.front())) s.remove_prefix(1);
        return s;
    }
    std::string_view m_text;
    size_t m_at = 0;
};

void erase_all(std::string& text, char c) { std::erase(text, c); }

void erase_first(std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
}

template <class Text>
size_t joined_size(const std::vector<Text>& parts) {
    size_t n = 0;
    for (const auto& p : parts) n += p.size();
    return n;
}

template <class Text>
std::string concat(const std::vector<Text>& parts) {
    std::string out;
    out.reserve(joined_size(parts));
    for (const auto& p : parts) out += p;
    return out;
}

// Whether the two lists spell the same text when joined.
template <class Text>
bool same_concat(const std::vector<Text>& a, const std::vector<Text>& b) {
    // Equal totals keep the walk below inside b: for each character of a there is still one left
    // in b, so the inner while can skip empty parts without running off the end. The lists "ab",
    // "c" and "a", "bc" count as equal.
    if (joined_size(a) != joined_size(b)) return false;
    size_t i = 0, at = 0;
    for (const auto& part : a)
        for (char c : part) {
            while (at == b[i].size()) ++i, at = 0;
            if (b[i][at++] != c) return false;
        }
    return true;
}

// Whether an international phone carries the primary mark and whether it is a vowel
// (not in `consonants` once its marks and '1's are removed). `copy` is room, reused.
struct phone_kind {
    bool marked = false;
    bool vowel = false;
};

// What is left after stripping is looked up in the consonants, so a symbol the list does not know
// counts as a vowel. With "t" in the list, "'t1" comes out as marked and not a vowel.
phone_kind classify(std::string_view phone, const std::set<std::string>& consonants, std::string& copy) {
    copy.assign(phone.data(), phone.size());
    erase_all(copy, '1');
    phone_kind kind;
    kind.marked = copy.find(kPrimary) != std::string::npos;
    if (kind.marked) erase_all(copy, '\'');
    erase_first(copy, kSecondary);
    kind.vowel = consonants.find(copy) == consonants.end();
    return kind;
}

// See pron_evaluate_stress_dict::merge_vowel; `kind_of` classifies one phone.
template <class Text, class KindOf>
void vowel_stress(const std::vector<Text>& phones, std::vector<int>& stress_pos, KindOf&& kind_of) {
    // Adds exactly one position per phone, so that find can index the result by phone. A marked
    // consonant is remembered until the next vowel, and unmarked consonants in between do not
    // cancel it. For "'t", "r", "e" with t and r as consonants, the steps give -1 with 0
    // remembered, then -1, then 0: the vowel points back to the phone that bears the mark.
    stress_pos.clear();
    int remembered = -1;
    for (size_t i = 0; i < phones.size(); ++i) {
        const phone_kind kind = kind_of(std::string_view(phones[i].data(), phones[i].size()));
        const bool marked = kind.marked;
        const bool vowel = kind.vowel;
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
}

// `text` without its '1's into `out`.
void assign_without_ones(std::string& out, std::string_view text) {
    if (text.find('1') == std::string_view::npos) {
        out.assign(text.data(), text.size());
        return;
    }
    out.clear();
    for (char c : text)
        if (c != '1') out += c;
}

// See pron_evaluate_stress_dict::patch_get_gb_mono_type.
template <class Text>
int coarse_stress(const std::vector<Text>& fine, const std::vector<Text>& coarse, std::vector<int>& stress_pos,
                  const std::set<std::string>& consonants) {
    // Classifies the fine phones first, then walks them with one cursor while each coarse phone
    // takes the fine phones that spell it. Take fine "'t", "r", "a", "i" and coarse "'tr", "ai"
    // with t and r as consonants: the first coarse phone ends as pending and gives -1 with 0
    // remembered, the second ends as plain and gives 0.
    stress_pos.clear();
    std::vector<bool> marked(fine.size()), vowel(fine.size());
    std::string copy;
    for (size_t j = 0; j < fine.size(); ++j) {
        // Unlike classify, this keeps '1's and removes just the first primary mark, so a fine
        // phone with a '1' is looked up with it.
        copy.assign(fine[j].data(), fine[j].size());
        const size_t mark = copy.find(kPrimary);
        marked[j] = mark != std::string::npos;
        if (marked[j]) copy.erase(mark, kPrimary.size());
        erase_first(copy, kSecondary);
        vowel[j] = consonants.find(copy) == consonants.end();
    }
    // What the fine phones inside one coarse phone have shown so far: neither mark nor vowel, an
    // unmarked vowel, a mark still waiting for its vowel, or a mark that has its vowel. No branch
    // below leaves stressed, so it is final for the coarse phone.
    enum class state { none, plain, pending, stressed };
    size_t cursor = 0;
    int remembered = -1;
    for (size_t i = 0; i < coarse.size(); ++i) {
        const std::string_view text(coarse[i].data(), coarse[i].size());
        size_t position = 0;
        state s = state::none;
        // The cursor is not reset between coarse phones, so the fine phones are used once and in
        // order. position grows by whole matches and stays within text, which keeps compare from
        // throwing. An empty fine phone stops the cursor for good.
        while (cursor < fine.size() && !fine[cursor].empty() &&
               text.compare(position, fine[cursor].size(), std::string_view(fine[cursor].data(), fine[cursor].size())) == 0) {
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
        // stress_pos then holds the positions of the coarse phones before this one. Fine phones
        // left over after the last coarse phone are not noticed here; load_words finds those with
        // same_concat.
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
                // Writes -1 when no mark is waiting. A coarse phone that ends as none leaves
                // remembered alone, so a mark can pass over consonants to reach its vowel.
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

// The whole of a stream; false when it has already failed.
bool read_all(std::istream& in, std::string& text) {
    if (in.fail()) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The pronunciation of `entry` whose recogniser phones are the word's phone texts.
const word_model::pron_t* matching_pron(const word_model::word_t& entry, const YK_ASR_PronEval_Word& word,
                                        bool log) {
    // The comparison uses yk_mono, where '1's are gone, so the word's phones have to come without
    // them too. The first match in file order wins, and its length equals the word's, which lets
    // the callers index both lists together.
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
    word_stress_map.clear();
    us_consonant_set.clear();
    yk_consonant_set.clear();
    load_consonants(consonants);
    load_words(stress_dict);
    return 1;
}

int pron_evaluate_stress_dict::init(std::istream& stress_dict, std::istream& consonants) {
    // A second initialisation replaces the tables, never adds to them.
    word_stress_map.clear();
    us_consonant_set.clear();
    yk_consonant_set.clear();
    std::string text;
    if (!read_all(consonants, text)) {
        YK_LOG(3, "%s failed, read consonant mono stream failed", "init");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_CONSONANT_LIST_READ;
        return 0;
    }
    // The consonants have to be in place before load_words, which copies them into the table for
    // later lookups; with an empty set every phone would be taken for a vowel.
    load_consonants(text);
    if (!read_all(stress_dict, text)) {
        YK_LOG(3, "%s read stress dict stream failed", "init");
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_STRESS_DICT_READ;
        return 0;
    }
    load_words(std::move(text));
    return 1;
}

void pron_evaluate_stress_dict::load_consonants(std::string_view text) {
    entry_reader reader(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    unsigned consonant_count = 0;
    while (reader.next(line, fields)) {
        if (fields.size() != 2) {
            YK_LOG(3, "invalid entry: %s", printable(std::string(line)).c_str());
            continue;
        }
        ++consonant_count;
        yk_consonant_set.emplace(fields[1]);
        us_consonant_set.emplace(fields[0]);
    }
    YK_LOG(1, "stress load consonant size: %u", consonant_count);
}

void pron_evaluate_stress_dict::load_words(std::string text) {
    stress_word_table& table = word_stress_map;
    table.clear();
    // One more than the newlines, because the last line may have none: two lines can have one
    // newline between them. Comments and empty lines are counted too, so this is an upper bound
    // for the lines added below.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!table.m_lines.reset(std::move(text), lines)) {
        YK_LOG(3, "stress dict too long to index");
        return;
    }
    table.m_consonants = us_consonant_set;
    // text has been moved away, so the reader works on the table's own copy, and the word and line
    // passed to add are views into the text the table holds.
    const std::string_view all(table.m_lines.text());
    entry_reader reader(all);
    std::string_view line;
    std::vector<std::string_view> fields, rec, intl, fine;
    std::vector<int> pos;
    unsigned items = 0;
    while (reader.next(line, fields)) {
        // Only refused lines are shown, so the printable copy is made for them alone.
        const auto shown = [&line] { return printable(std::string(line)); };
        if (fields.size() < 3) {
            YK_LOG(3, "found invalid entity: %s", shown().c_str());
            continue;
        }
        // Counted before the later checks, so the logged total includes refused lines that have
        // three or more fields.
        ++items;
        if (fields.size() == 4) {
            // Neither form: a five-field line missing a field.
            YK_LOG(3, "found invalid entity: %s", shown().c_str());
            continue;
        }
        if (fields.size() == 3) {
            split_view(fields[1], rec, '-');
            split_view(fields[2], intl, '-');
        } else {
            split_view(fields[3], rec, '-');
            split_view(fields[4], intl, '-');
            split_view(fields[2], fine, '-');
            // coarse_stress runs here just as a test and its positions are thrown away; find
            // computes them again. It catches a coarse phone that the fine phones do not spell,
            // and same_concat catches fine phones left over at the end. Fine "a", "b", "c" against
            // coarse "ab" passes the first test and fails the second.
            if (coarse_stress(fine, intl, pos, us_consonant_set) != 0 || !same_concat(fine, intl)) {
                YK_LOG(3, "fine mono list does not spell us mono list: %s", shown().c_str());
                continue;
            }
        }
        // find indexes both lists and the positions with one counter, so lists of unequal length
        // must not be stored.
        if (rec.size() != intl.size()) {
            YK_LOG(3, "yk mono list size does not match us mono list: %s", shown().c_str());
            for (const auto& r : rec) YK_LOG(3, "yk_mono_list: %s", printable(std::string(r)).c_str());
            for (const auto& i : intl) YK_LOG(3, "us_mono_list: %s", printable(std::string(i)).c_str());
            continue;
        }
        table.m_lines.add(fields[0], line);
    }
    YK_LOG(0, "load stress file done. load item size: %u", items);
}

std::optional<word_model::word_t> stress_word_table::find(std::string_view word) const {
    std::uint32_t l = m_lines.first(word);
    if (l == m_lines.kNone) return std::nullopt;
    word_model::word_t entry;
    entry.word = word;
    std::vector<std::string_view> fields, rec, intl, fine;
    std::vector<int> pos;
    std::string copy;
    // Follows the lines stored under the same word and makes one pronunciation from each. The
    // entry is built anew for the caller, so changing it does not reach the table.
    for (; l != m_lines.kNone; l = m_lines.next(l)) {
        // A stored line was checked when loaded: three fields, or five that fit.
        split_view(m_lines.line(l), fields, blank);
        if (fields.size() == 3) {
            split_view(fields[1], rec, '-');
            split_view(fields[2], intl, '-');
            vowel_stress(intl, pos, [&](std::string_view phone) { return classify(phone, m_consonants, copy); });
        } else {
            split_view(fields[3], rec, '-');
            split_view(fields[4], intl, '-');
            split_view(fields[2], fine, '-');
            coarse_stress(fine, intl, pos, m_consonants);
        }
        word_model::pron_t& pron = entry.prons.emplace_back();
        pron.key = concat(rec);
        pron.monos.resize(rec.size());
        for (size_t j = 0; j < rec.size(); ++j) {
            word_model::mono_info_t& mono = pron.monos[j];
            assign_without_ones(mono.yk_mono, rec[j]);
            mono.us_mono = intl[j];
            mono.stress_pos = pos[j];
        }
    }
    return entry;
}

word_model::word_t stress_word_table::at(std::string_view word) const {
    std::optional<word_model::word_t> entry = find(word);
    if (!entry) throw std::out_of_range("stress dict has no word " + std::string(word));
    return std::move(*entry);
}

void stress_word_table::clear() {
    m_lines.clear();
    m_consonants.clear();
}

int pron_evaluate_stress_dict::merge_vowel(std::vector<std::string>& phones, std::vector<int>& stress_pos,
                                           const std::set<std::string>& consonants) {
    std::string copy;
    vowel_stress(phones, stress_pos,
                 [&](std::string_view phone) { return classify(phone, consonants, copy); });
    return 0;
}

int pron_evaluate_stress_dict::patch_get_gb_mono_type(std::vector<std::string>& fine,
                                                      std::vector<std::string>& coarse,
                                                      std::vector<int>& stress_pos) {
    return coarse_stress(fine, coarse, stress_pos, us_consonant_set);
}

int pron_evaluate_stress_dict::merge_vowel(const std::string& word, std::vector<YK_ASR_PronEval_Phone>& phones) {
    const auto entry = word_stress_map.find(word);
    if (!entry) return 1;
    // Joining both sides hides where the phone borders are, so a result that is split more finely
    // than the dictionary still finds its pronunciation.
    std::string joined;
    for (const auto& p : phones) joined += p.phone;
    const word_model::pron_t* pron = nullptr;
    for (const auto& candidate : entry->prons) {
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
    // The groups are collected first and phones is written after the last check, so an early
    // return leaves the caller's list untouched. With units "ts" and "a", the results "t", "s",
    // "a" at accuracies 0.6, 0.8 and 0.9 become two phones with 0.7 and 0.9.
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
    // A group holds at least one phone, so there are no more groups than phones and writing at k
    // stays in range.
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
    if (!entry) {
        YK_LOG(0, "%s word: %s is not in stress map", "check_stress_pos_match", word.word.c_str());
        clear_flags(word);
        return 0;
    }
    YK_LOG(0, "Debug phone for word: %s", word.word.c_str());
    for (const auto& p : word.phones) YK_LOG(0, "%s", p.phone.c_str());
    const word_model::pron_t* pron = matching_pron(*entry, word, true);
    if (pron == nullptr) {
        clear_flags(word);
        return 0;
    }
    YK_LOG(0, "Debug stress for %s", word.word.c_str());
    for (const auto& m : pron->monos) YK_LOG(0, "%s, stress flag: %d", m.us_mono.c_str(), m.stress_pos);
    const int size = static_cast<int>(word.phones.size());
    // A stress position is never greater than k, because a mark is handed on to a later vowel, so
    // flags cleared at a consonant can be set again when its vowel comes. With positions -1, -1,
    // 0, steps 0 and 1 clear their phones; step 2 sets stress on phone 0, gives it the detected
    // flag of phone 2 and clears phone 2. What was detected on the consonant itself is dropped.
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
        // A vowel with its own mark is both target and phone, and must keep the flags just set.
        if (k != t) {
            phone.stress = false;
            phone.stress_detected = false;
        }
    }
    return 0;
}

int pron_evaluate_stress_dict::to_international(YK_ASR_PronEval_Word& word) {
    const auto entry = word_stress_map.find(word.word);
    if (!entry) {
        YK_LOG(0, "%s word: %s is not in stress map", "to_international", word.word.c_str());
        word.phones.clear();
        return 0;
    }
    const word_model::pron_t* pron = matching_pron(*entry, word, false);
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
    // Emptied before the lookup, so an unknown word returns 0 with an empty list.
    out->clear();
    const auto entry = word_stress_map.find(word);
    if (!entry) return 0;
    for (const auto& pron : entry->prons) {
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
