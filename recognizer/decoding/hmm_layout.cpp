#include "recognizer/decoding/hmm_layout.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "recognizer/frame/sr_report.h"

namespace DX_SR {
namespace {

std::shared_ptr<HmmLayout> build_layout(IDecoderable& decodable) {
  auto layout = std::make_shared<HmmLayout>();
  const int hmm_count = std::max(decodable.num_hmms(), 0);
  std::vector<int> counts(static_cast<std::size_t>(hmm_count));
  int max_state_cnt = 1;  // room for the count itself
  for (int h = 0; h < hmm_count; ++h) {
    counts[static_cast<std::size_t>(h)] = std::max(decodable.state_count(h), 0);
    max_state_cnt = std::max(max_state_cnt, counts[static_cast<std::size_t>(h)]);
  }
  layout->hmm_count = hmm_count;
  layout->max_state_cnt = max_state_cnt;
  layout->rows.assign(static_cast<std::size_t>(hmm_count) * static_cast<std::size_t>(max_state_cnt), -1);
  layout->trans_mats.assign(static_cast<std::size_t>(hmm_count), nullptr);
  for (int h = 0; h < hmm_count; ++h) {
    int* r = &layout->rows[static_cast<std::size_t>(h) * static_cast<std::size_t>(max_state_cnt)];
    r[0] = counts[static_cast<std::size_t>(h)];
    for (int s = 1; s < r[0] - 1; ++s) {
      const int g = decodable.gmm_index(h, s);
      if (g < 0) {
        SR_REPORT("src/PreCalcCache", "hmm %d state %d has no mixture (%d); it is never marked", h, s, g);
        continue;
      }
      r[s] = g;
      layout->largest_output = std::max(layout->largest_output, g);
    }
    layout->trans_mats[static_cast<std::size_t>(h)] = decodable.trans_mat(h);
  }
  return layout;
}

// Layouts by key while some decoder holds them. A decoder never outlives its model, nor
// a model its set, so a live entry always belongs to the set now at that address.
std::mutex g_layouts_lock;
std::map<const void*, std::weak_ptr<const HmmLayout>> g_layouts;

}  // namespace

std::shared_ptr<const HmmLayout> hmm_layout_of(IDecoderable& decodable) {
  const void* key = decodable.layout_key();
  if (key == nullptr) return build_layout(decodable);
  // Held while building, so decoders made at once build once.
  std::lock_guard<std::mutex> guard(g_layouts_lock);
  if (std::shared_ptr<const HmmLayout> held = g_layouts[key].lock()) return held;
  std::shared_ptr<const HmmLayout> built = build_layout(decodable);
  g_layouts[key] = built;
  for (auto it = g_layouts.begin(); it != g_layouts.end();) it = it->second.expired() ? g_layouts.erase(it) : std::next(it);
  return built;
}

}  // namespace DX_SR
