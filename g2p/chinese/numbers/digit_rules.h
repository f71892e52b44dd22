#pragma once

// Rules of the Chinese number tagging, shared by the driver, the keyword matchers and
// the default rules. Text is GBK.
//
// Every rule has the form (head of the whole source text, source cursor, target) and
// returns 1 when it took the text at the cursor (the cursor then stands after what was
// read, the target holds what was written) or 0 when it did not (nothing moved, nothing
// written). Writers that build the reading of a run put it into a std::string and
// return 1, or return 0 and leave it as it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Bounded writer over the caller's target buffer. A write that does not fit marks the
/// writer failed and writes nothing; the text written so far stays NUL-terminated.
class DigitWriter {
public:
    DigitWriter(char* buffer, size_t capacity);
    void put(std::string_view text);
    void put(char c) { put(std::string_view(&c, 1)); }
    /// Drops everything after the first `length` bytes (no-op when longer than written).
    void truncate(size_t length);
    size_t size() const { return size_; }
    std::string_view written() const { return {buffer_, size_}; }
    /// Last byte written, or NUL when nothing is.
    char back() const { return size_ == 0 ? '\0' : buffer_[size_ - 1]; }
    bool failed() const { return failed_; }

private:
    char* buffer_;
    size_t capacity_;  // bytes of the buffer, terminating NUL included
    size_t size_ = 0;
    bool failed_ = false;
};

// Driver pieces.
int KeyWordMatch(const char* head, const char** source, DigitWriter* target);
int OtherSymbolMatch(const char* head, const char** source, DigitWriter* target);
int ProcessPlusSymbol(const char* head, const char** source, DigitWriter* target);
int ProcessMultiplySymbol(const char* head, const char** source, DigitWriter* target);
int ProcessDivideSymbol(const char* head, const char** source, DigitWriter* target);
int ProcessMinusSymbol(const char* head, const char** source, DigitWriter* target);
int ProcessDigitLabel(const char** source, DigitWriter* target);
int ProcessTag(const char** source, DigitWriter* target);

// Keyword matchers, in the order KeyWordMatch tries them.
int DateTimeMatch(const char* head, const char** source, DigitWriter* target);
int PhoneNumberMatch(const char* head, const char** source, DigitWriter* target);
int BusNumberMatch(const char* head, const char** source, DigitWriter* target);
int SerialNumberMatch(const char* head, const char** source, DigitWriter* target);
int SprotsMatch(const char* head, const char** source, DigitWriter* target);
int QuantityMatch(const char* head, const char** source, DigitWriter* target);
int VersionMatch(const char* head, const char** source, DigitWriter* target);

/// Tags the digit run at the cursor when no keyword matcher took it; always takes it
/// unless an argument is null.
int DefaultDigitProcess(const char* head, const char** source, DigitWriter* target);
/// "802.11" is read 八零二点|幺幺.
int DigitStandardNameMatch(const std::string& run, std::string& out);
/// 1 when the run has the shape of a telephone number.
int isTelePhoneNumber(const std::string& run);

// Date and time writers. `after` is the source position after the run (a measure word
// within 5 after it makes the hour word 小时 and lifts the range tests); may be null.
int ProcessDateTime(const std::string& run, const char* after, std::string& out);
int ProcessDate(const std::vector<std::string>& fields, std::string& out);
int ProcessDate_YYYYMMDD(const std::string& f1, const std::string& f2, const std::string& f3, std::string& out);
int ProcessDate_YYYYMM(const std::string& f1, const std::string& f2, std::string& out);
int ProcessDate_MMDD(const std::string& f1, const std::string& f2, std::string& out);
int ProcessTime(const std::vector<std::string>& fields, bool quantity, std::string& out);
int ProcessTime_HHMM(const std::string& hours, const std::string& minutes, bool quantity, std::string& out);
int ProcessTime_HHMMSS(const std::string& hours, const std::string& minutes, const std::string& seconds,
                       bool quantity, std::string& out);
/// `start` is the first digit of the run inside the text beginning at `head`.
int YearMatch(const std::string& run, const char* head, const char* start, std::string& out);
int ProcessSpecialDate(const std::string& run, std::string& out);
int ProcessSerialNumber(const std::string& run, std::string& out);
int ProcessQuantiyDigitDefault(const std::string& run, std::string& out);
int ProcessPhoneNumber(const std::string& run, std::string& out);
int ProcessSportsLine(const std::string& run, std::string& out);
int ProcessSportsScore(const std::string& run, std::string& out);
int ProcessSportsSeason(const std::string& run, std::string& out);
/// The number, measure word `word` (index into the measure words) and what follows it;
/// moves the source cursor over what it read.
int ProcessQuantity(const std::string& run, const char** source, std::string& out, int word);
/// The number and the reading of measurement unit `unit`; moves the source cursor.
int ProcessUnit(const std::string& run, const char** source, std::string& out, int unit);
int ProcessQuantityDigit(const std::string& run, std::string& out);

namespace digit_rules {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }

/// Index of the first keyword of the table found in the window that ends just before
/// `position` (margin as in FindWordBackWard); -1 when `position` is the head.
int before(const char* head, const char* position, const char* const* table, int count, int margin);
/// Index of the first keyword of the table found in the window starting at `position`.
int after(const char* position, const char* const* table, int count, int margin);
/// Position of `word` when it stands at `position` past blanks, "#", "&", "|", tags and
/// labels (as the window searches pass them), else null.
const char* word_at(const char* position, const char* word);
/// Bytes of `set` (and digits) from `start`, at most `limit`; `cut` tells whether the
/// run went on beyond the limit. Trailing blanks are not part of the run.
std::string collect(const char* start, const char* set, size_t limit, bool* cut);
/// The digits of `text`.
std::string digits_of(std::string_view text);
/// False, with the message of the first null argument, when a rule cannot run.
bool rule_args_ok(const char* head, const char* const* source, const DigitWriter* target);
/// The warning printed when a run is longer than a matcher keeps.
void print_run_overflow();

}  // namespace digit_rules

/// Table and its count, as the window searches take them.
#define YK_KW(table) table, table##Count

/// Runs the matchers collect.
inline constexpr size_t kMatcherRunLimit = 49;

// Words the tagger writes, GBK.
namespace digit_words {
inline constexpr const char* kNian = "\xC4\xEA";        // 年
inline constexpr const char* kYue = "\xD4\xC2";         // 月
inline constexpr const char* kRi = "\xC8\xD5";          // 日
inline constexpr const char* kDian = "\xB5\xE3";        // 点
inline constexpr const char* kLing = "\xC1\xE3";        // 零
inline constexpr const char* kZheng = "\xD5\xFB";       // 整
inline constexpr const char* kXiaoShi = "\xD0\xA1\xCA\xB1";  // 小时
inline constexpr const char* kMiao = "\xC3\xEB";        // 秒
inline constexpr const char* kFenTag = "<py=fen1>\xB7\xD6<py>";  // 分 read fen1
inline constexpr const char* kBi = "\xB1\xC8";          // 比
inline constexpr const char* kZhi = "\xD6\xC1";         // 至
inline constexpr const char* kDao = "\xB5\xBD";         // 到
inline constexpr const char* kMei = "\xC3\xBF";         // 每
inline constexpr const char* kHuo = "\xBB\xF2";         // 或
inline constexpr const char* kFenZhi = "\xB7\xD6\xD6\xAE";  // 分之
inline constexpr const char* kFu = "\xB8\xBA";          // 负
inline constexpr const char* kLingXia = "\xC1\xE3\xCF\xC2";  // 零下
inline constexpr const char* kJia = "\xBC\xD3";         // 加
inline constexpr const char* kJiaShang = "\xBC\xD3\xC9\xCF";  // 加上
inline constexpr const char* kChengYi = "\xB3\xCB\xD2\xD4";   // 乘以
inline constexpr const char* kMou = "\xC4\xB3";         // 某
inline constexpr const char* kZhuan = "\xD7\xAA";       // 转
inline constexpr const char* kSheShiDu = "\xC9\xE3\xCA\xCF\xB6\xC8";  // 摄氏度
}  // namespace digit_words
