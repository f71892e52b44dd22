/*
 * Hashes text for table lookup and squashes scores to percentages.
 */
#include "recognizer/frame/sr_util.h"

#include <cmath>
#include <cstdint>

namespace DX_SR {

std::size_t str_hash::operator()(const char* text) const {
  std::uint32_t h = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    h = 5u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
  }
  return static_cast<std::size_t>(h);
}

int sigmod(float x, float y) {
  const float angle = std::atan(x + y);
  // A huge negative sum gives about -0.0015 here, which the truncating cast turns into 0; a sum of
  // 0 gives 50.
  const double v = static_cast<double>(angle) / 3.1415 * 100.0 + 50.0;
  return static_cast<int>(static_cast<float>(v));
}

}  // namespace DX_SR
