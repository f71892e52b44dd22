/*
 * Loads a small fMPE model from four files and checks the values read, a derived constant and the
 * message of each failure. The fixture writes a valid model into a directory of its own; the tests
 * then load it as it stands, damage one file or change one setting. Many damaged files stay
 * consistent in other respects, so that the intended check is the one that answers. The last test
 * takes paths and settings from a nested configuration section instead.
 */
#include "frontend/fmpe_resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "recognizer/frame/file_config.h"
#include "tests/support/files.h"
#include "tests/support/fmpe_kit.h"

namespace {

using DX_SR::FmpeResource;

class FmpeResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs and tests that go on at the same time out of
        // each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("fmpe_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        tiny.write(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string p(const char* f) const { return (dir / f).string(); }
    // The order is fixed: code book, code word, map table, matrix. A failed load returns -1 and
    // leaves its message in last_error().
    int load(FmpeResource& r) { return r.load_resource(p("cb.bin"), p("cw.bin"), p("map.bin"), p("mat.bin")); }

    std::filesystem::path dir;
    yk_test::TinyFmpe tiny;
};

TEST_F(FmpeResourceTest, LoadsTheTinyModelAndComputesTheConstants) {
    FmpeResource r;
    ASSERT_EQ(load(r), 0) << r.last_error();
    EXPECT_EQ(r.code_book.mixtures, 4);
    EXPECT_EQ(r.code_word.mixtures, 2);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.map, tiny.map);
    EXPECT_EQ(r.matrix, tiny.matrix);
    // ln of the Gaussian normaliser: −ln 2π + 0.5 (ln 1.5 + ln 1) for mixture 2 (the
    // file format's ln 2π constant is good to 2e-10).
    EXPECT_NEAR(r.code_book.pfMatBuf[2], -std::log(2.0 * M_PI) + 0.5 * std::log(1.5), 1e-9);
}

TEST_F(FmpeResourceTest, DamagedFilesFailWithTheirMessage) {
    // The damage is stored as a function, not done at once, because the loop must first write a
    // valid model for it to spoil.
    struct Case {
        std::function<void()> damage;
        std::string message;
    };
    const auto write = [this](const char* f, const std::string& bytes) { yk_test::write_file(dir / f, bytes); };
    const Case cases[] = {
        {[&] { write("cb.bin", yk_test::TinyFmpe::gmm_bytes(tiny.cb).substr(0, 40)); },
         "mixture file of 4 x 2 is truncated"},
        {[&] { std::filesystem::remove(dir / "cw.bin"); }, "Cannot open " + p("cw.bin")},
        {[&] {
             // A copy is altered, since tiny has to stay valid for the rewrite before the next
             // case.
             Fmpe::GMMParam g = tiny.cw;
             g.dimension = 1;
             // Two mixtures of one dimension need two values per buffer, so this file is
             // consistent in itself and only the dimensions of the two models disagree.
             g.pfMeanBuf.resize(2);
             g.pfDiagCovBuf.resize(2);
             write("cw.bin", yk_test::TinyFmpe::gmm_bytes(g));
         },
         "the two GMM should yield the same vector size, 2!=1"},
        {[&] { write("cw.bin", yk_test::TinyFmpe::gmm_bytes(tiny.cb)); }, "code word and code book model inversed? 4<4"},
        {[&] {
             std::ostringstream m;
             // The three lists still hold all four mixtures once, so only the number of lists, 3
             // against 2 code words, is wrong.
             FmpeResource::write_map(m, {{0}, {1}, {2, 3}}, 4);
             write("map.bin", m.str());
         },
         "codeword size not equal! table(3):model(2)"},
        {[&] {
             std::ostringstream m;
             FmpeResource::write_map(m, tiny.map, 5);
             write("map.bin", m.str());
         },
         "codebook size not equal! table(5):model(4)"},
        {[&] {
             std::ostringstream m;
             // Two lists match the two code words, but they hold 2 + 1 = 3 entries for 4 mixtures.
             FmpeResource::write_map(m, {{0, 1}, {2}}, 4);
             write("map.bin", m.str());
         },
         "maptale elements not equal to codebook size 3-4"},
        {[&] {
             std::ostringstream m;
             // The count of four entries is right here, so the load gets as far as the range
             // check, where valid indices are 0 to 3.
             FmpeResource::write_map(m, {{0, 1}, {2, 7}}, 4);
             write("map.bin", m.str());
         },
         "map index 7 outside the 4 code-book mixtures"},
        {[&] {
             std::ostringstream m;
             // Each index is in range, but the second list alone has five entries, more than the
             // code book has mixtures; the total is 2 + 5 = 7.
             FmpeResource::write_map(m, {{0, 1}, {2, 3, 0, 1, 2}}, 4);
             write("map.bin", m.str());
         },
         "maptale elements not equal to codebook size 7-4"},
        {[&] {
             std::ostringstream m;
             // 54 values are exactly 2 x 27, so the matrix is complete and fails on its width
             // alone.
             FmpeResource::write_matrix(m, 2, 27, std::vector<float>(54, 0.0f));
             write("mat.bin", m.str());
         },
         "matrix width not match: 27:28"},
        {[&] {
             std::ostringstream m;
             // The header promises 2 x 28 = 56 values and only 50 follow.
             FmpeResource::write_matrix(m, 2, 28, std::vector<float>(50, 0.0f));
             write("mat.bin", m.str());
         },
         "matrix of 2 x 28 is truncated"},
        {[&] {
             Fmpe::GMMParam g = tiny.cb;
             // Means lie mixture by mixture with two dimensions each, so index 5 = 2 * 2 + 1 is
             // mixture 2, dimension 1.
             g.pfMeanBuf[5] = std::nanf("");
             write("cb.bin", yk_test::TinyFmpe::gmm_bytes(g));
         },
         "mean of mixture 2, dimension 1 is not finite"},
        {[&] {
             Fmpe::GMMParam g = tiny.cw;
             g.pfMeanBuf[0] = -HUGE_VALF;
             write("cw.bin", yk_test::TinyFmpe::gmm_bytes(g));
         },
         "mean of mixture 0, dimension 0 is not finite"},
        {[&] {
             std::vector<float> values = tiny.matrix;
             // The matrix is stored row by row: 28 + 5 is row 1, column 5.
             values[28 + 5] = HUGE_VALF;
             std::ostringstream m;
             FmpeResource::write_matrix(m, 2, 28, values);
             write("mat.bin", m.str());
         },
         "matrix value at row 1, column 5 is not finite"},
        {[&] {
             std::vector<float> values = tiny.matrix;
             // Index 27 is the last column of row 0, which tests the row and column arithmetic at
             // the edge of a row.
             values[27] = std::nanf("");
             std::ostringstream m;
             FmpeResource::write_matrix(m, 2, 28, values);
             write("mat.bin", m.str());
         },
         "matrix value at row 0, column 27 is not finite"},
    };
    for (const Case& c : cases) {
        // Restores all four files, so that the damage of the previous case cannot cause this one's
        // error.
        tiny.write(dir);
        c.damage();
        FmpeResource r;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(r), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.last_error(), c.message);
        // The same message goes to stderr in quotes, after a bell character and a source tag; both
        // the tag and the quoted text are checked.
        EXPECT_NE(err.find("\aERROR(src/HyperfeatDataStruct:"), std::string::npos) << err;
        EXPECT_NE(err.find("\"" + c.message + "\""), std::string::npos) << err;
    }
    // The last case left a broken matrix file behind. With valid files again, only the context
    // size can make the load fail.
    tiny.write(dir);
    FmpeResource r;
    r.context_size = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(r), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.last_error(), "Wrong Context Size settings, should larger than 1: 1");
}

TEST_F(FmpeResourceTest, ReadConfigTakesEveryKeyFromTheFmpeSection) {
    const std::string conf = p("sr.conf");
    // Builds the whole configuration text around a given code-book path; the other three paths
    // stay valid.
    const auto section = [&](const std::string& cb) {
        return "<DX_SR>\n<Extractor>\n<plp>\n<Fmpe>\ndo_convert = 1\ncontext_size = 7\nprune_beam = 4\ntop_best = 1\n"
               "fmpe_cb_model = " + cb + "\nfmpe_cw_model = " + p("cw.bin") + "\nfmpe_map_table = " + p("map.bin") +
               "\nfmpe_mat = " + p("mat.bin") + "\n</Fmpe>\n</plp>\n</Extractor>\n</DX_SR>\n";
    };
    yk_test::write_file(conf, section(p("cb.bin")));
    qbl::CFileConfig c;
    c.Init(conf);
    FmpeResource r;
    ASSERT_EQ(r.read_config(c, "plp"), 0) << r.last_error();
    EXPECT_TRUE(r.do_convert);
    EXPECT_EQ(r.prune_beam, 4);
    EXPECT_EQ(r.top_best, 1);
    EXPECT_EQ(r.code_book.mixtures, 4);

    // The file has a plp section but no fbank one, so the lookup throws instead of returning an
    // error code, and the text names the full path of the key.
    FmpeResource missing;
    std::string thrown;
    try {
        missing.read_config(c, "fbank");
    } catch (const qbl::conf_not_find& e) {
        thrown = e.what();
    }
    EXPECT_NE(thrown.find("DX_SR\\Extractor\\fbank\\Fmpe\\do_convert"), std::string::npos) << thrown;

    yk_test::write_file(conf, section(""));
    qbl::CFileConfig empty;
    empty.Init(conf);
    // Clears the earlier message, so that the final check cannot be met by a stale one.
    thrown.clear();
    try {
        missing.read_config(empty, "plp");
    } catch (const qbl::conf_not_find& e) {
        thrown = e.what();
    }
    EXPECT_EQ(thrown, "no fmpe");
}

}  // namespace
