// The extractor's projection and normalisation files, against bytes laid out by hand.
#include "feature_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("enkit_features_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
void put(std::string& b, T v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    b.append(bytes, sizeof v);
}

TEST(FeatureFiles, LayOutTheHeaderAndValues) {
    const std::string hlda = temp_path("en.hlda"), cms = temp_path("en.cms");
    ASSERT_EQ(enkit::write_hlda_file(hlda, {0.5, -2.0, 3.25, 0.0, 1.0, -0.125}, 3, 2), 0);
    std::string expected;
    put<int32_t>(expected, 3);
    put<int32_t>(expected, 2);
    for (const double v : {0.5, -2.0, 3.25, 0.0, 1.0, -0.125}) put<double>(expected, v);
    EXPECT_EQ(read_bytes(hlda), expected);

    ASSERT_EQ(enkit::write_cms_file(cms, {1.5, -0.25}, {2.0, 0.5}), 0);
    expected.clear();
    put<uint16_t>(expected, 2);
    put<uint16_t>(expected, 0);
    for (const float v : {1.5f, -0.25f, 2.0f, 0.5f}) put<float>(expected, v);
    EXPECT_EQ(read_bytes(cms), expected);
    std::filesystem::remove(hlda);
    std::filesystem::remove(cms);

    EXPECT_EQ(enkit::write_hlda_file(hlda, {1.0, 2.0}, 3, 2), -1);  // not 3 x 2 values
    EXPECT_EQ(enkit::write_cms_file(cms, {1.0}, {1.0, 2.0}), -1);
}

// /dev/full takes the file open but refuses every byte: a few bytes stay in the stream's
// buffer until it closes, and that failure must be reported too.
TEST(FeatureFiles, AFullDiskIsAFailure) {
    EXPECT_EQ(enkit::write_hlda_file("/dev/full", {1.0, 2.0}, 2, 1), -1);
    EXPECT_EQ(enkit::write_cms_file("/dev/full", {0.0, 0.0}, {1.0, 1.0}), -1);
}

}  // namespace
