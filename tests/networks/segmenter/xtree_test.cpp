/*
 * Checks the in-memory search tree by storing, replacing and looking up keys, and then by
 * rebalancing a tree grown from sorted input. Keys are spread over slots, each the root of a
 * binary tree, so a single slot puts every key in one tree whose shape can be measured. Lookups
 * return the very pointer that was stored, so values must outlive the tree.
 */
#include "networks/segmenter/xtree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int depth(node_t n) { return n == nullptr ? 0 : 1 + std::max(depth(n->left), depth(n->right)); }

TEST(Xtree, StoresFindsAndReplacesValues) {
    xtree_t xt = xtree_new(0, 0);
    ASSERT_NE(xt, nullptr);
    EXPECT_EQ(xt->base, 999983);
    EXPECT_EQ(xt->prime, 31);
    char one[] = "one", two[] = "two";
    xtree_nput(xt, one, 3, "ab", 2);
    xtree_nput(xt, nullptr, 0, "new", 3);  // a new key needs a value
    int vlen = 0;
    EXPECT_EQ(xtree_nget(xt, "ab", 2, &vlen), one);
    EXPECT_EQ(vlen, 3);
    EXPECT_EQ(xtree_nget(xt, "new", 3, nullptr), nullptr);
    EXPECT_EQ(xtree_nget(xt, "a", 1, nullptr), nullptr);    // a prefix is another key
    EXPECT_EQ(xtree_nget(xt, "abc", 3, nullptr), nullptr);  // so is a longer one
    xtree_put(xt, two, "ab");
    EXPECT_EQ(xtree_get(xt, "ab", nullptr), two);
    // An empty key is not stored, even with a valid value.
    xtree_nput(xt, one, 3, "", 0);
    EXPECT_EQ(xtree_nget(xt, "", 0, nullptr), nullptr);
    xtree_free(xt);
}

TEST(Xtree, OptimizeBalancesEverySlot) {
    xtree_t xt = xtree_new(0, 1);  // one slot: sorted input makes a chain
    static char value[] = "v";
    std::vector<std::string> keys;
    // Equal lengths and rising numbers make each key larger than the last, so every insert goes
    // one level deeper.
    for (int i = 0; i < 100; ++i) keys.push_back("k" + std::to_string(1000 + i));
    for (const auto& k : keys) xtree_nput(xt, value, 1, k.data(), static_cast<int>(k.size()));
    EXPECT_EQ(depth(xt->trees[0]), 100);
    xtree_optimize(xt);
    EXPECT_EQ(depth(xt->trees[0]), 7);  // ceil(log2(101))
    EXPECT_EQ(std::string(xt->trees[0]->key), "k1049");  // the middle, (0 + 99) / 2
    for (const auto& k : keys) EXPECT_EQ(xtree_nget(xt, k.data(), static_cast<int>(k.size()), nullptr), value) << k;
    xtree_free(xt);
}

}  // namespace
