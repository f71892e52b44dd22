// N-best search on real lattices: the word lattices a "Lattice" channel leaves on the
// an4 kit's card recordings. The search with the completion bound must keep exactly the
// paths (states, scores) of the search without it, for n = 1, 10 and 50.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/an4_card_lattice.h"
#include "tests/support/debian_data.h"
#include "tests/support/nbest_search.h"

namespace {

const std::string kDir = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";
// One card lattice fills any pool; a tenth of the search's own limit keeps the test quick
// and still holds every path of the other four lattices.
constexpr int kPathLimit = 2000000;

class NBestAn4 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    started_ = TSInit(kDir.c_str(), "sr.conf", 0);
    if (started_ == 0 && yk_test::an4_cards_network(kDir, cards_, bytes_, error_) != 0) started_ = -2;
    start_log_ = testing::internal::GetCapturedStderr();
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("goforward.raw")));
    ASSERT_EQ(started_, 0) << start_log_ << error_;
    ASSERT_EQ(cards_.size(), 5u);
  }
  static int started_;
  static std::string start_log_, error_, bytes_;
  static std::vector<an4kit::Utterance> cards_;
};
int NBestAn4::started_ = -1;
std::string NBestAn4::start_log_, NBestAn4::error_, NBestAn4::bytes_;
std::vector<an4kit::Utterance> NBestAn4::cards_;

TEST_F(NBestAn4, BoundKeepsExactlyTheUnboundedLists) {
  for (const auto& u : cards_) {
    SCOPED_TRACE(u.name);
    DX_SR::ILattice lattice;
    std::string error;
    ASSERT_EQ(yk_test::an4_recording_lattice(bytes_, u, lattice, error), 0) << error;
    ASSERT_EQ(lattice.version, 2.0f);
    for (int n : {1, 10, 50}) {
      SCOPED_TRACE(n);
      const yk_test::NBestRun bounded = yk_test::run_nbest(lattice, n, true, kPathLimit);
      testing::internal::CaptureStderr();
      const yk_test::NBestRun plain = yk_test::run_nbest(lattice, n, false, kPathLimit);
      const std::string plain_log = testing::internal::GetCapturedStderr();
      std::printf("%s n=%d: %zu kept; paths %d bounded, %d unbounded%s\n", u.name.c_str(), n, bounded.kept.size(),
                  bounded.paths, plain.paths, plain_log.empty() ? "" : " (pool limit reached)");
      ASSERT_EQ(bounded.status, 0);
      ASSERT_EQ(plain.status, 0);
      ASSERT_FALSE(bounded.kept.empty());
      EXPECT_TRUE(bounded.kept == plain.kept);
      EXPECT_LE(bounded.paths, plain.paths);
    }
  }
}

}  // namespace
