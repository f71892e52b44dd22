/*
 * Edits a sentence in place so that ambiguous words are marked off by "&", "|" or a blank. Each
 * table rule names a word, a test on its surroundings and a change; TextWordDisambig looks up the
 * word's first occurrence, asks holds and lets apply insert the marks. Rules run in table order,
 * so a later one sees the marks of earlier ones. Fixed replacements for "Vs", "hm2" and spellings
 * of "email" follow.
 */
#include <cstring>
#include <string>

#include "g2p/chinese/normalize_tables.h"
#include "g2p/chinese/text_normalize.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

namespace {

bool has_at(const std::string& text, size_t at, const char* what) {
    const size_t n = std::strlen(what);
    // The length test comes first because callers may pass a position beyond the end, where
    // compare would throw.
    return at + n <= text.size() && text.compare(at, n, what) == 0;
}

bool any_before(const std::string& text, size_t pos, const char* const* list) {
    for (; *list != nullptr; ++list) {
        const size_t n = std::strlen(*list);
        // Without pos >= n the unsigned subtraction would wrap around near the start of the text.
        if (pos >= n && has_at(text, pos - n, *list)) return true;
    }
    return false;
}

bool any_after(const std::string& text, size_t end, const char* const* list) {
    for (; *list != nullptr; ++list) {
        if (has_at(text, end, *list)) return true;
    }
    return false;
}

bool holds(const disambig_rule& rule, const std::string& text, size_t pos) {
    const size_t end = pos + std::strlen(rule.word);
    const std::string test = rule.test;
    if (test == "always") return true;
    // True when the two bytes before the word equal the two behind it: for a 2-byte word at 2,
    // bytes 0-1 are compared with bytes 4-5.
    if (test == "around") return pos >= 2 && end + 2 <= text.size() && text.compare(pos - 2, 2, text, end, 2) == 0;
    if (test == "before") return any_before(text, pos, rule.before);
    if (test == "after") return any_after(text, end, rule.after);
    // The first entry of the list may also stand one double-byte character further on: with the
    // word ending at 4, it is looked for at 4 and at 6.
    if (test == "dian") return any_after(text, end, rule.after) || has_at(text, end + 2, rule.after[0]);
    if (test == "before_or_after") return any_before(text, pos, rule.before) || any_after(text, end, rule.after);
    return any_before(text, pos, rule.before) && any_after(text, end, rule.after);  // before and after
}

void apply(const disambig_rule& rule, std::string& text, size_t pos) {
    const std::string change = rule.change;
    const size_t end = pos + std::strlen(rule.word);
    if (change == "amp") {
        // The rear mark goes in first; inserting at pos before that would shift the word's end by
        // one.
        text.insert(end, "&");
        text.insert(pos, "&");
    } else if (change == "amp_before") {
        text.insert(pos, "&");
    } else if (change == "blank_before") {
        text.insert(pos, " ");
    } else if (change == "bar") {
        text.insert(pos + 2, "|");
    } else {
        text.insert(pos + 2, " ");  // after the first character
    }
}

// The first occurrence of `word` from `from` on that begins at a character: the same bytes
// across two double-byte characters are not the word, and changing them would cut both.
size_t find_word(const std::string& text, const char* word, size_t from = 0) {
    // The walk starts at 0 even when `from` is larger, as character starts can only be told by
    // stepping from the beginning.
    const size_t n = std::strlen(word);
    size_t at = 0;
    while (at < text.size()) {
        if (at >= from && text.compare(at, n, word) == 0) return at;
        at = TextTools::NextChar(text.c_str() + at) - text.c_str();
    }
    return std::string::npos;
}

// Changes one occurrence at most; later ones stay as they are.
void replace_first(std::string& text, const char* from, const char* to) {
    const size_t pos = find_word(text, from);
    if (pos != std::string::npos) text.replace(pos, std::strlen(from), to);
}

}  // namespace

int TextWordDisambig(std::string& sentence) {
    for (const disambig_rule& rule : kDisambigRules) {
        const size_t pos = find_word(sentence, rule.word);
        if (pos != std::string::npos && holds(rule, sentence, pos)) apply(rule, sentence, pos);
    }
    // "Vs" between Chinese characters is "versus"; stop at the first that is not.
    for (size_t pos = find_word(sentence, "Vs"); pos != std::string::npos;
         pos = find_word(sentence, "Vs", pos)) {
        const bool chinese_around = pos > 0 && pos + 2 < sentence.size() &&
                                    static_cast<unsigned char>(sentence[pos - 1]) >= 0x80 &&
                                    static_cast<unsigned char>(sentence[pos + 2]) >= 0x80;
        if (!chinese_around) break;
        // The search resumes at pos, so several "Vs" in one sentence can be replaced.
        sentence.replace(pos, 2, kWordVersus);
    }
    replace_first(sentence, "hm2", kWordSquareMetre);
    replace_first(sentence, "E mail", "email");
    replace_first(sentence, "e mail", "email");
    replace_first(sentence, "e-mail", "email");
    replace_first(sentence, "E-mail", "email");
    return 1;
}

int TextWordDisambig(char* sentence, size_t capacity) {
    if (sentence == nullptr) {
        g2p_print("\nError! Pointer of source text is NULL!");
        return 0;
    }
    std::string text(sentence, strnlen(sentence, capacity));
    TextWordDisambig(text);
    // Marks can lengthen the text: 18 bytes plus two "&" need 21, so a capacity of 20 is refused
    // and the caller's sentence stays unchanged.
    if (text.size() + 1 > capacity) {
        g2p_print("\nError! Sentence too long for TextWordDisam!");
        return 0;
    }
    std::memcpy(sentence, text.c_str(), text.size() + 1);
    return 1;
}
