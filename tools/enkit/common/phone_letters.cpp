#include "phone_letters.h"

#include <limits>
#include <map>
#include <set>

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

double group_cost(const std::string& phone, const std::string& letters) {
    std::string core;
    for (const char c : letters)
        if (c != '\'') core += c;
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
    constexpr size_t kMaxGroup = 4;
    const size_t n = phones.size(), m = word.size();
    if (n == 0 || m < n || m > kMaxGroup * n + 2) return {};
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || c == '\'')) return {};
    const double inf = std::numeric_limits<double>::infinity();
    // cost[i][j]: best cost of the first i phones over the first j letters.
    std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, inf));
    std::vector<std::vector<size_t>> from(n + 1, std::vector<size_t>(m + 1, 0));
    cost[0][0] = 0;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = i; j <= m; ++j)
            for (size_t g = 1; g <= kMaxGroup + 1 && g <= j; ++g) {
                if (cost[i - 1][j - g] == inf) continue;
                // A trailing or leading apostrophe may make a group one longer.
                if (g > kMaxGroup && word.find('\'', j - g) >= j) continue;
                const double c = cost[i - 1][j - g] + group_cost(phones[i - 1], word.substr(j - g, g));
                if (c < cost[i][j]) {
                    cost[i][j] = c;
                    from[i][j] = j - g;
                }
            }
    if (cost[n][m] >= 1e8) return {};
    std::vector<std::string> groups(n);
    for (size_t i = n, j = m; i > 0; --i) {
        groups[i - 1] = word.substr(from[i][j], j - from[i][j]);
        j = from[i][j];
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
