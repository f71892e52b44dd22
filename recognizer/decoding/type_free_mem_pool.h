#pragma once

// Untyped pool of fixed-size elements carved from large blocks. Freed elements go on
// an intrusive free list (the first 8 bytes of a free element hold the link), so an
// element costs one pop or push and the allocator is called once per block. A block
// is handed out from its top down only as elements are asked for, after the freed
// ones: the order a fully linked block would give, without writing a link into every
// element of a large block (and faulting in its pages) before the first is used.
// One pool, one thread: no lock.

#include <cstddef>
#include <vector>

namespace DX_SR {

class TypeFreeMemPool {
 public:
  /// View of a free element: its first 8 bytes are the link to the next free one.
  struct pool_list_node {
    pool_list_node* next;
  };

  /// elem_size is raised to 8 when below. With init_count > 0 one block of
  /// elem_size * init_count bytes is taken at once; throws std::runtime_error
  /// "error to get memory " when it cannot be had. grow_count (at least 1 is used)
  /// is the number of elements of every later block.
  TypeFreeMemPool(std::size_t elem_size, std::size_t init_count, std::size_t grow_count);
  ~TypeFreeMemPool();
  TypeFreeMemPool(const TypeFreeMemPool&) = delete;
  TypeFreeMemPool& operator=(const TypeFreeMemPool&) = delete;

  /// Pops a free element, taking a new block when the list is dry; throws
  /// std::runtime_error "error to get more memory " when that block cannot be had
  /// (the pool keeps what it had). The flag is not used.
  void* malloc(const bool& construct = true);
  void* get_element();

  /// Pushes an element handed out by this pool; null is ignored.
  void free(void* element);
  void return_element(void* element);

  /// Gives every block back; every element handed out before becomes invalid.
  void purge_memory();
  /// Takes every element back at once but keeps the blocks: the next requests are
  /// served from them, block by block in the order they were taken, before any new
  /// block is taken. Every element handed out before becomes invalid. For owners that
  /// drop all their elements together (one utterance's records) and refill the pool
  /// soon after, so that the blocks are not freed and taken again each time.
  void recycle();

  std::size_t element_size() const { return elem_size; }
  std::size_t block_count() const { return blocks.size(); }

 protected:
  /// Pushes one element (given as its address).
  void add_2_list(void* node);
  /// Pops one element, or null when the list is empty.
  void* pop_from_list();

 private:
  bool grow(std::size_t count);
  /// Makes the elements of a block of `bytes` at first the run handed out next.
  void start_run(char* first, std::size_t bytes);

  std::vector<void*> blocks;    // every block taken from the allocator; owned
  std::vector<std::size_t> block_bytes;  // size of each block
  std::size_t linked = 0;       // blocks[0, linked) have been started as runs since the last recycle
  void* free_head = nullptr;    // top of the free list (elements given back); null when empty
  char* run_top = nullptr;      // the run's next element lies just below this address
  std::size_t run_left = 0;     // elements of the run not yet handed out
  std::size_t elem_size;        // bytes per element, at least 8
  std::size_t grow_count;       // elements per block taken when the list runs dry
};

}  // namespace DX_SR
