/*
 * Trims strings and raw buffers at both ends and passes conversions between bytes and units to the
 * shared coder. The byte versions compare single bytes, so a strip set should hold only bytes that
 * cannot be half of a GBK character, as the ASCII blanks do.
 */
#include "text/strutil.h"

#include <cstring>

namespace yk_asr_txt_pro {

namespace {
// strchr would also find the terminator of the set.
bool in_set(char c, const char* chars) {
    return chars != nullptr && c != '\0' && std::strchr(chars, c) != nullptr;
}
bool is_blank_unit(tchar u) { return u == 32 || u == 9 || u == 10 || u == 13; }
}  // namespace

size_t strutil::strip(std::string& text, const char* chars) {
    size_t begin = 0;
    while (begin < text.size() && in_set(text[begin], chars)) ++begin;
    // The backward scan stops at begin, so a text made only of stripped bytes ends up empty with
    // length 0.
    size_t end = text.size();
    while (end > begin && in_set(text[end - 1], chars)) --end;
    text = text.substr(begin, end - begin);
    return text.size();
}

size_t strutil::strip(tstring& text) {
    size_t begin = 0;
    while (begin < text.size() && is_blank_unit(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && is_blank_unit(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    return text.size();
}

int strutil::strip(char* buffer, int length, const char* chars) {
    if (buffer == nullptr) return 0;
    if (length == -1) length = static_cast<int>(std::strlen(buffer));
    if (length < 1) return 0;
    int begin = 0;
    while (begin < length && in_set(buffer[begin], chars)) ++begin;
    // With nothing to keep, the whole range is zeroed and no move is needed.
    if (begin == length) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return 0;
    }
    int end = length;
    while (end > begin && in_set(buffer[end - 1], chars)) --end;
    std::memset(buffer + end, 0, static_cast<size_t>(length - end));
    int kept = end - begin;
    // The ranges may overlap, hence memmove. For " ab " of length 4, begin is 1 and end 3: the two
    // kept bytes move to the front, and the byte left behind at index 2 is zeroed.
    if (begin > 0) {
        std::memmove(buffer, buffer + begin, static_cast<size_t>(kept));
        std::memset(buffer + kept, 0, static_cast<size_t>(begin));
    }
    return kept;
}

bool strutil::tstr(const char* text, tstring& out) {
    out.clear();
    if (text == nullptr) return true;
    return coder::instance().decode(text, std::strlen(text), out);
}

bool strutil::tstr(const std::string& text, tstring& out) {
    out.clear();
    return coder::instance().decode(text, out);
}

bool strutil::astr(const tstring& units, std::string& out) {
    return coder::instance().encode(units, out);
}

bool strutil::astr(const tchar* units, size_t count, std::string& out) {
    return coder::instance().encode(units, count, out);
}

bool strutil::astr(tchar unit, std::string& out) { return coder::instance().encode(unit, out); }

}  // namespace yk_asr_txt_pro
