/*
 * Cuts a text into words and returns them as linked lists, one run of characters at a time.
 * scws_get_result calls next_run from the stored offset until a run yields words; ASCII runs go to
 * alnum_split or ascii_tokens, runs with multi-byte characters to msegment. That one looks up
 * dictionary words, divides the run into zones and has mseg_zone choose a path, which mset_word
 * puts on the list. The statistics functions repeat this over the whole text and then restore the
 * offset. The segmenter object holds the list and the run's working memory, so it serves one
 * thread at a time.
 */
#include "networks/segmenter/scws.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "networks/segmenter/darray.h"

namespace {

constexpr int kMaxRunChars = 127;
constexpr int kMaxAlnumWhole = 32;
constexpr int kMaxTokenBytes = 33;
constexpr int kMaxChunks = 33;
// Flag bit stored in zis beside a unit index. A run has at most kMaxRunChars steps, so an index
// never reaches this bit.
constexpr int kPairMark = 0x8000000;

// Character length in bytes by lead byte. UTF-8 lead bytes are taken up to the old six-byte forms;
// continuation bytes and 0xFE or 0xFF count as 1. No entry is 0, so loops that step by these
// lengths always advance.
struct charset_tables {
    unsigned char gbk[256];
    unsigned char utf8[256];
    charset_tables() {
        for (int c = 0; c < 256; ++c) {
            gbk[c] = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
            if (c < 0xC0)
                utf8[c] = 1;
            else if (c < 0xE0)
                utf8[c] = 2;
            else if (c < 0xF0)
                utf8[c] = 3;
            else if (c < 0xF8)
                utf8[c] = 4;
            else if (c < 0xFC)
                utf8[c] = 5;
            else if (c < 0xFE)
                utf8[c] = 6;
            else
                utf8[c] = 1;
        }
    }
};

// The tables are built on first use, with initialisation that is safe across threads, and live
// until the program ends, so segmenters can keep plain pointers to them.
const charset_tables& tables() {
    static const charset_tables t;
    return t;
}

bool is_letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }
bool is_alnum(unsigned c) { return is_letter(c) || is_digit(c); }
bool is_blank(unsigned c) { return c <= 0x20; }
bool is_special(unsigned c) {
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' || c == ':';
}

// A length of 1 gives 0 and a length of 5 about 4.02. Single characters thus carry no weight, and
// scws_get_tops leaves them out through its 0.2 threshold.
float en_idf(int len) { return 2.5f * static_cast<float>(std::log(static_cast<double>(len))); }

// Appends one word to the list being built.
void put(scws_t s, int off, float idf, int len, const char* attr) {
    auto* r = static_cast<scws_res_t>(std::calloc(1, sizeof(scws_result)));
    if (r == nullptr) return;
    r->off = off;
    r->idf = idf;
    r->len = len;
    if (attr != nullptr) std::memcpy(r->attr, attr, strnlen(attr, 2));  // attr[2] stays 0 from calloc
    if (s->res1 == nullptr)
        s->res0 = r;
    else
        s->res1->next = r;
    s->res1 = r;
}

// ---- ASCII ----

void alnum_split(scws_t s, int start, int len) {
    // Cuts the text into chunks of one class and puts the chunks of two or more characters; a
    // single letter or digit is joined to a neighbouring longer chunk. "a123b" has the chunks "a",
    // "123" and "b" and gives "a123", "123" and "123b".
    const unsigned char* t = s->txt + start;
    struct chunk {
        int len;
        int cls;  // 0 other, 1 digit, 2 letter
    };
    std::vector<chunk> chunks;
    for (int i = 0; i < len && static_cast<int>(chunks.size()) < kMaxChunks;) {
        const int cls = is_digit(t[i]) ? 1 : (is_letter(t[i]) ? 2 : 0);
        int j = i + 1;
        while (j < len && (is_digit(t[j]) ? 1 : (is_letter(t[j]) ? 2 : 0)) == cls) ++j;
        chunks.push_back({j - i, cls});
        i = j;
    }
    const int nc = static_cast<int>(chunks.size());
    // Text of a single class has no parts that differ from the whole.
    if (nc <= 1) return;
    int pos = 0;
    for (int ci = 0; ci < nc; pos += chunks[static_cast<std::size_t>(ci)].len, ++ci) {
        const chunk& c = chunks[static_cast<std::size_t>(ci)];
        if (c.cls == 0) continue;
        if (c.len >= 2) {
            put(s, start + pos, en_idf(c.len), c.len, "en");
            continue;
        }
        // With two chunks, joining the single character to the other would only repeat the whole
        // word, so "a12" gives just "12". The return below does the same for "12a".
        if (ci == 0 && nc == 2) continue;
        if (ci > 0 && chunks[static_cast<std::size_t>(ci - 1)].len > 1) {
            if (nc == 2) return;
            const int prev = chunks[static_cast<std::size_t>(ci - 1)].len;
            // A neighbour that is neither letter nor digit, such as a hyphen, is not joined; the
            // character then stands alone with weight 0.
            if (is_alnum(t[pos - 1]))
                put(s, start + pos - prev, en_idf(prev + 1), prev + 1, "en");
            else
                put(s, start + pos, 0.0f, 1, "en");
        }
        if (ci < nc - 1) {
            const int next = chunks[static_cast<std::size_t>(ci + 1)].len;
            if (is_alnum(t[pos + 1]))
                put(s, start + pos, en_idf(next + 1), next + 1, "en");
            else
                put(s, start + pos, 0.0f, 1, "en");
        }
    }
}

// Accepts single letters separated by dots, with or without a last dot: "U.S" and "U.S." pass,
// "A.BC" fails at the C.
bool is_abbreviation(const unsigned char* t, int n) {
    if (n < 2 || !is_letter(t[0]) || t[1] != '.') return false;
    for (int i = 2; i < n;) {
        if (!is_letter(t[i])) return false;
        if (++i == n) break;
        if (t[i] != '.') return false;
        ++i;
    }
    return true;
}

void ascii_tokens(scws_t s, int start, int end) {
    const unsigned char* t = s->txt + start;
    const int n = end - start;
    if (is_abbreviation(t, n)) {
        put(s, start, 7.5f, n, "nz");
        return;
    }
    bool split_dots = false;
    for (int i = 0; i < n;) {
        const unsigned c0 = t[i];
        if (!is_alnum(c0)) {
            if (!(s->mode & SEG_SKIP_PUNCT)) put(s, start + i, 0.0f, 1, "un");
            if (!is_digit(c0) && c0 != '.') split_dots = false;
            ++i;
            continue;
        }
        // Only digits and dots keep the dots split: a word in between ends the dotted
        // number, so a later decimal is whole again.
        if (is_letter(c0)) split_dots = false;
        const int ts = i;
        bool number = is_digit(c0), joined = false;
        int first_dot = -1;
        int j = i;
        // A token is cut at 33 bytes and the rest starts a new one. In the loop, number says which
        // rules apply, and joined that the token already contains a connecting character or a
        // change of class.
        while (j < n && j - ts < kMaxTokenBytes) {
            const unsigned c = t[j];
            const unsigned next = j + 1 < n ? t[j + 1] : 0;
            if (number) {
                if (is_digit(c)) {
                    ++j;
                    continue;
                }
                // The percent sign belongs to the number unless a digit follows: "50%" is one
                // token, while "50%3" leaves the sign apart.
                if (c == '%') {
                    if (!is_digit(next)) ++j;
                    break;
                }
                if (split_dots) break;
                if (c == '.') {
                    // A second dot shows that this is no decimal, so the token is taken back to
                    // the first dot. In "1.2.3" j returns to 1 and "1" is put; split_dots then
                    // makes "2" and "3" separate tokens, where otherwise "2.3" would be read as a
                    // decimal.
                    if (first_dot >= 0) {
                        j = first_dot;
                        split_dots = true;
                        break;
                    }
                    if (!is_digit(next)) break;
                    first_dot = j++;
                    joined = true;
                    continue;
                }
                // One digit followed by a letter begins a word, so "3G" stays whole. With two
                // digits the number ends first: "12ab" gives "12" and "ab".
                if (is_letter(c) && j - ts == 1) {
                    number = false;
                    joined = true;
                    continue;
                }
                break;
            }
            if (is_letter(c)) {
                ++j;
                continue;
            }
            if (c == '-' || c == '_') {
                if (!is_letter(next)) break;
                joined = true;
                ++j;
                continue;
            }
            // An apostrophe or a final single digit is accepted only if nothing was joined before.
            // "don't" and "mp3" are whole, but "mp34" gives "mp" and "34", since a digit follows
            // the 3.
            if (joined) break;
            if ((c == '\'' && is_letter(next)) || (is_digit(c) && !is_digit(next))) {
                joined = true;
                ++j;
                continue;
            }
            break;
        }
        put(s, start + ts, en_idf(j - ts), j - ts, "en");
        // The parts follow the whole token in the list, with offsets that overlap it.
        if ((s->mode & SEG_SPLIT_PAIRS) && joined) alnum_split(s, start + ts, j - ts);
        i = j;
    }
}

// ---- multi-byte runs ----

scws_word* unit(scws_t s, int k) { return s->wmap[k][k]; }

bool attr_is(const scws_word* w, const char* a) { return std::strncmp(w->attr, a, 2) == 0 && w->attr[std::strlen(a)] == '\0'; }

void put_unit_range(scws_t s, int i, int j, const scws_word* rec) {
    put(s, s->zmap[i].start, rec->idf, s->zmap[j].end - s->zmap[i].start, rec->attr);
}

// Returns the last unit of the longest word that starts at unit i and ends no later than limit, or
// i itself if there is none. Empty cells are passed over because a longer word may follow a mere
// prefix; the search ends at a word without WORD_PREFIX, which nothing longer continues.
int mget_word(scws_t s, int i, int limit) {
    if (!(unit(s, i)->flag & UNIT_HEAD)) return i;
    int r = i;
    for (int k = i + 1; k <= limit; ++k) {
        const scws_word* w = s->wmap[i][k];
        if (w == nullptr || !(w->flag & WORD_FULL)) continue;
        r = k;
        if (!(w->flag & WORD_PREFIX)) break;
    }
    return r;
}

// Puts the piece of units i to j, then the shorter words the mode asks for inside it: dictionary
// words, pairs, single units. The extra words overlap the piece, so offsets in the result list are
// not strictly rising.
void mset_word(scws_t s, int i, int j) {
    scws_word* rec = s->wmap[i][j];
    if (rec == nullptr) return;
    if ((s->mode & SEG_SKIP_PUNCT) && !(rec->flag & UNIT_ASCII) && attr_is(rec, "un")) return;
    if (s->mode & SEG_PAIR_SINGLES) {
        // zis holds the last single unit still waiting for a partner, or -1. kPairMark on it says
        // that the unit has already been put as the second half of a pair.
        const int pending = s->zis;
        const int p = pending < 0 ? -1 : (pending & ~kPairMark);
        const bool marked = pending >= 0 && (pending & kPairMark) != 0;
        if (i == j && !(rec->flag & UNIT_ASCII) && !attr_is(rec, "un")) {
            s->zis = i;
            if (p < 0) return;
            if (p != i - 1) {
                put_unit_range(s, p, p, unit(s, p));
                return;
            }
            // Suppose a word ends at unit 3 and singles 4, 5 and 6 follow, so wend is 4. Unit 4
            // waits; at 5 unit 4 is put alone, because it follows a word, and then the pair 4-5;
            // at 6 only the pair 5-6 is put, as 5 is marked.
            if (!marked && s->wend == p) put_unit_range(s, p, p, unit(s, p));
            put(s, s->zmap[p].start, rec->idf, s->zmap[i].end - s->zmap[p].start, rec->attr);
            s->zis = i | kPairMark;
            return;
        }
        // A piece that cannot pair ends the chain. The waiting unit goes out before it, unless
        // that unit is already in a pair and this piece is a single unit.
        if (p >= 0 && !(marked && i == j)) put_unit_range(s, p, p, unit(s, p));
        if (j > i) s->wend = j + 1;
        s->zis = -1;
    }
    put_unit_range(s, i, j, rec);
    if (j - i > 1 && (s->mode & (SEG_SPLIT_SHORT | SEG_SPLIT_PAIRS))) {
        int pairs_from = i;
        bool pairs = true;
        // Covers the word from the left with dictionary words of two or three units. The pass
        // stops at the first unit where no such word starts.
        if (s->mode & SEG_SPLIT_SHORT) {
            int m = i, last_k = -1;
            while (m < j) {
                int k = -1;
                for (int n = m + 1; n <= m + 2 && n <= j; ++n) {
                    // Here the inner word would be the whole piece, which has been put already.
                    if (m == i && n == j) break;
                    const scws_word* w = s->wmap[m][n];
                    if (w == nullptr) continue;
                    // The shorter word is preferred, unless the longer one ends exactly at j and
                    // so completes the cover.
                    if ((w->flag & WORD_FULL) && (k < 0 || n == j)) k = n;
                    if (!(w->flag & WORD_PREFIX)) break;
                }
                if (k < 0) break;
                put_unit_range(s, m, k, s->wmap[m][k]);
                last_k = k;
                m = k + 1;
            }
            // Decides where pairs are still needed. If the cover stopped at m, they start there;
            // if it reached j, none are needed. Otherwise one unit is left over: for units 0 to 4
            // with words 0-1 and 2-3, m is 4 and last_k 3, so the pair 3-4 takes it in.
            if (m < j)
                pairs_from = m;
            else if (last_k == j)
                pairs = false;
            else
                pairs_from = last_k;
        }
        // Puts overlapping pairs: units 0 to 3 give 0-1, 1-2 and 2-3, each with the weight and
        // attribute of its first unit. ASCII units are not paired but put alone, and UNIT_DONE
        // keeps the single-unit pass below from repeating them.
        if ((s->mode & SEG_SPLIT_PAIRS) && pairs) {
            int p = pairs_from;
            while (p < j) {
                if (unit(s, p)->flag & UNIT_ASCII) {
                    put_unit_range(s, p, p, unit(s, p));
                    unit(s, p)->flag |= UNIT_DONE;
                } else if (unit(s, p + 1)->flag & UNIT_ASCII) {
                    // The first unit of the word has no earlier pair to appear in, so it is put
                    // alone when an ASUCII unit follows.
                    if (p == i) {
                        put_unit_range(s, p, p, unit(s, p));
                        unit(s, p)->flag |= UNIT_DONE;
                    }
                    put_unit_range(s, p + 1, p + 1, unit(s, p + 1));
                    unit(s, p + 1)->flag |= UNIT_DONE;
                    ++p;
                } else {
                    put(s, s->zmap[p].start, unit(s, p)->idf, s->zmap[p + 1].end - s->zmap[p].start,
                        unit(s, p)->attr);
                }
                ++p;
            }
            // When unit j - 1 is ASCII no pair ended at j, so the last unit is put by itself.
            if (p == j && ((unit(s, j)->flag & UNIT_ASCII) || (unit(s, j - 1)->flag & UNIT_ASCII))) {
                put_unit_range(s, j, j, unit(s, j));
                unit(s, j)->flag |= UNIT_DONE;
            }
        }
    }
    // The key-character mode puts only units whose attribute starts with j, n or v; the
    // all-characters mode puts them all, except those marked done.
    if (j > i && (s->mode & (SEG_SPLIT_KEY_CHARS | SEG_SPLIT_ALL_CHARS))) {
        for (int k = i; k <= j; ++k) {
            const scws_word* u = unit(s, k);
            if (u->flag & UNIT_DONE) continue;
            if ((s->mode & SEG_SPLIT_ALL_CHARS) || u->attr[0] == 'j' || u->attr[0] == 'n' || u->attr[0] == 'v')
                put_unit_range(s, k, k, u);
        }
    }
}

struct piece {
    int first, last;
};

// Chooses how to cut units f to t. Dictionary words are tried in turn as an anchor: the units
// before and after it are filled with the longest words from the left, and the path is scored. The
// highest score wins, and the earlier path wins a tie.
void mseg_zone(scws_t s, int f, int t) {
    double weight = 0;
    std::vector<piece> best;
    int i = f, j2 = 0, x = f;
    std::vector<piece> path;
    while (i <= t) {
        // x is the end of the last anchor. While i lies before it, only words ending before x are
        // looked up, so the same start is tried again with a shorter word. With words 0-3 and 0-1,
        // the anchor 0-3 sets the limit to 2, which finds 0-1; i then moves on, since nothing
        // shorter is left.
        const int j = mget_word(s, i, x > i ? x - 1 : t);
        if (j == i) {
            ++i;
            continue;
        }
        scws_word* word = s->wmap[i][j];
        // A word of attribute "nr" that ends inside the last anchor is not tried as an anchor
        // itself.
        if (j < j2 && attr_is(word, "nr")) {
            ++i;
            continue;
        }
        // This word lies beyond the last anchor and was already part of a scored path, so it is
        // not made an anchor again.
        if (j2 < i && (word->flag & WORD_IN_PATH)) {
            ++i;
            continue;
        }
        // A word that covers the whole zone is taken without scoring. This also guarantees that a
        // scored path has at least two pieces, which keeps the divisor below from being zero.
        if (i == f && j == t) {
            best.assign(1, {f, t});
            weight = 1;
            break;
        }
        // Except at the zone's start, a unit whose longest word is a two-unit "nr" does not begin
        // an anchor.
        if (i != f && (unit(s, i)->flag & UNIT_SHORT_NAME)) {
            ++i;
            continue;
        }
        // Score the path through i..j: longest words before and after it.
        word->flag |= WORD_IN_PATH;
        path.clear();
        int singles = 0;
        for (int m = f; m < i;) {
            const int n = mget_word(s, m, i - 1);
            if (n > m)
                s->wmap[m][n]->flag |= WORD_IN_PATH;
            else
                ++singles;
            path.push_back({m, n});
            m = n + 1;
        }
        path.push_back({i, j});
        for (int m = j + 1; m <= t;) {
            const int n = mget_word(s, m, t);
            if (n > m)
                s->wmap[m][n]->flag |= WORD_IN_PATH;
            else
                ++singles;
            path.push_back({m, n});
            m = n + 1;
        }
        // The score multiplies the tf values, the fourth power of each word's length less one and
        // the rule ratios of neighbours; many pieces and single units lower it. Take four units,
        // tf 1 and no rules. A three-unit word and a single give 2^4 / (2 + 1 - 1)^5 = 0.5, while
        // two words of two units give 1 / (2 + 0 - 1)^5 = 1 and win.
        double w = 1.0;
        for (std::size_t k = 0; k < path.size(); ++k) {
            const piece& pc = path[k];
            const scws_word* rec = s->wmap[pc.first][pc.last];
            w *= static_cast<double>(rec->tf);
            if (pc.last > pc.first) w *= std::pow(static_cast<double>(pc.last - pc.first), 4);
            if (k > 0) {
                const piece& prev = path[k - 1];
                const unsigned char npath[2] = {static_cast<unsigned char>(prev.last - prev.first),
                                                static_cast<unsigned char>(pc.last - pc.first)};
                w *= scws_rule_attr_ratio(s->r, s->wmap[prev.first][prev.last]->attr, rec->attr, npath);
            }
        }
        w /= std::pow(static_cast<double>(path.size() + static_cast<std::size_t>(singles) - 1), 5);
        if (w > weight) {
            weight = w;
            best = path;
        }
        j2 = x = j;
        if (j == i + 1) ++i;
    }
    if (!(weight > 0)) return;
    for (const piece& pc : best) mset_word(s, pc.first, pc.last);
}

scws_word* pool_copy(scws_t s, const scws_word& from) {
    auto* rec = static_cast<scws_word*>(pmalloc(s->p, sizeof(scws_word)));
    if (rec != nullptr) *rec = from;
    return rec;
}

// Only records flagged WORD_ALLOCATED belong to the caller of xdict_query and are freed; others
// are left alone.
void drop_query(scws_word* q) {
    if (q != nullptr && (q->flag & WORD_ALLOCATED)) std::free(q);
}

// Frees the working memory of a run. The pointers are nulled so that a second call does nothing,
// which the handler in scws_get_result depends on: it calls this whether or not a run was open.
void release_run(scws_t s) {
    darray_free(reinterpret_cast<void**>(s->wmap));
    std::free(s->zmap);
    pool_free(s->p);
    s->wmap = nullptr;
    s->zmap = nullptr;
    s->p = nullptr;
}

// Segments one run in steps: divide it into units, give each unit a record, find the dictionary
// words over two or more units, then cut the run into zones and put their pieces. The records live
// in a pool that is dropped at the end; the words put on the list are separate allocations and
// survive.
void msegment(scws_t s, int start, int end) {
    const unsigned char* txt = s->txt;
    std::vector<scws_zchar> units;
    for (int i = start; i < end;) {
        const int cl = s->mblen[txt[i]];
        int j = i + cl;
        // Adjacent one-byte characters form a single unit, so an ASCII stretch takes part in
        // dictionary words as a whole.
        if (cl < 2)
            while (j < end && s->mblen[txt[j]] < 2) ++j;
        units.push_back({i, std::min(j, end)});
        i = j;
    }
    const int n = static_cast<int>(units.size());
    if (n == 0) return;
    // Both hold unit indexes, which mean nothing outside their own run.
    s->zis = -1;
    s->wend = -1;
    s->p = pool_new();
    // Cell [i][j] with j > i holds the dictionary word over units i to j, or null. The diagonal
    // cell [k][k] holds the record of unit k, and its flag also carries the UNIT_ marks of that
    // position.
    s->wmap = reinterpret_cast<scws_word***>(darray_new(n, n, sizeof(scws_word*)));
    s->zmap = static_cast<scws_zchar*>(std::malloc(sizeof(scws_zchar) * static_cast<std::size_t>(n)));
    if (s->p == nullptr || s->wmap == nullptr || s->zmap == nullptr) {
        release_run(s);
        return;
    }
    std::copy(units.begin(), units.end(), s->zmap);
    for (int k = 0; k < n; ++k) {
        const scws_zchar z = s->zmap[k];
        // These values stand for a unit the dictionary does not know.
        scws_word rec{0.5f, 0.0f, 0, {'u', 'n', '\0'}};
        if (s->mblen[txt[z.start]] >= 2) {
            scws_word* q = xdict_query(s->d, reinterpret_cast<const char*>(txt + z.start), z.end - z.start);
            if (q != nullptr) {
                rec = *q;
                // The dictionary's other flags are dropped because this field collects the UNIT_
                // marks from here on. q keeps its own flag, which drop_query still needs.
                rec.flag = WORD_FULL;
                drop_query(q);
            }
        } else {
            rec.flag = UNIT_ASCII;
            if (is_letter(txt[z.end - 1])) std::memcpy(rec.attr, "en", 3);
        }
        s->wmap[k][k] = pool_copy(s, rec);
        if (s->wmap[k][k] == nullptr) {
            release_run(s);
            return;
        }
    }
    for (int i = 0; i < n; ++i) {
        // From unit i ever longer strings are looked up, until one is unknown or its record says
        // that nothing longer begins with it.
        int last_stored = -1, last_lookup = -1;
        for (int j = i + 1; j < n; ++j) {
            last_lookup = j;
            scws_word* q = xdict_query(s->d, reinterpret_cast<const char*>(txt + s->zmap[i].start),
                                       s->zmap[j].end - s->zmap[i].start);
            if (q == nullptr) break;
            // A record with attribute "!" is treated as no word, yet its prefix flag still lets
            // longer strings be tried.
            if ((q->flag & WORD_FULL) && !attr_is(q, "!")) {
                scws_word copy = *q;
                // The copy belongs to the pool, so it must not carry the mark that tells
                // drop_query to free it.
                copy.flag &= static_cast<unsigned char>(~WORD_ALLOCATED);
                s->wmap[i][j] = pool_copy(s, copy);
                if (s->wmap[i][j] != nullptr) {
                    unit(s, i)->flag |= UNIT_HEAD;
                    // UNIT_INNER on the later units records that a word reaches across the
                    // boundary before them; the zone loop below cuts only where it is absent.
                    for (int k = i + 1; k <= j; ++k) unit(s, k)->flag |= UNIT_INNER;
                    last_stored = j;
                }
            }
            const bool more = (q->flag & WORD_PREFIX) != 0;
            drop_query(q);
            if (!more) break;
        }
        // The lookups beyond the last stored word yielded no further one, so its prefix flag is
        // cleared and mget_word stops there instead of scanning empty cells.
        if (last_stored >= 0 && last_lookup > last_stored)
            s->wmap[i][last_stored]->flag &= static_cast<unsigned char>(~WORD_PREFIX);
        if (last_stored == i + 1 && attr_is(s->wmap[i][last_stored], "nr")) unit(s, i)->flag |= UNIT_SHORT_NAME;
    }
    // z is the first unit not yet put. With words 0-1, 1-2 and 4-5, units 1, 2 and 5 are inner. At
    // unit 3 the zone 0-2 is closed, unit 3 heads no word and is put directly, and z becomes 4;
    // the call after the loop handles the zone 4-5.
    int z = 0;
    for (int i = 0; i < n; ++i) {
        if (unit(s, i)->flag & UNIT_INNER) continue;
        if (z < i) mseg_zone(s, z, i - 1);
        z = i;
        if (!(unit(s, i)->flag & UNIT_HEAD)) {
            mset_word(s, i, i);
            z = i + 1;
        }
    }
    if (z < n) mseg_zone(s, z, n - 1);
    // The last waiting single has no successor to pair with. It is put alone unless a pair already
    // contains it.
    if ((s->mode & SEG_PAIR_SINGLES) && s->zis >= 0 && !(s->zis & kPairMark))
        put_unit_range(s, s->zis, s->zis, unit(s, s->zis));
    release_run(s);
}

// One run from s->off; false when the text is exhausted.
bool next_run(scws_t s) {
    // True means that the offset moved on, not that a word was put: skipped punctuation or a cut
    // character yields none.
    const unsigned char* txt = s->txt;
    const int len = s->len;
    int off = s->off;
    while (off < len && is_blank(txt[off])) {
        // Line breaks are reported as words of their own, while other blanks are skipped silently.
        if (txt[off] == '\r' || txt[off] == '\n') {
            put(s, off, 0.0f, 1, "un");
            s->off = off + 1;
            return true;
        }
        ++off;
    }
    if (off >= len) {
        s->off = len;
        return false;
    }
    if (is_special(txt[off]) && !(s->mode & SEG_SKIP_PUNCT)) {
        put(s, off, 0.0f, 1, "un");
        s->off = off + 1;
        return true;
    }
    const int start = off;
    const int first_len = s->mblen[txt[off]];
    // The last character is incomplete, so the text counts as finished and nothing is put for it.
    if (off + first_len > len) {
        s->off = len;
        return true;
    }
    bool multi = first_len >= 2;
    bool alnum = !multi && is_alnum(txt[off]);
    bool letter_pair = false, digit_pair = false, cut = false;
    int pos = off + first_len, count = 1;
    while (pos < len && count < kMaxRunChars) {
        const unsigned c = txt[pos];
        if (is_blank(c) || is_special(c)) break;
        const int cl = s->mblen[c];
        if (pos + cl > len) {
            cut = true;
            break;
        }
        if (multi) {
            if (cl == 1) {
                if (!is_alnum(c)) break;
                // Inside a multi-byte run, one or two letters or digits are taken in only if a
                // multi-byte character, a blank or the end of the text follows. Otherwise the run
                // ends before them and they start the next one.
                int g = 1;
                if (pos + 1 < len && is_alnum(txt[pos + 1])) g = 2;
                const int after = pos + g;
                if (after < len && !(s->mblen[txt[after]] >= 2 || is_blank(txt[after]))) break;
                pos = after;
            } else {
                pos += cl;
            }
        } else if (cl == 1) {
            if (alnum) {
                const unsigned prev = txt[pos - 1];
                if (is_letter(c) && is_letter(prev))
                    letter_pair = true;
                else if (is_digit(c) && is_digit(prev))
                    digit_pair = true;
                else if (!is_alnum(c))
                    alnum = false;
            }
            pos += 1;
        } else {
            // An ASCII run turns into a multi-byte one only while it consists of one or two
            // letters or digits; a longer one ends here and is handled on its own.
            if (!alnum || count > 2) break;
            multi = true;
            pos += cl;
        }
        ++count;
    }
    const int end = pos;
    if (multi) {
        msegment(s, start, end);
    } else if (alnum && end - start <= kMaxAlnumWhole) {
        // Both flags mean that the run has two adjacent letters and two adjacent digits. "ab12" is
        // then replaced by "ab" and "12", while "abc1" stays whole, with its parts added only in
        // the pair mode.
        if (letter_pair && digit_pair) {
            alnum_split(s, start, end - start);
        } else {
            put(s, start, en_idf(end - start), end - start, "en");
            if ((s->mode & SEG_SPLIT_PAIRS) && end - start > 2) alnum_split(s, start, end - start);
        }
    } else {
        bool special = false;
        // The whole run is looked up in upper case, so its spelling in the text does not matter. A
        // run listed as special stays one word with a fixed weight instead of being cut at its
        // punctuation.
        if (end - start > 1 && s->r != nullptr) {
            std::string upper(reinterpret_cast<const char*>(txt + start), static_cast<std::size_t>(end - start));
            for (char& ch : upper)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            special = scws_rule_checkbit(s->r, upper.data(), static_cast<int>(upper.size()), SCWS_RULE_SPECIAL) != 0;
        }
        if (special)
            put(s, start, 9.5f, end - start, "nz");
        else
            ascii_tokens(s, start, end);
    }
    // After a cut character only its incomplete bytes remain, so the offset goes to the end.
    s->off = cut ? len : end;
    return true;
}

// Only 0 and 1 have an effect; another value leaves the mode as it is.
void set_bit(scws_t s, int yes, unsigned bit) {
    if (s == nullptr) return;
    if (yes == 1) s->mode |= bit;
    if (yes == 0) s->mode &= ~bit;
}

}  // namespace

// Null and any name other than the two UTF-8 spellings select the GBK table.
const unsigned char* charset_table_get(const char* cs) {
    if (cs != nullptr && (strcasecmp(cs, "utf8") == 0 || strcasecmp(cs, "utf-8") == 0)) return tables().utf8;
    return tables().gbk;
}

scws_t scws_new() {
    auto* s = static_cast<scws_t>(std::calloc(1, sizeof(scws_st)));
    if (s == nullptr) return nullptr;
    s->mblen = charset_table_get(nullptr);
    // Zero is a valid unit index, so the empty state of these two fields is -1 and calloc alone
    // would not do.
    s->wend = -1;
    s->zis = -1;
    return s;
}

// The fork takes its own references to the dictionary and the rules and copies the settings, but
// not the text or the position: scws_send_text must be called on it before it yields words.
scws_t scws_fork(scws_t p) {
    scws_t s = scws_new();
    if (s != nullptr && p != nullptr) {
        s->d = xdict_fork(p->d);
        s->r = scws_rule_fork(p->r);
        s->mblen = p->mblen;
        s->mode = p->mode;
    }
    return s;
}

void scws_free(scws_t s) {
    if (s == nullptr) return;
    xdict_close(s->d);
    scws_rule_free(s->r);
    std::free(s);
}

int scws_add_dict(scws_t s, const char* fpath, int mode) {
    if (s == nullptr) return -1;
    // The old dictionary is closed before the new one loads, so a failed replacement leaves none
    // of it behind.
    if (mode & DICT_REPLACE) {
        xdict_close(s->d);
        s->d = nullptr;
        mode &= ~DICT_REPLACE;
    }
    const xdict_t before = s->d;
    s->d = xdict_add(s->d, fpath, mode, s->mblen);
    // Success is read from the pointer: if xdict_add returns the one it was given, nothing was
    // added.
    return s->d != before ? 0 : -1;
}

int scws_set_dict(scws_t s, const char* fpath, int mode) {
    if (s == nullptr) return -1;
    xdict_close(s->d);
    s->d = xdict_add(nullptr, fpath, mode & ~DICT_REPLACE, s->mblen);
    return s->d != nullptr ? 0 : -1;
}

void scws_set_charset(scws_t s, const char* cs) {
    if (s != nullptr) s->mblen = charset_table_get(cs);
}

void scws_set_rule(scws_t s, const char* fpath) {
    if (s == nullptr) return;
    scws_rule_free(s->r);
    // The file is split with the character table in force now, so the charset has to be set first.
    // If loading fails, the segmenter goes on without rules.
    s->r = scws_rule_new(fpath, s->mblen);
}

void scws_set_ignore(scws_t s, int yes) { set_bit(s, yes, SEG_SKIP_PUNCT); }
void scws_set_debug(scws_t s, int yes) { set_bit(s, yes, SEG_TRACE); }
void scws_set_duality(scws_t s, int yes) { set_bit(s, yes, SEG_PAIR_SINGLES); }

void scws_set_multi(scws_t s, int mode) {
    if (s == nullptr) return;
    s->mode &= ~static_cast<unsigned>(SEG_MULTI_MASK);
    if (static_cast<unsigned>(mode) & SEG_MULTI_MASK) s->mode |= static_cast<unsigned>(mode);
}

void scws_send_text(scws_t s, const char* text, int len) {
    if (s == nullptr) return;
    // Only the pointer is kept. The text must stay in place and unchanged for as long as words are
    // fetched or counted.
    s->txt = reinterpret_cast<const unsigned char*>(text);
    s->len = text != nullptr && len > 0 ? len : 0;
    s->off = 0;
}

scws_res_t scws_get_result(scws_t s) {
    if (s == nullptr || s->txt == nullptr) return nullptr;
    s->res0 = s->res1 = nullptr;
    try {
        // Runs that put no word are passed over, so a null result does not come up in the middle
        // of a text merely because punctuation was skipped.
        while (s->res0 == nullptr && next_run(s)) {
        }
    } catch (...) {
        release_run(s);
        scws_free_result(s->res0);
        s->res0 = nullptr;
        // Moving to the end makes the next call return null instead of running into the same
        // failure again.
        s->off = s->len;
    }
    scws_res_t out = s->res0;
    // The list now belongs to the caller, who frees it with scws_free_result; the segmenter keeps
    // no pointer to it.
    s->res0 = s->res1 = nullptr;
    return out;
}

void scws_free_result(scws_res_t result) {
    while (result != nullptr) {
        scws_res_t next = result->next;
        std::free(result);
        result = next;
    }
}

namespace {

// Decides by attribute which words pass. An empty list lets everything through, even with exclude
// set.
struct attr_filter {
    std::vector<std::string> attrs;
    bool exclude = false;
    bool empty() const { return attrs.empty(); }
    bool pass(const char* attr) const {
        if (attrs.empty()) return true;
        const std::string a(attr, strnlen(attr, 2));
        const bool listed = std::find(attrs.begin(), attrs.end(), a) != attrs.end();
        return exclude ? !listed : listed;
    }
};

// "~n,vn" gives exclude with "n" and "vn". Items are cut to two bytes, the longest attribute a
// word has, and empty items are skipped. Blanks are not trimmed.
attr_filter parse_filter(const char* xattr) {
    attr_filter f;
    if (xattr == nullptr) return f;
    std::string list = xattr;
    if (!list.empty() && list[0] == '~') {
        f.exclude = true;
        list.erase(0, 1);
    }
    std::size_t from = 0;
    while (from < list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        if (comma > from) f.attrs.push_back(list.substr(from, std::min<std::size_t>(2, comma - from)));
        from = comma + 1;
    }
    return f;
}

struct tally {
    std::string word;
    float weight = 0;
    int times = 0;
    char attr[3] = {};
};

// Segments the whole text again from 0 and hands every word to `use`; `off` is restored.
template <class F>
void each_word(scws_t s, F use) {
    const int saved = s->off;
    s->off = 0;
    // An exception ends the walk early; words already handed to use stand, and the offset is
    // restored all the same.
    try {
        while (scws_res_t r = scws_get_result(s)) {
            for (scws_res_t w = r; w != nullptr; w = w->next) use(w);
            scws_free_result(r);
        }
    } catch (...) {
    }
    s->off = saved;
}

scws_top_t to_list(const std::vector<tally>& items, std::size_t limit) {
    scws_top_t head = nullptr, tail = nullptr;
    for (std::size_t k = 0; k < items.size() && k < limit; ++k) {
        auto* t = static_cast<scws_top_t>(std::calloc(1, sizeof(scws_topword)));
        if (t == nullptr) break;
        t->word = strndup(items[k].word.c_str(), items[k].word.size());
        t->weight = items[k].weight;
        // times is a short in the result, so counts above 32767 are reported as 32767.
        t->times = static_cast<short>(std::min(items[k].times, 32767));
        std::memcpy(t->attr, items[k].attr, 3);
        if (tail == nullptr)
            head = t;
        else
            tail->next = t;
        tail = t;
    }
    return head;
}

// Gathers one tally per distinct word, in order of first appearance, with its weights summed and
// the attribute of its first occurrence. With tops set, words of low weight, words whose attribute
// starts with '#' and long English words listed under "nostats" are left out.
std::vector<tally> count_words(scws_t s, const attr_filter& filter, bool tops) {
    std::vector<tally> items;
    std::unordered_map<std::string, std::size_t> index;
    each_word(s, [&](scws_res_t w) {
        if (tops && (w->idf < 0.2f || w->attr[0] == '#')) return;
        if (!filter.pass(w->attr)) return;
        std::string word(reinterpret_cast<const char*>(s->txt + w->off), static_cast<std::size_t>(w->len));
        if (tops && w->len > 6 && std::strncmp(w->attr, "en", 2) == 0 && s->r != nullptr) {
            std::string upper = word;
            for (char& ch : upper)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            if (scws_rule_checkbit(s->r, upper.data(), static_cast<int>(upper.size()), SCWS_RULE_NOSTATS)) return;
        }
        // The map stores positions rather than pointers, because push_back may move the tallies.
        // items.size() is the position a new word is about to take.
        auto [it, fresh] = index.emplace(word, items.size());
        if (fresh) {
            items.push_back({});
            items.back().word = word;
            std::memcpy(items.back().attr, w->attr, 3);
        }
        tally& t = items[it->second];
        t.weight += w->idf;
        t.times += 1;
    });
    return items;
}

}  // namespace

scws_top_t scws_get_tops(scws_t s, int limit, const char* xattr) {
    if (s == nullptr || s->txt == nullptr) return nullptr;
    try {
        std::vector<tally> items = count_words(s, parse_filter(xattr), true);
        // The stable sort keeps words of equal weight in order of first appearance, so the same
        // text gives the same list.
        std::stable_sort(items.begin(), items.end(), [](const tally& a, const tally& b) { return a.weight > b.weight; });
        const std::size_t n = limit <= 0 ? items.size() : static_cast<std::size_t>(limit);
        return to_list(items, n);
    } catch (...) {
        return nullptr;
    }
}

scws_top_t scws_get_words(scws_t s, const char* xattr) {
    if (s == nullptr || s->txt == nullptr) return nullptr;
    try {
        const std::vector<tally> items = count_words(s, parse_filter(xattr), false);
        return to_list(items, items.size());
    } catch (...) {
        return nullptr;
    }
}

int scws_has_word(scws_t s, const char* xattr) {
    if (s == nullptr || s->txt == nullptr) return 0;
    try {
        const attr_filter filter = parse_filter(xattr);
        // An empty filter would let every word pass, so it is answered with 0 before the text is
        // segmented.
        if (filter.empty()) return 0;
        bool found = false;
        // The walk has no early exit: the whole text is segmented even after a match.
        each_word(s, [&](scws_res_t w) { found = found || filter.pass(w->attr); });
        return found ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Frees the lists of both scws_get_tops and scws_get_words, including the copied word text of each
// entry.
void scws_free_tops(scws_top_t tops) {
    while (tops != nullptr) {
        scws_top_t next = tops->next;
        std::free(tops->word);
        std::free(tops);
        tops = next;
    }
}
