/*
 * Feeds byte strings built in memory to the CMS and HLDA readers and checks both the result code
 * and what is left in the output struct. Each table starts from a well-formed file and varies it
 * by cutting bytes, by changing the sizes the caller expects, or by planting values that cannot be
 * used. A file that is refused must leave no values behind, so a caller cannot pick up half a
 * table.
 */
#include "frontend/feature/feature_data_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/frontend/feature/feature_files.h"

namespace {

using yk_asr_feature::file_error;

TEST(FeatureDataFiles, CmsFileLayout) {
    // 2 values: dim 2, ignored 0xbeef, means 1.5 -2, variances 0.25 4.
    const std::string good = feat_test::cms_bytes(2, {1.5f, -2.0f}, {0.25f, 4.0f});
    // Two 16-bit header fields, then 2 means and 2 variances of 4 bytes each.
    ASSERT_EQ(good.size(), 4u + 16u);
    // Here expected is what the caller asks for and dim is what the reader reports. The two differ
    // in the mismatch case, where the file's own 2 is reported against 3, and dim stays 0 when the
    // header is cut. With 65535 on both sides the sizes agree, so the missing data is what gets
    // reported.
    struct {
        std::string bytes;
        int32_t expected;
        file_error result;
        int32_t dim;
    } cases[] = {
        {good, 2, file_error::none, 2},
        {good + "tail", 2, file_error::none, 2},
        {good, 3, file_error::dim_mismatch, 2},
        {good.substr(0, good.size() - 1), 2, file_error::short_data, 2},
        {good.substr(0, 3), 2, file_error::short_header, 0},
        {std::string("\xff\xff\0\0", 4), 65535, file_error::short_data, 65535},
        {std::string(), 2, file_error::short_header, 0},
        // Values the online normalisation would turn into NaN frames.
        {feat_test::cms_bytes(2, {1.5f, NAN}, {0.25f, 4.0f}), 2, file_error::bad_value, 2},
        {feat_test::cms_bytes(2, {1.5f, -2.0f}, {INFINITY, 4.0f}), 2, file_error::bad_value, 2},
        {feat_test::cms_bytes(2, {1.5f, -2.0f}, {0.25f, -1.0f}), 2, file_error::bad_value, 2},
    };
    // Bytes after the last variance are ignored: the case with a tail must read exactly like the
    // plain file.
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        yk_asr_feature::cms_file f;
        EXPECT_EQ(yk_asr_feature::read_cms(in, c.expected, f), c.result) << c.bytes.size();
        EXPECT_EQ(f.dim, c.dim);
        if (c.result == file_error::none) {
            EXPECT_EQ(f.means()[0], 1.5f);
            EXPECT_EQ(f.means()[1], -2.0f);
            EXPECT_EQ(f.vars()[0], 0.25f);
            EXPECT_EQ(f.vars()[1], 4.0f);
        } else {
            EXPECT_TRUE(f.values.empty());
        }
    }
}

TEST(FeatureDataFiles, HldaFileLayout) {
    const std::string good = feat_test::hlda_bytes(3, 2, {1, 2, 3, 4, 5, 6.5});
    // Two 32-bit sizes, then 2 rows of 3 doubles, 56 bytes in all. The cuts at 55 and 7 bytes each
    // fall one short of a complete part.
    ASSERT_EQ(good.size(), 8u + 48u);
    // Swapped sizes are a mismatch although 2 x 3 and 3 x 2 need the same number of values, and a
    // negative size is refused even when the caller expects that very number.
    struct {
        std::string bytes;
        int32_t in, out;
        file_error result;
    } cases[] = {
        {good, 3, 2, file_error::none},
        {good, 2, 3, file_error::dim_mismatch},
        {good.substr(0, 55), 3, 2, file_error::short_data},
        {good.substr(0, 7), 3, 2, file_error::short_header},
        {feat_test::hlda_bytes(-3, 2, {}), -3, 2, file_error::dim_mismatch},
        // A header announcing 2^31 values costs no more than the bytes present.
        {feat_test::hlda_bytes(65536, 32768, {1.0}), 65536, 32768, file_error::short_data},
        {feat_test::hlda_bytes(3, 2, {1, 2, 3, 4, NAN, 6.5}), 3, 2, file_error::bad_value},
        {feat_test::hlda_bytes(3, 2, {1, -INFINITY, 3, 4, 5, 6.5}), 3, 2, file_error::bad_value},
        // Finite doubles that the float projection turns into infinities (FLT_MAX is
        // about 3.4e38); such values come from flipped exponent bits.
        {feat_test::hlda_bytes(3, 2, {1, 2, 3, 4, 5, 1e39}), 3, 2, file_error::bad_value},
        {feat_test::hlda_bytes(3, 2, {1, 2, -5.8e42, 4, 5, 6.5}), 3, 2, file_error::bad_value},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        yk_asr_feature::hlda_file f;
        EXPECT_EQ(yk_asr_feature::read_hlda(in, c.in, c.out, f), c.result) << c.bytes.size();
        if (c.result == file_error::none) {
            EXPECT_EQ(f.matrix, (std::vector<double>{1, 2, 3, 4, 5, 6.5}));
        } else {
            EXPECT_TRUE(f.matrix.empty());
        }
    }
}

}  // namespace
