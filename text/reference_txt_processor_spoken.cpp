// Spoken forms of numbers, times, hyphenated words and, for Chinese texts, of
// non-Chinese items.
#include <algorithm>

#include "base/logger.h"
#include "text/reference_txt_processor.h"
#include "text/strutil.h"

namespace yk_asr_txt_pron_eval {

namespace {

const char* const wdig[] = {"zero", "one", "two",   "three", "four",
                            "five", "six", "seven", "eight", "nine"};
// Indexed by the units digit of 10 to 19, so 13 is found at index 3.
const char* const w2dig[] = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                             "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit minus 2, so twenty is at index 0 and ninety at index 7.
const char* const wh2dig[] = {"twenty", "thirty",  "forty",  "fifty",
                              "sixty",  "seventy", "eighty", "ninety"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append(std::vector<word_t>& out, const std::string& text, const std::string& key) {
    word_t word;
    word.word = text;
    word.key = key;
    out.push_back(std::move(word));
}

void append_digits(const std::string& text, std::vector<word_t>& out, const std::string& key) {
    for (char c : text) {
        if (is_digit(c)) append(out, wdig[c - '0'], key);
    }
}

}  // namespace

// "42" gives forty and two, "40" only forty, "05" zero and five, and "123" one, two, three. An
// empty text appends nothing and still returns 1.
int reference_txt_processor::pro_number_int(const std::string& digits, std::vector<word_t>& out,
                                            const std::string& key) {
    // Excluding a leading zero also protects the table index below: a tens digit of 0 would give
    // -2.
    if (digits.size() == 2 && is_digit(digits[0]) && is_digit(digits[1]) && digits[0] != '0') {
        int tens = digits[0] - '0';
        int units = digits[1] - '0';
        if (tens == 1) {
            append(out, w2dig[units], key);
        } else {
            append(out, wh2dig[tens - 2], key);
            if (units != 0) append(out, wdig[units], key);
        }
        return 1;
    }
    append_digits(digits, out, key);
    return 1;
}

// The part before the dot is spelled out as well: "12.5" becomes one, two, point, five, not twelve
// point five.
int reference_txt_processor::pro_number_float(const std::string& number,
                                              std::vector<word_t>& out, const std::string& key) {
    for (char c : number) {
        if (c == '.') {
            append(out, "point", key);
        } else if (is_digit(c)) {
            append(out, wdig[c - '0'], key);
        } else {
            YK_LOG(2, "%s find not digit : %c this will be skiped", "pro_number_float", c);
        }
    }
    return 1;
}

int reference_txt_processor::pro_comb_digit(const std::string& text, std::vector<word_t>& out,
                                            const std::string& key) {
    append_digits(text, out, key);  // the hyphens say nothing
    return 1;
}

// Reads hour and minute as numbers first and appends words only after the range check. "9:00"
// gives nine and o'clock, "9:05" nine, o and five, and "10:30" ten and thirty.
int reference_txt_processor::pro_time_digit(const std::string& text, std::vector<word_t>& out,
                                            const std::string& key) {
    yk_asr_txt_pro::tstring units;
    std::string check;
    if (!yk_asr_txt_pro::strutil::tstr(text, units) ||
        (!units.empty() && !yk_asr_txt_pro::strutil::astr(units, check))) {
        YK_LOG(0, "%s convert from tstring back to original string failed", "pro_time_digit");
        return 0;
    }
    // Anything past 99 (or below 0) is invalid either way; the caps keep long inputs,
    // digits or not, from overflowing.
    constexpr long kCap = 1000;
    long hour = 0;
    long minute = 0;
    bool in_minute = false;
    for (yk_asr_txt_pro::tchar c : units) {
        // The first colon, or the first unit above 0xFF such as a double-byte character, ends the
        // hour and is not itself part of a value.
        if (!in_minute && (c == ':' || c > 0xFF)) {
            in_minute = true;
            continue;
        }
        long& value = in_minute ? minute : hour;
        // Builds the value digit by digit, so "30" goes from 3 to 30. A long run of digits stops
        // at 1000, which the range check then refuses.
        value = std::clamp(value * 10 + (static_cast<long>(c) - '0'), -kCap, kCap);
    }
    if (hour > 24 || minute >= 60 || hour < 0 || minute < 0) {
        YK_LOG(3, "%s get invalid time input", "pro_time_digit");
        return 0;
    }
    // Converting from the number drops leading zeros: "09" is read as nine, where the original
    // text would give zero and nine.
    pro_number_int(std::to_string(hour), out, key);
    if (minute == 0) {
        append(out, "o'clock", key);
    } else if (minute < 10) {
        append(out, "o", key);
        append(out, wdig[minute], key);
    } else {
        pro_number_int(std::to_string(minute), out, key);
    }
    return 1;
}

// Empty parts are dropped, so "-a--b-" gives a and b. Apostrophes do not split.
int reference_txt_processor::pro_alphabet_with_alt_char(const std::string& text,
                                                        std::vector<word_t>& out,
                                                        const std::string& key) {
    size_t start = 0;
    // When no hyphen is left, the end of the text serves as one; start then moves past the size
    // and ends the loop.
    while (start <= text.size()) {
        size_t hyphen = text.find('-', start);
        if (hyphen == std::string::npos) hyphen = text.size();
        if (hyphen > start) append(out, text.substr(start, hyphen - start), key);
        start = hyphen + 1;
    }
    return 1;
}

int reference_txt_processor::pro_num_letter_chinese(const std::string& text,
                                                    std::vector<word_t>& out) {
    out.clear();
    yk_asr_txt_pro::tstring units;
    // Decoding first makes a double-byte character one unit, so it is not cut in half when the
    // text is taken apart.
    if (!yk_asr_txt_pro::strutil::tstr(text, units)) {
        YK_LOG(3, "%s failed to parse string to tstring", "pro_num_letter_chinese");
        return 0;
    }
    for (yk_asr_txt_pro::tchar unit : units) {
        std::string character;
        if (!yk_asr_txt_pro::strutil::astr(unit, character)) {
            YK_LOG(3, "%s convert from tstring back to original string failed",
                   "pro_num_letter_chinese");
            return 0;
        }
        yk_asr_txt_pro::strutil::strip(character, "\t \r\n");
        // The unit has been turned back into bytes because the punctuation set holds its marks as
        // bytes. A stripped blank is empty by now and is dropped here too.
        if (character.empty() || m_punctuation_set.count(character) != 0) continue;
        append(out, character, "");
    }
    return 1;
}

}  // namespace yk_asr_txt_pron_eval
