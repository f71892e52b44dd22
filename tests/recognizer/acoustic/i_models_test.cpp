/*
 * Checks what IModels provides by itself, using a stub that overrides the remaining methods with
 * fixed answers. The tests cover the confidence switch, the default replies of optional methods,
 * and the reset of a Batch, which clears its index markers but leaves its array pointers alone.
 */
#include "recognizer/acoustic/i_models.h"

#include <gtest/gtest.h>

namespace DX_SR {
namespace {

// Implements only what the interface leaves to every model.
class BareModel : public IModels {
public:
    int32_t gmm_index(const int&, const int&) override { return 0; }
    int32_t getNumHMMs() override { return 0; }
    int32_t getInputVecSize() override { return 1; }
    int32_t get_frame_window_size() override { return 1; }
    int32_t get_frame_jump_size() override { return 1; }
    bool get_is_jump_wfst() override { return false; }
    int32_t getNumStates(int) override { return 0; }
    float getTeeLogProb(int) override { return 0; }
    int32_t pre_calc_type() override { return 0; }
    void update_batch(Batch&) override {}
    void calc(const int*, const int&) override {}
    int32_t set_vec_size_and_frame_window(int) override { return 0; }
    int32_t gmm_count() override { return 0; }
};

TEST(IModelsTest, ConfTypeStartsOffAndSwitches) {
    BareModel m;
    EXPECT_EQ(m.getConfType(), IModels::CONF_NONE);
    EXPECT_FALSE(m.do_calc_confidence());
    // Switched on and off again, so that do_calc_confidence is shown to follow the current type
    // and not just the initial one.
    m.set_conf_type(IModels::CONF_POSTERIOR);
    EXPECT_TRUE(m.do_calc_confidence());
    m.set_conf_type(IModels::CONF_NONE);
    EXPECT_FALSE(m.do_calc_confidence());
}

TEST(IModelsTest, BaseAnswersOfOptionalSlots) {
    BareModel m;
    EXPECT_EQ(m.getTransMat(0), nullptr);
    EXPECT_EQ(m.get_device_id(), -1);
    // Starts non-empty so that the check below proves the call clears its argument.
    std::string s = "prior data";
    EXPECT_EQ(m.GetMagData(s), 1);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(m.UpdateMagData("x"), 1);
}

TEST(IModelsTest, BatchMarkersResetKeepArrays) {
    IModels::Batch b;
    EXPECT_EQ(b.frames, nullptr);
    EXPECT_EQ(b.scores, nullptr);
    EXPECT_EQ(b.posteriors, nullptr);
    EXPECT_EQ(b.start_index, -1);
    EXPECT_EQ(b.end_index, -1);
    EXPECT_EQ(b.calc_start, -1);
    EXPECT_EQ(b.calc_end, -1);
    // Serves only as a non-null address to compare; the row itself is not read.
    float* rows[1] = {nullptr};
    b.frames = b.scores = b.posteriors = rows;
    // Four values other than -1, so a marker the reset overlooks shows up.
    b.start_index = 1;
    b.end_index = 2;
    b.calc_start = 3;
    b.calc_end = 4;
    b.reset_without_free_memory();
    EXPECT_EQ(b.start_index, -1);
    EXPECT_EQ(b.end_index, -1);
    EXPECT_EQ(b.calc_start, -1);
    EXPECT_EQ(b.calc_end, -1);
    EXPECT_EQ(b.frames, rows);
    EXPECT_EQ(b.scores, rows);
    EXPECT_EQ(b.posteriors, rows);
}

}  // namespace
}  // namespace DX_SR
