#include "g2p/chinese/regex_normalize.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
// GCC 12 reports a false maybe-uninitialized inside <regex> at -O1.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "g2p/code_convert.h"
#include "g2p/g2p_message.h"

namespace DOZUvodure {

const char* const sRegex1 = "^-?(\\d+)(\\.\\d+)?$";

namespace {

// The tagger uses a handful of fixed patterns; compiling each once saves most of the
// cost of a call. Entries are never removed, so a returned regex stays valid.
std::shared_ptr<const std::regex> compiled(const char* pattern) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const std::regex>> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(pattern);
    if (it != cache.end()) return it->second;
    auto re = std::make_shared<const std::regex>(pattern, std::regex::ECMAScript);
    cache.emplace(pattern, re);
    return re;
}

void report(const char* what, const char* text) {
    const std::string utf8 = CodeConvertUtf8Cpp::gbk2Utf8(text);
    g2p_print("regex exception, check gcc version >= 4.9.0: %s; szSen: %s\n", what, utf8.c_str());
}

}  // namespace

bool regexNormalize::regexSearch(const char* pattern, const char* text, std::vector<std::string>& groups) {
    if (pattern == nullptr || text == nullptr) return false;
    try {
        const auto re = compiled(pattern);
        std::cmatch match;
        if (!std::regex_search(text, match, *re)) return false;
        for (size_t i = 0; i < match.size(); ++i) groups.push_back(match[i].matched ? match[i].str() : std::string());
        return true;
    } catch (const std::exception& e) {
        report(e.what(), text);
    } catch (...) {
        report("unknown error", text);
    }
    return false;
}

bool regexNormalize::regexMatch(const char* pattern, const char* text) {
    if (pattern == nullptr || text == nullptr) return false;
    try {
        return std::regex_search(text, *compiled(pattern));
    } catch (const std::exception& e) {
        report(e.what(), text);
    } catch (...) {
        report("unknown error", text);
    }
    return false;
}

}  // namespace DOZUvodure

int emorna_normalize_is_valid_digital(const char* text, int max_length) {
    // The pattern spans the whole text, so a longer text cannot pass; the regular
    // expression engine recurses once per byte and would overrun the stack on a long run.
    if (text == nullptr || max_length < 0) return 0;
    const auto limit = static_cast<size_t>(max_length);
    if (strnlen(text, limit + 1) > limit) return 0;
    std::vector<std::string> groups;
    if (!DOZUvodure::regexNormalize::regexSearch(DOZUvodure::sRegex1, text, groups) || groups.empty()) return 0;
    return static_cast<long long>(groups[0].size()) <= max_length ? 1 : 0;
}

int emorna_regex_normalize_match(const char* pattern, const char* text) {
    return DOZUvodure::regexNormalize::regexMatch(pattern, text) ? 1 : 0;
}
