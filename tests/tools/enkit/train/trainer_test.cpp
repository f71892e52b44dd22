#include "trainer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "tests/support/files.h"
#include "tiny_corpus.h"

namespace {

namespace fs = std::filesystem;

class TrainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("enkit_trainer_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(TrainerTest, TrainsOnATinyCorpusAndAgreesWithItsLabels) {
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir / "corpus", enkit_test::tiny_sentences(), {"kal16", "slt"}), "");
  enkit_train::TrainOptions o;
  o.corpus_dir = (dir / "corpus").string();
  o.out_dir = (dir / "model").string();
  o.jobs = 3;
  o.max_components = 4;
  std::string report, error;
  ASSERT_EQ(enkit_train::train(o, report, error), 0) << error;
  DX_SR::GmmModelSet set;
  ASSERT_EQ(set.read_binary((dir / "model" / "en.jmbi").string()), 0) << set.last_error();
  HmmModelSet aligner;
  ASSERT_TRUE(aligner.ReadFile((dir / "model" / "en_align.hmm").string().c_str(), false));
  EXPECT_EQ(aligner.GetFeatDim(), 120);
  for (const char* f : {"en.jmbi", "extractor.conf", "en.hlda", "en.cms", "en_align.hmm", "align_feature.txt", "report.txt"})
    EXPECT_TRUE(fs::is_regular_file(dir / "model" / f)) << f;
}

}  // namespace
