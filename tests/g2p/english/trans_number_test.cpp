/*
 * Checks how digits, and the signs and words around them, are read aloud as numbers, ordinals,
 * years, dates, times, money and telephone numbers. Most cases go through the full walk: the text
 * is cut into sections, SectionProcess chooses a reading from neighbouring sections, and the
 * resulting words are compared. The later tests call the readers directly to fix what each does
 * with its output string: some append to it, one replaces it, and refused input leaves it as it
 * was.
 */
#include "g2p/english/trans_number.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "g2p/english/en_text_lib.h"
#include "g2p/english/text_section.h"
#include "tests/support/en_text_kit.h"

namespace {

// Words of the walk over the queue of `text`, single-blank separated.
std::string spoken(const char* text, const EnTextHandle* handle = nullptr) {
    TSection* queue = TextToQueue(1, text);
    std::string out;
    SectionProcess(handle, queue, out);
    FreeSectionQueue(queue);
    // Splitting on blanks and joining again evens out the spacing that the readers leave after
    // their words.
    std::istringstream words(out);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

struct reading {
    const char* text;
    const char* words;
};

// Length and separators choose the reading. Up to twelve digits are read in groups of three, so
// 100000000000 is "one hundred billion", while thirteen digits are read one by one. Leading zeros
// are dropped first, so 0007 is "seven". Four digits from 1100 up to the 2100 shown are read as a
// year: 1995 splits into 19 and 95, while 2019 keeps "two thousand". With a comma the same size of
// number is a plain count.
TEST(trans_number, readings) {
    // In dates the day comes first, so 5/12/2020 is the fifth of December, and a two-digit year
    // such as 99 is placed in the two thousands. One slash alone makes a fraction. Two colons
    // bring in the units hour, minute and second, which stay singular for 0 and 1. After "Tel."
    // the first number is the area code: 555 is read digit by digit but 800 as "eight hundred".
    const reading rows[] = {
        // cardinal groups
        {"7", "seven"},
        {"40", "forty"},
        {"101", "one hundred and one"},
        {"115", "one hundred and fifteen"},
        {"999", "nine hundred and ninety nine"},
        {"0", "zero"},
        {"00", ""},
        {"000", ""},
        {"1000", "one thousand"},
        // numbers of any length
        {"1234567", "one million two hundred and thirty four thousand five hundred and sixty seven"},
        {"1000000", "one million"},
        {"100000000000", "one hundred billion"},
        {"1234567890123", "one two three four five six seven eight nine zero one two three"},
        {"12345678901234567890", "one two three four five six seven eight nine zero one two three four five six "
                                 "seven eight nine zero"},
        {"0007", "seven"},
        {"00100", "one hundred"},
        {"0001000", "one thousand"},
        {"0100000", "one hundred thousand"},
        {"000000", ""},
        {"0012.5", "twelve point five"},
        // comma-grouped numbers
        {"1,234,567,890", "one billion two hundred and thirty four million five hundred and sixty seven thousand "
                          "eight hundred and ninety"},
        {"1,000,000", "one million"},
        {"1,000", "one thousand"},
        {"2,001st", "two thousand first"},
        {"3,021,112th", "three million twenty one thousand one hundred and twelfth"},
        {"1,234,567,890th", "one billion two hundred and thirty four million five hundred and sixty seven thousand "
                            "eight hundred and ninety th"},
        // ordinals
        {"21st", "twenty first"},
        {"100th", "one hundred"},
        {"4th", "fourth"},
        {"12th", "twelfth"},
        {"19th", "nineteenth"},
        {"20th", "twentieth"},
        {"90th", "ninetieth"},
        {"1234th", "one thousand two hundred and thirty fourth"},
        {"2nd", "two nd"},
        // decimals, fractions, times
        {"3.14", "three point one four"},
        {"3/4", "three over four"},
        {"10:30", "ten thirty"},
        {"1:05:30", "one hour five minutes thirty seconds"},
        {"00:01:02", "zero hour one minute two seconds"},
        {"2:00:00", "two hours zero minute zero second"},
        // years and dates
        {"1995", "nineteen ninety five"},
        {"2005", "two thousand zero five"},
        {"2019", "two thousand nineteen"},
        {"1905", "nineteen zero five"},
        {"2024", "two thousand twenty four"},
        {"1900", "nineteen hundred"},
        {"1100", "eleven hundred"},
        {"2000", "two thousand"},
        {"2100", "twenty one hundred"},
        {"1/1/1800", "the first of January eighteen hundred"},
        {"20245", "twenty thousand two hundred and forty five"},
        {"1099", "one thousand ninety nine"},
        {"5/12/2020", "the fifth of December two thousand twenty"},
        {"5-12-2020", "the fifth of December two thousand twenty"},
        {"1/Sept/99", "the first of September two thousand ninety nine"},
        {"1/5/June", "the first of May"},  // a month word where the year stands is no year
        {"12 May", "twelfth May"},
        {"May", "May"},
        {"Jan", "January"},
        {"June", "June"},
        // dollars
        {"$12.50", "twelve dollars fifty cents"},
        {"$1,000", "one thousand dollars"},
        {"$1.01", "one dollar one cent"},
        {"$0.5", "zero five cents"},
        {"$3.1", "three dollars one cent"},
        {"$5 apples", "five dollars apples"},
        {"$1", "one dollar"},
        {"$1 apples", "one dollar apples"},
        {"$5", "five dollars"},
        {"$1,001", "one thousand one dollars"},
        {"$1.00", "one dollar"},
        {"$5.0", "five dollars"},
        {"$0.01", "zero one cent"},
        {"$", ""},
        // telephone numbers
        {"Tel.555-1234", "telephone number area code five five five one two three four"},
        {"Tel.800-1", "telephone number area code eight hundred one"},
        // cut after nine sections; the "6" two after a month number "5" reads as an ordinal
        {"Tel.1-2-3-4-5-6", "telephone number area code one two three four five subtract sixth"},
        {"Tel.555 ext", "telephone number area code five five five ext"},
        {"Tel", "telephone"},
        {"Tel.x", "telephone x"},
    };
    // The source text is printed on failure, since the words alone do not show which row failed.
    for (const reading& r : rows) EXPECT_EQ(spoken(r.text), r.words) << r.text;
}

TEST(trans_number, groups_of_more_than_three_digits_have_no_reading) {
    // The text already in the buffer shows two things: a refused group adds nothing, and an
    // accepted one is appended after it.
    std::string out = "x ";
    EXPECT_FALSE(NumberRead("1234", out));
    EXPECT_FALSE(StrTurn("1234", out));
    EXPECT_FALSE(NumberRead("1a", out));
    EXPECT_EQ(out, "x ");
    // StrTurn makes only the last word ordinal: 21 becomes "twenty first".
    EXPECT_TRUE(StrTurn("21", out));
    EXPECT_EQ(out, "x twenty first ");
}

TEST(trans_number, number_to_string_replaces_its_buffer) {
    std::string out = "old";
    // Unlike the readers above, this one discards what the string held, so it cannot be used to
    // build up a sentence.
    NumberToString("12", out);
    EXPECT_EQ(out, "twelve ");
}

TEST(trans_number, month_reader_appends_once) {
    std::string out;
    MonthRead("May", out);
    EXPECT_EQ(out, "May ");
    // A month may be given by name or by number: "05" gives May, and 13 lies past December and
    // adds nothing.
    MonthRead("05", out);
    EXPECT_EQ(out, "May May ");
    MonthRead("13", out);
    EXPECT_EQ(out, "May May ");
}

TEST(trans_number, digit_tests) {
    EXPECT_EQ(NumberDef("123"), 1);
    EXPECT_EQ(NumberDef("12a"), 0);
    // Empty text is not a number, although it holds no character that is not a digit.
    EXPECT_EQ(NumberDef(""), 0);
    EXPECT_EQ(EnIsDigit("5x"), 1);
    // These two bytes are the full-width 5 in GBK, whose full-width digits run from A3 B0 to A3
    // B9. A3 BA in the next check is the first code past them. Only the start of the text is
    // tested, so "5x" passes as well.
    EXPECT_EQ(EnIsDigit("\xA3\xB5"), 1);
    EXPECT_EQ(EnIsDigit("\xA3\xBA"), 0);
    EXPECT_EQ(EnIsDigit("a"), 0);
}

TEST(trans_number, comma_groups_at_the_edges) {
    // The section after a comma is the last group whatever it holds (normalisation ends
    // the sentence at such a comma first).
    EXPECT_EQ(spoken("5, and 7"), "five thousand and seven");
    EXPECT_EQ(spoken("12,"), "");
    // The place of a group comes from the commas and not from its digits: one digit after the
    // comma still makes the 12 thousands.
    EXPECT_EQ(spoken("12,3 cats"), "twelve thousand three cats");
}

}  // namespace
