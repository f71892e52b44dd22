/*
 * Loads a rules file into a word tree, a table of sections and a list of attribute ratios, and
 * answers lookups on them. The loader reads the lines into memory and goes over them twice: first
 * to register the section names, then to fill in settings, words and ratios. Lookups go from a
 * word through the tree to its section item, whose bit and include or exclude masks decide the
 * answer. Loaded rules are shared by reference count, and the last release frees them.
 */
#include "networks/segmenter/rule.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/regular_file.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (is_blank(s[b]) || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (is_blank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

// Leading integer as atoi reads it (blanks, sign, digits); 0 when there is none.
long read_int(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The digit loop stops once v reaches 100000000, so the largest result is 99999999 * 10 + 9 =
    // 999999999 and a long digit string cannot overflow.
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) v = v * 10 + (s[i++] - '0');
    return negative ? -v : v;
}

// Parses with from_chars, so the decimal point does not depend on the locale. Text after the
// number is ignored, while text that is no finite number gives 0, not the section's default.
float read_float(const std::string& s) {
    std::string t = trim(s);
    const char* b = t.c_str();
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over here.
    if (*b == '+') ++b;
    double v = 0;
    const auto res = std::from_chars(b, t.c_str() + t.size(), v);
    if (res.ec != std::errc() || !std::isfinite(v)) return 0.0f;
    return static_cast<float>(v);
}

std::vector<std::string> read_lines(const char* fpath) {
    std::vector<std::string> lines;
    std::FILE* in = base_tools::fopen_regular(fpath, "rb");
    if (in == nullptr) throw std::runtime_error("unreadable");
    // Lines are read in pieces of at most 510 bytes (line feed included); the rest of a
    // longer line is read as the next line.
    constexpr std::size_t kMaxLine = 510;
    std::string line;
    int c;
    while ((c = std::getc(in)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n' || line.size() == kMaxLine) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // getc returns EOF for a read error as well as for the end of the file, so the two are told
    // apart here. The stream is closed before the throw.
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad) throw std::runtime_error("unreadable");
    return lines;
}

// The section name of a "[name]" line; false when the line is not a header.
bool header_name(const std::string& line, std::string* name) {
    if (line.empty() || line[0] != '[') return false;
    const std::size_t close = line.find(']');
    if (close == std::string::npos) return false;
    *name = line.substr(1, close - 1);
    return true;
}

// Names compare without regard to case. The result points into the fixed items array, so it stays
// valid while more sections are added.
rule_item_t find_item(rule_t r, const std::string& name) {
    for (int i = 0; i < r->count; ++i)
        if (strcasecmp(r->items[i].name, name.c_str()) == 0) return &r->items[i];
    return nullptr;
}

// Registers a section with its defaults. Nothing is added for an empty name, one over 15 bytes,
// "attrs", a name already present, or once the table is full. A repeated header therefore leads
// back to the item of its first occurrence. others counts the ordinary bits given out so far.
void add_section(rule_t r, const std::string& name, int* others) {
    if (name.empty() || name.size() > 15 || strcasecmp(name.c_str(), "attrs") == 0) return;
    if (find_item(r, name) != nullptr || r->count >= SCWS_RULE_MAX) return;
    scws_rule_item& item = r->items[r->count++];
    std::memset(&item, 0, sizeof item);
    std::memcpy(item.name, name.data(), name.size());
    std::strcpy(item.attr, "un");
    item.tf = 5.0f;
    item.idf = 3.5f;
    // The two reserved names take fixed bits without advancing others. Ordinary sections get bits
    // 0 to 29 in file order; a 31st ordinary section gets 0 and so passes no bit test, though its
    // words are still found.
    if (strcasecmp(name.c_str(), "special") == 0)
        item.bit = SCWS_RULE_SPECIAL;
    else if (strcasecmp(name.c_str(), "nostats") == 0)
        item.bit = SCWS_RULE_NOSTATS;
    else if (*others < 30)
        item.bit = 1u << (*others)++;
    else
        item.bit = 0;  // bits 30 and 31 are the marks of "nostats" and "special"
}

// One side of a ratio line: its attribute and its piece length less one.
void ratio_side(const std::string& side, char attr[2], unsigned char* npath) {
    // "v(2)" gives the attribute "v" and npath 1, since the parenthesis is not taken as a second
    // character; "nr" gives "nr" and leaves npath at 255, any length. A count outside 1 to 255
    // also leaves 255.
    std::size_t i = 0;
    while (i < side.size() && is_blank(side[i])) ++i;
    attr[0] = i < side.size() ? side[i] : '\0';
    attr[1] = '\0';
    if (i + 1 < side.size() && !is_blank(side[i + 1]) && side[i + 1] != '(') attr[1] = side[i + 1];
    *npath = 255;
    const std::size_t open = side.find('(');
    if (open != std::string::npos) {
        const long n = read_int(side.substr(open + 1));
        if (n > 0 && n <= 255) *npath = static_cast<unsigned char>(n - 1);
    }
}

// Reads a line such as "n+v(2)=3": the plus is at 1 and the equals sign at 6, so the sides are "n"
// and "v(2)", npath is {255, 1} and the ratio 3. A line without a plus followed by an equals sign
// is ignored.
void add_ratio(rule_t r, const std::string& line, rule_attr_t* tail) {
    const std::size_t plus = line.find('+');
    const std::size_t eq = line.find('=', plus == std::string::npos ? 0 : plus);
    if (plus == std::string::npos || eq == std::string::npos) return;
    scws_rule_attr entry{};
    ratio_side(line.substr(0, plus), entry.attr1, &entry.npath[0]);
    ratio_side(line.substr(plus + 1, eq - plus - 1), entry.attr2, &entry.npath[1]);
    const long ratio = read_int(line.substr(eq + 1));
    entry.ratio = static_cast<short>(ratio < 1 ? 1 : (ratio > 32767 ? 32767 : ratio));
    // Appended at the tail to keep file order, because scws_rule_attr_ratio returns the first
    // match: a special case must stand before a general one in the file.
    auto* a = new scws_rule_attr(entry);
    if (*tail == nullptr)
        r->attr = a;
    else
        (*tail)->next = a;
    *tail = a;
}

// Handles a ":key = value" line of the open section. Keys are matched in lower case only, and an
// unknown key or a line without an equals sign changes nothing.
void add_setting(rule_t r, rule_item_t item, const std::string& line, bool* single_chars) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = trim(line.substr(1, eq - 1));
    const std::string value = trim(line.substr(eq + 1));
    if (key == "line") {
        *single_chars = !value.empty() && (value[0] == 'N' || value[0] == 'n');
    } else if (key == "tf") {
        item->tf = read_float(value);
    } else if (key == "idf") {
        item->idf = read_float(value);
    } else if (key == "attr") {
        // Clearing all three bytes first removes the default "un" and leaves a terminating zero
        // after the two bytes that strncpy may write.
        std::memset(item->attr, 0, sizeof item->attr);
        std::strncpy(item->attr, value.c_str(), 2);
    } else if (key == "znum") {
        // "2,4" sets zmin 2, zmax 4 and the range flag; "3" sets zmin alone and leaves the flag
        // off.
        item->zmin = static_cast<char>(read_int(value));
        const std::size_t comma = value.find(',');
        if (comma != std::string::npos) {
            item->zmax = static_cast<char>(read_int(value.substr(comma + 1)));
            item->flag |= SCWS_ZRULE_RANGE;
        }
    } else if (key == "type") {
        if (strcasecmp(value.c_str(), "prefix") == 0) item->flag |= SCWS_ZRULE_PREFIX;
        if (strcasecmp(value.c_str(), "suffix") == 0) item->flag |= SCWS_ZRULE_SUFFIX;
    } else if (key == "include" || key == "exclude") {
        const bool include = key == "include";
        // The flag is set even if no listed name exists. For "include" that leaves inc at 0 and
        // scws_rule_check then turns down every word, while an empty exc turns down none.
        item->flag |= include ? SCWS_ZRULE_INCLUDE : SCWS_ZRULE_EXCLUDE;
        std::size_t from = 0;
        while (from <= value.size()) {
            std::size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            if (rule_item_t named = find_item(r, trim(value.substr(from, comma - from))))
                (include ? item->inc : item->exc) |= named->bit;
            from = comma + 1;
        }
    }
}

// Enters one line as keys of the section: the whole trimmed line as one key, blanks inside
// included, or each character as its own key when single_chars is set.
void add_words(rule_t r, rule_item_t item, const std::string& raw, bool single_chars, const unsigned char* mblen) {
    std::size_t b = 0, e = raw.size();
    while (b < e && is_blank(raw[b])) ++b;
    while (e > b && (is_blank(raw[e - 1]) || raw[e - 1] == '\r' || raw[e - 1] == '\n')) --e;
    if (b == e) return;
    if (!single_chars) {
        xtree_nput(r->tree, item, sizeof *item, raw.data() + b, static_cast<int>(e - b));
        return;
    }
    while (b < e) {
        // A zero length in the table counts as 1, so the loop moves on at every pass.
        const std::size_t step = mblen[static_cast<unsigned char>(raw[b])] > 0 ? mblen[static_cast<unsigned char>(raw[b])] : 1;
        if (b + step > e) break;  // a cut character is no key
        xtree_nput(r->tree, item, sizeof *item, raw.data() + b, static_cast<int>(step));
        b += step;
    }
}

void free_rules(rule_t r) {
    rule_attr_t a = r->attr;
    while (a != nullptr) {
        rule_attr_t next = a->next;
        delete a;
        a = next;
    }
    xtree_free(r->tree);
    delete r;
}

}  // namespace

rule_t scws_rule_new(const char* fpath, const unsigned char* mblen) {
    if (fpath == nullptr || mblen == nullptr) return nullptr;
    rule_t r = nullptr;
    try {
        const std::vector<std::string> lines = read_lines(fpath);
        r = new scws_rule;
        // Nulled before the steps that can throw, because the handler below passes a partly built
        // r to free_rules, which walks attr.
        r->tree = nullptr;
        r->attr = nullptr;
        r->count = 0;
        r->ref.store(1);
        r->tree = xtree_new(999983, 1);
        if (r->tree == nullptr) throw std::bad_alloc();
        // The names are registered in a pass of their own so that an "include" or "exclude" line
        // can name a section that stands further down the file.
        int others = 0;
        std::string name;
        for (const std::string& line : lines)
            if (header_name(line, &name)) add_section(r, name, &others);
        rule_item_t current = nullptr;
        bool in_attrs = false, single_chars = false;
        // Kept across headers, so a second "attrs" section continues the same list.
        rule_attr_t tail = nullptr;
        for (const std::string& line : lines) {
            if (!line.empty() && line[0] == ';') continue;
            if (!line.empty() && line[0] == '[') {
                // A line starting with '[' closes the open section even when it is no valid
                // header. If the name was refused or lacks its ']', the lines up to the next
                // header are skipped.
                current = nullptr;
                in_attrs = false;
                if (header_name(line, &name)) {
                    if (strcasecmp(name.c_str(), "attrs") == 0)
                        in_attrs = true;
                    else if ((current = find_item(r, name)) != nullptr)
                        single_chars = false;
                }
                continue;
            }
            if (in_attrs)
                add_ratio(r, line, &tail);
            else if (current != nullptr && !line.empty() && line[0] == ':')
                add_setting(r, current, line, &single_chars);
            else if (current != nullptr)
                add_words(r, current, line, single_chars, mblen);
        }
        xtree_optimize(r->tree);
        return r;
    } catch (...) {
        if (r != nullptr) free_rules(r);
        return nullptr;
    }
}

rule_t scws_rule_fork(rule_t r) {
    if (r != nullptr) r->ref.fetch_add(1);
    return r;
}

void scws_rule_free(rule_t r) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference and
    // only one thread gets to free.
    if (r != nullptr && r->ref.fetch_sub(1) == 1) free_rules(r);
}

rule_item_t scws_rule_get(rule_t r, const char* str, int len) {
    if (r == nullptr || str == nullptr || len <= 0) return nullptr;
    return static_cast<rule_item_t>(xtree_nget(r->tree, str, len, nullptr));
}

int scws_rule_checkbit(rule_t r, const char* str, int len, unsigned int bit) {
    rule_item_t item = scws_rule_get(r, str, len);
    return item != nullptr && (item->bit & bit) != 0 ? 1 : 0;
}

int scws_rule_attr_ratio(rule_t r, const char* attr1, const char* attr2, const unsigned char* npath) {
    if (r == nullptr || attr1 == nullptr || attr2 == nullptr || npath == nullptr) return 1;
    // '*' stands for any first character and a zero second character for any second: "n" matches
    // "nr", but "nr" does not match "n". The test of have[0] keeps an empty attribute from being
    // read past its end.
    auto matches = [](const char want[2], const char* have) {
        if (want[0] != '*' && want[0] != have[0]) return false;
        return want[1] == '\0' || (have[0] != '\0' && want[1] == have[1]);
    };
    for (rule_attr_t a = r->attr; a != nullptr; a = a->next) {
        if (!matches(a->attr1, attr1) || !matches(a->attr2, attr2)) continue;
        if (a->npath[0] != 255 && a->npath[0] != npath[0]) continue;
        if (a->npath[1] != 255 && a->npath[1] != npath[1]) continue;
        return a->ratio;
    }
    return 1;
}

// The two tests treat unlisted words differently: with include a word found in no section fails,
// with exclude it passes. A null cr sets no condition.
int scws_rule_check(rule_t r, rule_item_t cr, const char* str, int len) {
    if (cr == nullptr) return 1;
    rule_item_t item = scws_rule_get(r, str, len);
    if ((cr->flag & SCWS_ZRULE_INCLUDE) && (item == nullptr || (item->bit & cr->inc) == 0)) return 0;
    if ((cr->flag & SCWS_ZRULE_EXCLUDE) && item != nullptr && (item->bit & cr->exc) != 0) return 0;
    return 1;
}
