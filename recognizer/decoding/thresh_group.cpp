/*
 * Keeps the beam thresholds of each slot and moves them on from frame to frame. The constructors
 * copy the beams out of the network sets; update turns the histogram's cuts and the best scores
 * held in the records into main thresholds. The best scores are only reset here: the holder of the
 * get_threshes pointers has to raise them, and the start, end and word updates give useful values
 * only after that.
 */
#include "recognizer/decoding/thresh_group.h"

#include <stdexcept>

#include "recognizer/frame/sr_report.h"

#define THRESH_REPORT(...) SR_REPORT("src/ThreshGroup", __VA_ARGS__)

namespace DX_SR {

static_assert(sizeof(ThreshGroup::Thresh) == 13 * sizeof(float), "a record is 13 floats");

void ThreshGroup::Thresh::reset() {
  base = 0.0f;
  best = -FLT_MAX;
  main_thresh = -FLT_MAX;
  start_thresh = -FLT_MAX;
  end_thresh = -FLT_MAX;
  word_thresh = -FLT_MAX;
  best_start = -FLT_MAX;
  best_end = -FLT_MAX;
}

// Null settings become a table of size 0, so an index other than -1 is reported and its beams stay
// off.
ThreshGroup::ThreshGroup(const int& slot_count, int slot_indexes[], DecoderConfigFactory::Decoder_config* settings)
    : ThreshGroup(slot_count, slot_indexes, settings != nullptr ? settings->wfst_pairs : nullptr,
                  settings != nullptr ? DecoderConfigFactory::kMaxWfstPairs : 0) {}

ThreshGroup::ThreshGroup(const int& slot_count, int slot_indexes[], WFSTPairFactory::WFST_pair* const table[],
                         int table_size) {
  if (slot_count < 1) throw std::runtime_error(" error , max len should not be 0 ");
  // Sized once, before addresses are taken: a later resize could leave pointers_ dangling.
  records_.resize(static_cast<std::size_t>(slot_count));
  pointers_.resize(records_.size());
  for (int i = 0; i < slot_count; ++i) {
    Thresh& r = records_[static_cast<std::size_t>(i)];
    pointers_[static_cast<std::size_t>(i)] = &r;
    const int index = slot_indexes[i];
    if (index == -1) continue;
    const WFSTPairFactory::WFST_pair* pair = index >= 0 && index < table_size ? table[index] : nullptr;
    if (pair == nullptr) {
      THRESH_REPORT("slot %d names network set %d, which the settings do not hold; its beams are off", i, index);
      continue;
    }
    r.config_main_beam = static_cast<float>(pair->mainBeam);
    r.main_beam = r.config_main_beam;
    r.phone_end_beam = static_cast<float>(pair->phoneEndBeam);
    r.phone_start_beam = static_cast<float>(pair->phoneStartBeam);
    r.word_emit_beam = static_cast<float>(pair->wordEmitBeam);
  }
}

ThreshGroup::~ThreshGroup() = default;

void ThreshGroup::set_available(const Juicer::WFSTTransition* const* available) { available_ = available; }

void ThreshGroup::reset() {
  for (Thresh& r : records_) r.reset();
}

void ThreshGroup::update(HistGroup& group) {
  float* th = nullptr;
  group.calc_thresh(th);
  if (th == nullptr) {
    // Nothing survived the last frame: nothing may be pruned by it.
    for (Thresh& r : records_) {
      r.main_thresh = -FLT_MAX;
      r.best = -FLT_MAX;
    }
    return;
  }
  for (int i = 0; i < slot_count(); ++i) {
    if (!is_available(i)) continue;
    Thresh& r = records_[static_cast<std::size_t>(i)];
    // The histogram threshold is relative to the old base; a slot without one has no cut.
    const float cut = i < group.slot_count() ? th[i] : -FLT_MAX;
    // The old base must be added before the next line moves it. Old base -100 and cut -60 give
    // -160; with a best of -120, a configured beam of 50 gives -170 and changes nothing, while a
    // beam in force of 30 gives -150 and wins.
    r.main_thresh = cut == -FLT_MAX ? -FLT_MAX : cut + r.base;
    r.base = r.best > -FLT_MAX ? r.best : 0.0f;
    if (r.config_main_beam > 0.0f && r.base - r.config_main_beam > r.main_thresh) {
      r.main_thresh = r.base - r.config_main_beam;
    }
    // Both beams apply, so the narrower decides: set_main_beam can tighten the cut but not widen
    // it past a configured beam above 0.
    if (r.main_beam > 0.0f && r.base - r.main_beam > r.main_thresh) r.main_thresh = r.base - r.main_beam;
    r.best = -FLT_MAX;
  }
}

// Without a start score best_start is -FLT_MAX, and subtracting a beam of ordinary size rounds
// back to -FLT_MAX, so nothing is cut.
void ThreshGroup::update_curr_start() {
  for (int i = 0; i < slot_count(); ++i)
    if (is_available(i)) records_[static_cast<std::size_t>(i)].update_curr_start();
}

void ThreshGroup::update_curr_end() {
  for (int i = 0; i < slot_count(); ++i)
    if (is_available(i)) records_[static_cast<std::size_t>(i)].update_curr_end();
}

void ThreshGroup::update_curr_word() {
  for (int i = 0; i < slot_count(); ++i)
    if (is_available(i)) records_[static_cast<std::size_t>(i)].update_curr_word();
}

void ThreshGroup::reset_best_start() {
  for (Thresh& r : records_) r.best_start = -FLT_MAX;
}

void ThreshGroup::reset_best_end() {
  for (Thresh& r : records_) r.best_end = -FLT_MAX;
}

// The new beam acts from the next update on; main_thresh is not recomputed here.
void ThreshGroup::set_main_beam(int beam) {
  for (int i = 0; i < slot_count(); ++i) {
    if (!is_available(i)) continue;
    Thresh& r = records_[static_cast<std::size_t>(i)];
    r.main_beam = beam < 1 ? r.config_main_beam : static_cast<float>(beam);
  }
}

}  // namespace DX_SR
