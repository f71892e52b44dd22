/*
 * Checks the scanner that cuts GBK text into tokens, mostly through scan, which turns a byte
 * string into a list of token names and values. One table covers chosen inputs; a sweep then
 * builds the expected tokens for double-byte pairs from range tables and helpers kept here, apart
 * from the scanner's own rules. Further tests cover long inputs, byte positions, a null stream and
 * the log entry written for a token. The position and log tests drive the scanner or the logger
 * directly, since scan drops both.
 */
#include "text/grammar_scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"

using namespace yk_asr_pron_eval_txt_grammar;

namespace {

using token_list = std::vector<std::pair<std::string, std::string>>;

// Calls yylex until TK_END, which is not put in the list, so skipped bytes leave no trace and an
// input made only of them gives an empty list. The stream is declared before the scanner because
// the scanner is handed a pointer to it.
token_list scan(const std::string& bytes) {
    std::istringstream in(bytes);
    grammar_scanner scanner(&in);
    grammar_position position;
    token_list tokens;
    std::string value;
    for (int kind; (kind = scanner.yylex(value, position)) != TK_END;)
        tokens.emplace_back(grammar_token_name(kind), value);
    return tokens;
}

// Double-byte ranges typed from the token table: lead byte, first and last trail byte.
struct gbk_range {
    int lead;
    // Both ends are included: 0xA1 to 0xCF is 0xCF - 0xA1 + 1 = 47 characters, and equal ends mean
    // a single one.
    int first;
    int last;
};

const std::vector<gbk_range> kPuncPairs = {
    {0xA1, 0xA1, 0xCF}, {0xA1, 0xE3, 0xE7}, {0xA1, 0xF0, 0xFE}, {0xA2, 0xA0, 0xFE},
    {0xA3, 0xA1, 0xAF}, {0xA3, 0xBA, 0xBF}, {0xA3, 0xDB, 0xDB}, {0xA3, 0xDD, 0xDD},
    {0xA6, 0xD9, 0xDF}, {0xA9, 0x6F, 0x7E}, {0xA9, 0x80, 0x87}, {0xA9, 0xA4, 0xA4}};
// No pair may stand in two of the tables for punctuation, invalid input and at signs. Under lead
// 0xA3, for example, trail 0xC0 is an at sign, 0xBA to 0xBF are punctuation and 0xB0 to 0xB9 are
// invalid.
const std::vector<gbk_range> kInvalidPairs = {
    {0xA1, 0xD0, 0xE2}, {0xA1, 0xE8, 0xEF}, {0xA3, 0xB0, 0xB9}, {0xA3, 0xC1, 0xDA},
    {0xA3, 0xDC, 0xDC}, {0xA3, 0xDE, 0xFE}, {0xA4, 0xA1, 0xFE}, {0xA5, 0xA1, 0xFE},
    {0xA7, 0xA1, 0xFE}, {0xA6, 0xA1, 0xD8}, {0xA6, 0xE0, 0xFE}, {0xA8, 0x40, 0x7E},
    {0xA8, 0x80, 0xFE}, {0xA9, 0x40, 0x6E}, {0xA9, 0x89, 0xA3}, {0xA9, 0xA5, 0xFE}};
const std::vector<gbk_range> kAtPairs = {{0xA3, 0xC0, 0xC0}, {0xA9, 0x88, 0x88}};
// These pairs are also in kPuncPairs: alone they scan as punctuation, and only between digits do
// they become part of a time.
const std::vector<gbk_range> kTimeSeparators = {{0xA3, 0xBA, 0xBA}, {0xA6, 0xDC, 0xDC},
                                                {0xA9, 0x73, 0x73}};

// Takes both bytes as values from 0 to 255; a negative value from a signed char would match no
// range.
bool listed(const std::vector<gbk_range>& ranges, int lead, int trail) {
    for (const gbk_range& r : ranges) {
        if (r.lead == lead && trail >= r.first && trail <= r.last) return true;
    }
    return false;
}

// Trail bytes 0x7F and 0xFF never count. The second group of leads stops at trail 0xA0, so 0xAA
// 0xA0 is a Chinese character and 0xAA 0xA1 is not.
bool chinese_pair(int lead, int trail) {
    const bool low = trail >= 0x40 && trail <= 0x7E;
    if ((lead >= 0x81 && lead <= 0xA0) || (lead >= 0xB0 && lead <= 0xF7))
        return low || (trail >= 0x80 && trail <= 0xFE);
    if ((lead >= 0xAA && lead <= 0xAF) || (lead >= 0xF8 && lead <= 0xFE))
        return low || (trail >= 0x80 && trail <= 0xA0);
    return false;
}

// Token of one byte below 0x80 standing alone; empty for a skipped byte.
std::string ascii_token(int c) {
    if (c >= '0' && c <= '9') return "digit";
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return "word";
    if (c == '@') return "special word need to map";
    // These four are tokens of the grammar itself and are named by their own character, so a comma
    // is not "punc" as a full stop is.
    if (c == '{' || c == '}' || c == '|' || c == ',') return std::string(1, static_cast<char>(c));
    if (c != 0 && std::string("!;?:.").find(static_cast<char>(c)) != std::string::npos)
        return "punc";
    if (c != 0 && std::string("\"#$%&'()*+-/<=>[\\]^_`~").find(static_cast<char>(c)) !=
                      std::string::npos)
        return "punctuation";
    // The branches above take up printable ASCII apart from the space, so what arrives here is a
    // space, a control byte or 0x7F.
    return "";
}

}  // namespace

// The rows show where a longer token stops or gives way to shorter ones. A time takes at most two
// digits on either side, so "10:305" leaves a 5 and "123:45" is no time at all. Digits may chain
// over several hyphens, as in "1-2-3", while "a-b-c" joins only its first two parts. Ordinal
// endings count in lower case only, so "3RD" is a word.
TEST(GrammarScanner, TokenTable) {
    struct Case {
        std::string bytes;
        token_list tokens;
    };
    // A literal is split after a hex escape when a hex digit follows, as in "\xBA" "30", because
    // the escape would otherwise swallow the digits. The row with a NUL byte gives its length, as
    // the string would end at the NUL without it.
    const std::vector<Case> cases = {
        {"7", {{"digit", "7"}}},
        {"1.5", {{"float", "1.5"}}},
        {"1.", {{"digit", "1"}, {"punc", "."}}},
        {"3.1.4", {{"float", "3.1"}, {"punc", "."}, {"digit", "4"}}},
        {"21st 3rd 1th 2st", {{"oridinal", "21st"}, {"oridinal", "3rd"}, {"oridinal", "1th"},
                               {"oridinal", "2st"}}},
        {"3RD", {{"word", "3RD"}}},
        {"3rds", {{"word", "3rds"}}},
        {"mp3 3d hello", {{"word", "mp3"}, {"word", "3d"}, {"word", "hello"}}},
        {"10:30 1:5", {{"time", "10:30"}, {"time", "1:5"}}},
        {"10\xA3\xBA" "30", {{"time", "10\xA3\xBA" "30"}}},
        {"9\xA6\xDC" "05 9\xA9\x73" "5", {{"time", "9\xA6\xDC" "05"}, {"time", "9\xA9\x73" "5"}}},
        {"10:305", {{"time", "10:30"}, {"digit", "5"}}},
        {"123:45", {{"digit", "123"}, {"punc", ":"}, {"digit", "45"}}},
        {"5-6 1--2 1-2-3", {{"comb digit word", "5-6"}, {"comb digit word", "1--2"},
                            {"comb digit word", "1-2-3"}}},
        {"1-2a well-known 3rd-place a-1",
         {{"comb word", "1-2a"}, {"comb word", "well-known"}, {"comb word", "3rd-place"},
          {"comb word", "a-1"}}},
        {"a-b-c", {{"comb word", "a-b"}, {"punctuation", "-"}, {"word", "c"}}},
        {"rock'n'roll", {{"short word", "rock'n"}, {"punctuation", "'"}, {"word", "roll"}}},
        {"don't 90's don'", {{"short word", "don't"}, {"short word", "90's"},
                             {"short word", "don'"}}},
        {"k_x=v f_tdet=true a_b_c=1.5 ab_1=en-us",
         {{"CMD_FUN", "k_x=v"}, {"CMD_FUN", "f_tdet=true"}, {"CMD_FUN", "a_b_c=1.5"},
          {"CMD_FUN", "ab_1=en-us"}}},
        {"A_b=1", {{"word", "A"}, {"punctuation", "_"}, {"word", "b"}, {"punctuation", "="},
                   {"digit", "1"}}},
        {"a_=1", {{"word", "a"}, {"punctuation", "_"}, {"punctuation", "="}, {"digit", "1"}}},
        {"a_b=", {{"word", "a"}, {"punctuation", "_"}, {"word", "b"}, {"punctuation", "="}}},
        {"a_b_=1 c_d=2", {{"word", "a"}, {"punctuation", "_"}, {"word", "b"}, {"punctuation", "_"},
                          {"punctuation", "="}, {"digit", "1"}, {"CMD_FUN", "c_d=2"}}},
        {"{::cmd}{::pron}{::words}|,",
         {{"{", "{"}, {"::cmd", "::cmd"}, {"}", "}"}, {"{", "{"}, {"::pron", "::pron"},
          {"}", "}"}, {"{", "{"}, {"::words", "::words"}, {"}", "}"}, {"|", "|"}, {",", ","}}},
        {"::", {{"punc", ":"}, {"punc", ":"}}},
        {"@@@", {{"@@ PLACEHOLDER", "@@"}, {"special word need to map", "@"}}},
        {"\xA3\xC0\xA9\x88", {{"special word need to map", "@"},
                              {"special word need to map", "@"}}},
        {"..", {{"punc", "."}, {"punc", "."}}},
        {"...", {{"punc", "..."}}},
        {".......", {{"punc", "......"}, {"punc", "."}}},
        {"!;?", {{"punc", "!"}, {"punc", ";"}, {"punc", "?"}}},
        {"\"&'~\\", {{"punctuation", "\""}, {"punctuation", "&"}, {"punctuation", "'"},
                     {"punctuation", "~"}, {"punctuation", "\\"}}},
        // ideographic full stop, full-width comma, ellipsis
        {"\xA1\xA3\xA3\xAC\xA1\xAD", {{"punc", "\xA1\xA3"}, {"punc", "\xA3\xAC"},
                                      {"punc", "\xA1\xAD"}}},
        // full-width digit and letter, kana, Greek, pinyin letter
        {"\xA3\xB1\xA3\xC1\xA4\xA2\xA6\xC1\xA8\xA6",
         {{"invalid input", "\xA3\xB1"}, {"invalid input", "\xA3\xC1"},
          {"invalid input", "\xA4\xA2"}, {"invalid input", "\xA6\xC1"},
          {"invalid input", "\xA8\xA6"}}},
        {"\xC4\xE3\xBA\xC3", {{"chinese", "\xC4\xE3"}, {"chinese", "\xBA\xC3"}}},
        {"\x81\x40\xAA\x40\xF8\xA0", {{"chinese", "\x81\x40"}, {"chinese", "\xAA\x40"},
                                      {"chinese", "\xF8\xA0"}}},
        {"\xAA\xA1", {}},
        {"\xB0 a", {{"word", "a"}}},
        {"a\r\nb\n\nc\rd\n\r\re", {{"word", "a"}, {"word", "b"}, {"word", "c"}, {"word", "d"},
                                   {"word", "e"}}},
        {"\x01\x7F\x80\xFF", {}},
        {std::string("a\0b", 3), {{"word", "a"}, {"word", "b"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan(c.bytes), c.tokens) << "input: " << c.bytes;
    }
}

TEST(GrammarScanner, EveryDoubleBytePairScansAsItsRangeSays) {
    int mismatches = 0;
    auto check = [&](const std::string& bytes, const token_list& expected) {
        const token_list got = scan(bytes);
        if (got == expected) return;
        // Each mismatch is counted but only the first ten are printed, so that one wrong range
        // does not flood the output with thousands of lines.
        if (++mismatches <= 10) {
            // The mask undoes the sign extension of char. For a one-byte input, bytes[1] is the
            // string's terminating NUL and prints as 0; the printed size tells that apart from a
            // real second byte.
            ADD_FAILURE() << "bytes " << std::hex << (static_cast<int>(bytes[0]) & 0xFF) << " "
                          << (static_cast<int>(bytes[1]) & 0xFF) << " (" << bytes.size()
                          << " in all)";
        }
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const std::string lone(1, static_cast<char>(lead));
        // A lead byte that ends the text is skipped alone.
        check(lone, {});
        check("x" + lone, {{"word", "x"}});
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair = lone + static_cast<char>(trail);
            // The ranges do not overlap, so at most one of the four conditions below sets the kind
            // and their order does not matter. An empty kind means the two bytes form no token
            // together.
            std::string kind;
            if (listed(kAtPairs, lead, trail)) kind = "special word need to map";
            if (listed(kPuncPairs, lead, trail)) kind = "punc";
            if (listed(kInvalidPairs, lead, trail)) kind = "invalid input";
            if (chinese_pair(lead, trail)) kind = "chinese";
            // Both double-byte at signs give the plain "@" as their value; the other kinds keep
            // the bytes as written.
            const std::string value = kind == "special word need to map" ? "@" : pair;
            if (!kind.empty()) {
                check(pair, {{kind, value}});
            } else if (trail < 0x80 && !ascii_token(trail).empty()) {
                // The lead byte is skipped and the trail scanned on its own.
                check(pair, {{ascii_token(trail), std::string(1, static_cast<char>(trail))}});
            } else {
                // Nothing is left in two cases: the trail is itself a skipped byte such as a
                // space, or it is 0x80 or above and outside the ranges, as in 0xAA 0xA1.
                check(pair, {});
            }
            if (listed(kTimeSeparators, lead, trail)) {
                check("1" + pair + "2", {{"time", "1" + pair + "2"}});
                // Only two digits may follow the separator, so of 345 the time takes 34 and the 5
                // is a token of its own.
                check("12" + pair + "345", {{"time", "12" + pair + "34"}, {"digit", "5"}});
            } else if (!kind.empty()) {
                // Pairs without a kind are left out, since their trail may belong with what
                // follows: a trail of '5' before the 2 would read as 52.
                check("1" + pair + "2", {{"digit", "1"}, {kind, value}, {"digit", "2"}});
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(GrammarScanner, LongRunsOfKeyBytes) {
    std::string run;
    for (int i = 0; i < 2000; ++i) run += "a_";
    // A valid key of 4001 bytes is one command item.
    EXPECT_EQ(scan(run + "b=1"), (token_list{{"CMD_FUN", run + "b=1"}}));
    // Without a valid key every piece is a token of its own.
    token_list pieces;
    // The key now ends in an underscore, which is not valid, so the run falls apart into 4000
    // pieces, then "=" and "1". The item after the space must still be found whole.
    for (int i = 0; i < 2000; ++i) {
        pieces.emplace_back("word", "a");
        pieces.emplace_back("punctuation", "_");
    }
    pieces.emplace_back("punctuation", "=");
    pieces.emplace_back("digit", "1");
    pieces.emplace_back("CMD_FUN", "k_x=v");
    EXPECT_EQ(scan(run + "=1 k_x=v"), pieces);
}

TEST(GrammarScanner, LongRowOfDotsSplitsIntoRunsOfSix) {
    // A long row (the speed of its scan is in bench/text_tokenize_bench): runs of six,
    // then the two left over as single dots.
    const std::string dots(120000, '.');
    const token_list tokens = scan(dots + "..");
    // 120002 dots make 20000 runs of six and two single dots, so the last run has index 19999. The
    // count is asserted because the lines below index into the list.
    ASSERT_EQ(tokens.size(), 20002u);
    EXPECT_EQ(tokens.front(), (std::pair<std::string, std::string>{"punc", "......"}));
    EXPECT_EQ(tokens[19999], tokens.front());
    EXPECT_EQ(tokens[20000], (std::pair<std::string, std::string>{"punc", "."}));
    EXPECT_EQ(tokens[20001], tokens[20000]);
}

TEST(GrammarScanner, PositionsCountBytesAndSurviveTheEnd) {
    std::istringstream in("ab  \xC4\xE3 ::pron\n");
    grammar_scanner scanner(&in);
    grammar_position position;
    std::string value;
    const std::vector<std::pair<int, std::string>> expected = {
        {BASE_WORD, "1.1-2"}, {CHINESE_WORD, "1.5-6"}, {DESP_ID, "1.8-13"}};
    // One position object serves all the calls. The skipped spaces must not widen the next token:
    // the Chinese character starts at 5, not at 3, and takes two columns for its two bytes.
    for (const auto& [kind, where] : expected) {
        EXPECT_EQ(scanner.yylex(value, position), kind);
        EXPECT_EQ(position.to_string(), where);
    }
    // The skipped line feed is the last match the position saw.
    EXPECT_EQ(scanner.yylex(value, position), TK_END);
    EXPECT_EQ(position.to_string(), "1.14");
    EXPECT_EQ(scanner.yylex(value, position), TK_END);
}

TEST(GrammarScanner, NullStreamIsEmpty) {
    grammar_scanner scanner(nullptr);
    grammar_position position;
    // Starts non-empty to show that yylex clears the value when it reports the end.
    std::string value = "x";
    EXPECT_EQ(scanner.yylex(value, position), TK_END);
    EXPECT_TRUE(value.empty());
}

TEST(GrammarScanner, EveryTokenIsLoggedWithItsMatchedBytes) {
    auto* logger = yk_corvath_logger::logger::instance();
    // The level belongs to the shared logger, so it is saved here and put back before the check,
    // leaving later tests with the level they expect.
    const auto level = logger->get_logger_leve();
    logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
    log_capture log;
    scan("7 @@ \xA3\xC0 @, . - \xA3\xB1 hello {::pron|");
    // One entry per token and none for the skipped spaces. The text before the matched bytes
    // varies, some with a space after the colon, and "DESP_ID:::pron" is "DESP_ID:" followed by
    // "::pron".
    const std::vector<std::string> expected = {
        "DIGIT_INT:7",
        "TK_STR_PLACEHOLDER: @@",
        "TK_STR_PUNC_AT: \xA3\xC0",  // the bytes as written, not the "@" value
        "TK_STR_PUNC_AT: @",
        "PUNC: ,",
        "TK_STR_PUNC_SPEC: .",
        "TK_STR_PUNC: -",
        "TK_STR_GBKIGN: \xA3\xB1",
        "BASE_WORD:hello",
        "DESP_B:{",
        "DESP_ID:::pron",
        "ALT_OR:|",
    };
    logger->set_logger_leve(level);
    EXPECT_EQ(log.at(0), expected);
}
