/*
 * Checks a tree of named nodes holding text values, reached by paths that accept both '.' and '/'
 * as separators. set_category moves the point from which relative paths start, and the create flag
 * decides whether a missing node may be made on the way. Each test builds its own tree, so no
 * state passes between them.
 */
#include "base/prop_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base_tools::prop_tree;

std::vector<std::string> names(prop_tree::key_iterator it) {
    std::vector<std::string> out;
    for (const char* n; (n = it.next()) != nullptr;) out.push_back(n);
    return out;
}

TEST(PropTreeTest, CreateFlagControlsNewNodes) {
    prop_tree tree;
    EXPECT_FALSE(tree.set_value("a.b", "1", false));
    EXPECT_EQ(tree.get_value("a.b"), nullptr);
    EXPECT_FALSE(tree.set_category("a", false));
    EXPECT_TRUE(tree.set_value("a.b", "1", true));
    EXPECT_TRUE(tree.set_value("a.b", "2", false));  // existing node: no creation needed
    EXPECT_STREQ(tree.get_value("a/b"), "2");
    EXPECT_TRUE(tree.set_category("x.y", true));
    EXPECT_STREQ(tree.get_category(), "/x/y");
    EXPECT_TRUE(tree.set_value("z", "3", true));  // relative to the current category
    EXPECT_STREQ(tree.get_value("/x/y/z"), "3");
    // x was made only on the way to y and has no value, so it is not reported, while z with its
    // value is.
    EXPECT_FALSE(tree.has_category("/x"));
    EXPECT_TRUE(tree.has_category("/x/y/z"));
}

TEST(PropTreeTest, PathsOfOnlySeparatorsNameTheirStart) {
    prop_tree tree;
    ASSERT_TRUE(tree.set_category("/a", true));
    // A path of separators alone adds no name, so the value lands on the current category, /a.
    ASSERT_TRUE(tree.set_value("./.", "v", true));
    EXPECT_STREQ(tree.get_value("/a"), "v");
    EXPECT_TRUE(tree.set_category("/", false));
    EXPECT_STREQ(tree.get_category(), "/");
    EXPECT_FALSE(tree.set_category("", false));
    EXPECT_FALSE(tree.set_category(nullptr, false));
    EXPECT_EQ(tree.get_value(nullptr), nullptr);
}

TEST(PropTreeTest, NamesAreCaseSensitiveAndNewestFirst) {
    prop_tree tree;
    for (const char* k : {"b", "B", "a", "b"}) ASSERT_TRUE(tree.set_value(k, k, true));
    // Setting "b" a second time does not move it to the front.
    EXPECT_EQ(names(tree.get_sub_categorys()), (std::vector<std::string>{"a", "B", "b"}));
    EXPECT_STREQ(tree.get_value("B"), "B");
    tree.clear();
    EXPECT_TRUE(names(tree.get_sub_categorys()).empty());
    EXPECT_EQ(names(prop_tree::key_iterator()), std::vector<std::string>{});
}

TEST(PropTreeTest, LargeTreesAreFreedWithoutRecursion) {
    prop_tree tree;
    std::string deep;
    // Freeing this chain by recursion would take a stack frame for each of the 20000 levels.
    for (int i = 0; i < 20000; ++i) deep += "/n";
    ASSERT_TRUE(tree.set_value(deep.c_str(), "leaf", true));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(tree.set_value(("w" + std::to_string(i)).c_str(), "", true));
    EXPECT_STREQ(tree.get_value(deep.c_str()), "leaf");
    EXPECT_STREQ(tree.get_value("w0"), "");
}

}  // namespace
