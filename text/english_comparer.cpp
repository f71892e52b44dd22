/*
 * Scores how alike two English words are, from their spelling and their pronunciations. Loading
 * appends word model text to one buffer and keeps a word-ordered list of offsets to its line
 * starts; a lookup binary-searches those offsets and cuts the phones out only then. One comparison
 * takes pronunciations from the model alone, the other prefers those carried by its arguments and
 * turns to the model when they hold no phones. The offsets mean nothing without the buffer, so
 * loading and clearing change both together, and comparisons belong after loading.
 */
#include "text/english_comparer.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <utility>

#include "base/logger.h"
#include "base/str_util.h"
#include "text/char_comparer.h"
#include "text/edit_distance.h"
#include "text/mono_comparer.h"

namespace yk_asr_txt_pron_eval {

using yk_asr_pronunciation_evaluate::word_t;

namespace {

constexpr int kBadResource = 200051;
const std::string kPlaceholder = "@@";

// A lower level is more verbose, so debug lines are on when the logger's level is at or below
// LOG_LEVEL_DEBUG.
bool debug_enabled() {
    return yk_corvath_logger::logger::instance()->get_logger_leve() <= yk_corvath_logger::LOG_LEVEL_DEBUG;
}

// The aligner works on lists of strings, so each byte becomes a string of its own. A two-byte
// character therefore counts as two elements.
std::vector<std::string> letters_of(const std::string& text) {
    std::vector<std::string> out;
    out.reserve(text.size());
    for (char c : text) out.emplace_back(1, c);
    return out;
}

// The status list has one entry per aligned position, so callers divide this count by its size.
size_t count_matches(const std::vector<MatchStatus>& status) {
    return static_cast<size_t>(std::count(status.begin(), status.end(), MS_MATCH));
}

// A zero whole gives 0 instead of a division by zero; ratio(3, 4) gives 0.75.
float ratio(size_t part, size_t whole) {
    return whole == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(whole);
}

// The bytes the model's lines are stripped of and split at.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string join_phones(const std::vector<std::string>& phones) {
    std::string out;
    for (const std::string& p : phones) {
        out += p;
        out += ' ';
    }
    return out;
}

}  // namespace

English_Comparer* English_Comparer::Instance() {
    static English_Comparer instance;
    return &instance;
}

// The returned function holds a bare pointer to this object and must not be used after it is gone.
ED_Comparer::str_comp_fun English_Comparer::Comp() {
    return [this](const std::string& a, const std::string& b) { return IsEnglishWordSame(a, b); };
}

ED_Comparer::word_comp_fun English_Comparer::Comp2() {
    return [this](const word_t& a, const word_t& b) { return IsEnglishWordSame2(a, b); };
}

void English_Comparer::clear_tables() {
    // Swapped with empty ones: assigning empty ones would keep their memory.
    std::string().swap(m_model_text);
    // These are offsets into the text dropped above, so they have to go with it.
    std::vector<std::uint32_t>().swap(m_lines);
    m_word_count = 0;
    Mono_Comparer::Instance()->clear_tables();
}

// Both texts are moved on, so the first word model loaded becomes the buffer without a copy.
int English_Comparer::read_model_str(std::string word_model, std::string mono_sim) {
    load_words(std::move(word_model));
    std::istringstream sims(std::move(mono_sim));
    return Mono_Comparer::Instance()->read_model(sims);
}

int English_Comparer::read_model(std::istream& word_model, std::istream& mono_sim) {
    // Only a failed stream is refused. One that is merely at its end passes, adds no lines and
    // still lets the phone table load.
    if (word_model.fail()) {
        // The comma is a GBK full-width one.
        YK_LOG(3, "English_Comparer::%s failed, input res stream is bad\xA3\xAC" "word2pinyin load failed",
               "read_model");
        yk_asr_audio_libvad_error_code_20171120 = kBadResource;
        return 0;
    }
    std::string text;
    base_tools::str_util::read_rest(word_model, text);
    load_words(std::move(text));
    return Mono_Comparer::Instance()->read_model(mono_sim);
}

// The view points into m_model_text, so it must not be kept across a load or a clear. The end of
// the text ends a word just as a blank does.
std::string_view English_Comparer::word_at(std::uint32_t line) const {
    const std::string_view all(m_model_text);
    size_t end = line;
    while (end < all.size() && !blank(all[end])) ++end;
    return all.substr(line, end - line);
}

// Offsets are 32-bit, so the whole buffer has to stay below that range. An accepted load leaves at
// most the maximum minus one bytes, which also keeps the subtraction in this test from wrapping on
// the next load.
void English_Comparer::load_words(std::string text) {
    // One byte more for the line end that may go between two texts.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max() - 1 - m_model_text.size()) {
        // Returning before the buffer is touched leaves the earlier model usable.
        YK_LOG(3, "English_Comparer::%s failed, word model too long to index", "read_model");
        return;
    }
    // A model read on top of another goes after it, its first line on a line of its
    // own, so that the lines already stored stay where they are and come first.
    if (!m_model_text.empty() && m_model_text.back() != '\n') m_model_text += '\n';
    // Taken after the line end was added, so the scan below covers the new text only.
    size_t at = m_model_text.size();
    if (m_model_text.empty())
        m_model_text = std::move(text);
    else
        m_model_text += text;
    // The view is made after the append, which may move the buffer; nothing below changes the
    // text, so it stays valid to the end.
    const std::string_view all(m_model_text);
    // The extra one is for a last line without a line end. Skipped lines make this an upper bound.
    m_lines.reserve(m_lines.size() + static_cast<size_t>(std::count(all.begin() + at, all.end(), '\n')) + 1);

    // Lines are cut as getline cuts them and only their starts are kept: the model has
    // over a hundred thousand lines and is read at every start.
    std::string_view previous = m_lines.empty() ? std::string_view() : word_at(m_lines.back());
    // The last stored word is the greatest one so far, so comparing with it is enough to notice
    // disorder between models too. With "apple" and "zoo" stored, a new "bee" is less than "zoo"
    // and forces the sort.
    bool sorted = true;
    while (at < all.size()) {
        // Without a further line end, find gives npos and min turns that into the text's size; the
        // next start is then one past the end, which stops the loop.
        const size_t end = std::min(all.find('\n', at), all.size());
        size_t i = at;
        at = end + 1;
        while (i < end && blank(all[i])) ++i;
        // Blank lines are passed over without a log entry. A carriage return counts as blank, so
        // it never becomes part of a word or phone.
        if (i == end) continue;
        const size_t start = i;
        while (i < end && !blank(all[i])) ++i;
        const std::string_view word = all.substr(start, i - start);
        while (i < end && blank(all[i])) ++i;
        if (i == end) {
            // A word without phones would give an empty pronunciation to align.
            YK_LOG(3, "English_Comparer::%s skip bad case %s, part length less than 2",
                   "read_model", std::string(word).c_str());
            continue;
        }
        if (!m_lines.empty()) {
            if (word < previous) sorted = false;
            // Counting changes between neighbours works only while equal words are adjacent: "a",
            // "a", "b" gives 2, but "a", "b", "a" gives 3, which is why the count is redone after
            // a sort.
            if (word != previous) ++m_word_count;
        } else {
            ++m_word_count;
        }
        previous = word;
        m_lines.push_back(static_cast<std::uint32_t>(start));
    }
    if (!sorted) {
        // Stable: the lines of a word stay in the order they were read.
        std::stable_sort(m_lines.begin(), m_lines.end(),
                         [this](std::uint32_t x, std::uint32_t y) { return word_at(x) < word_at(y); });
        m_word_count = 0;
        for (size_t k = 0; k < m_lines.size(); ++k)
            if (k == 0 || word_at(m_lines[k]) != word_at(m_lines[k - 1])) ++m_word_count;
    }
    YK_LOG(1, "English_Comparer::%s load word size: %u", "read_model", static_cast<unsigned>(m_word_count));
}

// Relies on m_lines being in word order, which puts the lines of one word side by side: find the
// first, then walk on while the word is equal.
English_Comparer::phone_lists English_Comparer::model_prons(std::string_view word) const {
    const std::string_view all(m_model_text);
    // Byte order as std::string_view's, without measuring the stored word first.
    auto before = [all](std::uint32_t line, std::string_view w) {
        size_t k = 0;
        for (size_t at = line; at < all.size() && !blank(all[at]); ++at, ++k) {
            if (k == w.size()) return false;
            // Compared as unsigned because std::string_view orders bytes that way. With signed
            // char, bytes from 0x80 up would sort before ASCII and the search would disagree with
            // the stored order.
            const auto x = static_cast<unsigned char>(all[at]), y = static_cast<unsigned char>(w[k]);
            if (x != y) return x < y;
        }
        // The stored word ended first, so it comes before only if the sought one goes on: "cat" is
        // before "cats", but not before "cat".
        return k < w.size();
    };
    auto it = std::lower_bound(m_lines.begin(), m_lines.end(), word, before);
    phone_lists out;
    std::vector<std::string_view> phones;
    for (; it != m_lines.end() && word_at(*it) == word; ++it) {
        // A stored line has its word, then at least one phone before the line's end.
        const size_t begin = *it + word.size();
        const size_t end = std::min(all.find('\n', begin), all.size());
        base_tools::str_util::split_view(all.substr(begin, end - begin), phones, blank);
        // Builds strings from the views, so the result does not depend on the buffer.
        out.emplace_back(phones.begin(), phones.end());
    }
    return out;
}

void English_Comparer::shape_similarity(const std::string& a, const std::string& b,
                                        float& letters, float& length) {
    if (a == b) {
        // Also covers two empty texts, which have no aligned position to divide by.
        letters = 1.0f;
        length = 1.0f;
        return;
    }
    std::vector<std::string> ref_out, hyp_out;
    std::vector<MatchStatus> status;
    EditDistance::Instance()->Process(letters_of(a), letters_of(b), &ref_out, &hyp_out, &status,
                                      Char_Comparer::Instance()->Comp());
    letters = ratio(count_matches(status), status.size());
    // Lengths are in bytes: "cat" against "cats" gives 3 / 4 = 0.75.
    length = ratio(std::min(a.size(), b.size()), std::max(a.size(), b.size()));
}

float English_Comparer::IsEnglishWordSame(const std::string& a, const std::string& b) const {
    if (a == b) return word_sim_level_0;
    float letter_sim = 0.0f;
    float length_sim = 0.0f;
    shape_similarity(a, b, letter_sim, length_sim);
    YK_LOG(0, "word: [%s : %s] char match sim: %.3f  length sim: %.3f", a.c_str(), b.c_str(),
           letter_sim, length_sim);

    const phone_lists pa = model_prons(a);
    // One missing word already decides for the spelling-only score, so the second search is
    // spared.
    const phone_lists pb = pa.empty() ? phone_lists() : model_prons(b);
    if (pa.empty() || pb.empty()) {
        // The weights add up to 0.999, so differing words stay below 1 here. Letter and length
        // similarities of 0.75 each give about 0.749.
        const float sim = static_cast<float>(0.666 * letter_sim + 0.333 * length_sim);
        YK_LOG(0, "word: [%s : %s] sim : %.3f", a.c_str(), b.c_str(), sim);
        return sim;
    }

    const str_comp_fun mono = Mono_Comparer::Instance()->Comp();
    std::vector<std::string> ref_out, hyp_out;
    std::vector<MatchStatus> status;
    float best = 0.0f;
    for (const auto& p : pa) {
        for (const auto& q : pb) {
            EditDistance::Instance()->Process(p, q, &ref_out, &hyp_out, &status, mono);
            const size_t matches = count_matches(status);
            // Words that sound exactly alike score as equal whatever their spelling. The emptiness
            // test keeps 0 matches of 0 positions from counting as a full match.
            if (!status.empty() && matches == status.size()) return word_sim_level_0;
            const float phone_sim = ratio(matches, status.size());
            if (phone_sim > best) best = phone_sim;
        }
    }
    YK_LOG(0, "word: [%s : %s] max mono sim: %.3f", a.c_str(), b.c_str(), best);
    // Letters 0.75, phones 0.5 and length 0.75 give 0.3 + 0.2 + 0.15 = 0.65.
    const float sim = static_cast<float>(0.4 * letter_sim + 0.4 * best + 0.2 * length_sim);
    YK_LOG(0, "word: [%s : %s] sim: %.3f", a.c_str(), b.c_str(), sim);
    return sim;
}

float English_Comparer::IsEnglishWordSame2(const word_t& a, const word_t& b) const {
    if (a.prons.empty() || b.prons.empty()) return IsEnglishWordSame(a.word, b.word);
    const bool placeholder = a.word == kPlaceholder || b.word == kPlaceholder;
    // Sharing a pronunciation is not enough here: two differently spelled words that sound alike
    // go on to the weighted score, unless one is the placeholder.
    if ((a.word == b.word || placeholder) && pron_equal(a, b)) return word_sim_level_0;

    float letter_sim = 0.0f;
    float length_sim = 0.0f;
    // With a placeholder both values stay 0, so only the pronunciation share remains: a best of
    // 0.9 ends as 0.36, and no pronunciations at all as 0.
    if (!placeholder) {
        YK_LOG(0, "normal word shape compare..");
        shape_similarity(a.word, b.word, letter_sim, length_sim);
    }

    phone_lists pa, pb;
    pron_to_monos(a, pa);
    // The word has pronunciations, but they may all be without phones; the model is the fallback
    // then.
    if (pa.empty()) pa = model_prons(a.word);
    pron_to_monos(b, pb);
    if (pb.empty()) pb = model_prons(b.word);

    float best = 0.0f;
    float sim = 0.0f;
    if (pa.empty() || pb.empty()) {
        sim = static_cast<float>(0.666 * letter_sim + 0.333 * length_sim);
    } else {
        // Read once before the loops, so that the phone strings for the log line are joined only
        // when it is wanted.
        const bool debug = debug_enabled();
        const str_comp_fun mono = Mono_Comparer::Instance()->Comp();
        std::vector<std::string> ref_out, hyp_out;
        std::vector<MatchStatus> status;
        for (const auto& x : pa) {
            for (const auto& y : pb) {
                const float total =
                    EditDistance::Instance()->Process2(x, y, &ref_out, &hyp_out, &status, mono);
                const float pron_sim = status.empty() ? 0.0f : total / static_cast<float>(status.size());
                const float length_ratio = ratio(std::min(x.size(), y.size()), std::max(x.size(), y.size()));
                // A total of 2.4 over 4 positions is 0.6; phone lists of 3 and 4 give 0.75, so the
                // pair scores 0.45.
                const float combined = pron_sim * length_ratio;
                if (debug) {
                    YK_LOG(0, "{%s  <-->  %s} pron sim: %.3f pron length sim: %.3f combin pron sim:%.3f",
                           join_phones(x).c_str(), join_phones(y).c_str(), pron_sim, length_ratio,
                           combined);
                }
                if (combined > best) best = combined;
            }
        }
        YK_LOG(0, "word: [%s : %s] max pron sim: %.3f", a.word.c_str(), b.word.c_str(), best);
        sim = static_cast<float>(0.4 * letter_sim + 0.4 * best + 0.2 * length_sim);
    }
    YK_LOG(0, "word: [%s : %s] shape sim: %.3f length sim: %.3f mono_sim: %.3f  sim: %.3f",
           a.word.c_str(), b.word.c_str(), letter_sim, length_sim, best, sim);
    return sim;
}

bool English_Comparer::pron_equal(const word_t& a, const word_t& b) {
    return share_pronunciation(a, b);
}

int English_Comparer::pron_to_monos(const word_t& w, phone_lists& out) {
    for (const auto& pron : w.prons) {
        // An empty entry would make out look filled and keep the caller from falling back to the
        // model.
        if (pron.phones.empty()) continue;
        std::vector<std::string> names;
        names.reserve(pron.phones.size());
        for (const auto& phone : pron.phones) names.push_back(phone.name);
        out.push_back(std::move(names));
    }
    return 1;
}

}  // namespace yk_asr_txt_pron_eval
