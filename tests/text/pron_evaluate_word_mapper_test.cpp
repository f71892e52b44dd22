/*
 * Exercises the word map that one shared object holds: text lines of a key and its replacement go
 * in from a file or a string, and single words are looked up afterwards. Since the tests use the
 * same object, those that load entries hold a text_tables_reset while they do so. Loads add to
 * what is there, and only clear() makes a key free for a new value.
 */
#include "text/pron_evaluate_word_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/text_tables.h"

using yk_asr_txt_pron_eval::pron_evaluate_word_mapper;

namespace {
// The result starts with a stale entry, so an empty return proves that process() emptied it. A
// word without a mapping still gives 1, which is why the misses below can use this helper too.
std::vector<std::string> lookup(const std::string& word) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(pron_evaluate_word_mapper::instance().process(word, out), 1);
    return out;
}
}  // namespace

TEST(WordMapper, FixtureWithBadAndRepeatedLines) {
    yk_test::text_tables_reset tables;
    log_capture log;
    auto& mapper = pron_evaluate_word_mapper::instance();
    EXPECT_EQ(mapper.init(YK_TEST_FIXTURES "/text/word_map_bad_lines.txt"), 1);
    EXPECT_EQ(lookup("hello"), std::vector<std::string>{"hi"});
    EXPECT_EQ(lookup("3rd"), std::vector<std::string>{"third"});
    EXPECT_EQ(lookup("4th"), std::vector<std::string>{"fourth"});
    EXPECT_TRUE(lookup("1st").empty());
    EXPECT_TRUE(lookup("2nd").empty());
    EXPECT_TRUE(lookup("").empty());
    EXPECT_TRUE(lookup("unknown").empty());
    EXPECT_TRUE(log.contains(3, "init find invalid word mapper dict format: 1st"));
    EXPECT_TRUE(log.contains(3, "init find invalid word mapper dict format: 2nd second third"));
    EXPECT_TRUE(log.contains(3, "init find invalid word mapper dict format: "));
    // The later line for hello is refused and logged, so the lookup above still gives "hi". The
    // size of 3 below counts hello, 3rd and 4th.
    EXPECT_TRUE(log.contains(2, "init find duplicate mapper : hello hey"));
    EXPECT_TRUE(log.contains(1, "word_mapper load word size: 3"));
}

TEST(WordMapper, PathsThatCannotBeRead) {
    yk_test::text_tables_reset tables;
    log_capture log;
    auto& mapper = pron_evaluate_word_mapper::instance();
    EXPECT_EQ(mapper.init(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(mapper.init(""), 0);
    EXPECT_TRUE(log.contains(3, "init failed, input file is null:  "));
    EXPECT_EQ(mapper.init(YK_TEST_BINARY_DIR "/no/such/word_map.txt"), 0);
}

TEST(WordMapper, LoadsAddUpAndKeepTheFirstEntry) {
    yk_test::text_tables_reset tables;
    auto& mapper = pron_evaluate_word_mapper::instance();
    EXPECT_EQ(mapper.init_str("x1 one\n"), 1);
    EXPECT_EQ(mapper.init_str("x2 two\nx1 uno\n"), 1);
    EXPECT_EQ(lookup("x1"), std::vector<std::string>{"one"});
    EXPECT_EQ(lookup("x2"), std::vector<std::string>{"two"});
}

TEST(WordMapper, InstanceIsOneObjectAcrossThreads) {
    std::vector<pron_evaluate_word_mapper*> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &pron_evaluate_word_mapper::instance(); });
    // Each thread writes its own preallocated element, so no lock is needed, but all must be
    // joined before the pointers are read.
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &pron_evaluate_word_mapper::instance());
}

TEST(WordMapper, ClearForgetsEveryEntry) {
    yk_test::text_tables_reset tables;
    auto& mapper = pron_evaluate_word_mapper::instance();
    EXPECT_EQ(mapper.init_str("x1 one\n"), 1);
    mapper.clear();
    EXPECT_TRUE(lookup("x1").empty());
    // Capturing starts after the first load, which also held one entry, so the size line checked
    // below can come only from the reload.
    log_capture log;
    EXPECT_EQ(mapper.init_str("x1 uno\n"), 1);
    EXPECT_EQ(lookup("x1"), std::vector<std::string>{"uno"});
    EXPECT_TRUE(log.contains(1, "word_mapper load word size: 1"));
}
