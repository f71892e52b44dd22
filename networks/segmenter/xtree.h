#pragma once

// In-memory dictionary: a hash table of binary search trees whose nodes live in the
// tree's own pool. Keys are copied; values are not (callers keep them alive, usually in
// the same pool). One thread at a time writes; readers may share a tree nobody writes.
#include "networks/segmenter/pool.h"

struct tree_node {
    char* key;  // zero-terminated copy
    int klen;   // key length in bytes (keys may hold zero bytes)
    void* value;
    int vlen;
    tree_node* left;
    tree_node* right;
};
typedef tree_node node_st;
typedef tree_node* node_t;

struct xtree_st {
    pool_t p;
    int base;      // hash seed
    int prime;     // number of slots
    int count;     // kept at 0
    node_t* trees; // `prime` roots
};
typedef xtree_st* xtree_t;

/// A tree with seed `base` (999983 when 0) and `prime` slots (31 when 0 or negative);
/// null when memory runs out.
xtree_t xtree_new(int base, int prime);
void xtree_free(xtree_t xt);
/// Sets the value of a key (`len` bytes): a present key takes the new pointer and length;
/// a new key gets a node only when `value` is not null. Nothing for a null tree or key,
/// or `len` <= 0.
void xtree_nput(xtree_t xt, void* value, int vlen, const char* key, int len);
/// xtree_nput with a zero-terminated value and key.
void xtree_put(xtree_t xt, const char* value, const char* key);
/// The value pointer of a key, its length in `*vlen` when given; null when absent.
void* xtree_nget(xtree_t xt, const char* key, int len, int* vlen);
void* xtree_get(xtree_t xt, const char* key, int* vlen);
/// Rebuilds every slot holding more than two nodes as a balanced tree.
void xtree_optimize(xtree_t xt);
/// Writes the tree as a new XDB file at `fpath` (which must not exist; mode 0600):
/// every node of every slot in pre-order. Returns 0, or -1 when the file cannot be
/// created or written.
int xtree_to_xdb(xtree_t xt, const char* fpath);
/// Puts every node of the tree into an XDB file opened for writing (pre-order per slot;
/// keys over 240 bytes are left out). 0, or -1 when a write failed.
int xtree_write_xdb(xtree_t xt, struct xdb_st* x);

/// Order of a query against a stored key: lexicographic bytes, then length.
int xtree_key_compare(const char* query, int qlen, const char* key, int klen);
