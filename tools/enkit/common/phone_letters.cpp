#include "phone_letters.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace enkit {

namespace {

// How English commonly writes each phone. The apostrophe rides along with its
// neighbour's letters (handled in the cost, not listed here).
const std::map<std::string, std::set<std::string>>& spellings() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"aa", {"a", "o", "ah", "al", "au", "aw", "ea", "ow", "ho"}},
        {"ae", {"a", "ai", "au", "al"}},
        {"ah", {"a", "e", "i", "o", "u", "ou", "oo", "oe", "io", "ai", "y", "ia", "eo"}},
        {"ao", {"o", "a", "au", "aw", "ou", "oa", "al", "oo", "augh", "ough", "ar", "or"}},
        {"aw", {"ou", "ow", "au", "ough", "ao"}},
        {"ay", {"i", "y", "ie", "ye", "igh", "ai", "ei", "uy", "eye", "ey", "ay", "is", "ig"}},
        {"b", {"b", "bb", "be"}},
        {"ch", {"ch", "tch", "c", "t", "cz", "tsch"}},
        {"d", {"d", "dd", "ed", "de"}},
        {"dh", {"th", "the"}},
        {"eh", {"e", "ea", "a", "ai", "ie", "ay", "ei", "ue", "u", "eo"}},
        {"er", {"er", "ur", "ir", "or", "ar", "ear", "our", "yr", "re", "err", "urr", "r", "e", "u", "o", "ere"}},
        {"ey", {"a", "ai", "ay", "ei", "ey", "ea", "eigh", "e", "ae", "ee", "et", "ee", "aigh", "ai", "ae"}},
        {"f", {"f", "ff", "ph", "gh", "fe", "lf", "pph"}},
        {"g", {"g", "gg", "gh", "gu", "gue", "x"}},
        {"hh", {"h", "wh", "j", "g"}},
        {"ih", {"i", "y", "e", "ee", "ie", "ei", "a", "u", "o", "ui", "ea", "ia", "ey"}},
        {"iy", {"e", "ee", "ea", "ie", "ei", "y", "i", "ey", "eo", "ae", "oe", "is", "ay", "eh", "ye", "ee", "eye"}},
        {"jh", {"j", "g", "dg", "ge", "dge", "gi", "d", "gg", "dj", "di"}},
        {"k", {"k", "c", "ck", "ch", "q", "qu", "cc", "kh", "x", "lk", "que", "cq", "ke", "kk"}},
        {"l", {"l", "ll", "le", "el", "al", "ol", "il", "ul", "lle"}},
        {"m", {"m", "mm", "mb", "me", "mn", "lm", "gm", "um"}},
        {"n", {"n", "nn", "kn", "gn", "ne", "pn", "en", "on", "an", "in", "mn", "nd"}},
        {"ng", {"ng", "n", "ngue", "nd"}},
        {"ow", {"o", "oa", "ow", "oe", "ou", "ough", "eau", "oo", "ew", "au", "ot", "oh", "eo", "aux"}},
        {"oy", {"oi", "oy", "uoy", "eu"}},
        {"p", {"p", "pp", "pe", "ph"}},
        {"r", {"r", "rr", "wr", "rh", "re", "er", "ar", "or"}},
        {"s", {"s", "ss", "c", "sc", "ps", "se", "ce", "st", "z", "x", "sse", "ts", "sch", "'s"}},
        {"sh", {"sh", "ti", "ci", "s", "ch", "ss", "si", "sch", "ssi", "ce", "sci", "c", "sc", "t"}},
        {"t", {"t", "tt", "ed", "th", "te", "pt", "bt", "tte", "d", "ct", "dt", "cht"}},
        {"th", {"th"}},
        {"uh", {"oo", "u", "ou", "o", "oul", "or"}},
        {"uw", {"oo", "u", "ue", "ew", "o", "ou", "ui", "oe", "eu", "wo", "ough", "w", "ieu", "yu", "ou"}},
        {"v", {"v", "ve", "f", "ph", "vv", "w"}},
        {"w", {"w", "wh", "u", "o", "ou"}},
        {"y", {"y", "i", "j", "e", "u", "ll", "io"}},
        {"z", {"z", "s", "zz", "ss", "x", "ze", "se", "es", "'s", "cz", "tz", "sz", "zs"}},
        {"zh", {"s", "si", "z", "ge", "g", "j", "zi", "ti", "ssi", "su"}},
    };
    return table;
}

// Letters that spell several phones at once: x for "k s", u for "y uw", a syllabic m,
// the apostrophe of "'s" after a hissing sound; and the names of letters and digits, which
// abbreviations read letter by letter (abc, c1). Every phone of such a group gets all of
// its letters. Each phone past the first costs `extra` tenths: the rarer readings cost
// more, so that a word's ordinary spelling wins where both fit.
struct MultiSpelling {
    const char* letters;
    const char* phones;
    int extra;
};

constexpr MultiSpelling kSpeltTogether[] = {
    {"x", "k s", 4}, {"x", "g z", 4}, {"x", "k sh", 4}, {"x", "g zh", 4}, {"xe", "k s", 4},
    {"u", "y uw", 4}, {"u", "y uh", 4}, {"u", "y ah", 4}, {"u", "y er", 4}, {"u", "ah w", 4},
    {"u", "uw w", 4}, {"u", "y ah w", 4}, {"u", "y uw w", 4}, {"ue", "y uw", 4}, {"ew", "y uw", 4},
    {"eu", "y uw", 4}, {"eau", "y uw", 4}, {"iew", "y uw", 4}, {"wh", "hh w", 4}, {"w", "hh w", 4},
    // Syllabic consonants (prism, bundl, ibn).
    {"m", "ah m", 4}, {"l", "ah l", 4}, {"le", "ah l", 4}, {"n", "ah n", 4},
    // Apostrophes that stand for a vowel left out.
    {"'s", "ih z", 4}, {"'s", "ah z", 4}, {"'s", "ih s", 4}, {"s'", "s ih z", 4}, {"s'", "s ah z", 4},
    {"s'", "z ih z", 4}, {"n'", "ah n", 4}, {"'d", "ih d", 4}, {"'d", "ah d", 4},
    // Foreign readings: c and z read "ts" (the Polish cki, nazi), the n of Spanish words
    // written without the tilde (senor), the Scottish "mc".
    {"c", "t s", 5}, {"z", "t s", 5}, {"n", "n y", 5}, {"mc", "m ah k", 5}, {"mc", "m ae k", 5},
    {"mc", "m ih k", 5},
    // Names of letters and digits.
    {"b", "b iy", 5}, {"c", "s iy", 5}, {"d", "d iy", 5}, {"f", "eh f", 5}, {"g", "jh iy", 5},
    {"h", "ey ch", 5}, {"j", "jh ey", 5}, {"k", "k ey", 5}, {"l", "eh l", 5}, {"m", "eh m", 5},
    {"n", "eh n", 5}, {"p", "p iy", 5}, {"q", "k y uw", 5}, {"r", "aa r", 5}, {"s", "eh s", 5},
    {"t", "t iy", 5}, {"v", "v iy", 5}, {"w", "d ah b ah l y uw", 5}, {"w", "d ah b ah y uw", 5},
    {"w", "d ah b y uw", 5}, {"x", "eh k s", 5}, {"y", "w ay", 5}, {"z", "z iy", 5}, {"z", "z eh d", 5},
    {"0", "ow", 5}, {"0", "z iy r ow", 5}, {"0", "z ih r ow", 5}, {"1", "w ah n", 5}, {"2", "t uw", 5},
    {"3", "th r iy", 5}, {"4", "f ao r", 5}, {"5", "f ay v", 5}, {"6", "s ih k s", 5},
    {"7", "s eh v ah n", 5}, {"8", "ey t", 5}, {"9", "n ay n", 5},
};

std::string without_apostrophes(const std::string& letters) {
    std::string core;
    for (const char c : letters)
        if (c != '\'') core += c;
    return core;
}

struct Together {
    std::vector<std::string> phones;
    double cost;
};

// Letters -> the phone runs they spell together, each with its cost.
const std::map<std::string, std::vector<Together>>& spelt_together() {
    static const std::map<std::string, std::vector<Together>> table = [] {
        std::map<std::string, std::vector<Together>> t;
        for (const MultiSpelling& s : kSpeltTogether) {
            Together g;
            for (size_t at = 0;;) {
                const size_t space = std::string_view(s.phones).find(' ', at);
                g.phones.emplace_back(std::string_view(s.phones).substr(at, space - at));
                if (space == std::string_view::npos) break;
                at = space + 1;
            }
            // Letters cost as in a group of one phone, an apostrophe included.
            const std::string letters = s.letters;
            const size_t core = without_apostrophes(letters).size();
            g.cost = 0.1 * static_cast<double>(core) + 0.5 * static_cast<double>(letters.size() - core) +
                     0.1 * s.extra * static_cast<double>(g.phones.size() - 1);
            t[letters].push_back(std::move(g));
        }
        return t;
    }();
    return table;
}

double group_cost(const std::string& phone, const std::string& letters) {
    const std::string core = without_apostrophes(letters);
    if (core.empty()) return 1e9;
    const double apostrophe = static_cast<double>(letters.size() - core.size()) * 0.5;
    const auto it = spellings().find(phone);
    if (it != spellings().end() && (it->second.count(letters) || it->second.count(core)))
        return 0.1 * static_cast<double>(core.size()) + apostrophe;
    // Unknown spelling: silent letters and odd spellings happen, but rarely.
    return 3.0 + 1.5 * static_cast<double>(core.size() - 1) + apostrophe;
}

}  // namespace

std::vector<std::string> align_phone_letters(const std::string& word, const std::vector<std::string>& phones) {
    constexpr size_t kMaxGroup = 4, kMaxTogether = 7;  // w: "d ah b ah l y uw"
    const size_t n = phones.size(), m = word.size();
    if (n == 0 || m == 0 || n > kMaxTogether * m || m > kMaxGroup * n + 2) return {};
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'')) return {};
    const double inf = std::numeric_limits<double>::infinity();
    // cost[i][j]: best cost of the first i phones over the first j letters; the step
    // there came from phone from[i][j].first, letter from[i][j].second.
    std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, inf));
    std::vector<std::vector<std::pair<size_t, size_t>>> from(n + 1, std::vector<std::pair<size_t, size_t>>(m + 1));
    cost[0][0] = 0;
    const auto step = [&](size_t i, size_t j, size_t pi, size_t pj, double c) {
        if (cost[pi][pj] == inf || cost[pi][pj] + c >= cost[i][j]) return;
        cost[i][j] = cost[pi][pj] + c;
        from[i][j] = {pi, pj};
    };
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            for (size_t g = 1; g <= kMaxGroup + 1 && g <= j; ++g) {
                const std::string letters = word.substr(j - g, g);
                // A trailing or leading apostrophe may make a group one longer.
                if (g > kMaxGroup && letters.find('\'') == std::string::npos) continue;
                const bool digits = letters.find_first_of("0123456789") != std::string::npos;
                if (!digits) step(i, j, i - 1, j - g, group_cost(phones[i - 1], letters));
                // Runs of phones these letters spell together; an apostrophe not listed
                // with them rides along as in a group of one phone.
                const std::string core = without_apostrophes(letters);
                auto it = spelt_together().find(letters);
                double extra = 0;
                if (it == spelt_together().end()) {
                    it = spelt_together().find(core);
                    extra = static_cast<double>(g - core.size()) * 0.5;
                }
                if (it == spelt_together().end()) continue;
                for (const Together& t : it->second) {
                    const size_t k = t.phones.size();
                    if (k <= i && std::equal(t.phones.begin(), t.phones.end(), phones.begin() + (i - k)))
                        step(i, j, i - k, j - g, t.cost + extra);
                }
            }
    if (cost[n][m] >= 1e8) return {};
    std::vector<std::string> groups(n);
    for (size_t i = n, j = m; i > 0;) {
        const auto [pi, pj] = from[i][j];
        for (size_t k = pi; k < i; ++k) groups[k] = word.substr(pj, j - pj);
        i = pi;
        j = pj;
    }
    return groups;
}

std::string phone_letter_line(const std::string& word, const std::vector<std::string>& phones) {
    return joined_phone_letter_line({word}, {phones});
}

std::string joined_phone_letter_line(const std::vector<std::string>& parts,
                                     const std::vector<std::vector<std::string>>& part_phones) {
    if (parts.empty() || parts.size() != part_phones.size()) return "";
    std::string word, p, l;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::vector<std::string> groups = align_phone_letters(parts[k], part_phones[k]);
        if (groups.empty()) return "";
        for (size_t i = 0; i < groups.size(); ++i) {
            p += (p.empty() ? "" : "#") + part_phones[k][i];
            l += (l.empty() ? "" : "#") + groups[i];
        }
        word += parts[k];
        if (k + 1 < parts.size()) {
            word += '-';
            l += '-';
        }
    }
    return word + " " + p + " " + l + "\n";
}

}  // namespace enkit
