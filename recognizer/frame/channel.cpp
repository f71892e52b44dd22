/*
 * Keeps the process-wide count of live channels through the base constructor and destructor,
 * supplies defaults that do nothing and report success, and moves word times later by the length
 * of removed audio.
 */
#include "recognizer/frame/channel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace DX_SR {

namespace {
std::atomic<std::size_t> g_live_channels{0};
}  // namespace

Channel::Channel() { ++g_live_channels; }

std::size_t Channel::live_count() { return g_live_channels.load(); }

int32_t Channel::remove_child_network(const std::string&) { return 0; }

int32_t Channel::set_main_beam(int) { return 0; }

Channel::~Channel() { --g_live_channels; }

namespace {

// The sum is taken in 64 bits and capped, so 2147483600 ms plus 250 gives 2147483647 instead of
// overflowing.
int32_t shifted(int32_t ms, int64_t shift) {
  return static_cast<int32_t>(std::min<int64_t>(ms + shift, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void fix_word_tm(int32_t removed, std::vector<SR_RESULT>& results) {
  if (removed <= 0) return;
  const int64_t shift = int64_t{removed} * 10;
  for (SR_RESULT& r : results)
    for (SR_RESULT_WORD& w : r.words) {
      w.begin_ms = shifted(w.begin_ms, shift);
      w.end_ms = shifted(w.end_ms, shift);
    }
}

}  // namespace DX_SR
