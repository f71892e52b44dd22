/*
 * Turns alphabet pointers into byte strings and back, using one process-wide set of issued
 * pointers behind a mutex.
 */
#include "recognizer/alt_decoders/alphabet_handles.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace DX_SR {
namespace {

// A local static is built on first use, so it is ready even during static initialisation.
std::mutex& handles_lock() {
  static std::mutex m;
  return m;
}

std::unordered_set<const Alphabet*>& handles() {
  static std::unordered_set<const Alphabet*> set;
  return set;
}

}  // namespace

std::string alphabet_handle_bytes(const Alphabet* alphabet) {
  {
    std::lock_guard<std::mutex> lock(handles_lock());
    if (alphabet != nullptr) handles().insert(alphabet);
  }
  // A null pointer still gives full-length bytes but is not recorded.
  std::string bytes(sizeof(alphabet), '\0');
  std::memcpy(bytes.data(), &alphabet, sizeof(alphabet));
  return bytes;
}

Alphabet* alphabet_from_handle(const std::string& data) {
  if (data.size() < sizeof(Alphabet*)) return nullptr;
  const Alphabet* p = nullptr;
  std::memcpy(&p, data.data(), sizeof(p));
  std::lock_guard<std::mutex> lock(handles_lock());
  if (p == nullptr || handles().count(p) == 0) return nullptr;
  return const_cast<Alphabet*>(p);
}

}  // namespace DX_SR
