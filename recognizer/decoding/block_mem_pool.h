#pragma once

// Untyped pool of fixed-size elements carved from blocks, with a stack-shaped free
// list: the element returned last is handed out next, and a fresh block hands out its
// elements from the highest address down. Nothing is constructed in the elements; an
// element is aligned only as its block start plus a multiple of the element size.
// One pool, one thread: no lock.

namespace Juicer {

class BlockMemPool {
 public:
  /// max_elems 0 means no limit on elements in use at once. No memory is taken yet.
  BlockMemPool(int elem_size, int elems_per_block, int max_elems);
  virtual ~BlockMemPool();
  BlockMemPool(const BlockMemPool&) = delete;
  BlockMemPool& operator=(const BlockMemPool&) = delete;

  /// An element, or null when the limit is reached or memory for a new block (or
  /// for the grown free list) cannot be had; a failed growth leaves the pool as it was.
  void* getElem();
  /// Takes an element back; it must come from this pool and be in use.
  void returnElem(void* elem);
  void* malloc() { return getElem(); }
  void free(void* elem) { returnElem(elem); }

  /// Frees every block and both arrays; the sizes and the limit stay.
  void purge_memory();

  int used_count() const { return nUsedElems; }
  int free_count() const { return nFreeElems; }
  int block_count() const { return nBlocks; }
  int total_count() const { return nTotalElems; }

 private:
  bool grow();

  int maxElems;        // limit on elements in use at once; 0 for none
  int elemSize;        // bytes per element
  int elemsPerBlock;   // elements added at each growth
  int blockSize;       // elemSize * elemsPerBlock
  int nTotalElems;     // elements in all blocks
  int nFreeElems;      // entries of the free list
  int nUsedElems;      // handed out and not returned
  int nBlocks;         // blocks allocated
  int nAllocs;         // elements handed out so far (statistics)
  int nFrees;          // elements returned so far (statistics)
  char** blocks;       // nBlocks block pointers
  void** freeElems;    // capacity nTotalElems; entries [0, nFreeElems) are free
};

}  // namespace Juicer
