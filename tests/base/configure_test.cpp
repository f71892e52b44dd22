/*
 * Tests the configuration reader: the text format, loading from memory and from files, the current
 * category, and the typed getters with their checked forms. A fixture collects the logger's
 * entries through an observer, so a test can assert the exact message along with the return value.
 * Format rules sit in a table of snippets that are loaded and then looked up from the root. The
 * getter tests also pin down what happens to the output variable on failure, which differs by
 * type.
 */
#include "base/configure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/logger.h"
#include "tests/support/host_locale.h"

namespace {

using base_tools::configure;

struct entry {
    int level;
    std::string text;
};

// Captures logger entries for the lifetime of a test.
class ConfigureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer holds the fixture's this pointer, so TearDown has to remove it before the
        // fixture is destroyed; a later log call would otherwise write into a dead object.
        yk_corvath_logger::set_entry_observer(
            [this](int level, const std::string& text) { entries.push_back({level, text}); });
        // Process id and test name together keep test processes running side by side out of each
        // other's directories.
        dir = std::filesystem::temp_directory_path() /
              ("yk_configure_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        yk_corvath_logger::set_entry_observer({});
        std::filesystem::remove_all(dir);
    }

    std::string write_file(const std::string& name, const std::string& content) {
        std::string path = (dir / name).string();
        // Binary mode keeps "\r\n" exactly as given. The stream closes when the function returns,
        // so the caller gets the path of a fully written file.
        std::ofstream out(path, std::ios::binary);
        out << content;
        return path;
    }

    // Level and whole text must match exactly, so trailing spaces and doubled blanks in the
    // expected messages count.
    bool logged(int level, const std::string& text) const {
        for (const entry& e : entries)
            if (e.level == level && e.text == text) return true;
        return false;
    }

    std::vector<entry> entries;
    std::filesystem::path dir;
};

using lookup = std::pair<const char*, std::optional<std::string>>;

// One text with its expected load result. Lookups are checked for failing loads too, since the
// lines before the bad one stay in the tree; an expected value of none means the key must be
// absent, which is not the same as an empty value.
struct snippet_case {
    const char* name;
    std::string text;
    bool loads;
    std::vector<lookup> lookups;  // from the root after the load
};

// A key belongs to the last heading above it unless it starts with a slash. Dots and slashes
// separate components alike, and empty components are dropped, so "[a..b/]" is a.b. The first
// equals sign splits a line: "a = b = c" stores "b = c". Text from "#" on is cut before the
// heading test, so "[a] #note" leaves "[a] ", whose last character is not the bracket, and the
// line fails. A bad line ends the load, and later lines are not read.
std::vector<snippet_case> snippet_cases() {
    const std::optional<std::string> none;
    return {
        {"heading_then_key", "[vad]\nframe_ms = 10\n", true,
         {{"vad.frame_ms", "10"}, {"/vad/frame_ms", "10"}, {"vad/frame_ms", "10"}, {"frame_ms", none}}},
        {"dot_and_slash_headings_agree", "[a.b]\nx=1\n[a/b]\ny=2\n[ a ]\nz=3\n", true,
         {{"a.b.x", "1"}, {"/a/b/y", "2"}, {"a.z", "3"}, {"a . b . y", "2"}}},
        {"comment_inside_value", "url = x#y\n# only a comment\nk=v #trailing\n", true,
         {{"url", "x"}, {"k", "v"}}},
        {"empty_value", "key =\n", true, {{"key", ""}}},
        {"spacing_variants", "a=b\nc = b\n d =b \n", true, {{"a", "b"}, {"c", "b"}, {"d", "b"}}},
        {"first_equals_splits", "a = b = c\nk==v\n", true, {{"a", "b = c"}, {"k", "=v"}}},
        {"equals_first_fails", "=1\n", false, {}},
        {"no_equals_fails", "k=1\njust text\nj=2\n", false, {{"k", "1"}, {"j", none}}},
        {"blank_key_fails", "  = 1\n", false, {}},
        {"heading_with_comment", "[a]#note\nk=1\n", true, {{"a.k", "1"}}},
        {"heading_space_before_comment_fails", "[a] #note\nk=1\n", false, {{"a.k", none}}},
        {"later_value_wins_and_heading_reopens", "[s]\nk=1\n[t]\nx=0\n[s]\nk=2\nj=3\n", true,
         {{"s.k", "2"}, {"s.j", "3"}, {"t.x", "0"}}},
        {"absolute_key_under_heading", "[s]\n/abs=1\nrel=2\n", true,
         {{"abs", "1"}, {"s.rel", "2"}, {"s.abs", none}}},
        {"key_with_children", "a = 1\na.b = 2\n", true, {{"a", "1"}, {"a.b", "2"}}},
        {"slash_in_key", "x/y = 3\n", true, {{"x.y", "3"}, {"/x/y", "3"}}},
        {"empty_components_skipped", "[a..b/]\nk=1\n", true, {{"a.b.k", "1"}}},
        {"root_heading", "[s]\n[]\nk=1\n", true, {{"k", "1"}, {"s.k", none}}},
        {"crlf_and_blank_runs", "a=1\r\n\r\n\nb=2\rc=3", true, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"spaces_only_line_fails_in_memory", "a=1\n   \nb=2\n", false, {{"a", "1"}, {"b", none}}},
        {"comment_after_spaces_fails_in_memory", "  # note\n", false, {}},
        {"indented_heading_fails_in_memory", " [a]\n", false, {}},
        {"heading_of_1022_chars", "[" + std::string(1022, 'h') + "]\nk=1\n", true, {{"k", none}}},
        {"heading_of_1023_chars_fails", "[" + std::string(1023, 'h') + "]\nk=1\n", false, {{"k", none}}},
        {"unclosed_bracket_is_a_key", "[a=1\n", true, {{"[a", "1"}}},
    };
}

TEST_F(ConfigureTest, SnippetsInMemory) {
    for (const snippet_case& c : snippet_cases()) {
        SCOPED_TRACE(c.name);
        configure conf;
        EXPECT_EQ(conf.load_configure_str(c.text.c_str()), c.loads);
        // Relative keys are resolved against the current category, so the root is set first, also
        // after a load that stopped under a heading.
        conf.set_category("/");
        for (const auto& [key, expected] : c.lookups) {
            // With several lookups per snippet, the key in the trace tells which one failed.
            SCOPED_TRACE(key);
            const char* value = conf.get_prop(key);
            if (expected) {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(std::string(value), *expected);
            } else {
                EXPECT_EQ(value, nullptr);
            }
        }
    }
}

TEST_F(ConfigureTest, LongHeadingNamesItsCategory) {
    configure conf;
    const std::string name(1022, 'h');
    ASSERT_TRUE(conf.load_configure_str(("[" + name + "]\nk=1\n").c_str()));
    // The table shows only that k is not at the root. This lookup proves that all 1022 characters
    // of the heading were kept; a shortened name would give null here.
    EXPECT_STREQ(conf.get_prop(("/" + name + "/k").c_str()), "1");
}

TEST_F(ConfigureTest, MalformedLinesAreReported) {
    configure conf;
    EXPECT_FALSE(conf.load_configure_str("k=1\njust text\n"));
    // Two entries are expected: the line itself at level 2, then the failure of the whole load at
    // level 3. The space after the text belongs to the message.
    EXPECT_TRUE(logged(2, "configure read property error,invalid format just text "));
    EXPECT_TRUE(logged(3, "configure::load_configure_str failed,invalid format"));

    entries.clear();
    EXPECT_FALSE(conf.load_configure_str("  = 1"));
    // A blank key gets past the search for an equals sign and is refused only when it is added to
    // the tree, hence a different message from the one above.
    EXPECT_TRUE(logged(3, "configure::load_configure failed ,prop_tree.add_relative_prop error"));
    EXPECT_FALSE(conf.load_configure_str(nullptr));
}

TEST_F(ConfigureTest, FileLinesAreStrippedBeforeParsing) {
    // Blank lines, an indented comment and an indented heading would each fail in the in-memory
    // loader, which does not strip lines.
    const std::string path = write_file("strip.conf",
                                        "   \n"
                                        "  # indented comment\n"
                                        "\t [vad] \r\n"
                                        "  frame_ms = 10  \r\n"
                                        "\n"
                                        "[a] #note\n");
    configure conf;
    // Everything up to the last line is valid only because file lines are stripped; the
    // last one still fails since the space before "#" stays after the cut.
    EXPECT_FALSE(conf.load_configure(path.c_str()));
    // The load returned false, yet what was read before the bad line stays available.
    EXPECT_STREQ(conf.get_prop("/vad/frame_ms"), "10");

    const std::string good = write_file("good.conf", "  [vad]\n frame_ms = 10\n   \n");
    // The constructor takes a path and loads it at once; the current category is the root
    // afterwards.
    configure from_ctor(good.c_str());
    EXPECT_STREQ(from_ctor.get_prop("vad.frame_ms"), "10");
    EXPECT_STREQ(from_ctor.get_category(), "/");
}

// A host's decimal-comma locale does not change how decimal settings read: they are
// written with a point, and "1,5" is the number 1 followed by text.
TEST_F(ConfigureTest, DecimalsReadTheSameUnderTheHostLocale) {
    const std::string path =
        write_file("decimals.conf", "[score]\ncoef = 0.57\nscale = -1.5e2\ncomma = 1,5\nn = 3\n");
    float coef = 0.0f;
    double scale = 0.0;
    float comma = 0.0f;
    int n = 0;
    bool loaded = false;
    {
        decimal_comma_locale host;
        // If the locale could not be entered the test would prove nothing, so it stops here
        // instead of passing by accident.
        ASSERT_TRUE(host.entered());
        configure conf;
        // Both the load and the number getters run while host is alive, so neither step may follow
        // the locale's decimal sign.
        loaded = conf.load_configure(path.c_str());
        EXPECT_TRUE(conf.get_prop("score.coef", coef));
        EXPECT_TRUE(conf.get_prop("score.scale", scale));
        EXPECT_TRUE(conf.get_prop("score.comma", comma));
        EXPECT_TRUE(conf.get_prop("score.n", n));
    }
    EXPECT_TRUE(loaded);
    // A parser that followed the locale would stop at the point and give 0 for 0.57 and -1 for
    // -1.5e2.
    EXPECT_EQ(coef, 0.57f);
    EXPECT_EQ(scale, -150.0);
    EXPECT_EQ(comma, 1.0f);
    EXPECT_EQ(n, 3);
}

TEST_F(ConfigureTest, OverlongFileLineIsReadWhole) {
    // The tail past byte 4095 looks like a key line of its own; it must stay in the value.
    std::string value(4095 - 4, 'x');  // "a = " plus this fills the first 4095 bytes
    // A reader working in pieces of 4095 bytes would take "evil = 1" for a line of its own and
    // create a key that the file never set.
    value += "evil = 1";
    const std::string path = write_file("long.conf", "a = " + value + "\nafter = 2\n");
    configure conf;
    ASSERT_TRUE(conf.load_configure(path.c_str()));
    ASSERT_NE(conf.get_prop("a"), nullptr);
    EXPECT_EQ(std::string(conf.get_prop("a")), value);
    EXPECT_EQ(conf.get_prop("evil"), nullptr);
    // Neither a separate key nor a name run together from the two pieces may exist.
    EXPECT_EQ(conf.get_prop(("a" + std::string(4091, 'x') + "evil").c_str()), nullptr);
    // The next line must still be found, which shows that the reader is in step after the long
    // one.
    EXPECT_STREQ(conf.get_prop("after"), "2");
}

TEST_F(ConfigureTest, FileErrors) {
    configure conf;
    EXPECT_FALSE(conf.load_configure(nullptr));
    EXPECT_TRUE(logged(3, "configure file failed ,configure file is empty"));
    const std::string missing = (dir / "missing.conf").string();
    EXPECT_FALSE(conf.load_configure(missing.c_str()));
    EXPECT_TRUE(logged(3, "configure file load failed : " + missing + " "));
    entries.clear();
    EXPECT_FALSE(conf.load_configure(dir.c_str()));  // opens, but cannot be read
    EXPECT_TRUE(logged(3, "configure file load failed : " + dir.string() + " "));
}

TEST_F(ConfigureTest, LoadingTwiceAddsToTheTree) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("[a]\nx=1\n"));
    // The second text starts at the root again, so y does not fall under the [a] of the first
    // load. The repeated a.x replaces the old value, and everything else is kept.
    ASSERT_TRUE(conf.load_configure_str("y=2\n[a]\nx=3\n"));
    EXPECT_STREQ(conf.get_prop("a.x"), "3");
    EXPECT_STREQ(conf.get_prop("y"), "2");
    conf.clear();
    EXPECT_EQ(conf.get_prop("a.x"), nullptr);
    EXPECT_STREQ(conf.get_category(), "/");
}

TEST_F(ConfigureTest, CategoriesAndChildren) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("[c]\na=1\nb=2\nc=3\n[d.e]\n"));
    EXPECT_FALSE(conf.has_prop("c"));      // made only by its heading
    // A category made only by its heading holds no value, so has_category denies it, although
    // set_category accepts the same path below. Use set_category to test whether such a node
    // exists.
    EXPECT_FALSE(conf.has_category("d.e"));
    EXPECT_TRUE(conf.has_prop("c.a"));
    EXPECT_TRUE(conf.has_category("/c/b"));

    EXPECT_STREQ(conf.get_category(), "/");
    ASSERT_TRUE(conf.set_category("/d/e"));
    EXPECT_STREQ(conf.get_category(), "/d/e");
    // A refused change leaves the current category as it was, both for an unknown name and for a
    // blank one.
    EXPECT_FALSE(conf.set_category("missing"));
    EXPECT_FALSE(conf.set_category(" "));
    EXPECT_STREQ(conf.get_category(), "/d/e");
    ASSERT_TRUE(conf.set_category("/c"));
    // From here a bare name is looked up below /c.
    EXPECT_STREQ(conf.get_prop("b"), "2");
    EXPECT_EQ(conf.get_prop("missing_child"), nullptr);

    std::vector<std::string> names;
    auto it = conf.get_sub_categorys();
    for (const char* name; (name = it.next()) != nullptr;) names.push_back(name);
    // Children come newest first, the reverse of the a, b, c in the text; callers that need file
    // order must turn the list round. next() gives null after the last name.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));

    ASSERT_TRUE(conf.set_category("/"));
    names.clear();
    // The iterator belongs to the category current at the call, so a new one is needed after
    // moving to the root.
    it = conf.get_sub_categorys();
    for (const char* name; (name = it.next()) != nullptr;) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"d", "c"}));
}

TEST_F(ConfigureTest, AddProp) {
    configure conf;
    // Blanks around the value are stripped before it is stored.
    EXPECT_TRUE(conf.add_prop("a.b", "  v1 "));
    EXPECT_STREQ(conf.get_prop("/a/b"), "v1");
    // With the last argument false an existing value is protected: the call fails and v1 stays.
    EXPECT_FALSE(conf.add_prop("a.b", "v2", false));
    EXPECT_STREQ(conf.get_prop("a.b"), "v1");
    EXPECT_TRUE(conf.add_prop("a.b", "v2", true));
    EXPECT_STREQ(conf.get_prop("a.b"), "v2");
    EXPECT_FALSE(conf.add_prop("", "v"));
    EXPECT_FALSE(conf.add_prop(nullptr, "v"));
    // A missing key or value is refused with this message instead of being stored as empty text.
    EXPECT_TRUE(logged(3, "configure add prop failed,key or val is zero"));
    EXPECT_FALSE(conf.add_prop("k", nullptr));
}

TEST_F(ConfigureTest, RemoveComment) {
    // The text must be a writable array, since the comment is cut off in place.
    char line[] = "a = b # c # d";
    // The cut falls at the first "#". The blank before it stays, so "a = b " has length 6.
    EXPECT_EQ(configure::remove_comment(line), 6u);
    EXPECT_STREQ(line, "a = b ");
    char none[] = "abc";
    EXPECT_EQ(configure::remove_comment(none), 3u);
}

TEST_F(ConfigureTest, StringAndPointerGetters) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("s = hello world\ne =\n"));
    std::string s = "old";
    EXPECT_TRUE(conf.get_prop("s", s));
    EXPECT_EQ(s, "hello world");
    // A key with an empty value counts as found. The return value is the only way to tell it from
    // a missing key, because the string ends up empty in both cases.
    EXPECT_TRUE(conf.get_prop("e", s));
    EXPECT_EQ(s, "");
    s = "old";
    EXPECT_FALSE(conf.get_prop("missing", s));
    // Failure clears the string, so an old value cannot be relied on as a default; check_get_prop
    // is the call that takes one.
    EXPECT_EQ(s, "");

    const char* p = "old";
    EXPECT_TRUE(conf.get_prop("s", p));
    EXPECT_STREQ(p, "hello world");
    EXPECT_FALSE(conf.get_prop("missing", p));
    // The pointer is set to null on failure, not left at its old target.
    EXPECT_EQ(p, nullptr);
}

TEST_F(ConfigureTest, BufferGetter) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("s = hello\n"));
    char buf[8];
    // Five letters and the terminator need exactly 6 bytes.
    EXPECT_TRUE(conf.get_prop("s", buf, 6));
    EXPECT_STREQ(buf, "hello");

    std::strcpy(buf, "junk");
    // With 5 bytes nothing is cut to fit: the call fails and leaves an empty string, so the junk
    // from before does not remain.
    EXPECT_FALSE(conf.get_prop("s", buf, 5));  // no room for the terminator
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(logged(3, "configure::get_prop error : val length too short"));

    std::strcpy(buf, "junk");
    EXPECT_FALSE(conf.get_prop("missing", buf, 8));
    EXPECT_STREQ(buf, "");

    std::strcpy(buf, "junk");
    // With a length of 0 there is no room even for a terminator, so the buffer stays untouched.
    EXPECT_FALSE(conf.get_prop("s", buf, 0));
    EXPECT_STREQ(buf, "junk");
    EXPECT_FALSE(conf.get_prop("s", nullptr, 8));
    EXPECT_TRUE(logged(3, "configure::get_prop error : val = 0 or val length = 0"));
}

// The same text is read as int, float and double, so one row holds both results; they differ where
// the integer part ends early.
struct number_case {
    const char* value;
    bool ok;
    int as_int;
    double as_double;
};

TEST_F(ConfigureTest, NumberGettersReadLikeScanf) {
    // As an int, "1e3" stops at the letter and gives 1, while the floating getters use the
    // exponent and give 1000. "-0x1.8p1" is -1.5 times 2, so -3. Trailing text such as the "abc"
    // in "12abc" is ignored, but at least one digit is needed.
    const number_case cases[] = {
        {"10", true, 10, 10.0},      {"12abc", true, 12, 12.0},  {"12.7", true, 12, 12.7},
        {"-3", true, -3, -3.0},      {"+4", true, 4, 4.0},       {"1e3", true, 1, 1000.0},
        {"0.25x", true, 0, 0.25},    {"abc", false, 0, 0},       {"", false, 0, 0},
        {"-", false, 0, 0},          {"2147483647", true, 2147483647, 2147483647.0},
        // "%g" reads hexadecimal as well; "%d" stops before the 'x'.
        {"0x10", true, 0, 16.0},     {"0x1p3", true, 0, 8.0},    {"-0x1.8p1", true, 0, -3.0},
        {"0X.8", true, 0, 0.5},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.value);
        configure conf;
        ASSERT_TRUE(conf.add_prop("n", c.value));
        // No row yields -99, so an output still holding it after a refused value shows that the
        // getter did not write.
        int i = -99;
        float f = -99.0f;
        double d = -99.0;
        EXPECT_EQ(conf.get_prop("n", i), c.ok);
        EXPECT_EQ(conf.get_prop("n", f), c.ok);
        EXPECT_EQ(conf.get_prop("n", d), c.ok);
        if (c.ok) {
            EXPECT_EQ(i, c.as_int);
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.as_double));
            EXPECT_DOUBLE_EQ(d, c.as_double);
        } else {
            EXPECT_EQ(i, -99);
            EXPECT_EQ(f, -99.0f);
            EXPECT_EQ(d, -99.0);
        }
    }
    configure conf;
    int i = 5;
    // The value is above 2147483647, the largest int.
    ASSERT_TRUE(conf.add_prop("big", "99999999999"));
    EXPECT_FALSE(conf.get_prop("big", i));  // outside int: refused, not wrapped
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(conf.get_prop("missing", i));
    EXPECT_EQ(i, 5);
}

TEST_F(ConfigureTest, BoolGetter) {
    const struct {
        const char* value;
        bool ok;
        bool result;
    } cases[] = {
        {"true", true, true},   {"TRUE", true, true},     {"True", true, true},  {"1", true, true},
        {"false", true, false}, {"FaLsE", true, false},   {"0", true, false},    {"yes", false, false},
        {"", false, false},     {"01", false, false},     {"true1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        entries.clear();
        configure conf;
        ASSERT_TRUE(conf.add_prop("flag", c.value));
        // Starting from the opposite of the expected result proves that the getter writes. Refused
        // rows expect false, so an unreadable value sets the output to false.
        bool out = !c.result;
        EXPECT_EQ(conf.get_prop("flag", out), c.ok);
        EXPECT_EQ(out, c.result);
        // The error entry must appear exactly when the value is refused, which is why the entries
        // are cleared for each row.
        EXPECT_EQ(logged(3, std::string("configure read bool configure value failed : ") + c.value +
                                " ,expect val: true or 1 false or 0"),
                  !c.ok);
    }
    configure conf;
    bool out = true;
    EXPECT_FALSE(conf.get_prop("missing", out));
    // A missing key leaves the output alone, unlike a value that is present but unreadable.
    EXPECT_TRUE(out);
}

TEST_F(ConfigureTest, CheckGetPropFallsBackToDefault) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("i = 7\ns = text\nflag = yes\nempty =\n"));

    int i = 0;
    EXPECT_TRUE(conf.check_get_prop("i", i, 3, "need i"));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(entries.empty());

    // The result is false although i now holds a usable value: it tells whether the configured
    // value was used, not whether the output is valid.
    EXPECT_FALSE(conf.check_get_prop("missing", i, 3, "need it"));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(logged(1, "configure read get \"missing\" failed : need it  !"));

    entries.clear();
    float f = 0;
    // Being present is not enough for a number: empty text cannot be read, so the default 0.5
    // applies. A null message keeps the fallback silent.
    EXPECT_FALSE(conf.check_get_prop("empty", f, 0.5, nullptr));  // present but no number
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(entries.empty());

    double d = 0;
    EXPECT_FALSE(conf.check_get_prop("s", d, 2.5, nullptr));
    EXPECT_EQ(d, 2.5);

    bool flag = false;
    // Two entries follow, one from the bool getter about the text "yes" and one from the fallback
    // with the caller's message. The default true replaces the false that the getter wrote.
    EXPECT_FALSE(conf.check_get_prop("flag", flag, true, "flag"));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(logged(3, "configure read bool configure value failed : yes ,expect val: true or 1 false or 0"));
    EXPECT_TRUE(logged(1, "configure read get \"flag\" failed : flag  !"));

    std::string s;
    EXPECT_TRUE(conf.check_get_prop("s", s, "def", nullptr));
    EXPECT_EQ(s, "text");
    EXPECT_FALSE(conf.check_get_prop("nope", s, "def", nullptr));
    EXPECT_EQ(s, "def");
    // For a string the empty value is a valid result, so the default is not used.
    EXPECT_TRUE(conf.check_get_prop("empty", s, "def", nullptr));
    EXPECT_EQ(s, "");
}

TEST_F(ConfigureTest, CheckExitGetPropReportsInsteadOfExiting) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("i = 7\ns = text\n"));
    int i = 1;
    EXPECT_TRUE(conf.check_exit_get_prop("i", i, "need i"));
    EXPECT_EQ(i, 7);
    // The call logs and returns false while the process goes on, whatever the message text says.
    // Callers have to check the result themselves; i keeps its earlier 7.
    EXPECT_FALSE(conf.check_exit_get_prop("missing", i, "need it"));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(logged(3, "configure read get \"missing\" failed :  need it ,program exited !"));
    EXPECT_FALSE(conf.check_exit_get_prop("gone", i, nullptr));
    EXPECT_TRUE(logged(3, "configure read get \"gone\" failed ,program exited !"));

    const char* p = nullptr;
    EXPECT_TRUE(conf.check_exit_get_prop("s", p, nullptr));
    EXPECT_STREQ(p, "text");
    std::string s = "x";
    EXPECT_FALSE(conf.check_exit_get_prop("missing", s, nullptr));
    // Failure leaves each type as its plain getter does, so the string is emptied here while the
    // int above was kept.
    EXPECT_EQ(s, "");
    bool b = true;
    EXPECT_FALSE(conf.check_exit_get_prop("s", b, nullptr));
    float f = 1;
    double d = 1;
    EXPECT_TRUE(conf.check_exit_get_prop("i", f, nullptr));
    EXPECT_TRUE(conf.check_exit_get_prop("i", d, nullptr));
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(d, 7.0);

    char buf[8];
    EXPECT_TRUE(conf.check_exit_get_prop("s", buf, sizeof buf, "buf"));
    EXPECT_STREQ(buf, "text");
    // "text" needs 5 bytes with its terminator, so 3 are too few.
    EXPECT_FALSE(conf.check_exit_get_prop("s", buf, 3, "buf"));
    // The buffer form places its comma and blanks differently from the other forms, and the exact
    // comparison depends on that.
    EXPECT_TRUE(logged(3, "configure read get \"s\" failed :  buf,  program exited !"));
    EXPECT_FALSE(conf.check_exit_get_prop("zz", buf, 3, nullptr));
    EXPECT_TRUE(logged(3, "configure read get \"zz\" failed ,program exited !"));
}

TEST_F(ConfigureTest, PrintListsEveryNode) {
    configure conf;
    ASSERT_TRUE(conf.load_configure_str("top = 1\n[a]\nx = 2\n[a.b]\ny = 3\n"));
    // The temporary file lets the test read back what print writes to a FILE, and it is removed
    // when closed.
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    conf.print(out);
    // C streams need a repositioning call between writing and reading; this one also goes back to
    // the first byte.
    std::rewind(out);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    // Children newest first, depth first; a category without a value prints an empty one.
    EXPECT_EQ(text,
              "/ =  \n"
              "/a =  \n"
              "/a/b =  \n"
              "/a/b/y = 3 \n"
              "/a/x = 2 \n"
              "/top = 1 \n");
}

}  // namespace
