/*
 * Loads decoder settings from generated configuration text and checks the records that come out,
 * from flags and word files to the table of network sets. The fixture writes its input files to a
 * temporary directory and loads two network sets, A and B, before a test body runs, because
 * decoder sections refer to those sets by name. A test then builds a section as text, wraps it
 * into a whole configuration and hands it to a factory together with the loaded sets. Failures are
 * recognised by return code, exception, log text or captured stderr.
 */
#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/triphone_ajust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "recognizer/frame/file_config.h"
#include "recognizer/frame/qbl_util.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using DX_SR::DecoderConfigFactory;
using DX_SR::WFSTPairFactory;

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";

class DecoderConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep directories apart when several test processes run at
        // once.
        dir = std::filesystem::temp_directory_path() /
              ("decoder_config_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // The contents are edge cases that WordFiles relies on: "dangling" has no value, "three"
        // is in both of the first two files, "null" stands for an empty replacement, and keep.txt
        // mixes spaces, a tab and newlines.
        yk_test::write_file(dir / "time.txt", "three 3\nfour 4\ndangling");
        yk_test::write_file(dir / "change.txt", "three III\nok okay\num null\n");
        yk_test::write_file(dir / "keep.txt", "Mr\n  Dr\tSt\n");
        std::string nets;
        // A and B differ only in name, so tests tell them apart by comparing pointers.
        for (const char* name : {"A", "B"}) {
            nets += std::string("<") + name + ">\nmainBeam = 200\nphoneEndBeam = 150\nphoneStartBeam = 160\n"
                    "wordEmitBeam = 170\nmaxHyps = 3000\nbin_file = " + kDir + "networks/tiny.wfst\ndict_file = " +
                    kDir + "tiny.alphabet\nlmScaleFactor = 9\ninsPenalty = -5\nlexicon_tree = \nbig_lm = \n"
                    "gram_wfst = \nreverse_gram_wfst = \nchild_bin_file = \n</" + name + ">\n";
        }
        // Must be filled before config() is called below, since config() copies it into each file
        // it writes.
        network_sections = "<WfstNetwork>\n" + nets + "</WfstNetwork>\n";
        testing::internal::CaptureStderr();
        // An empty decoder list is enough here; only the network sets are read into `pairs`.
        EXPECT_EQ(pairs.load_resource(config(""), 0), 0);
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // One decoder section D; each extra line replaces or adds a key; "-key" removes it.
    std::string section(const std::string& extra, const std::string& table = "<wfst_config>\n0 = A\n</wfst_config>\n",
                        const std::string& name = "D") const {
        // Defaults for a section that loads. A vector keeps the order of the keys, and a key
        // replaced by `extra` moves to the end.
        std::vector<std::pair<std::string, std::string>> keys = {
            {"confidence_thresh", "0.5"}, {"top_confidence_thresh", "0.75"}, {"speed_first", "1"},
            {"special_char_root", "12"}, {"decode_n_best_seprator", "|"}, {"need_phone_trace", "0"},
            {"need_converse_time", "1"}, {"need_vad", "0"}, {"time_word_path", ""}, {"word_change_path", ""},
            {"word_no_change_path", ""}, {"dict_path", ""}, {"tied_list", ""}};
        std::size_t start = 0;
        // Reads `extra` line by line; the last line needs no newline. A line without a leading "-"
        // must contain " = ", because the value is cut three characters after that position. With
        // "need_vad = 1\nvad_conf_path = " the first line replaces the default 0 and the second
        // adds a key with an empty value.
        while (start < extra.size()) {
            const std::size_t end = extra.find('\n', start);
            const std::string line = extra.substr(start, end - start);
            start = end == std::string::npos ? extra.size() : end + 1;
            const bool drop = line[0] == '-';
            // For "-need_vad" there is no " = ", so the length is huge and substr stops at the end
            // of the line, giving "need_vad".
            const std::string key = line.substr(drop ? 1 : 0, line.find(" = ") - (drop ? 1 : 0));
            // Removing the old entry first keeps a key from being written twice.
            std::erase_if(keys, [&key](const auto& kv) { return kv.first == key; });
            if (!drop) keys.emplace_back(key, line.substr(line.find(" = ") + 3));
        }
        std::string text = "<" + name + ">\n";
        for (const auto& [k, v] : keys) text += k + " = " + v + "\n";
        return text + table + "</" + name + ">\n";
    }
    // Overwrites the same sr.conf on each call. The nesting gives the paths seen in warnings, such
    // as DX_SR\WfstDecoder\D\need_vad.
    qbl::CFileConfig config(const std::string& decoders) const {
        const std::string path = (dir / "sr.conf").string();
        yk_test::write_file(path, "<DX_SR>\n" + network_sections + "<WfstDecoder>\n" + decoders +
                                      "</WfstDecoder>\n</DX_SR>\n");
        qbl::CFileConfig c;
        c.Init(path);
        return c;
    }
    // Builds the path only. Tests use p("missing") as a file that cannot be opened, so SetUp must
    // not create one by that name.
    std::string p(const char* file) const { return (dir / file).string(); }
    // Loads the settings with section D made from `lines`; D's record, or null (with a
    // test failure) when the load fails.
    const DecoderConfigFactory::Decoder_config* load_section(DecoderConfigFactory& factory,
                                                             const std::string& lines) {
        // GoogleTest allows one stderr capture at a time, so a caller must close its own before
        // calling this.
        testing::internal::CaptureStderr();
        const int rc = factory.load_resource(config(section(lines)), pairs);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 0) << lines;
        return rc == 0 ? factory.get_config("D") : nullptr;
    }

    std::filesystem::path dir;
    std::string network_sections;
    // Declared in the fixture so that it outlives the factories made inside a test, whose records
    // hold pointers to these sets.
    WFSTPairFactory pairs;
};

TEST_F(DecoderConfigTest, FlagTraps) {
    // Each row lists the lines put into the section and the values expected. Of the spellings
    // tried, 1 turns a flag on, while "true", "yes" and 2 leave it off. Quotes around a separator
    // are removed but protect its spaces, so ' | ' gives three characters; a quote inside a'b
    // stays.
    const struct {
        const char* lines;
        bool vad, separate, silence, speed;
        const char* separator;
    } cases[] = {
        {"need_vad = true", false, false, false, true, "|"},
        {"need_vad = 1\nvad_conf_path = ", true, false, false, true, "|"},
        {"word_separate = 2", false, false, false, true, "|"},
        {"word_separate = 1\noutput_silence = 1", false, true, true, true, "|"},
        {"output_silence = yes\nspeed_first = 0", false, false, false, false, "|"},
        {"decode_n_best_seprator = ' | '", false, false, false, true, " | "},
        {"decode_n_best_seprator = a'b", false, false, false, true, "a'b"},
    };
    for (const auto& c : cases) {
        DecoderConfigFactory factory;
        const DecoderConfigFactory::Decoder_config* d = load_section(factory, c.lines);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->need_vad, c.vad) << c.lines;
        EXPECT_EQ(d->word_separate, c.separate) << c.lines;
        EXPECT_EQ(d->output_silence, c.silence) << c.lines;
        EXPECT_EQ(d->speed_first, c.speed) << c.lines;
        EXPECT_EQ(d->n_best_separator, c.separator) << c.lines;
        // From here on the values come from the defaults in section(), so they show that the
        // changed lines did not disturb other keys.
        EXPECT_FLOAT_EQ(d->confidence_thresh, 0.5f);
        EXPECT_FLOAT_EQ(d->top_confidence_thresh, 0.75f);
        EXPECT_EQ(d->special_char_root, 12u);
        EXPECT_TRUE(d->need_converse_time);
        EXPECT_FALSE(d->need_phone_trace);
        EXPECT_EQ(d->punc_model, nullptr);
    }
}

// A missing need_vad or vad_conf_path is only a warning: the load still returns 0, and without
// need_vad the flag is off. The third load shows that a given path gets as far as the "start init"
// message.
TEST_F(DecoderConfigTest, VadWarnings) {
    DecoderConfigFactory factory;
    testing::internal::CaptureStderr();
    ASSERT_EQ(factory.load_resource(config(section("-need_vad")), pairs), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: CFileConfig::[DX_SR\\WfstDecoder\\D\\need_vad] is not find"), std::string::npos)
        << err;
    EXPECT_FALSE(factory.get_config("D")->need_vad);
    DecoderConfigFactory second;
    testing::internal::CaptureStderr();
    ASSERT_EQ(second.load_resource(config(section("need_vad = 1")), pairs), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: CFileConfig::[DX_SR\\WfstDecoder\\D\\vad_conf_path] is not find"), std::string::npos);
    DecoderConfigFactory third;
    testing::internal::CaptureStderr();
    ASSERT_EQ(third.load_resource(config(section("need_vad = 1\nvad_conf_path = vad.conf")), pairs), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("start init"), std::string::npos);
}

TEST_F(DecoderConfigTest, WordFiles) {
    DecoderConfigFactory factory;
    const std::string lines = "time_word_path = " + p("time.txt") + "\nword_change_path = " + p("change.txt") +
                              "\nword_no_change_path = " + p("keep.txt");
    testing::internal::CaptureStderr();
    ASSERT_EQ(factory.load_resource(config(section(lines)), pairs), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("read word change " + p("change.txt")), std::string::npos);
    const DecoderConfigFactory::Decoder_config* d = factory.get_config("D");
    using Map = std::unordered_map<std::string, std::string, DX_SR::str_hash>;
    // Both files end up in one map. For "three" the time file's 3 stands, not III from the change
    // file; "dangling" makes no entry and "null" becomes an empty string.
    EXPECT_EQ(d->word_change_map, (Map{{"three", "3"}, {"four", "4"}, {"ok", "okay"}, {"um", ""}}));
    // Only the keys matter here, so the values are empty. Words are split at any of the blanks
    // used in the file.
    EXPECT_EQ(d->no_change_map, (Map{{"Mr", ""}, {"Dr", ""}, {"St", ""}}));
}

TEST_F(DecoderConfigTest, TriphoneCorrectionNeedsBothFiles) {
    const std::string dict = kDir + "triphone/dict.txt";
    const std::string tied = kDir + "triphone/tiedlist.txt";
    const struct {
        std::string lines;
        bool made;
    } cases[] = {
        {"dict_path = " + dict + "\ntied_list = " + tied, true},
        {"dict_path = " + dict, false},
        {"tied_list = " + tied, false},
        {"", false},
    };
    for (const auto& c : cases) {
        DecoderConfigFactory factory;
        const DecoderConfigFactory::Decoder_config* d = load_section(factory, c.lines);
        ASSERT_NE(d, nullptr);
        // One path alone is not an error: the record loads, just without the correction object.
        EXPECT_EQ(d->triphone_ajust != nullptr, c.made) << c.lines;
        if (c.made) {  // the dictionary was read: "cab" has two pronunciations
            const DX_SR::TriphoneAjust::Prons* prons = nullptr;
            ASSERT_EQ(d->triphone_ajust->find_phones("cab", prons), 0);
            EXPECT_EQ(prons->size(), 2u);
        }
    }
    // An unreadable tied list fails the record (and so the engine start).
    DecoderConfigFactory factory;
    log_capture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(factory.load_resource(config(section("dict_path = " + dict + "\ntied_list = " + p("missing"))), pairs),
              -1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.contains("error to open tielist")) << log.all();
    // A record that failed is not left behind half filled; looking it up gives null.
    EXPECT_EQ(factory.get_config("D"), nullptr);
}

TEST_F(DecoderConfigTest, NetworkTable) {
    DecoderConfigFactory factory;
    testing::internal::CaptureStderr();
    // Slot 1 is written before slot 0 to show that the number, not the order of lines, decides the
    // place.
    ASSERT_EQ(factory.load_resource(config(section("", "<wfst_config>\n1 = B\n0 = A\n</wfst_config>\n")), pairs), 0);
    testing::internal::GetCapturedStderr();
    const DecoderConfigFactory::Decoder_config* d = factory.get_config("D");
    EXPECT_EQ(d->wfst_pair_num, 2);
    // Pointer equality: the record refers to the set held by `pairs` rather than to a copy.
    EXPECT_EQ(d->pair(0), pairs.get_pair("A"));
    EXPECT_EQ(d->pair(1), pairs.get_pair("B"));
    // Slot 2 is in range but empty, while -1 and 32 lie outside 0..31. All three give null instead
    // of reading past the table.
    EXPECT_EQ(d->pair(2), nullptr);
    EXPECT_EQ(d->pair(-1), nullptr);
    EXPECT_EQ(d->pair(32), nullptr);
    EXPECT_EQ(d->wfst_pairs[0]->mainBeam, 200u) << "the slot's beams are the set's";
}

TEST_F(DecoderConfigTest, BrokenRecordsFailTheLoad) {
    // Each row breaks section D in one way and names the log text expected for it. Slots must be
    // numbered without gaps from 0, and they are compared as numbers, so "0" and "00" collide.
    const struct {
        std::string lines;
        std::string table;
        const char* logged;
    } cases[] = {
        {"", "<wfst_config>\n0 = A\n2 = B\n</wfst_config>\n", "wfst_config leaves slot 1 empty"},
        {"", "<wfst_config>\n32 = A\n</wfst_config>\n", "wfst_config slot 32 outside 0..31"},
        {"", "<wfst_config>\n-1 = A\n</wfst_config>\n", "wfst_config slot -1 outside 0..31"},
        // Beyond int: not wrapped onto a slot in range (4294967296 would be slot 0).
        {"", "<wfst_config>\n4294967296 = A\n</wfst_config>\n",
         "wfst_config slot 4294967296 outside 0..31"},
        {"", "<wfst_config>\n99999999999999999999 = A\n</wfst_config>\n",
         "wfst_config slot 99999999999999999999 outside 0..31"},
        {"", "<wfst_config>\n0 = A\n00 = B\n</wfst_config>\n", "wfst_config slot 00 given twice"},
        {"", "<wfst_config>\n0 = Nowhere\n</wfst_config>\n", "names no network set Nowhere"},
        {"time_word_path = " + p("missing"), "", "cannot open time word file"},
        {"word_change_path = " + p("missing"), "", "cannot open word change file"},
        {"word_no_change_path = " + p("missing"), "", "cannot open word no change file"},
    };
    for (const auto& c : cases) {
        DecoderConfigFactory factory;
        log_capture log;
        testing::internal::CaptureStderr();
        // Good comes before D in the file. The load as a whole returns -1, yet Good remains
        // available afterwards.
        EXPECT_EQ(factory.load_resource(config(section("", "<wfst_config>\n0 = A\n</wfst_config>\n", "Good") +
                                               section(c.lines, c.table)),
                                        pairs),
                  -1)
            << c.logged;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(log.contains(c.logged)) << c.logged << "\n" << log.all();
        EXPECT_TRUE(log.contains("decoder settings D failed to load")) << log.all();
        // rfind with position 0 tests for a prefix. First and last match being equal means the
        // message appears at most once, so D did not print it.
        if (c.lines.rfind("time_word_path", 0) == 0) {
            EXPECT_EQ(err.find("read word change"), err.rfind("read word change"))
                << "only the good section says it read its word change file: " << err;
        }
        EXPECT_NE(factory.get_config("Good"), nullptr);
        EXPECT_EQ(factory.get_config("D"), nullptr) << c.logged;
    }
    DecoderConfigFactory factory;
    testing::internal::CaptureStderr();
    // Unlike need_vad, a missing speed_first throws instead of warning. 99999999999 throws too,
    // being above 4294967295, the largest 32-bit unsigned value.
    EXPECT_THROW(factory.load_resource(config(section("-speed_first")), pairs), qbl::conf_not_find);
    EXPECT_THROW(factory.load_resource(config(section("special_char_root = 99999999999")), pairs), qbl::comm_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(factory.get_config("D"), nullptr);
}

}  // namespace
