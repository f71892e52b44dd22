/*
 * Checks that ChannelFactory loads a toy resource directory through four loaders and builds
 * decoding channels from the named sections. The fixture writes the resources, a test writes
 * sr.conf with its edits, and build() constructs the factory, catching the exception text and
 * standard error. Tests then look into the loaders, which live outside the factory and keep their
 * contents even when its constructor throws, or ask get_channel for combinations that work or
 * fail. The last test needs no factory: it checks how file names in a config are joined to the
 * resource directory.
 */
#include "recognizer/frame/channel_factory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "recognizer/frame/file_config.h"
#include "recognizer/frame/resource_config.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/toy_engine.h"

namespace {

using DX_SR::ChannelFactory;

// Fresh loaders per test, so sections of one test never meet another's.
struct FreshLoaders {
  DX_SR::ExtractorFactory extractors;
  DX_SR::IModelsFactory models;
  DX_SR::WFSTPairFactory pairs;
  DX_SR::DecoderConfigFactory configs;
  // Hands out pointers to the members, so this object has to outlive each ChannelFactory built
  // from it. In the fixture it is a member, while the factories are locals of the test body and go
  // first.
  ChannelFactory::Loaders loaders() { return {&extractors, &models, &pairs, &configs}; }
};

class ChannelFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
    // Recorded before a factory exists, so build() can check that the constructor leaves the
    // working directory as it was, whether it succeeds or throws.
    cwd = std::filesystem::current_path();
  }
  // Edits go by position: the first entry reaches the feS extractor, the third the model and the
  // fourth the network. "key = value" sets a key, "-key" removes it and an empty string changes
  // nothing.
  void write_conf(const yk_test::ToyEdits& edits = yk_test::ToyEdits()) {
    yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf("S", edits));
  }
  // Builds a factory; the thrown text, or "" on success. Standard error goes to `err`.
  std::string build(std::unique_ptr<ChannelFactory>& out, const std::string& file = "sr.conf") {
    testing::internal::CaptureStderr();
    std::string thrown;
    try {
      // If the constructor throws, the assignment never happens and out stays null, so callers
      // must check the returned text before using it.
      out = std::make_unique<ChannelFactory>(dir.path().string(), file, 0, fresh.loaders());
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    // Taken after the try block so that the capture also ends when the constructor throws;
    // otherwise the next capture could not start.
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    return thrown;
  }

  // Declared first and so destroyed last: the files are still there while the loaders are being
  // destroyed.
  yk_test::TempDir dir;
  std::filesystem::path cwd;
  FreshLoaders fresh;
  std::string err;
};

TEST_F(ChannelFactoryTest, LoadsTheToyDirectoryByRelativeNames) {
  write_conf();
  std::unique_ptr<ChannelFactory> f;
  ASSERT_EQ(build(f), "") << err;
  // The config names its files relative to the resource directory. As that is not the working
  // directory, the load can't have found them by chance.
  ASSERT_NE(dir.path(), cwd);
  const auto* fe = fresh.extractors.get_config("feS");
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->cms_path, (dir.path() / "plp.cms").string());
  EXPECT_EQ(fe->cms_data.size(), 78u);
  ASSERT_NE(fresh.models.gmm_set("amS"), nullptr);
  EXPECT_EQ(fresh.models.gmm_set("amS")->vecSize(), 39);
  const auto* net = fresh.pairs.get_pair("netS");
  ASSERT_NE(net, nullptr);
  EXPECT_NE(net->lexicon_tree, nullptr);
  EXPECT_NE(net->alphabet, nullptr);
  EXPECT_EQ(net->big_lm, nullptr);
  const auto* dec = fresh.configs.get_config("decS");
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(dec->wfst_pair_num, 1);
  // The decoder settings point to the very set held by the network loader, not to a second one of
  // the same content.
  EXPECT_EQ(dec->pair(0), net);
  // A pipeline of the section runs: 39 values per frame.
  auto pipeline = fresh.extractors.get_extractor("feS");
  ASSERT_NE(pipeline, nullptr);
  // The size is in bytes: 39 floats of 4 bytes make 156.
  EXPECT_EQ(pipeline->feature_size(), 4 * 39);
}

TEST_F(ChannelFactoryTest, OneFailingLoaderLetsTheOthersRun) {
  const std::string image = yk_test::read_file(dir.path() / "toy.jmbi");
  // Loses its last 9 bytes, so the model file opens but is incomplete when read.
  yk_test::write_file(dir.path() / "cut.jmbi", image.substr(0, image.size() - 9));
  const struct {
    yk_test::ToyEdits edits;
    const char* said;
    bool extractor, model;
  } cases[] = {
      {{"-frame_rate", "", "", "", ""}, "extractor feS not loaded", false, true},
      {{"", "", "hmm_file = cut.jmbi", "", ""}, "model amS not loaded", true, false},
  };
  for (const auto& c : cases) {
    // New loaders for each row; with shared ones, a section loaded in the first row could hide
    // that it failed to load in the second.
    FreshLoaders loaders;
    write_conf(c.edits);
    testing::internal::CaptureStderr();
    std::string thrown;
    try {
      ChannelFactory f(dir.path().string(), "sr.conf", 0, loaders.loaders());
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    const std::string e = testing::internal::GetCapturedStderr();
    // The thrown text is general and the failing section is named only on standard error. The
    // factory throws after all loaders have had their turn, which is why the network and decoder
    // sections are found below in both rows.
    EXPECT_EQ(thrown, "init instance error!") << c.said;
    EXPECT_NE(e.find(c.said), std::string::npos) << e;
    EXPECT_NE(e.find("./inc/ChannelFactory:57: init instance error!\n"), std::string::npos) << e;
    EXPECT_EQ(loaders.extractors.get_config("feS") != nullptr, c.extractor) << c.said;
    EXPECT_EQ(loaders.models.gmm_set("amS") != nullptr, c.model) << c.said;
    EXPECT_NE(loaders.pairs.get_pair("netS"), nullptr) << c.said;
    EXPECT_NE(loaders.configs.get_config("decS"), nullptr) << c.said;
    EXPECT_EQ(std::filesystem::current_path(), cwd);
  }
}

TEST_F(ChannelFactoryTest, StartFailuresNameTheirCause) {
  const std::string d = dir.path().string();
  {
    std::unique_ptr<ChannelFactory> f;
    EXPECT_EQ(build(f, "none.conf"), "CFileConfig::Load: can not open " + d + "/none.conf");
    EXPECT_EQ(err, "./inc/ChannelFactory:50:CFileConfig::Load: can not open " + d + "/none.conf\n");
  }
  {
    write_conf({"", "", "-type", "", ""});
    std::unique_ptr<ChannelFactory> f;
    // Unlike a section that merely fails to load, a missing type key ends the start with its own
    // message, which names the full path of the key.
    EXPECT_EQ(build(f), "CFileConfig::[DX_SR\\Models\\amS\\type] is not find");
    EXPECT_EQ(err, "./inc/ChannelFactory:53:CFileConfig::[DX_SR\\Models\\amS\\type] is not find\n");
  }
  {
    write_conf({"", "", "", "bin_file = missing.wfst", ""});
    std::unique_ptr<ChannelFactory> f;
    EXPECT_EQ(build(f), "error, can not open" + d + "/missing.wfst");
  }
  {
    write_conf({"", "", "", "", ""});
    std::unique_ptr<ChannelFactory> f;
    // The config is good here; only the name is too long. Its 4096 characters alone fill the usual
    // Linux path limit before the directory is added.
    EXPECT_EQ(build(f, std::string(4096, 'x')), "path too long");
  }
}

TEST_F(ChannelFactoryTest, ChannelsThatCannotBeBuilt) {
  write_conf();
  std::unique_ptr<ChannelFactory> f;
  ASSERT_EQ(build(f), "") << err;
  // The first three rows each break one name and expect that part's message and nothing else, as
  // the whole captured text is compared. An unknown decoder kind gives null without a message, and
  // the kind is case-sensitive: "gram" is not "Gram".
  const struct {
    const char *extractor, *model, *config, *kind;
    std::string said;
  } cases[] = {
      {"none", "amS", "decS", "Gram", "src/ChannelFactory:18:new extractor error\n"},
      {"feS", "none", "decS", "Gram", "src/ChannelFactory:25:new models error\n"},
      {"feS", "amS", "none", "Gram", "src/ChannelFactory:32:new config error\n"},
      {"feS", "amS", "decS", "gram", ""},
      {"feS", "amS", "decS", "Other", ""},
      {"feS", "amS", "decS", "", ""},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(f->get_channel(c.extractor, c.model, c.config, c.kind, -1, false), nullptr) << c.said;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
  }
  // 156 bytes = 39 values: the decodable binds pipeline and model, and the grammar
  // decoder takes the settings, so this one is built.
  testing::internal::CaptureStderr();
  EXPECT_NE(f->get_channel("FeatFile", "amS", "decS", "Gram", -1, false), nullptr);
  const std::string e = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.find("new channel error"), std::string::npos) << e;
  // The lattice, CTC, single-network and mix decoders are built over the same settings.
  for (const char* kind : {"Lattice", "CTC", "Lite", "Mix"}) {
    testing::internal::CaptureStderr();
    EXPECT_NE(f->get_channel("FeatFile", "amS", "decS", kind, -1, false), nullptr) << kind;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("new channel error"), std::string::npos) << said;
  }
  // The trellis decoder needs 5-state models; this one's have 3.
  testing::internal::CaptureStderr();
  // The decoder's refusal is caught inside get_channel: the caller gets null, and the reason
  // follows the "new channel error:" prefix on standard error.
  EXPECT_EQ(f->get_channel("FeatFile", "amS", "decS", "Trellis", -1, false), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("new channel error:ForwardDecoder: model 0 has 3 states, not 5"),
            std::string::npos);
}

TEST_F(ChannelFactoryTest, DecodableRefusalIsANullChannel) {
  // The second edit changes the FeatFile extractor. The section still loads, so the mismatch shows
  // only when a channel joins it to the model.
  write_conf({"", "num_plp_dim = 8", "", "", ""});
  std::unique_ptr<ChannelFactory> f;
  ASSERT_EQ(build(f), "") << err;
  testing::internal::CaptureStderr();
  EXPECT_EQ(f->get_channel("FeatFile", "amS", "decS", "Gram", -1, false), nullptr);
  const std::string e = testing::internal::GetCapturedStderr();
  EXPECT_NE(e.find("new channel error:new decodable error"), std::string::npos) << e;
}

TEST_F(ChannelFactoryTest, SpeedFlagStaysWithTheChannel) {
  write_conf();
  std::unique_ptr<ChannelFactory> f;
  ASSERT_EQ(build(f), "") << err;
  testing::internal::CaptureStderr();
  f->get_channel("feS", "amS", "decS", "Gram", -1, true);
  testing::internal::GetCapturedStderr();
  // The settings of decS serve every channel that names them. Storing the flag there would switch
  // channels requested later without it, so asking for speed must leave the shared value false.
  EXPECT_FALSE(fresh.configs.get_config("decS")->speed_first);
}

TEST_F(ChannelFactoryTest, MagData) {
  write_conf();
  std::unique_ptr<ChannelFactory> f;
  ASSERT_EQ(build(f), "") << err;
  // Starts with text in it, so the check for an empty result shows that the call cleared the
  // string and did not just leave it alone.
  std::string out = "old";
  EXPECT_FALSE(f->GetMagData(out, "none"));
  EXPECT_FALSE(f->UpdateMagData("x", "none"));
  // A GMM model has no raw data: it says so with an empty text and 1.
  EXPECT_TRUE(f->GetMagData(out, "amS"));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(f->UpdateMagData("x", "amS"));
}

TEST(ResourceConfig, FileNamesOfLoaderSectionsResolveAgainstTheDirectory) {
  yk_test::TempDir dir;
  const std::string conf =
      "top = a.txt\n<DX_SR>\n<Models>\n<m>\nhmm_file = m.jmbi\ntype = gmm\n</m>\n</Models>\n"
      "<WfstNetwork>\n<n>\nbin_file = /abs/n.wfst\nlexicon_tree = \nmainBeam = 200\n</n>\n</WfstNetwork>\n"
      "<WfstDecoder>\n<d>\ndict_path = sub/dict.txt\n<wfst_config>\n0 = n\n</wfst_config>\n</d>\n</WfstDecoder>\n"
      "<Extractor>\n<e>\ncms_path = e.cms\n</e>\n</Extractor>\n</DX_SR>\n";
  const std::string path = dir.write("sr.conf", conf);
  qbl::CFileConfig file;
  file.Init(path);
  // "/res" need not exist, since names are only joined as text. Relative file names get the
  // directory in front, absolute ones stay, and values that are no file names, such as type or
  // mainBeam, pass unchanged.
  const DX_SR::ResourceConfig c(file, "/res");
  EXPECT_EQ(c["DX_SR\\Models\\m\\hmm_file"], "/res/m.jmbi");
  EXPECT_EQ(c["DX_SR\\Models\\m\\type"], "gmm");
  EXPECT_EQ(c["DX_SR\\WfstNetwork\\n\\bin_file"], "/abs/n.wfst");
  // An empty name stays empty. Joined to the directory it would become "/res/", and an unused
  // optional file would look as if it had been named.
  EXPECT_EQ(c["DX_SR\\WfstNetwork\\n\\lexicon_tree"], "");
  EXPECT_EQ(c["DX_SR\\WfstNetwork\\n\\mainBeam"], "200");
  EXPECT_EQ(c["DX_SR\\WfstDecoder\\d\\dict_path"], "/res/sub/dict.txt");
  EXPECT_EQ(c["DX_SR\\WfstDecoder\\d\\wfst_config\\0"], "n");
  EXPECT_EQ(c["DX_SR\\Extractor\\e\\cms_path"], "/res/e.cms");
  EXPECT_EQ(c["\\top"], "a.txt");
  const std::string def = "d";
  EXPECT_EQ(c.getvalue("DX_SR\\Models\\m\\hmm_file", def), "/res/m.jmbi");
  // Compares addresses: the default comes back by reference and not as a copy, so a caller must
  // keep it alive for as long as the result is used.
  EXPECT_EQ(&c.getvalue("DX_SR\\Models\\m\\none", def), &def);
  // Whole sections show the same joined names as single lookups, so it makes no difference which
  // way a loader reads its section.
  EXPECT_EQ(c.GetPairs("DX_SR\\Models\\m").at("hmm_file"), "/res/m.jmbi");
  EXPECT_EQ(c.GetPairs("DX_SR\\WfstDecoder\\d\\wfst_config").at("0"), "n");
  EXPECT_EQ(c.GetSubPath("DX_SR\\Models"), qbl::string_list{"m"});
  EXPECT_THROW(c["DX_SR\\Models\\m\\none"], qbl::conf_not_find);
  // A directory that already ends in a slash gets no second one, and an empty directory leaves the
  // name as it is.
  EXPECT_EQ(DX_SR::resolve_resource_path("res/", "a"), "res/a");
  EXPECT_EQ(DX_SR::resolve_resource_path("", "a"), "a");
}

}  // namespace
