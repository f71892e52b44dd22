/*
 * Hands out fixed-size elements from malloc'ed blocks through a stack of free pointers. getElem
 * pops the top and calls grow only when the stack is empty, while returnElem pushes the pointer
 * back. The stack array has room for every element, so a return needs no allocation. Blocks are
 * kept until purge_memory, which the destructor also runs.
 */
#include "recognizer/decoding/block_mem_pool.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace Juicer {

BlockMemPool::BlockMemPool(int elem_size, int elems_per_block, int max_elems)
    : maxElems(max_elems < 0 ? 0 : max_elems),
      elemSize(elem_size < 1 ? 1 : elem_size),
      elemsPerBlock(elems_per_block < 1 ? 1 : elems_per_block),
      blockSize(0),
      nTotalElems(0),
      nFreeElems(0),
      nUsedElems(0),
      nBlocks(0),
      nAllocs(0),
      nFrees(0),
      blocks(nullptr),
      freeElems(nullptr) {
  // Multiplied in 64 bits so that a product past INT_MAX can be detected.
  const long long size = static_cast<long long>(elemSize) * elemsPerBlock;
  blockSize = size > INT_MAX ? 0 : static_cast<int>(size);  // 0: every growth fails
}

BlockMemPool::~BlockMemPool() { purge_memory(); }

bool BlockMemPool::grow() {
  if (blockSize == 0 || nTotalElems > INT_MAX - elemsPerBlock || nBlocks == INT_MAX) return false;
  const int total = nTotalElems + elemsPerBlock;
  void** free_list = static_cast<void**>(std::realloc(freeElems, sizeof(void*) * static_cast<size_t>(total)));
  if (free_list == nullptr) {
    std::fprintf(stderr, "src/BlockMemPool:%d:freeElems\n", __LINE__);
    return false;
  }
  // Stored at once, since realloc may have released the old array; if a later step fails, the
  // counts still describe the old pool.
  freeElems = free_list;
  char** block_list = static_cast<char**>(std::realloc(blocks, sizeof(char*) * static_cast<size_t>(nBlocks + 1)));
  if (block_list == nullptr) return false;
  blocks = block_list;
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(blockSize)));
  if (block == nullptr) return false;
  blocks[nBlocks] = block;
  // Filling from index 0 relies on getElem growing only at nFreeElems 0; otherwise free entries
  // would be overwritten.
  for (int i = 0; i < elemsPerBlock; ++i) freeElems[i] = block + static_cast<long long>(i) * elemSize;
  nTotalElems = total;
  nFreeElems += elemsPerBlock;
  nBlocks += 1;
  return true;
}

void* BlockMemPool::getElem() {
  if (maxElems != 0 && nUsedElems >= maxElems) return nullptr;
  if (nFreeElems == 0 && !grow()) return nullptr;
  nFreeElems -= 1;
  nUsedElems += 1;
  nAllocs += 1;
  return freeElems[nFreeElems];
}

void BlockMemPool::returnElem(void* elem) {
  // Every element ever handed out fits: the list holds nTotalElems entries.
  if (elem == nullptr || nFreeElems >= nTotalElems) return;
  freeElems[nFreeElems] = elem;
  nFreeElems += 1;
  nUsedElems -= 1;
  nFrees += 1;
}

void BlockMemPool::purge_memory() {
  for (int i = 0; i < nBlocks; ++i) std::free(blocks[i]);
  std::free(blocks);
  std::free(freeElems);
  blocks = nullptr;
  freeElems = nullptr;
  // With zero counts and null arrays the next getElem grows afresh; pointers handed out earlier
  // are now dangling.
  nTotalElems = nFreeElems = nUsedElems = nBlocks = nAllocs = nFrees = 0;
}

}  // namespace Juicer
