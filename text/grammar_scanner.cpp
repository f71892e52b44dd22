/*
 * Turns a GBK byte string into grammar tokens, one per `yylex` call. The first call reads the
 * whole stream into memory; after that a byte offset moves forward through the text. At each
 * offset `match` builds a `matcher`, offers it every pattern and keeps the longest hit, with ties
 * going to the pattern offered first. Matches of kind 0 are consumed without being returned, yet
 * they still move the position, so columns stay true to the input. Token numbers index the
 * log-format and name tables, so enum and tables must stay in the same order.
 */
#include "text/grammar_scanner.h"

#include <algorithm>
#include <iterator>

#include "base/logger.h"

namespace yk_asr_pron_eval_txt_grammar {

namespace {

using uchar = unsigned char;

// Plain ASCII comparisons, independent of the locale: bytes from 0x80 up are never letters or
// digits, so a double-byte character ends a run of word bytes.
bool is_digit(uchar c) { return c >= '0' && c <= '9'; }
bool is_lower(uchar c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(uchar c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_alnum(uchar c) { return is_alpha(c) || is_digit(c); }
// One lead byte with an inclusive range of trail bytes; a lead byte with several ranges takes
// several entries.
struct byte_range {
    uchar lead;
    uchar trail_first;
    uchar trail_last;
};

bool in_pairs(const byte_range* ranges, size_t count, uchar lead, uchar trail) {
    for (size_t i = 0; i < count; ++i) {
        if (ranges[i].lead == lead && trail >= ranges[i].trail_first &&
            trail <= ranges[i].trail_last)
            return true;
    }
    return false;
}

// Full-width and other double-byte marks scanned as "punc".
constexpr byte_range kPuncSpecPairs[] = {
    {0xA1, 0xA1, 0xCF}, {0xA1, 0xE3, 0xE7}, {0xA1, 0xF0, 0xFE}, {0xA2, 0xA0, 0xFE},
    {0xA3, 0xA1, 0xAF}, {0xA3, 0xBA, 0xBF}, {0xA3, 0xDB, 0xDB}, {0xA3, 0xDD, 0xDD},
    {0xA6, 0xD9, 0xDF}, {0xA9, 0x6F, 0x7E}, {0xA9, 0x80, 0x87}, {0xA9, 0xA4, 0xA4},
};

// Double-byte symbols, full-width letters and digits, kana, Cyrillic, Greek, pinyin
// letters, box drawing: scanned as "invalid input".
constexpr byte_range kGbkIgnorePairs[] = {
    {0xA1, 0xD0, 0xE2}, {0xA1, 0xE8, 0xEF}, {0xA3, 0xB0, 0xB9}, {0xA3, 0xC1, 0xDA},
    {0xA3, 0xDC, 0xDC}, {0xA3, 0xDE, 0xFE}, {0xA4, 0xA1, 0xFE}, {0xA5, 0xA1, 0xFE},
    {0xA7, 0xA1, 0xFE}, {0xA6, 0xA1, 0xD8}, {0xA6, 0xE0, 0xFE}, {0xA8, 0x40, 0x7E},
    {0xA8, 0x80, 0xFE}, {0xA9, 0x40, 0x6E}, {0xA9, 0x89, 0xA3}, {0xA9, 0xA5, 0xFE},
};

// These pairs also lie inside kPuncSpecPairs: between digits they can join a time, while standing
// alone they scan as TK_STR_PUNC_SPEC.
constexpr byte_range kTimeSeparatorPairs[] = {{0xA3, 0xBA, 0xBA}, {0xA6, 0xDC, 0xDC},
                                              {0xA9, 0x73, 0x73}};
// Both pairs fall in gaps left by the two tables above, so no other pair table claims them.
constexpr byte_range kAtPairs[] = {{0xA3, 0xC0, 0xC0}, {0xA9, 0x88, 0x88}};

// Leads 0xA1 to 0xA9 are refused here because the mark and symbol tables use them; a pair
// therefore cannot be both a Chinese word and a mark. Trails start at 0x40, so the second byte may
// look like an ASCII letter, and both bytes have to be consumed together.
bool is_chinese_pair(uchar lead, uchar trail) {
    bool full_trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
    bool short_trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xA0);
    if (lead >= 0x81 && lead <= 0xA0) return full_trail;
    if ((lead >= 0xAA && lead <= 0xAF) || (lead >= 0xF8 && lead <= 0xFE)) return short_trail;
    if (lead >= 0xB0 && lead <= 0xF7) return full_trail;
    return false;
}

bool is_ascii_punctuation(uchar c) {
    static const char kSet[] = "\"#$%&'()*+-/<=>[\\]^_`~";
    // `- 1` leaves the literal's terminating NUL out of the search.
    return c != 0 && std::find(std::begin(kSet), std::end(kSet) - 1, static_cast<char>(c)) !=
                         std::end(kSet) - 1;
}

// Matchers over the text; each returns the length of its pattern's longest match at
// `p`, 0 when it does not match.
class matcher {
public:
    explicit matcher(const std::string& text) : m_s(text) {}

    // Returns 0 past the end, but a real NUL byte in the text gives 0 too, so `has` is what tells
    // the two apart.
    uchar at(size_t i) const { return i < m_s.size() ? static_cast<uchar>(m_s[i]) : 0; }
    bool has(size_t i) const { return i < m_s.size(); }

    size_t run(size_t p, bool (*pred)(uchar)) const {
        size_t i = p;
        while (has(i) && pred(at(i))) ++i;
        return i - p;
    }
    size_t digits(size_t p) const { return run(p, is_digit); }
    size_t alnums(size_t p) const { return run(p, is_alnum); }

    bool pair_at(size_t p, const byte_range* ranges, size_t count) const {
        return has(p + 1) && in_pairs(ranges, count, at(p), at(p + 1));
    }
    // `compare` cuts the range at the end of the text, so a truncated literal is simply a
    // mismatch. `p` may equal the text size but must not exceed it, or `compare` throws.
    bool literal(size_t p, const char* text) const {
        return m_s.compare(p, std::char_traits<char>::length(text), text) == 0;
    }

    // "21st" gives 2 + 2 = 4. Suffixes are lower case and are not checked against the number, so
    // "1th" matches as well. In "21stab" the word pattern is longer and wins.
    size_t digit_ord(size_t p) const {
        size_t d = digits(p);
        if (d == 0) return 0;
        for (const char* suffix : {"st", "nd", "rd", "th"}) {
            if (literal(p + d, suffix)) return d + 2;
        }
        return 0;
    }
    // Digits are needed on both sides of the dot: "3.14" gives 1 + 1 + 2 = 4, while "3." gives 0
    // and is left to the integer and dot patterns.
    size_t digit_float(size_t p) const {
        size_t d = digits(p);
        if (d == 0 || at(p + d) != '.' || !has(p + d)) return 0;
        size_t f = digits(p + d + 1);
        return f == 0 ? 0 : d + 1 + f;
    }
    // The run may start with a digit but must hold a letter somewhere: "3d" gives 2, "123" gives
    // 0.
    size_t base_word(size_t p) const {
        size_t a = alnums(p);
        for (size_t i = p; i < p + a; ++i) {
            if (is_alpha(at(i))) return a;
        }
        return 0;
    }
    // Digit groups joined by one or more hyphens. In "12-34--5" the end moves from 2 to 5 to 8. A
    // hyphen run with no digits after it is not taken, so "12-34-" gives 5.
    size_t comb_digit_word(size_t p) const {
        size_t d = digits(p);
        if (d == 0) return 0;
        size_t i = p + d;
        bool grouped = false;
        for (;;) {
            size_t h = 0;
            while (has(i + h) && at(i + h) == '-') ++h;
            if (h == 0) break;
            size_t g = digits(i + h);
            if (g == 0) break;
            i += h + g;
            grouped = true;
        }
        return grouped ? i - p : 0;
    }
    size_t time_separator(size_t p) const {
        if (has(p) && at(p) == ':') return 1;
        return pair_at(p, kTimeSeparatorPairs, std::size(kTimeSeparatorPairs)) ? 2 : 0;
    }
    size_t digit_time(size_t p) const {
        size_t h = digits(p);
        if (h == 0 || h > 2) return 0;
        size_t sep = time_separator(p + h);
        if (sep == 0) return 0;
        // Capping at two leaves further digits for the next token: "12:305" matches "12:30",
        // length 2 + 1 + 2 = 5. Only digit counts are checked, not the hour or minute values.
        size_t m = std::min<size_t>(digits(p + h + sep), 2);
        return m == 0 ? 0 : h + sep + m;
    }
    // Takes exactly one hyphen, so "a-b-c" matches "a-b" and the rest is scanned anew.
    size_t comb_word(size_t p) const {
        size_t a = alnums(p);
        if (a == 0 || !has(p + a) || at(p + a) != '-') return 0;
        size_t b = alnums(p + a + 1);
        return b == 0 ? 0 : a + 1 + b;
    }
    size_t short_word(size_t p) const {
        size_t a = alnums(p);
        if (a == 0 || !has(p + a) || at(p + a) != '\'') return 0;
        // Letters after the apostrophe are optional: "don't" gives 3 + 1 + 1 = 5, and "dogs'" also
        // gives 5.
        return a + 1 + alnums(p + a + 1);
    }
    size_t chinese_word(size_t p) const {
        return has(p + 1) && is_chinese_pair(at(p), at(p + 1)) ? 2 : 0;
    }
    // `key_run_end` remembers where the last measured run of key bytes ended: every
    // later start inside that run ends there too, so a long run without "=" (a_a_a_...)
    // is walked once, not once per token.
    size_t command_str(size_t p, size_t& key_run_end) const {
        // key: [a-z]+(_+[a-z0-9]+)+ ; it must end right before "=".
        size_t i = p;
        // This shortcut relies on `p` never moving backwards between calls, which holds because
        // `yylex` only advances.
        if (p < key_run_end) {
            i = key_run_end;
        } else {
            while (has(i) && (is_lower(at(i)) || is_digit(at(i)) || at(i) == '_')) ++i;
            key_run_end = i;
        }
        if (i == p || !has(i) || at(i) != '=') return 0;
        size_t head = run(p, is_lower);
        // With "=" already found at `i`, these checks enforce the key's shape: a letters-only
        // head, then an underscore, and no underscore as the last byte. "a1_b=" fails because a
        // digit follows the head.
        if (head == 0 || at(p + head) != '_' || at(i - 1) == '_') return 0;
        size_t v = i + 1;
        size_t a = alnums(v);
        // The value is the longest of three forms: alphanumerics, two such runs joined by a
        // hyphen, or a decimal. For "set_a1=3.5" the key is 6 bytes, the plain run 1 and the
        // decimal 3, giving 6 + 1 + 3 = 10.
        size_t value = a;
        if (a > 0 && has(v + a) && at(v + a) == '-') {
            size_t b = alnums(v + a + 1);
            if (b > 0) value = std::max(value, a + 1 + b);
        }
        size_t d = digits(v);
        if (d > 0 && has(v + d) && at(v + d) == '.') {
            size_t f = digits(v + d + 1);
            if (f > 0) value = std::max(value, d + 1 + f);
        }
        return value == 0 ? 0 : (i - p) + 1 + value;
    }
    size_t punc_at(size_t p) const {
        if (at(p) == '@' && has(p)) return 1;
        return pair_at(p, kAtPairs, std::size(kAtPairs)) ? 2 : 0;
    }
    size_t punc_spec(size_t p) const {
        uchar c = at(p);
        if (!has(p)) return 0;
        if (c == '.') {
            // Counted up to the longest run the pattern takes: measuring a whole run at
            // every token made a long row of dots quadratic.
            size_t dots = 1;
            while (dots < 6 && has(p + dots) && at(p + dots) == '.') ++dots;
            // Three to six dots form one token, while one or two dots are taken singly. Seven dots
            // become a token of six and then one of one.
            return dots >= 3 ? dots : 1;
        }
        if (c == '!' || c == ';' || c == '?' || c == ':') return 1;
        return pair_at(p, kPuncSpecPairs, std::size(kPuncSpecPairs)) ? 2 : 0;
    }
    size_t punc(size_t p) const { return has(p) && is_ascii_punctuation(at(p)) ? 1 : 0; }
    size_t gbk_ignore(size_t p) const {
        return pair_at(p, kGbkIgnorePairs, std::size(kGbkIgnorePairs)) ? 2 : 0;
    }
    // Skipped matches: blanks, a lone CR, line-break runs, a stray GBK lead byte.
    size_t skipped(size_t p) const {
        uchar c = at(p);
        if (c == '\n' || c == '\r') {
            // A whole run of line breaks goes in one step. Every path here returns at least 1,
            // which guarantees that `yylex` moves on.
            size_t r = run(p + 1, [](uchar b) { return b == '\n' || b == '\r'; });
            return 1 + r;
        }
        // Every other byte is a blank (0x01-0x20, 0x7F, 0x80, 0xFF) or a GBK lead byte
        // that formed no token. A zero byte is taken as a blank as well, as the
        // double-byte coder reads it as a character of its own: a stray NUL never glues
        // its neighbours into one token.
        return 1;
    }

private:
    // Held by reference, so the text must outlive the matcher and not change while it is used.
    const std::string& m_s;
};

// Indexed by token kind, so entries follow the enum's order. Each format that gets used needs
// exactly one %s, because `yylex` passes just the token text. Entry 0 is a filler, as skipped
// matches are not logged.
const char* const kTokenLogFormats[] = {
    "",
    "DIGIT_INT:%s",
    "DIGIT_ORD:%s",
    "DIGIT_FLOAT:%s",
    "BASE_WORD:%s",
    "COMB_DIGIT_WORD:%s",
    "DIGIT_TIME:%s",
    "COMB_WORD:%s",
    "SHORT_WORD:%s",
    "CHINESE_WORD:%s",
    "COMMAND_STR:%s",
    "DESP_B:%s",
    "DESP_E:%s",
    "DESP_ID:%s",
    "DESP_CMD:%s",
    "DESP_WORDS_ID:%s",
    "ALT_OR:%s",
    "PUNC: %s",
    "TK_STR_PLACEHOLDER: %s",
    "TK_STR_PUNC_AT: %s",
    "TK_STR_PUNC_SPEC: %s",
    "TK_STR_PUNC: %s",
    "TK_STR_GBKIGN: %s",
};

}  // namespace

const char* grammar_token_name(int token) {
    static const char* const kNames[] = {
        "end of file", "digit", "oridinal", "float", "word", "comb digit word", "time",
        "comb word", "short word", "chinese", "CMD_FUN", "{", "}", "::pron", "::cmd",
        "::words", "|", ",", "@@ PLACEHOLDER", "special word need to map", "punc",
        "punctuation", "invalid input", "&",
    };
    // The range check covers both ends, so any int may be passed in.
    if (token < 0 || token >= static_cast<int>(std::size(kNames))) return "$undefined";
    return kNames[token];
}

// Collapses the span to an empty one at its end; `yylex` then adds the next match's length to
// `end_column`.
void grammar_position::step() {
    begin_line = end_line;
    begin_column = end_column;
}

std::string grammar_position::to_string() const {
    std::string out = std::to_string(begin_line) + "." + std::to_string(begin_column);
    // `end_column` is exclusive while the printed column is inclusive: a span from 3 to 6 prints
    // "1.3-5", and one from 3 to 4 prints just "1.3".
    int last_column = end_column > 0 ? end_column - 1 : 0;
    if (begin_line < end_line) {
        out += "-" + std::to_string(end_line) + "." + std::to_string(last_column);
    } else if (begin_column < last_column) {
        out += "-" + std::to_string(last_column);
    }
    return out;
}

grammar_scanner::grammar_scanner(std::istream* in) : m_in(in) {}

// Must be called with `m_pos` inside the text; the length it sets is at least 1.
int grammar_scanner::match(size_t& length) {
    matcher m(m_text);
    const size_t p = m_pos;
    const uchar c = static_cast<uchar>(m_text[p]);
    size_t best = 0;
    int kind = 0;
    auto offer = [&](int token, size_t len) {
        // The strict comparison makes the call order below the tie-break. "21st" is 4 bytes both
        // as DIGIT_ORD and as BASE_WORD, and the ordinal wins because it is offered first.
        if (len > best) {
            best = len;
            kind = token;
        }
    };
    // Candidates in priority order: only a strictly longer match replaces an earlier one.
    offer(DIGIT_INT, m.digits(p));
    offer(DIGIT_ORD, m.digit_ord(p));
    offer(DIGIT_FLOAT, m.digit_float(p));
    offer(BASE_WORD, m.base_word(p));
    offer(COMB_DIGIT_WORD, m.comb_digit_word(p));
    offer(DIGIT_TIME, m.digit_time(p));
    offer(COMB_WORD, m.comb_word(p));
    offer(SHORT_WORD, m.short_word(p));
    offer(CHINESE_WORD, m.chinese_word(p));
    // The end of the key run lives in the scanner, because the matcher is rebuilt for each token.
    offer(COMMAND_STR, m.command_str(p, m_key_run_end));
    offer(DESP_B, c == '{' ? 1 : 0);
    offer(DESP_E, c == '}' ? 1 : 0);
    // Length settles the overlap with single marks: "::pron" beats the 1-byte ":" of `punc_spec`,
    // and "@@" beats a lone "@".
    offer(DESP_ID, m.literal(p, "::pron") ? 6 : 0);
    offer(DESP_CMD, m.literal(p, "::cmd") ? 5 : 0);
    offer(DESP_WORDS_ID, m.literal(p, "::words") ? 7 : 0);
    offer(ALT_OR, c == '|' ? 1 : 0);
    offer(PUNC, c == ',' ? 1 : 0);
    offer(TK_STR_PLACEHOLDER, m.literal(p, "@@") ? 2 : 0);
    offer(TK_STR_PUNC_AT, m.punc_at(p));
    offer(TK_STR_PUNC_SPEC, m.punc_spec(p));
    offer(TK_STR_PUNC, m.punc(p));
    offer(TK_STR_GBKIGN, m.gbk_ignore(p));
    if (best == 0) {
        best = m.skipped(p);
        kind = 0;
    }
    length = best;
    return kind;
}

int grammar_scanner::yylex(std::string& value, grammar_position& position) {
    if (!m_loaded) {
        m_loaded = true;
        // A null stream leaves the text empty, so the first call already returns TK_END.
        if (m_in != nullptr) {
            m_text.assign(std::istreambuf_iterator<char>(*m_in), std::istreambuf_iterator<char>());
        }
    }
    while (m_pos < m_text.size()) {
        size_t length = 0;
        int kind = match(length);
        position.step();
        // Skipped bytes, line breaks included, also count as columns; the line number is not
        // advanced.
        position.end_column += static_cast<int>(length);
        std::string text = m_text.substr(m_pos, length);
        m_pos += length;
        if (kind == 0) continue;
        YK_LOG(0, kTokenLogFormats[kind], text.c_str());
        // A double-byte at sign is handed out as "@", while the position still covers its two
        // bytes.
        value = kind == TK_STR_PUNC_AT ? std::string("@") : text;
        return kind;
    }
    // `m_pos` stays at the end of the text, so later calls come straight here again.
    value.clear();
    return TK_END;
}

}  // namespace yk_asr_pron_eval_txt_grammar
