#pragma once

// Typed pool over TypeFreeMemPool: construction on malloc(true), destruction on free.
// purge_memory runs no destructors, so it suits trivially destructible records or
// owners that drop every element at once.

#include <new>

#include "recognizer/decoding/type_free_mem_pool.h"

namespace DX_SR {

template <class T>
class MemPool : public TypeFreeMemPool {
 public:
  MemPool(std::size_t init_count, std::size_t grow_count)
      : TypeFreeMemPool(sizeof(T), init_count, grow_count) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "blocks come from malloc");
  }
  ~MemPool() { purge_memory(); }

  /// An element, default-constructed when construct is true (raw otherwise).
  /// Throws std::runtime_error when memory runs out.
  T* malloc(const bool& construct) {
    void* p = TypeFreeMemPool::malloc(construct);
    if (p != nullptr && construct) return new (p) T();
    return static_cast<T*>(p);
  }

  /// Destroys and returns a non-null element; null is ignored.
  void free(T* element) {
    if (element != nullptr) element->~T();
    TypeFreeMemPool::free(element);
  }

  void purge_memory() { TypeFreeMemPool::purge_memory(); }
};

}  // namespace DX_SR
