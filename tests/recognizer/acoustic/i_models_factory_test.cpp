/*
 * Feeds IModelsFactory short configuration texts and checks which models come out, or which error
 * stops the load. The fixture writes a small GMM set and a junk network file into a temporary
 * directory; helpers wrap model sections into a config for load_resource, and the tests then look
 * resources up by section name and build models with get_models. Failures take two forms: a broken
 * GMM set or a bad thread count makes load_resource return -1 and log to stderr, while missing
 * keys and unusable DNN or LSTM files throw std::runtime_error. In both forms get_models must give
 * null for that section.
 */
#include "recognizer/acoustic/i_models_factory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "recognizer/acoustic/fix_point_dnn_model.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/dnn_model_kit.h"
#include "tests/support/files.h"
#include "tests/support/nnet_files.h"

namespace {

using DX_SR::IModelsFactory;

const std::string kTiny = std::string(YK_TEST_FIXTURES) + "/recognizer/tiny.jmbi";

class IModelsFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps the files of tests that run at the same time in separate
    // directories.
    dir = std::filesystem::temp_directory_path() /
          ("models_factory_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // A plain (not hybrid) set: one 3-state HMM over one Gaussian of 2 values.
    DX_SR::GmmModelSet set;
    set.set_vec_size(2);
    set.addMeanVec("m", {0.0f, 1.0f});
    set.addVarVec("v", {1.0f, 1.0f});
    set.addMixture("x", {0}, {0});
    set.addGMM("g", 0, {1.0f});
    // Three rows of three: the entry state goes to state 1 with probability 1, state 1 stays or
    // leaves with 0.5 each, and the exit row is all zero.
    set.addTransMatrix("t", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0});
    // Only the middle state points at a GMM (index 0); the entry and exit states carry -1 because
    // they emit nothing.
    set.addHMM("a", {-1, 0, -1}, 0);
    ASSERT_EQ(set.finish(), 0) << set.last_error();
    ASSERT_EQ(set.write_binary((dir / "plain.jmbi").string()), 0);
    // Exists but does not parse, so a case that names it gets past the file-exists check and fails
    // in the network reader.
    yk_test::write_file(dir / "net.bin", "not a network");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Each call overwrites the same sr.conf, so a test finishes loading one config before it builds
  // the next. Every section must end with a newline, since the closing tag follows directly.
  qbl::CFileConfig config(const std::string& sections) {
    const std::string path = (dir / "sr.conf").string();
    yk_test::write_file(path, "<DX_SR>\n<Models>\n" + sections + "</Models>\n</DX_SR>\n");
    qbl::CFileConfig c;
    c.Init(path);
    return c;
  }
  // Writes calc_confidence = 0 on purpose: a switch that later reads 1 cannot have come from the
  // config. A non-empty extra needs its own trailing newline, or the closing tag would join its
  // last line.
  std::string gmm(const std::string& name, const std::string& file, const std::string& extra = "") {
    return "<" + name + ">\ncalc_confidence = 0\ntype = gmm\nhmm_file = " + file + "\n" + extra + "</" + name + ">\n";
  }
  std::string p(const char* file) const { return (dir / file).string(); }

  std::filesystem::path dir;
};

TEST_F(IModelsFactoryTest, GmmSetsGiveNewModelsOverOneRecord) {
  IModelsFactory f;
  ASSERT_EQ(f.load_resource(config(gmm("am", p("plain.jmbi")) + "<other>\ncalc_confidence = 1\ntype = DNN\n</other>\n"),
                            0),
            0);
  const DX_SR::GmmModelSet* set = f.gmm_set("am");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->confidence_switch(), 1);  // always on, whatever calc_confidence says
  auto one = f.get_models("am", -1);
  auto two = f.get_models("am", 3);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Two requests give two objects, although both are built over the one registered set.
  EXPECT_NE(one.get(), two.get());
  EXPECT_EQ(one->getInputVecSize(), 2);
  EXPECT_EQ(one->getNumHMMs(), 1);
  EXPECT_TRUE(one->do_calc_confidence());
  EXPECT_EQ(f.get_models("other", -1), nullptr);  // "DNN" is not a type: skipped silently
  EXPECT_EQ(f.get_models("none", -1), nullptr);
}

// A set file is read once per process: factories that name it, under any section
// name, hold the one set.
TEST_F(IModelsFactoryTest, FactoriesOverOneFileShareTheSet) {
  IModelsFactory f, g;
  ASSERT_EQ(f.load_resource(config(gmm("am", p("plain.jmbi"))), 0), 0);
  ASSERT_EQ(g.load_resource(config(gmm("other_name", p("plain.jmbi"))), 0), 0);
  ASSERT_NE(f.gmm_set("am"), nullptr);
  EXPECT_EQ(f.gmm_set("am"), g.gmm_set("other_name"));
  // The static lookup by path returns the same address too, so sharing is keyed on the file and
  // not on a factory or section name.
  EXPECT_EQ(f.gmm_set("am"), IModelsFactory::shared_gmm_set(p("plain.jmbi")).get());
}

TEST_F(IModelsFactoryTest, BrokenSetIsNotRegistered) {
  const std::string image = yk_test::read_file(p("plain.jmbi"));
  // Half the image keeps a genuine beginning, so the read fails on what is absent and not on a
  // foreign format.
  yk_test::write_file(dir / "cut.jmbi", image.substr(0, image.size() / 2));
  IModelsFactory f;
  testing::internal::CaptureStderr();
  // The broken section comes first, to show that its failure turns the result into -1 without
  // ending the pass over the remaining sections.
  EXPECT_EQ(f.load_resource(config(gmm("cut", p("cut.jmbi")) + gmm("am", p("plain.jmbi"))), 0), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("model cut not loaded"), std::string::npos) << err;
  EXPECT_EQ(f.gmm_set("cut"), nullptr);
  EXPECT_NE(f.gmm_set("am"), nullptr);  // read after the broken one
  // A hybrid set loads but cannot make a GMM model.
  IModelsFactory h;
  // Status 0 here against null from get_models below: being hybrid is no load error and only
  // matters once a model is requested.
  ASSERT_EQ(h.load_resource(config(gmm("hybrid", kTiny)), 0), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.get_models("hybrid", -1), nullptr);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
}

// "score_threads" of a GMM section: 1 to 64, 1 when absent; another value fails the load
// and leaves the set unregistered.
TEST_F(IModelsFactoryTest, ScoreThreadsOfAGmmSection) {
  // A null value leaves the key out of the section. The rows test both ends of the range from
  // either side (0 and 1, 64 and 65), and "4x" and "2.5" show that a number followed by other
  // characters is refused, not cut to 4 or 2.
  const struct {
    const char* value;
    int threads;
    int status;
  } cases[] = {{nullptr, 1, 0}, {"1", 1, 0},   {"4", 4, 0},     {"64", 64, 0},   {"0", 1, -1},
               {"65", 1, -1},   {"-2", 1, -1}, {"4x", 1, -1},   {"four", 1, -1}, {"2.5", 1, -1}};
  for (const auto& c : cases) {
    const std::string what = c.value != nullptr ? c.value : "(absent)";
    IModelsFactory f;
    const std::string extra = c.value != nullptr ? std::string("score_threads = ") + c.value + "\n" : "";
    testing::internal::CaptureStderr();
    const int status = f.load_resource(config(gmm("am", p("plain.jmbi"), extra)), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << what;
    // After a failed load the answer is 1, the same as for a name that was never configured.
    EXPECT_EQ(f.score_threads("am"), c.threads) << what;
    EXPECT_EQ(f.get_models("am", -1) != nullptr, c.status == 0) << what;
    if (c.status != 0) {
      EXPECT_NE(err.find("model am: score_threads must be 1 to 64, not \"" + what + "\""), std::string::npos)
          << what << ": " << err;
    }
  }
  EXPECT_EQ(IModelsFactory().score_threads("none"), 1);
}

TEST_F(IModelsFactoryTest, FailuresThatStopTheLoad) {
  // The rows also pin the order of checks. An absent calc_confidence is reported although file x
  // is never created, and an absent scale is reported before the junk in net.bin is read. In the
  // lstm row with prior "p" and config "c", neither of which exists, the error names the network,
  // so that is read first. The last row lacks both config_file and scale, and config_file is the
  // one reported.
  const struct {
    std::string section;
    std::string what;
  } cases[] = {
      {"<m>\ntype = gmm\nhmm_file = x\n</m>\n", "CFileConfig::[DX_SR\\Models\\m\\calc_confidence] is not find"},
      {"<m>\ncalc_confidence = 1\n</m>\n", "CFileConfig::[DX_SR\\Models\\m\\type] is not find"},
      {"<m>\ncalc_confidence = 1\ntype = gmm\n</m>\n", "CFileConfig::[DX_SR\\Models\\m\\hmm_file] is not find"},
      {"<m>\ncalc_confidence = 1\ntype = dnn\ndnn_file = " + p("none.bin") + "\nscale = 1\n</m>\n",
       " file not found:" + p("none.bin")},
      {"<m>\ncalc_confidence = 1\ntype = dnn\ndnn_file = " + p("net.bin") + "\n</m>\n",
       "CFileConfig::[DX_SR\\Models\\m\\scale] is not find"},
      {"<m>\ncalc_confidence = 1\ntype = dnn\ndnn_file = " + p("net.bin") + "\nscale = 1\n</m>\n",
       "read dnn model failed:" + p("net.bin")},
      {"<m>\ncalc_confidence = 1\ntype = lstm\ndnn_file = " + p("net.bin") +
           "\nprior_bin = p\nconfig_file = c\njp_frame = 2\nscale = 1\n</m>\n",
       "read lstm model failed:" + p("net.bin")},
      {"<m>\ncalc_confidence = 1\ntype = lstm\ndnn_file = " + p("net.bin") + "\nprior_bin = p\njp_frame = 2\n</m>\n",
       "CFileConfig::[DX_SR\\Models\\m\\config_file] is not find"},
  };
  for (const auto& c : cases) {
    IModelsFactory f;
    // Built outside the try block, so an exception from preparing the config cannot pass for one
    // from load_resource.
    qbl::CFileConfig conf = config(c.section);
    std::string thrown;
    try {
      f.load_resource(conf, 0);
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    // If nothing was thrown the string is still empty, and the comparison fails.
    EXPECT_EQ(thrown, c.what) << c.section;
    EXPECT_EQ(f.get_models("m", -1), nullptr);
  }
}

}  // namespace

namespace {

TEST_F(IModelsFactoryTest, LstmModelsAreLoadedOnceAndBuiltPerChannel) {
  // A fixed seed gives the same weights on each run. The sizes must agree across files: the
  // softmax has 3 outputs, the prior file 3 entries, and gmm_count below is 3.
  std::mt19937 rng(4);
  yk_test::write_file(dir / "lstm.net", yk_test::lstm_record(yk_test::random_lstm(rng, 4, 3, 2)) +
                                            yk_test::affine_record(yk_test::random_affine(rng, 3, 2)) +
                                            yk_test::softmax_record(3));
  yk_test::write_file(dir / "lstm.prior", yk_test::prior_file({-1, -1, -1}));
  const std::vector<std::vector<float>> trans = {{-1, 0, -1}, {-1, -0.5f, -1}, {-1, -1, -1}};
  yk_test::write_file(dir / "lstm.side", yk_test::side_file({trans}, {{3, 2, 0}}));
  const std::string section = "<rnn_model>\ncalc_confidence = 0\ntype = lstm\ndnn_file = " + p("lstm.net") +
                              "\nprior_bin = " + p("lstm.prior") + "\nconfig_file = " + p("lstm.side") +
                              "\njp_frame = 2\nscale = 0.7\n</rnn_model>\n";
  IModelsFactory f;
  ASSERT_EQ(f.load_resource(config(section), 0), 0);
  const auto* resource = f.lstm_resource("rnn_model");
  // Fatal on null, because the lines below dereference the pointer.
  ASSERT_NE(resource, nullptr);
  EXPECT_FLOAT_EQ(resource->scale, 0.7f);
  EXPECT_EQ(resource->calc_confidence, 1);  // whatever "calc_confidence" holds
  EXPECT_EQ(resource->jp_frame, 2);
  const auto a = f.get_models("rnn_model", 5), b = f.get_models("rnn_model", 5);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->pre_calc_type(), 2);
  EXPECT_EQ(a->gmm_count(), 3);
  // Matches the second value of the row {3, 2, 0} written to the side file.
  EXPECT_EQ(a->gmm_index(0, 1), 2);
  EXPECT_TRUE(a->get_is_jump_wfst());
  EXPECT_EQ(a->set_vec_size_and_frame_window(2), 0);
  EXPECT_EQ(a->get_frame_window_size(), 2);

  // A side file that cannot be read stops the load instead of leaving an unusable model.
  const std::string no_side = "<m>\ncalc_confidence = 0\ntype = lstm\ndnn_file = " + p("lstm.net") +
                              "\nprior_bin = " + p("lstm.prior") + "\nconfig_file = " + p("none.side") +
                              "\njp_frame = 2\nscale = 1\n</m>\n";
  // Network and prior are the good files from above, so the absent side file is the only thing
  // that can fail.
  IModelsFactory g;
  std::string thrown;
  testing::internal::CaptureStderr();
  try {
    g.load_resource(config(no_side), 0);
  } catch (const std::runtime_error& e) {
    thrown = e.what();
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(thrown, "read lstm config failed:" + p("none.side"));
  EXPECT_EQ(g.get_models("m", -1), nullptr);
}

}  // namespace

namespace {

// The scale is passed as text and lands in the config unchanged; calc_confidence is 0 for the same
// reason as in gmm().
std::string dnn_section(const std::string& name, const std::string& file, const std::string& scale) {
  return "<" + name + ">\ncalc_confidence = 0\ntype = dnn\ndnn_file = " + file + "\nscale = " + scale + "\n</" + name +
         ">\n";
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper, and the
// calling test carries on.
void write_dnn(const std::filesystem::path& path, const DX_SR::DNN::DnnModelResource& r) {
  std::ostringstream os;
  ASSERT_EQ(r.write_ostream(os), 0);
  yk_test::write_file(path, os.str());
}

TEST_F(IModelsFactoryTest, DnnModelsAreQuantisedOnceAndBuiltPerChannel) {
  std::mt19937 rng(8);
  DX_SR::DNN::DnnModelResource r;
  // Input size 4, window 3 and a last width of 6 come back below as getInputVecSize,
  // get_frame_window_size and gmm_count. The three widths give a quantised layer_count of 2.
  yk_test::random_dnn(r, rng, 4, 3, {10, 8, 6});
  write_dnn(dir / "dnn.bin", r);
  IModelsFactory f;
  testing::internal::CaptureStderr();
  ASSERT_EQ(f.load_resource(config(dnn_section("dnn_model", p("dnn.bin"), "0.7")), 0), 0);
  testing::internal::GetCapturedStderr();
  DX_SR::DNN::FPDnnModelResource* q = f.dnn_resource("dnn_model");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->scale, 0.7f);
  EXPECT_EQ(q->calc_confidence, 1);  // always on, whatever calc_confidence says
  EXPECT_EQ(q->layer_count, 2);
  auto one = f.get_models("dnn_model", -1);
  auto two = f.get_models("dnn_model", -1);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one.get(), two.get());
  // The cast gives null for a model of another class, so this proves that the fixed-point
  // implementation was chosen.
  EXPECT_NE(dynamic_cast<DX_SR::DNN::FixPointDnnModel*>(one.get()), nullptr);
  EXPECT_EQ(one->gmm_count(), 6);
  EXPECT_EQ(one->getInputVecSize(), 4);
  EXPECT_EQ(one->get_frame_window_size(), 3);
  EXPECT_TRUE(one->do_calc_confidence());
}

TEST_F(IModelsFactoryTest, DnnModelsThatCannotBeScoredAreRefused) {
  // Each row breaks one rule and keeps the other: {10, 6} has a valid input size of 4 but two
  // layers, while {10, 8, 6} has enough layers but 6 leaves a remainder of 2 when divided by 4.
  const struct {
    std::vector<int> widths;
    int input_vec_size;
    std::string reason;
  } cases[] = {
      {{10, 6}, 4, "a model needs at least 3 layers, this one has 2"},
      {{10, 8, 6}, 6, "input_vec_size 6 is not a positive multiple of 4"},
  };
  for (const auto& c : cases) {
    // Seeded anew for each case, so a model does not depend on the cases before it.
    std::mt19937 rng(8);
    DX_SR::DNN::DnnModelResource r;
    yk_test::random_dnn(r, rng, c.input_vec_size, 3, c.widths);
    write_dnn(dir / "bad.bin", r);
    IModelsFactory f;
    std::string thrown;
    testing::internal::CaptureStderr();
    try {
      f.load_resource(config(dnn_section("m", p("bad.bin"), "1")), 0);
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The exception names only the file; the reason goes to stderr, which is why both are checked.
    EXPECT_EQ(thrown, "read dnn model failed:" + p("bad.bin"));
    EXPECT_NE(err.find("model m: " + c.reason), std::string::npos) << err;
    EXPECT_EQ(f.get_models("m", -1), nullptr);
  }
}

}  // namespace
