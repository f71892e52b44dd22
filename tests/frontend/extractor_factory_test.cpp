#include "frontend/extractor_factory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/feat_file_extractor.h"
#include "frontend/two_pass_extractor.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/files.h"
#include "test_audio.h"

namespace {

using DX_SR::ExtractorFactory;

// Keys of a complete section (online normalisation, 2 values per frame in the files).
const char* const kKeys =
    "which_remover = 1\nis_off_line = 0\nframe_rate = 160\nsrc_samp_rate = 625\ncompress_fact = 0.33\n"
    "num_cep_coef = 12\nnum_hlda_dim = 2\nnum_plp_dim = 2\ncep_lifter = 22\nonly_fbank = 0\nmax_order = 2\n"
    "num_chans = 24\npre_emphasis = 0.97\nuse_ham = 1\nlpc_order = 12\ncep_scale = 1.5\nvoice_frame_size = 400\n"
    "low_fbank_freq = -1\nhi_fbank_freq = -1\nuse_power = 1\ndouble_fft = 1\nwarp_freq = 1\n"
    "warp_lower_cut_off = 0\nwarp_upper_cut_off = 0\nis_half_online = 0\ncms_win = 0\nuse_hlda = 0\n"
    "cms_scale = 2\nham_win_size = 400\npitch = 0\nneed_erase_di = 0\n";

class ExtractorFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("extractor_factory_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // CMS file: u16 2, u16 9 (unused), means 0.5 -1.0, variances 2.0 4.0.
    const unsigned char cms[] = {2, 0, 9, 0, 0, 0, 0, 0x3f, 0, 0, 0x80, 0xbf, 0, 0, 0, 0x40, 0, 0, 0x80, 0x40};
    yk_test::write_file(dir / "two.cms", std::string(reinterpret_cast<const char*>(cms), sizeof cms));
    // HLDA file: i32 2, i32 2, doubles 1 2 3 4.
    std::string hlda(8 + 32, '\0');
    const int32_t dims[2] = {2, 2};
    const double m[4] = {1, 2, 3, 4};
    std::memcpy(&hlda[0], dims, 8);
    std::memcpy(&hlda[8], m, 32);
    yk_test::write_file(dir / "two.hlda", hlda);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A section "fe" with paths to the test files; "key = value" edits replace keys and
  // "-key" removes one.
  qbl::CFileConfig config(const std::string& edits, const std::string& name = "fe") {
    std::string keys = std::string(kKeys) + "cms_path = " + (dir / "two.cms").string() + "\nhlda_path = " +
                       (dir / "two.hlda").string() + "\n";
    size_t start = 0;
    while (start < edits.size()) {
      const size_t end = edits.find('\n', start);
      const std::string line = edits.substr(start, end - start);
      start = end == std::string::npos ? edits.size() : end + 1;
      const bool drop = line[0] == '-';
      const std::string key = drop ? line.substr(1) : line.substr(0, line.find(" = "));
      const size_t at = keys.find(key + " = ");
      if (at != std::string::npos) keys.erase(at, keys.find('\n', at) + 1 - at);
      if (!drop) keys += line + "\n";
    }
    const std::string path = (dir / "sr.conf").string();
    yk_test::write_file(path, "<DX_SR>\n<Extractor>\n<" + name + ">\n" + keys + "</" + name +
                                  ">\n</Extractor>\n</DX_SR>\n");
    qbl::CFileConfig c;
    c.Init(path);
    return c;
  }

  std::filesystem::path dir;
};

TEST_F(ExtractorFactoryTest, ReadsEveryKeyAndTheCmsFile) {
  ExtractorFactory::_ef_config r;
  ASSERT_EQ(r.read_config(config(""), "fe"), 0);
  EXPECT_EQ(r.which_remover, 1);
  EXPECT_EQ(r.frame_rate, 160);
  EXPECT_EQ(r.src_samp_rate, 625);
  EXPECT_FLOAT_EQ(r.compress_fact, 0.33f);
  EXPECT_EQ(r.num_plp_dim, 2);
  EXPECT_FLOAT_EQ(r.cep_scale, 1.5f);
  EXPECT_EQ(r.double_fft, 1);
  EXPECT_FLOAT_EQ(r.cms_scale, 2.0f);
  EXPECT_EQ(r.cms_data, (std::vector<float>{0.5f, -1.0f, 2.0f, 4.0f}));
  EXPECT_TRUE(r.hlda_data.empty());
}

TEST_F(ExtractorFactoryTest, ReadsTheHldaFile) {
  ExtractorFactory::_ef_config r;
  ASSERT_EQ(r.read_config(config("use_hlda = 1\nis_off_line = 1\ncms_path = "), "fe"), 0);
  EXPECT_EQ(r.hlda_data, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(r.cms_data.empty());  // offline: no CMS file opened although its path is empty
}

TEST_F(ExtractorFactoryTest, MissingKeysByGroup) {
  const struct {
    const char* edits;
    int rc;
    const char* said;  // on standard error; null: nothing
    int which_remover, is_half_online, pitch, need_erase_di;
  } cases[] = {
      {"-which_remover", 0, nullptr, 2, 0, 0, 0},
      {"which_remover = 5", 0, "ERROR: invalid which_remover: 5", 5, 0, 0, 0},
      {"-frame_rate", -1, "ERROR: CFileConfig::[DX_SR\\Extractor\\fe\\frame_rate] is not find", 1, 0, 0, 0},
      {"-warp_upper_cut_off", -1, "ERROR: CFileConfig::[DX_SR\\Extractor\\fe\\warp_upper_cut_off] is not find", 1,
       0, 0, 0},
      {"-is_half_online", 0,
       "WARNING: half online did not set CFileConfig::[DX_SR\\Extractor\\fe\\is_half_online] is not find", 1, 0, 0,
       0},
      // Half-online without its window is not half-online: the online stage needs the CMS file.
      {"is_half_online = 1\n-cms_win", 0,
       "WARNING: half online did not set CFileConfig::[DX_SR\\Extractor\\fe\\cms_win] is not find", 1, 0, 0, 0},
      {"-use_hlda", -1, "WARNING: CFileConfig::[DX_SR\\Extractor\\fe\\use_hlda] is not find", 1, 0, 0, 0},
      {"-ham_win_size", -1, "WARNING: CFileConfig::[DX_SR\\Extractor\\fe\\ham_win_size] is not find", 1, 0, 0, 0},
      {"-pitch\n-need_erase_di", 0, nullptr, 1, 0, 0, 0},
      {"pitch = 1\nneed_erase_di = 1", 0, nullptr, 1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    ExtractorFactory::_ef_config r;
    qbl::CFileConfig conf = config(c.edits);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.read_config(conf, "fe"), c.rc) << c.edits;
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.said == nullptr) {
      EXPECT_EQ(err, "") << c.edits;
    } else {
      EXPECT_NE(err.find(c.said), std::string::npos) << c.edits << "\n" << err;
      EXPECT_EQ(err.rfind("src/ExtractorFactory:", 0), 0u) << err;
    }
    if (c.rc == 0) {
      EXPECT_EQ(r.which_remover, c.which_remover) << c.edits;
      EXPECT_EQ(r.is_half_online, c.is_half_online) << c.edits;
      EXPECT_EQ(r.pitch, c.pitch) << c.edits;
      EXPECT_EQ(r.need_erase_di, c.need_erase_di) << c.edits;
    }
  }
  ExtractorFactory::_ef_config r;
  EXPECT_THROW(r.read_config(config("-cms_path"), "fe"), qbl::conf_not_find);
  EXPECT_THROW(r.read_config(config("-hlda_path"), "fe"), qbl::conf_not_find);
}

TEST_F(ExtractorFactoryTest, DamagedCmsAndHldaFiles) {
  const std::string cms = yk_test::read_file(dir / "two.cms");
  const std::string hlda = yk_test::read_file(dir / "two.hlda");
  yk_test::write_file(dir / "short.cms", cms.substr(0, cms.size() - 1));
  yk_test::write_file(dir / "header.cms", cms.substr(0, 3));
  yk_test::write_file(dir / "three.cms", "\x03" + cms.substr(1));
  yk_test::write_file(dir / "short.hlda", hlda.substr(0, hlda.size() - 1));
  yk_test::write_file(dir / "rows.hlda", yk_test::patched_u32(hlda, 0, 3));
  yk_test::write_file(dir / "cols.hlda", yk_test::patched_u32(hlda, 4, 3));
  // Float and double bit patterns: the NaN and infinity of the high half of a double
  // whose low half is 0 (the third matrix value, 3.0).
  yk_test::write_file(dir / "nan_mean.cms", yk_test::patched_u32(cms, 8, 0x7fc00000));
  yk_test::write_file(dir / "inf_var.cms", yk_test::patched_u32(cms, 16, 0x7f800000));
  yk_test::write_file(dir / "neg_var.cms", yk_test::patched_u32(cms, 12, 0xbf800000));
  yk_test::write_file(dir / "nan.hlda", yk_test::patched_u32(hlda, 28, 0x7ff80000));
  yk_test::write_file(dir / "inf.hlda", yk_test::patched_u32(hlda, 28, 0xfff00000));
  // 0x48100000 is the high half of 2^130, finite as a double but past float's range.
  yk_test::write_file(dir / "huge.hlda", yk_test::patched_u32(hlda, 28, 0x48100000));
  const std::string p = dir.string() + "/";
  const struct {
    std::string edits;
    bool throws;
    std::string said;
  } cases[] = {
      {"cms_path = " + p + "none.cms", false, "can not open cms file:" + p + "none.cms"},
      {"cms_path = " + p + "short.cms", false, "cms file too short:" + p + "short.cms"},
      {"cms_path = " + p + "header.cms", false, "cms file too short:" + p + "header.cms"},
      {"cms_path = " + p + "three.cms", true, "EXIT src/ExtractorFactory:"},
      {"use_hlda = 1\nhlda_path = " + p + "none.hlda", true, "f_hlda_file != NULL"},
      {"use_hlda = 1\nhlda_path = " + p + "short.hlda", true, "hlda file too short"},
      {"use_hlda = 1\nhlda_path = " + p + "rows.hlda", true, "h == num_plp_dim"},
      {"use_hlda = 1\nhlda_path = " + p + "cols.hlda", true, "v == num_hlda_dim"},
      {"cms_path = " + p + "nan_mean.cms", false,
       "cms file holds a value that is not finite or a negative variance:" + p + "nan_mean.cms"},
      {"cms_path = " + p + "inf_var.cms", false,
       "cms file holds a value that is not finite or a negative variance:" + p + "inf_var.cms"},
      {"cms_path = " + p + "neg_var.cms", false,
       "cms file holds a value that is not finite or a negative variance:" + p + "neg_var.cms"},
      {"use_hlda = 1\nhlda_path = " + p + "nan.hlda", true, "hlda file holds a value that is not finite"},
      {"use_hlda = 1\nhlda_path = " + p + "inf.hlda", true, "hlda file holds a value that is not finite"},
      {"use_hlda = 1\nhlda_path = " + p + "huge.hlda", true, "hlda file holds a value that is not finite"},
  };
  for (const auto& c : cases) {
    ExtractorFactory::_ef_config r;
    qbl::CFileConfig conf = config(c.edits);
    testing::internal::CaptureStderr();
    std::string thrown;
    int rc = 0;
    try {
      rc = r.read_config(conf, "fe");
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!thrown.empty(), c.throws) << c.edits;
    if (!c.throws) {
      EXPECT_EQ(rc, -1) << c.edits;
    }
    EXPECT_NE(err.find(c.said), std::string::npos) << c.edits << "\n" << err;
  }
}

TEST_F(ExtractorFactoryTest, LoadRegistersOnlyWholeRecordsAndBuildsPipelines) {
  const std::string path = (dir / "sr.conf").string();
  config("");  // writes the files' section as "fe"
  std::string text = yk_test::read_file(path);
  // Add a broken section and a pass-through section after "fe".
  const std::string fe = text.substr(text.find("<fe>"), text.find("</fe>") + 6 - text.find("<fe>"));
  std::string broken = fe, feat = fe;
  broken.replace(broken.find("<fe>"), 4, "<bad>");
  broken.replace(broken.find("</fe>"), 5, "</bad>");
  broken.erase(broken.find("frame_rate"), broken.find('\n', broken.find("frame_rate")) + 1 - broken.find("frame_rate"));
  feat.replace(feat.find("<fe>"), 4, "<FeatFile>");
  feat.replace(feat.find("</fe>"), 5, "</FeatFile>");
  text.insert(text.find("</Extractor>"), broken + feat);
  yk_test::write_file(path, text);
  qbl::CFileConfig conf;
  conf.Init(path);
  ExtractorFactory factory;
  testing::internal::CaptureStderr();
  EXPECT_EQ(factory.load_resource(conf), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("extractor bad not loaded"), std::string::npos) << err;
  EXPECT_EQ(factory.get_config("bad"), nullptr);
  ASSERT_NE(factory.get_config("fe"), nullptr);
  EXPECT_EQ(factory.get_extractor("none"), nullptr);

  // "FeatFile": frame size is num_plp_dim taken as bytes.
  auto feat_pipeline = factory.get_extractor("FeatFile");
  ASSERT_NE(feat_pipeline, nullptr);
  EXPECT_NE(dynamic_cast<DX_SR::FeatFileExtractor*>(feat_pipeline.get()), nullptr);
  EXPECT_EQ(feat_pipeline->feature_size(), 2);

  // "fe": 13 PLP values with two difference orders = 39 values, but the CMS file has 2:
  // the online stage refuses it and no pipeline is built.
  testing::internal::CaptureStderr();
  EXPECT_EQ(factory.get_extractor("fe"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("extractor fe: "), std::string::npos);
}

TEST_F(ExtractorFactoryTest, FirstPassPipelineGivesEarlyFramesAndTheOfflineOnesAtTheEnd) {
  ExtractorFactory factory;
  ASSERT_EQ(factory.load_resource(config("is_off_line = 1\nfirst_pass_cms_win = 5\nfirst_pass_cms_min = 20")), 0);
  EXPECT_EQ(factory.get_config("fe")->first_pass_cms_win, 5);
  EXPECT_EQ(factory.get_config("fe")->first_pass_cms_min, 20);
  auto plain = factory.get_extractor("fe");
  auto channel = factory.get_extractor("fe", true);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(dynamic_cast<DX_SR::FeatExtractors::TwoPassExtractor*>(plain.get()), nullptr);
  ASSERT_NE(dynamic_cast<DX_SR::FeatExtractors::TwoPassExtractor*>(channel.get()), nullptr);

  // One second of a voiced tone in 100 ms chunks: the offline pipeline holds every frame
  // to the end, the channel's gives them 5 frames behind once 20 have come.
  const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(140, 16000, 16000));
  const size_t frame = static_cast<size_t>(plain->feature_size());
  std::string whole, early, out;
  size_t early_before_end = 0;
  for (size_t at = 0; at < audio.size(); at += 3200) {
    ASSERT_EQ(plain->extract(audio.substr(at, 3200), out), 0);
    whole += out;
    ASSERT_EQ(channel->extract(audio.substr(at, 3200), out), 0);
    early += out;
  }
  early_before_end = early.size() / frame;
  ASSERT_EQ(plain->extract(std::string(), out), 0);
  whole += out;
  ASSERT_EQ(channel->extract(std::string(), out), 0);
  early += out;
  EXPECT_GT(early_before_end, 80u);
  ASSERT_GT(whole.size(), 0u);
  EXPECT_EQ(early.size(), whole.size());
  EXPECT_NE(early, whole);
  std::string final_frames;
  ASSERT_TRUE(channel->take_final_frames(final_frames));
  EXPECT_EQ(final_frames, whole);  // byte for byte the plain offline frames
  EXPECT_FALSE(plain->take_final_frames(final_frames));
}

TEST_F(ExtractorFactoryTest, FirstPassSettingsOnlyChangeOfflineSections) {
  for (const char* bad : {"first_pass_cms_win = -1", "first_pass_cms_min = -2"}) {
    ExtractorFactory::_ef_config r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.read_config(config(std::string("is_off_line = 1\n") + bad), "fe"), -1) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid first_pass_cms_win"), std::string::npos) << bad;
  }
  ExtractorFactory half;
  ASSERT_EQ(half.load_resource(config("is_off_line = 1\nis_half_online = 1\ncms_win = 3\nfirst_pass_cms_win = 5")),
            0);
  auto p = half.get_extractor("fe", true);  // already half-online: one stream
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dynamic_cast<DX_SR::FeatExtractors::TwoPassExtractor*>(p.get()), nullptr);
  ExtractorFactory none;
  ASSERT_EQ(none.load_resource(config("is_off_line = 1")), 0);
  EXPECT_EQ(none.get_config("fe")->first_pass_cms_win, 0);  // absent keys: off
  p = none.get_extractor("fe", true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dynamic_cast<DX_SR::FeatExtractors::TwoPassExtractor*>(p.get()), nullptr);
}

TEST_F(ExtractorFactoryTest, NewExtractorStagesByRecord) {
  DX_SR::ExtractorConfig c;  // the landed defaults: PLP 13 values, two difference orders
  c.is_off_line = 1;
  auto p = DX_SR::new_extractor(c);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->input_feature_size(), 1);
  EXPECT_EQ(p->feature_size(), 4 * 39);
  c.use_hlda = 1;  // projection 39 -> 3: one output per row of 39 weights
  c.num_hlda_dim = 3;
  c.hlda_data.assign(3 * 39, 0.5);
  p = DX_SR::new_extractor(c);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->feature_size(), 4 * 3);
  c.hlda_data.pop_back();
  std::string error;
  EXPECT_EQ(DX_SR::new_extractor(c, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A real recording, and the edits of a filter-bank section normalised over the whole recording.
const char* const kLibrivoxWav =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";
const char* const kOfflineFbank =
    "only_fbank = 1\nnum_chans = 40\nlow_fbank_freq = 64\nhi_fbank_freq = 7600\nis_off_line = 1";

// A real recording followed by 0.5 s of faint noise, with and without 2 s of digital silence
// after it: with "cms_tail_margin" the statistics cover the same frames in both, so the
// frames they share come out byte for byte alike; over the whole recording they do not.
TEST_F(ExtractorFactoryTest, TailMarginKeepsTrailingSilenceOutOfTheOfflineStatistics) {
  const std::vector<int16_t> speech =
      fe_test::load_pcm(kLibrivoxWav);
  ASSERT_GT(speech.size(), 16000u) << "pocketsphinx-testdata is missing";
  std::vector<int16_t> shorter = speech;
  const std::vector<int16_t> faint = fe_test::noise(8000, 3.0, 7);
  shorter.insert(shorter.end(), faint.begin(), faint.end());
  std::vector<int16_t> longer = shorter;
  longer.resize(shorter.size() + 32000, 0);

  const std::string fbank = kOfflineFbank;
  for (const bool margin : {true, false}) {
    SCOPED_TRACE(margin ? "margin 30" : "whole recording");
    ExtractorFactory factory;
    ASSERT_EQ(factory.load_resource(config(fbank + (margin ? "\ncms_tail_margin = 30" : ""))), 0);
    EXPECT_EQ(factory.get_config("fe")->cms_tail_margin, margin ? 30 : -1);  // absent: every frame counts
    auto a = factory.get_extractor("fe");
    auto b = factory.get_extractor("fe");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string short_frames = fe_test::run_in_chunks(*a, fe_test::to_bytes(shorter), 3200);
    const std::string long_frames = fe_test::run_in_chunks(*b, fe_test::to_bytes(longer), 3200);
    const size_t frame = static_cast<size_t>(a->feature_size());
    ASSERT_GT(short_frames.size() / frame, 100u);
    ASSERT_GT(long_frames.size(), short_frames.size());
    // The last frames of the shorter one have other neighbours for their differences.
    const size_t shared = (short_frames.size() / frame - 10) * frame;
    EXPECT_EQ(short_frames.compare(0, shared, long_frames, 0, shared) == 0, margin);
  }
}

// A second of digital silence before a real recording, normalised over the whole recording.
// Without a floor its frames report a log energy of -1e10, so the energy column's deviation
// runs to billions and the speech frames' energies all come out alike; with a floor (0 is
// the log of the channels' own floor of 1) they keep a spread.
TEST_F(ExtractorFactoryTest, EnergyFloorKeepsDigitalSilenceFromSwampingTheStatistics) {
  const std::vector<int16_t> speech =
      fe_test::load_pcm(kLibrivoxWav);
  ASSERT_GT(speech.size(), 16000u) << "pocketsphinx-testdata is missing";
  std::vector<int16_t> audio(16000, 0);
  audio.insert(audio.end(), speech.begin(), speech.end());
  const std::string fbank = std::string(kOfflineFbank) + "\nmax_order = 0\nwhich_remover = 0";
  const struct {
    const char* edit;
    float floor;
    bool spread;
  } cases[] = {{"", -FLT_MAX, false}, {"\nenergy_floor = 0", 0.0f, true}, {"\nenergy_floor = -2.5", -2.5f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    ExtractorFactory factory;
    ASSERT_EQ(factory.load_resource(config(fbank + c.edit)), 0);
    EXPECT_EQ(factory.get_config("fe")->energy_floor, c.floor);
    auto fe = factory.get_extractor("fe");
    ASSERT_NE(fe, nullptr);
    const std::vector<float> f = fe_test::to_floats(fe_test::run_in_chunks(*fe, fe_test::to_bytes(audio), 3200));
    const size_t dim = 41, frames = f.size() / dim;
    ASSERT_GT(frames, 200u);
    // The energy column over the speech frames (from 0.1 s after the silence on).
    double s = 0, q = 0, n = 0;
    for (size_t t = 110; t < frames; ++t, ++n) s += f[t * dim + 40], q += f[t * dim + 40] * double(f[t * dim + 40]);
    const double sd = std::sqrt(std::max(0.0, q / n - (s / n) * (s / n)));
    if (c.spread)
      EXPECT_GT(sd, 0.2);
    else
      EXPECT_LT(sd, 0.05);
  }
}

// A floor that is not a number below infinity refuses the extractor.
TEST_F(ExtractorFactoryTest, EnergyFloorMustBeANumberBelowInfinity) {
  for (const char* v : {"inf", "nan"}) {
    SCOPED_TRACE(v);
    ExtractorFactory factory;
    ASSERT_EQ(factory.load_resource(config(std::string(kOfflineFbank) + "\nenergy_floor = " + v)), 0);
    EXPECT_EQ(factory.get_extractor("fe"), nullptr);
  }
}

}  // namespace
