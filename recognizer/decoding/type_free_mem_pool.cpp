/*
 * Hands out fixed-size pieces of large blocks and takes them back through a linked list threaded
 * through the freed pieces. A request is served first from that list, then from the block being
 * carved, then from a block kept by recycle(), and last from a newly allocated one. Element
 * addresses stay valid until purge_memory(), recycle() or the destructor, after which the same
 * memory may be released or handed out again.
 */
#include "recognizer/decoding/type_free_mem_pool.h"

#include "base/big_block.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace DX_SR {
namespace {

// Links are copied bytewise: an untyped element size need not be a multiple of 8,
// so a link may sit at an address not aligned for a pointer.
void* load_link(const void* node) {
  void* next = nullptr;
  std::memcpy(&next, node, sizeof next);
  return next;
}

void store_link(void* node, void* next) { std::memcpy(node, &next, sizeof next); }

}  // namespace

TypeFreeMemPool::TypeFreeMemPool(std::size_t elem_size_in, std::size_t init_count,
                                 std::size_t grow_count_in)
    : elem_size(elem_size_in < sizeof(pool_list_node) ? sizeof(pool_list_node) : elem_size_in),
      grow_count(grow_count_in == 0 ? 1 : grow_count_in) {
  if (init_count > 0 && !grow(init_count)) throw std::runtime_error("error to get memory ");
}

TypeFreeMemPool::~TypeFreeMemPool() { purge_memory(); }

bool TypeFreeMemPool::grow(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / elem_size) return false;
  const std::size_t bytes = elem_size * count;
  void* block = base_tools::big_alloc(bytes);
  if (block == nullptr) return false;
  try {
    // Both reservations come before the pushes, so the push_backs below cannot throw and the block
    // is either recorded in both vectors or given back here.
    blocks.reserve(blocks.size() + 1);
    block_bytes.reserve(blocks.size() + 1);
  } catch (...) {
    base_tools::big_free(block, bytes);
    return false;
  }
  blocks.push_back(block);
  block_bytes.push_back(bytes);
  // A new block comes after every kept one: those are all used up by now.
  linked = blocks.size();
  start_run(static_cast<char*>(block), bytes);
  return true;
}

void* TypeFreeMemPool::malloc(const bool&) { return get_element(); }

void* TypeFreeMemPool::get_element() {
  if (free_head != nullptr) return pop_from_list();
  if (run_left == 0 && linked < blocks.size()) {
    start_run(static_cast<char*>(blocks[linked]), block_bytes[linked]);
    ++linked;
  }
  // One start_run above is enough, as a block holds at least one element: grow_count is at least 1
  // and grow() is not called with an init_count of 0.
  if (run_left == 0 && !grow(grow_count)) throw std::runtime_error("error to get more memory ");
  --run_left;
  run_top -= elem_size;
  return run_top;
}

void TypeFreeMemPool::start_run(char* first, std::size_t bytes) {
  // With 24-byte elements and a block of 240 bytes, run_left is 10 and run_top is first + 240; the
  // first request returns first + 216 and the tenth returns first.
  run_left = bytes / elem_size;
  run_top = first + run_left * elem_size;
}

void TypeFreeMemPool::free(void* element) { return_element(element); }

void TypeFreeMemPool::return_element(void* element) {
  if (element != nullptr) add_2_list(element);
}

void TypeFreeMemPool::purge_memory() {
  for (std::size_t i = 0; i < blocks.size(); ++i) base_tools::big_free(blocks[i], block_bytes[i]);
  blocks.clear();
  blocks.shrink_to_fit();
  block_bytes.clear();
  block_bytes.shrink_to_fit();
  linked = 0;
  free_head = nullptr;
  run_left = 0;
  run_top = nullptr;
}

void TypeFreeMemPool::recycle() {
  // The free list must go too: its elements lie in blocks about to be carved again, and keeping it
  // would hand out the same address twice.
  free_head = nullptr;
  linked = 0;
  run_left = 0;
  run_top = nullptr;
}

void TypeFreeMemPool::add_2_list(void* node) {
  store_link(node, free_head);
  free_head = node;
}

void* TypeFreeMemPool::pop_from_list() {
  void* node = free_head;
  if (node != nullptr) free_head = load_link(node);
  return node;
}

}  // namespace DX_SR
