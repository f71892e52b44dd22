#include "g2p/chinese/me_binsort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put_u32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
std::string entry(const std::string& text, float weight) {
    std::string e = text;
    e.append(reinterpret_cast<const char*>(&weight), 4);
    return e;
}

constexpr long kBlockAt = 100;
constexpr long kBase = 2000;

// A hand-made model: template 0 alone has features. Class 0 owns offsets 0-2 (length
// correction 2: texts of 2, 3, 4 bytes), class 1 offsets 3-4 (correction 3: 3 and 4
// bytes); every other template and class owns none. Data at the base:
//   class 0, 2 bytes: "ab" 0.5, "cd" 1.0    bytes 0-11
//   class 0, 3 bytes: "xyz" 2.0             bytes 12-18
//   class 0, 4 bytes: none
//   class 1, 3 bytes: "abc" -1.0, "xyz" 0.25 bytes 19-32
//   class 1, 4 bytes: "abcd" 3.0            bytes 33-40
std::string model_file(uint8_t first_boundary = 0, uint32_t end_offset = 41) {
    std::string block(kMeBlockSize, '\0');
    const uint32_t offsets[6] = {0, 12, 19, 19, 33, end_offset};
    for (int i = 0; i < kMeOffsets; ++i) put_u32(block, 4 * i, offsets[std::min(i, 5)]);
    block[1318] = static_cast<char>(first_boundary);
    block[1319] = 3;
    for (int b = 2; b < kMeBoundaries; ++b) block[1318 + b] = 5;
    block[1347] = 2;
    block[1348] = 3;
    std::string file(kBase, '\0');
    file.replace(kBlockAt, kMeBlockSize, block);
    file += entry("ab", 0.5f) + entry("cd", 1.0f) + entry("xyz", 2.0f) + entry("abc", -1.0f) + entry("xyz", 0.25f) +
            entry("abcd", 3.0f);
    return file;
}

struct model_rig {
    explicit model_rig(const std::string& bytes) {
        file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        lib.file = file;
        lib.base = kBase;
        handle = TextInitialCHS(&lib, 0);
    }
    ~model_rig() {
        TextFreeCHS(handle);
        std::fclose(file);
    }
    FILE* file;
    TTEXTLIBCHS lib{};
    TTEXTHANDLECHS* handle;
};

struct item_rig {
    explicit item_rig(const std::vector<const char*>& texts) : features(texts.size()), probs(texts.size()) {
        for (size_t k = 0; k < texts.size(); ++k) {
            features[k].assign(kMeTemplates, "");
            features[k][0] = texts[k];
            items.push_back(MEITEM{features[k].data(), probs[k], 2, 9});
        }
    }
    std::vector<std::vector<const char*>> features;
    std::vector<double[2]> probs;
    std::vector<MEITEM> items;
};

double logistic(double a, double b) { return std::exp(a) / (std::exp(a) + std::exp(b)); }

TEST(me_binsort, weights_of_found_features_decide_each_position) {
    model_rig rig(model_file());
    MEBINSORT* model = MEBinSortInit(rig.file, kBlockAt);
    ASSERT_NE(model, nullptr);
    item_rig items({"cd", "xyz", "abcd", "zz"});
    const int context = 0;
    ASSERT_EQ(MEBinSortComputeProb(rig.handle, model, items.items.data(), 4, &context), 1);
    // "cd": class 0 gets 1.0, class 1 has no 2-byte texts.
    EXPECT_NEAR(items.probs[0][0], logistic(1.0, 0.0), 1e-12);
    EXPECT_EQ(items.items[0].best, 0);
    // "xyz": 2.0 against 0.25.
    EXPECT_NEAR(items.probs[1][1], logistic(0.25, 2.0), 1e-6);
    EXPECT_EQ(items.items[1].best, 0);
    // "abcd": no 4-byte texts in class 0; 3.0 in class 1.
    EXPECT_NEAR(items.probs[2][1], logistic(3.0, 0.0), 1e-6);
    EXPECT_EQ(items.items[2].best, 1);
    // Missing everywhere: all-zero scores, equal halves, class 0.
    EXPECT_DOUBLE_EQ(items.probs[3][0], 0.5);
    EXPECT_DOUBLE_EQ(items.probs[3][1], 0.5);
    EXPECT_EQ(items.items[3].best, 0);
    EXPECT_EQ(MEBinSortFree(model), 1);
}

TEST(me_binsort, lookup_adds_into_the_scores_of_its_templates) {
    model_rig rig(model_file());
    MEBINSORT* model = MEBinSortInit(rig.file, kBlockAt);
    ASSERT_NE(model, nullptr);
    item_rig items({"ab", "abc"});
    std::vector<double> scores = {10, 20, 30, 40};  // [class * count + item]
    MELookup(rig.handle, model, 0, items.items.data(), scores.data(), 2);
    EXPECT_EQ(scores, (std::vector<double>{10.5, 20, 30, 39}));
    // Templates from 14 on do nothing.
    MELookup(rig.handle, model, 14, items.items.data(), scores.data(), 2);
    EXPECT_EQ(scores, (std::vector<double>{10.5, 20, 30, 39}));
    MEBinSortFree(model);
}

TEST(me_binsort, zero_items_and_missing_arguments) {
    model_rig rig(model_file());
    MEBINSORT* model = MEBinSortInit(rig.file, kBlockAt);
    ASSERT_NE(model, nullptr);
    const int context = 0;
    item_rig items({"cd"});
    EXPECT_EQ(MEBinSortComputeProb(rig.handle, model, items.items.data(), 0, &context), 1);
    EXPECT_EQ(items.items[0].best, 9);  // untouched
    EXPECT_EQ(MEBinSortComputeProb(rig.handle, model, items.items.data(), 1, nullptr), 0);
    EXPECT_EQ(MEBinSortComputeProb(rig.handle, nullptr, items.items.data(), 1, &context), 0);
    EXPECT_EQ(MEBinSortComputeProb(rig.handle, model, nullptr, 1, &context), 0);
    EXPECT_EQ(MEBinSortInit(nullptr, 0), nullptr);
    EXPECT_EQ(MEBinSortFree(nullptr), 0);
    MEBinSortFree(model);
}

TEST(me_binsort, damaged_model_blocks) {
    {
        // Boundaries that run backwards.
        model_rig rig(model_file(4));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(MEBinSortInit(rig.file, kBlockAt), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! ME model block is damaged!\n");
    }
    {
        // A block cut short by the end of the file.
        model_rig rig(model_file().substr(0, kBlockAt + 600));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(MEBinSortInit(rig.file, kBlockAt), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! ME model block is damaged!\n");
    }
    {
        // Offsets that run past the file: the read fails and nothing is added.
        model_rig rig(model_file(0, 5000));
        MEBINSORT* model = MEBinSortInit(rig.file, kBlockAt);
        ASSERT_NE(model, nullptr);
        item_rig items({"abcd", "cd"});
        const int context = 0;
        ASSERT_EQ(MEBinSortComputeProb(rig.handle, model, items.items.data(), 2, &context), 1);
        EXPECT_DOUBLE_EQ(items.probs[0][0], 0.5);
        EXPECT_DOUBLE_EQ(items.probs[1][0], 0.5);
        MEBinSortFree(model);
    }
}

}  // namespace
