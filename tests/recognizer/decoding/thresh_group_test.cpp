/*
 * Checks the per-slot beams and pruning thresholds of ThreshGroup, alone and together with a
 * HistGroup that supplies a histogram cut. Beams are fixed at construction by mapping slots to
 * network sets through an index array. Later calls combine those beams with best scores that the
 * tests write straight into the records from get_threshes(), in the role of a search. An update
 * therefore has to come after the scores are recorded and the bests set, and after both groups
 * have received the table of available slots. The frame tests carry state from one update to the
 * next, so their order matters.
 */
#include "recognizer/decoding/thresh_group.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/decoding/wfst_network.h"

namespace {

using DX_SR::HistGroup;
using DX_SR::ThreshGroup;
using Pair = DX_SR::WFSTPairFactory::WFST_pair;

// The arguments run main, phone end, phone start, word emit, the same order as the rows of
// expected beams below. They are unsigned here but are compared as floats once a group has loaded
// them.
std::unique_ptr<Pair> pair_with(unsigned main, unsigned phone_end, unsigned phone_start, unsigned word_emit) {
  auto p = std::make_unique<Pair>();
  p->mainBeam = main;
  p->phoneEndBeam = phone_end;
  p->phoneStartBeam = phone_start;
  p->wordEmitBeam = word_emit;
  p->maxHyps = 300;
  return p;
}

// Builds the table that switches slots on: a null entry means the slot is not available. Set
// entries all point at this object's own arc, so a copy's table would still point into the
// original.
struct Available {
  explicit Available(std::vector<bool> on) {
    for (bool b : on) table.push_back(b ? &arc : nullptr);
  }
  Juicer::WFSTTransition arc;
  std::vector<const Juicer::WFSTTransition*> table;
};

// The base starts at 0 because it is an offset added to relative scores. The rest start at the
// lowest float, so an ordinary score can raise a best and no threshold cuts anything. Beams are
// left out, since a reset keeps them.
void expect_start_values(const ThreshGroup::Thresh& r) {
  EXPECT_EQ(r.base, 0.0f);
  for (float v : {r.best, r.main_thresh, r.start_thresh, r.end_thresh, r.word_thresh, r.best_start, r.best_end})
    EXPECT_EQ(v, -FLT_MAX);
}

TEST(ThreshGroup, NoSlotsIsRefused) {
  int idx[1] = {0};
  for (int k : {0, -1}) {
    try {
      // The cast picks the constructor that takes a settings record; a bare nullptr would not name
      // which pointer type is meant.
      ThreshGroup g(k, idx, static_cast<DX_SR::DecoderConfigFactory::Decoder_config*>(nullptr));
      FAIL() << k;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), " error , max len should not be 0 ");
    }
  }
}

TEST(ThreshGroup, WithoutSettingsEveryBeamIsOff) {
  int idx[2] = {-1, 0};
  // Capturing must begin before construction, because the constructor itself writes the messages.
  testing::internal::CaptureStderr();
  ThreshGroup g(2, idx, static_cast<DX_SR::DecoderConfigFactory::Decoder_config*>(nullptr));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("src/ThreshGroup:"), std::string::npos) << err;
  EXPECT_NE(err.find(":slot 1 names network set 0, which the settings do not hold; its beams are off\n"),
            std::string::npos)
      << err;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(g.get_threshes()[i]->config_main_beam, 0.0f);
    EXPECT_EQ(g.get_threshes()[i]->phone_start_beam, 0.0f);
  }
}

TEST(ThreshGroup, BeamsComeFromTheSlotsNetworkSets) {
  auto a = pair_with(200, 150, 120, 100);
  auto b = pair_with(60, 0, 40, 30);
  Pair* table[3] = {a.get(), b.get(), nullptr};
  // Each entry gives the set for the slot at that place, so slot 0 takes the second pair (60, 0,
  // 40, 30) and slot 1 the first.
  int idx[5] = {1, 0, -1, 2, 7};  // -1: added at run time; 2: empty entry; 7: outside
  testing::internal::CaptureStderr();
  ThreshGroup g(5, idx, table, 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("slot 3 names network set 2, which the settings do not hold; its beams are off"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("slot 4 names network set 7"), std::string::npos) << err;
  // An index of -1 is a legitimate slot without a set: its beams are 0 like those of a missing
  // set, but nothing is reported.
  EXPECT_EQ(err.find("slot 2"), std::string::npos) << err;

  ThreshGroup::Thresh** r = g.get_threshes();
  struct Beams {
    float main, config_main, phone_end, phone_start, word_emit;
  };
  const Beams expected[5] = {{60, 60, 0, 40, 30}, {200, 200, 150, 120, 100}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
                             {0, 0, 0, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i]->main_beam, expected[i].main);
    EXPECT_EQ(r[i]->config_main_beam, expected[i].config_main);
    EXPECT_EQ(r[i]->phone_end_beam, expected[i].phone_end);
    EXPECT_EQ(r[i]->get_phone_end_prune_win(), expected[i].phone_end);
    EXPECT_EQ(r[i]->phone_start_beam, expected[i].phone_start);
    EXPECT_EQ(r[i]->word_emit_beam, expected[i].word_emit);
    expect_start_values(*r[i]);
  }
}

TEST(ThreshGroup, SettingsRecordTableIsRead) {
  auto a = pair_with(180, 90, 70, 50);
  DX_SR::DecoderConfigFactory::Decoder_config config;
  config.wfst_pairs[0] = a.get();
  config.wfst_pair_num = 1;
  int idx[3] = {0, -1, 3};  // 3: a slot below 32 that the settings leave empty
  testing::internal::CaptureStderr();
  ThreshGroup g(3, idx, &config);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("slot 2 names network set 3, which the settings do not hold; its beams are off"),
            std::string::npos)
      << err;
  ThreshGroup::Thresh** r = g.get_threshes();
  EXPECT_EQ(r[0]->main_beam, 180.0f);
  EXPECT_EQ(r[0]->config_main_beam, 180.0f);
  EXPECT_EQ(r[0]->phone_end_beam, 90.0f);
  EXPECT_EQ(r[0]->phone_start_beam, 70.0f);
  EXPECT_EQ(r[0]->word_emit_beam, 50.0f);
  for (int i = 1; i < 3; ++i) EXPECT_EQ(r[i]->main_beam, 0.0f) << i;
  config.wfst_pairs[0] = nullptr;  // the test owns the set, not the record
}

// Slots 0 and 2 share one set and get equal bests, so only availability can explain why slot 2
// keeps its start values. Slot 1 is available but has zero beams, which turn the cut off instead
// of placing it at the best score.
TEST(ThreshGroup, PerPropagationThresholds) {
  auto a = pair_with(200, 150, 120, 100);
  auto b = pair_with(60, 0, 0, 0);
  Pair* table[2] = {a.get(), b.get()};
  int idx[3] = {0, 1, 0};
  ThreshGroup g(3, idx, table, 2);
  Available av({true, true, false});
  g.set_available(av.table.data());
  ThreshGroup::Thresh** r = g.get_threshes();
  for (int i = 0; i < 3; ++i) {
    r[i]->best_start = 3.0f;
    r[i]->best_end = -7.0f;
  }
  g.update_curr_start();
  g.update_curr_end();
  g.update_curr_word();
  EXPECT_EQ(r[0]->start_thresh, 3.0f - 120.0f);
  EXPECT_EQ(r[0]->end_thresh, -7.0f - 150.0f);
  // The word threshold is measured from best_end, as the end threshold is; only the beam differs:
  // -7 - 100 = -107.
  EXPECT_EQ(r[0]->word_thresh, -7.0f - 100.0f);
  EXPECT_EQ(r[1]->start_thresh, -FLT_MAX);  // beams off
  EXPECT_EQ(r[1]->end_thresh, -FLT_MAX);
  EXPECT_EQ(r[1]->word_thresh, -FLT_MAX);
  EXPECT_EQ(r[2]->start_thresh, -FLT_MAX);  // not available: untouched
  EXPECT_EQ(r[2]->end_thresh, -FLT_MAX);

  // Unlike the updates, these resets also reach slot 2, which is not available.
  g.reset_best_start();
  g.reset_best_end();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i]->best_start, -FLT_MAX);
    EXPECT_EQ(r[i]->best_end, -FLT_MAX);
  }
  g.reset();
  for (int i = 0; i < 3; ++i) expect_start_values(*r[i]);
  EXPECT_EQ(r[0]->phone_start_beam, 120.0f);  // beams survive a reset
}

// A positive value replaces main_beam in the available slots; zero or a negative value brings back
// each slot's own configured beam, here 200 and 60.
TEST(ThreshGroup, MainBeamSetAndRestored) {
  auto a = pair_with(200, 0, 0, 0);
  auto b = pair_with(60, 0, 0, 0);
  Pair* table[2] = {a.get(), b.get()};
  int idx[3] = {0, 1, 1};
  ThreshGroup g(3, idx, table, 2);
  Available av({true, true, false});
  g.set_available(av.table.data());
  ThreshGroup::Thresh** r = g.get_threshes();
  g.set_main_beam(30);
  EXPECT_EQ(r[0]->main_beam, 30.0f);
  EXPECT_EQ(r[1]->main_beam, 30.0f);
  EXPECT_EQ(r[2]->main_beam, 60.0f);  // not available
  g.set_main_beam(0);
  EXPECT_EQ(r[0]->main_beam, 200.0f);
  EXPECT_EQ(r[1]->main_beam, 60.0f);
  g.set_main_beam(1);
  EXPECT_EQ(r[0]->main_beam, 1.0f);
  g.set_main_beam(-5);
  EXPECT_EQ(r[0]->main_beam, 200.0f);
}

// Frames worked by hand. Slot 0: main beam 50, hypothesis limit 300 (the budget).
class ThreshFrames : public testing::Test {
 protected:
  void SetUp() override {
    set_ = pair_with(50, 0, 0, 0);
    Pair* table[1] = {set_.get()};
    int idx[2] = {0, -1};
    thresh_ = std::make_unique<ThreshGroup>(2, idx, table, 1);
    float beams[2] = {50.0f, 0.0f};
    int limits[2] = {300, 300};
    hist_ = std::make_unique<HistGroup>(2, beams, limits);
    // The groups receive a raw pointer to the table, which is why the table is a fixture member
    // that lasts as long as the test.
    hist_->set_available(available_.table.data());
    thresh_->set_available(available_.table.data());
    r_ = thresh_->get_threshes();
    thresh_->reset();
    hist_->reset();
  }
  // 1000 scores, one per integer 0 .. -999 (below -851 they fall outside the histogram).
  void record_spread() {
    // Scores are recorded relative to the slot's current base, not as absolute values.
    for (int i = 0; i < 1000; ++i) hist_->add_score(0, -static_cast<float>(i));
  }

  std::unique_ptr<Pair> set_;
  std::unique_ptr<ThreshGroup> thresh_;
  std::unique_ptr<HistGroup> hist_;
  Available available_{{true, true}};
  ThreshGroup::Thresh** r_ = nullptr;
};

// The histogram cut is shifted by the base its scores were recorded against, the one from before
// the update, while the beam cut is taken from the new best. The higher one becomes main_thresh,
// and only then does the best serve as base for the next frame.
TEST_F(ThreshFrames, HigherOfHistogramAndBeamCuts) {
  // Frame 1: 852 scores in range, share 300: the 300 best are 0 .. -299.
  record_spread();
  r_[0]->best = 5.0f;
  thresh_->update(*hist_);
  EXPECT_EQ(r_[0]->base, 5.0f);
  EXPECT_EQ(r_[0]->main_thresh, 5.0f - 50.0f);  // -299.5 + 0 is lower than the beam cut -45
  EXPECT_EQ(r_[0]->best, -FLT_MAX);
  // Slot 1 has no histogram and no beams: no cut at all; its best moves into its base.
  EXPECT_EQ(r_[1]->main_thresh, -FLT_MAX);
  // Its best was still the lowest float, which becomes a base of 0.
  EXPECT_EQ(r_[1]->base, 0.0f);

  // Frame 2: a narrower run-time beam wins.
  thresh_->set_main_beam(30);
  record_spread();
  r_[0]->best = 10.0f;
  thresh_->update(*hist_);
  // The histogram cut is now -299.5 + 5 = -294.5, far below -20.
  EXPECT_EQ(r_[0]->main_thresh, 10.0f - 30.0f);

  // Frame 3: a wider run-time beam cannot widen beyond the configured one.
  thresh_->set_main_beam(100);
  record_spread();
  r_[0]->best = 10.0f;
  thresh_->update(*hist_);
  // The smaller of 100 and the configured 50 applies, giving -40; the histogram offers only -299.5
  // + 10 = -289.5.
  EXPECT_EQ(r_[0]->main_thresh, 10.0f - 50.0f);

  // Frame 4: crowded scores make the histogram cut the higher one: 1000 scores at 0
  // relative to base 10, share 300, the top bin holds them all: -0.5 + 10.
  for (int i = 0; i < 1000; ++i) hist_->add_score(0, 0.0f);
  r_[0]->best = 12.0f;
  thresh_->update(*hist_);
  // The beam cut would be 12 - 50 = -38, so the histogram decides.
  EXPECT_EQ(r_[0]->main_thresh, 9.5f);
  EXPECT_EQ(r_[0]->base, 12.0f);
}

// The first update empties the histogram, so the second finds no scores. It then lifts the cut in
// both slots and drops their bests without moving them into the base: slot 0 stays at 5, not 8.
TEST_F(ThreshFrames, FrameWithoutScoresPrunesNothingNext) {
  record_spread();
  r_[0]->best = 5.0f;
  thresh_->update(*hist_);
  ASSERT_EQ(r_[0]->main_thresh, -45.0f);
  r_[0]->best = 8.0f;
  r_[1]->best = 2.0f;
  thresh_->update(*hist_);  // nothing recorded
  EXPECT_EQ(r_[0]->main_thresh, -FLT_MAX);
  EXPECT_EQ(r_[1]->main_thresh, -FLT_MAX);
  EXPECT_EQ(r_[0]->best, -FLT_MAX);
  EXPECT_EQ(r_[1]->best, -FLT_MAX);
  EXPECT_EQ(r_[0]->base, 5.0f);  // the base stays
}

TEST_F(ThreshFrames, NoBestMeansBaseZero) {
  // Set by hand to show that the old base still shifts the histogram cut (-851.5 + 40 = -811.5),
  // although the beam cut already uses the new base of 0.
  r_[0]->base = 40.0f;
  hist_->add_score(0, -1.0f);  // one score, share 200: everything kept (-851.5 relative)
  thresh_->update(*hist_);
  EXPECT_EQ(r_[0]->base, 0.0f);
  EXPECT_EQ(r_[0]->main_thresh, -50.0f);  // -851.5 + 40 is below 0 - 50
}

// Slot 1 gets values that an update would overwrite, so finding 7 and 3 afterwards proves it was
// skipped.
TEST_F(ThreshFrames, UnavailableSlotsAreLeftAlone) {
  Available only_first({true, false});
  hist_->set_available(only_first.table.data());
  thresh_->set_available(only_first.table.data());
  r_[1]->main_thresh = 7.0f;
  r_[1]->best = 3.0f;
  record_spread();
  thresh_->update(*hist_);
  EXPECT_EQ(r_[1]->main_thresh, 7.0f);
  EXPECT_EQ(r_[1]->best, 3.0f);
  // No best was set for slot 0, so its base is 0 and the beam cut of -50 beats the histogram's
  // -299.5.
  EXPECT_EQ(r_[0]->main_thresh, -50.0f);
}

}  // namespace
