// The read-ahead of an engine start (TSPreload) over the toy resource directory: what
// it reads stays in the process caches while its result is held, so that TSInit finds
// the very objects; a file it cannot read is left, unreported, to TSInit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recognizer/acoustic/i_models_factory.h"
#include "recognizer/decoding/shared_tables.h"
#include "recognizer/frame/dx_sr.h"
#include "tests/support/toy_engine.h"

namespace {

TEST(DxSrPreload, HoldsTheModelSetDictionaryAndTreeItRead) {
  yk_test::TempDir dir;
  ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf("T"));
  const std::string jmbi = (dir.path() / "toy.jmbi").string();
  const std::string alphabet_file = (dir.path() / "toy.alphabet").string();
  const std::string tree_file = (dir.path() / "toy.lextree").string();

  testing::internal::CaptureStderr();
  std::shared_ptr<const void> held = TSPreload(dir.path().c_str(), "sr.conf");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(held, nullptr);
  std::shared_ptr<const DX_SR::GmmModelSet> set = DX_SR::IModelsFactory::shared_gmm_set(jmbi);
  std::shared_ptr<const DX_SR::Alphabet> alphabet = DX_SR::shared_alphabet(alphabet_file);
  std::shared_ptr<const DX_SR::LexiconTree> tree = DX_SR::shared_lexicon_tree(tree_file, alphabet_file);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(alphabet, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(set->confidence_switch(), 1);  // as the models factory registers it
  // Each object has a holder besides this test: the read-ahead.
  const long set_users = set.use_count(), alphabet_users = alphabet.use_count(), tree_users = tree.use_count();
  held.reset();
  EXPECT_EQ(set.use_count(), set_users - 1);
  EXPECT_EQ(alphabet.use_count(), alphabet_users - 1);
  EXPECT_EQ(tree.use_count(), tree_users - 1);

  // An engine started while a read-ahead is held registers the set read ahead.
  held = TSPreload(dir.path().c_str(), "sr.conf");
  set = DX_SR::IModelsFactory::shared_gmm_set(jmbi);
  testing::internal::CaptureStderr();
  ASSERT_EQ(TSInit(dir.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(DX_SR::IModelsFactory::get_instance()->gmm_set("amT"), set.get());
}

TEST(DxSrPreload, LeavesWhatItCannotReadToTheStart) {
  yk_test::TempDir dir;
  ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSPreload(dir.path().c_str(), "sr.conf"), nullptr);  // no configuration
  EXPECT_EQ(TSPreload(nullptr, "sr.conf"), nullptr);
  EXPECT_EQ(TSPreload(dir.path().c_str(), nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A cut model set: the read-ahead is silent and keeps nothing, the start reports it.
  const std::string image = yk_test::read_file(dir.path() / "toy.jmbi");
  yk_test::write_file(dir.path() / "cut.jmbi", image.substr(0, image.size() / 2));
  yk_test::ToyEdits edits;
  edits.model = "hmm_file = cut.jmbi\n";
  yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf("C", edits));
  testing::internal::CaptureStderr();
  std::shared_ptr<const void> held = TSPreload(dir.path().c_str(), "sr.conf");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(held, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(dir.path().c_str(), "sr.conf", 0), 11);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("IModelsFactory::_if_config::readBinary"), std::string::npos) << err;
  EXPECT_NE(err.find("model amC not loaded"), std::string::npos) << err;
}

}  // namespace
