/*
 * Keys are hashed to a slot, and each slot is a binary search tree ordered by xtree_key_compare.
 * Lookups and inserts share find_link, which returns the address of the pointer to follow or fill,
 * so an empty slot needs no special case. Nodes are not removed one by one; the pool releases them
 * together. Balancing and the XDB export both walk a slot through collect, and balancing changes
 * only the depth of a slot, not what a lookup finds.
 */
#include "networks/segmenter/xtree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "networks/segmenter/xdb.h"

// Zero means the same bytes and the same length. After an equal common part the shorter key comes
// first: "ab" against "abc" compares two bytes and returns 2 - 3 = -1.
int xtree_key_compare(const char* query, int qlen, const char* key, int klen) {
    const int common = std::min(qlen, klen);
    const int c = common > 0 ? std::memcmp(query, key, static_cast<std::size_t>(common)) : 0;
    return c != 0 ? c : qlen - klen;
}

xtree_t xtree_new(int base, int prime) {
    pool_t p = pool_new();
    if (p == nullptr) return nullptr;
    // The header lives in its own pool, so one pool_free releases it with everything else.
    auto* xt = static_cast<xtree_t>(pmalloc_z(p, sizeof(xtree_st)));
    if (xt == nullptr) {
        pool_free(p);
        return nullptr;
    }
    xt->p = p;
    xt->base = base != 0 ? base : 999983;
    xt->prime = prime > 0 ? prime : 31;
    xt->count = 0;
    // Zeroed slots are empty trees, which find_link relies on to stop.
    xt->trees = static_cast<node_t*>(pmalloc_z(p, static_cast<int>(sizeof(node_t)) * xt->prime));
    if (xt->trees == nullptr) {
        pool_free(p);
        return nullptr;
    }
    return xt;
}

void xtree_free(xtree_t xt) {
    if (xt != nullptr) pool_free(xt->p);
}

namespace {

// The link that holds `key` or where it would be inserted.
node_t* find_link(xtree_t xt, const char* key, int len) {
    node_t* link = &xt->trees[xdb_slot_of(xt->base, xt->prime, key, len)];
    while (*link != nullptr) {
        const int c = xtree_key_compare(key, len, (*link)->key, (*link)->klen);
        if (c == 0) break;
        link = c > 0 ? &(*link)->right : &(*link)->left;
    }
    return link;
}

void collect(node_t node, std::vector<node_t>& out) {
    // Iterative: a degenerate tree from sorted input can be deep.
    std::vector<node_t> stack;
    if (node != nullptr) stack.push_back(node);
    while (!stack.empty()) {
        node_t n = stack.back();
        stack.pop_back();
        out.push_back(n);
        // The right child is pushed first so that the left subtree is popped first: a root m with
        // children c and t gives m, c, t.
        if (n->right != nullptr) stack.push_back(n->right);
        if (n->left != nullptr) stack.push_back(n->left);
    }
}

// Overwrites both children of every node in the range, so the old links do not matter, but the
// nodes must be sorted by key. Seven nodes put index 3 at the root with 0..2 and 4..6 below it;
// halving keeps the recursion shallow.
node_t relink(std::vector<node_t>& nodes, int low, int high) {
    if (low > high) return nullptr;
    const int mid = (low + high) / 2;
    node_t root = nodes[static_cast<std::size_t>(mid)];
    root->left = relink(nodes, low, mid - 1);
    root->right = relink(nodes, mid + 1, high);
    return root;
}

}  // namespace

void xtree_nput(xtree_t xt, void* value, int vlen, const char* key, int len) {
    if (xt == nullptr || key == nullptr || len <= 0) return;
    node_t* link = find_link(xt, key, len);
    // A null value is stored here too: the node stays and later reads of the key return null.
    if (*link != nullptr) {
        (*link)->value = value;
        (*link)->vlen = vlen;
        return;
    }
    if (value == nullptr) return;
    auto* node = static_cast<node_t>(pmalloc_z(xt->p, sizeof(node_st)));
    if (node == nullptr) return;
    // The node is linked in only after its key copy exists, so running out of memory leaves the
    // tree as it was.
    node->key = pstrndup(xt->p, key, len);
    if (node->key == nullptr) return;
    node->klen = len;
    node->value = value;
    node->vlen = vlen;
    *link = node;
}

void xtree_put(xtree_t xt, const char* value, const char* key) {
    if (key == nullptr) return;
    xtree_nput(xt, const_cast<char*>(value), value != nullptr ? static_cast<int>(std::strlen(value)) : 0, key,
               static_cast<int>(std::strlen(key)));
}

void* xtree_nget(xtree_t xt, const char* key, int len, int* vlen) {
    if (xt == nullptr || key == nullptr || len <= 0) return nullptr;
    node_t node = *find_link(xt, key, len);
    if (node == nullptr) return nullptr;
    // Written only for a present key, so callers must not read it after a miss.
    if (vlen != nullptr) *vlen = node->vlen;
    return node->value;
}

void* xtree_get(xtree_t xt, const char* key, int* vlen) {
    if (key == nullptr) return nullptr;
    return xtree_nget(xt, key, static_cast<int>(std::strlen(key)), vlen);
}

namespace {
void balance_slots(xtree_t xt);
}  // namespace

void xtree_optimize(xtree_t xt) {
    if (xt == nullptr) return;
    try {
        balance_slots(xt);
    } catch (const std::bad_alloc&) {
        // Slots not yet balanced keep their (valid) shape.
    }
}

namespace {

void balance_slots(xtree_t xt) {
    std::vector<node_t> nodes;
    for (int i = 0; i < xt->prime; ++i) {
        nodes.clear();
        // Only collecting allocates, and it precedes any change of links, so a bad_alloc cannot
        // leave a slot half rebuilt.
        collect(xt->trees[i], nodes);
        if (nodes.size() <= 2) continue;
        std::sort(nodes.begin(), nodes.end(), [](node_t a, node_t b) {
            return xtree_key_compare(a->key, a->klen, b->key, b->klen) < 0;
        });
        xt->trees[i] = relink(nodes, 0, static_cast<int>(nodes.size()) - 1);
    }
}

}  // namespace

int xtree_to_xdb(xtree_t xt, const char* fpath) {
    if (xt == nullptr) return -1;
    xdb_t x = xdb_create(fpath, xt->base, xt->prime);
    if (x == nullptr) return -1;
    const int rc = xtree_write_xdb(xt, x);
    // The file is closed even after a failed write, and a failing close turns a successful write
    // into -1.
    return xdb_close(x) == 0 ? rc : -1;
}

int xtree_write_xdb(xtree_t xt, xdb_t x) {
    if (xt == nullptr || x == nullptr || xdb_buffer_writes(x) != 0) return -1;
    std::vector<node_t> nodes;
    bool ok = true;
    try {
        for (int i = 0; i < xt->prime && ok; ++i) {
            nodes.clear();
            collect(xt->trees[i], nodes);  // pre-order: node, left subtree, right subtree
            for (node_t n : nodes) {
                // Leaving out a long key is not a failure; the result can still be 0.
                if (n->klen > XDB_MAXKLEN) continue;
                if (xdb_nput(x, n->value, static_cast<unsigned int>(n->vlen), n->key, n->klen) != 0) {
                    ok = false;
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    return ok ? 0 : -1;
}
