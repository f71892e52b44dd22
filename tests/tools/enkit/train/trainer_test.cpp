#include "trainer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "frontend/extractor_factory.h"
#include "recognizer/acoustic/aligner/h_memory.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "recognizer/acoustic/aligner/hseg.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "recognizer/acoustic/simple_decodable.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/files.h"
#include "runtime_features.h"
#include "real_speech.h"
#include "tiny_corpus.h"

namespace {

namespace fs = std::filesystem;
using enkit_train::DiagGmm;
using Path = std::vector<int32_t>;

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

// Scores that favour one state per frame (0 for it, -10 for the others).
std::vector<std::array<double, 3>> favour(const Path& p) {
  std::vector<std::array<double, 3>> s(p.size());
  for (size_t t = 0; t < p.size(); ++t)
    for (int k = 0; k < 3; ++k) s[t][static_cast<size_t>(k)] = k == p[t] ? 0 : -10;
  return s;
}

TEST(AlignSegment, BestPathFromFirstStateToAnExit) {
  // Rows: stay, next, skip, exit.
  const std::array<float, 12> plain = {0.5f, 0.5f, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0.5f};
  const std::array<float, 12> skip = {0.4f, 0.4f, 0.2f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0.5f};
  const struct {
    Path favoured;
    std::array<float, 12> tmat;
    Path want;
  } cases[] = {
      {{0, 1, 1, 2}, plain, {0, 1, 1, 2}},
      {{0, 0, 0, 0}, plain, {0, 0, 1, 2}},  // must reach the exit state: -20 beats -30
      {{2, 2, 2, 2}, plain, {0, 1, 2, 2}},  // must start in the first state
      {{0, 2}, plain, {}},                  // two frames cannot pass three states
      {{0, 2}, skip, {0, 2}},
      {{}, plain, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(enkit_train::align_segment(favour(c.favoured), c.tmat), c.want);
}

// A hand-made teacher: phones aa, k, t, sil with states 3i..3i+2, two triphones.
enkit_train::Teacher small_teacher() {
  enkit_train::Teacher t;
  t.n_senones = 18;
  t.phones = {"aa", "k", "t", "sil"};
  for (int i = 0; i < 4; ++i) t.base[t.phones[static_cast<size_t>(i)]] = {{3 * i, 3 * i + 1, 3 * i + 2}, i == 3 ? 1 : 0};
  t.triphones["k-aa+t"] = {{12, 13, 14}, 0};
  t.triphones["sil-k+aa"] = {{15, 16, 17}, 0};
  t.tmats.push_back({0.6f, 0.3f, 0.1f, 0, 0, 0.7f, 0.3f, 0, 0, 0, 0.8f, 0.2f});
  t.tmats.push_back({0.9f, 0.1f, 0, 0, 0, 0.9f, 0.1f, 0, 0, 0, 0.9f, 0.1f});
  return t;
}

// Senone s: one Gaussian, mean (s, -s), variances (1, 4); senone 1 a two-component
// mixture 0.25 N((0,0), (1,4)) + 0.75 N((2,2), (1,4)).
std::vector<DiagGmm> small_gmms() {
  std::vector<DiagGmm> g(18);
  for (size_t s = 0; s < g.size(); ++s) {
    g[s].dim = 2;
    g[s].weights = {1.0};
    g[s].means = {{static_cast<double>(s), -static_cast<double>(s)}};
    g[s].vars = {{1.0, 4.0}};
  }
  g[1].weights = {0.25, 0.75};
  g[1].means = {{0, 0}, {2, 2}};
  g[1].vars = {{1, 4}, {1, 4}};
  for (auto& m : g) m.prepare();
  return g;
}

// Log densities at x = (1, 2), worked by hand: -0.5 (2 ln 2pi + ln 4) = -2.531024247;
// senone 0: -2.531024247 - 0.5 (1 + 4/4) = -3.531024247; senone 1's second
// component: -2.531024247 - 0.5 (1 + 0) = -3.031024247.
const double kSenone0 = -3.531024247;
const double kSenone1 = std::log(0.25 * std::exp(-3.531024247) + 0.75 * std::exp(-3.031024247));

class PassThrough : public DX_SR::IExtractor {
 public:
  int32_t extract(const std::string&, std::string& out) override {
    out.clear();
    return 0;
  }
  int32_t input_feature_size() override { return 8; }
  int32_t feature_size() override { return 8; }
  int32_t reset() override { return 0; }
};

TEST_F(TrainerTest, ModelSetLoadsAndScoresAsTheGaussiansSay) {
  DX_SR::GmmModelSet built;
  std::string error;
  ASSERT_EQ(enkit_train::build_model_set(small_teacher(), small_gmms(), built, error), 0) << error;
  const std::string path = (dir / "en.jmbi").string();
  ASSERT_EQ(built.write_binary(path), 0);
  DX_SR::GmmModelSet set;
  ASSERT_EQ(set.read_binary(path), 0) << set.last_error();
  EXPECT_EQ(set.hmms().size(), 7u);  // 4 phones, sp, 2 triphones
  EXPECT_EQ(set.gmms().size(), 18u);
  const int tri = set.getHMM("k-aa+t"), sp = set.getHMM("sp"), sil = set.getHMM("sil"), aa = set.getHMM("aa");
  ASSERT_GE(tri, 0);
  ASSERT_GE(sp, 0);
  ASSERT_GE(sil, 0);
  ASSERT_GE(aa, 0);
  EXPECT_EQ(set.hmms()[static_cast<size_t>(tri)].gmmInds, (std::vector<int32_t>{-1, 12, 13, 14, -1}));
  EXPECT_EQ(set.hmms()[static_cast<size_t>(sil)].gmmInds, (std::vector<int32_t>{-1, 9, 10, 11, -1}));
  EXPECT_EQ(set.hmms()[static_cast<size_t>(sp)].gmmInds, (std::vector<int32_t>{-1, 10, -1}));  // silence's middle
  EXPECT_EQ(set.hmms()[static_cast<size_t>(sil)].transMatrixInd, 1);
  EXPECT_GT(set.hmms()[static_cast<size_t>(sp)].teeLogProb, DX_SR::GmmModelSet::kLogZero);

  auto* model = new DX_SR::HTKFlatModels;
  ASSERT_EQ(model->init(set), 0);
  DX_SR::SimpleDecodable<DX_SR::ObservationStream> dec(model, new PassThrough);
  dec.SetInputType(DX_SR::IDecoderable::INPUT_FEATURES);
  // The decodable starts a few frames in: eight copies of the frame.
  float frames[16];
  for (int i = 0; i < 8; ++i) frames[2 * i] = 1.0f, frames[2 * i + 1] = 2.0f;
  ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(frames), sizeof frames), 0);
  ASSERT_EQ(dec.add_voice(nullptr, 0), 0);
  ASSERT_EQ(dec.next_frame(), 0);
  std::vector<int> requested(18, 1);
  dec.set_pre_calc(requested.data());
  float post = 0;
  EXPECT_NEAR(dec.log_likelihood(aa, 1, post), kSenone0, 1e-4);
  EXPECT_NEAR(dec.log_likelihood(aa, 2, post), kSenone1, 1e-4);
  // Senone 12: mean (12, -12): -2.531024247 - 0.5 (121 + 196 / 4) = -87.531024247.
  EXPECT_NEAR(dec.log_likelihood(tri, 1, post), -87.531024247, 1e-3);
}

TEST_F(TrainerTest, AlignerSetLoadsAndScoresAsTheGaussiansSay) {
  const auto teacher = small_teacher();
  const auto g = small_gmms();
  std::vector<std::array<DiagGmm, 3>> per_phone(4);
  for (size_t p = 0; p < 4; ++p)
    for (size_t k = 0; k < 3; ++k) per_phone[p][k] = g[3 * p + k];
  per_phone[2][0] = DiagGmm{};  // t's first state saw no frames
  HmmModelSet built;
  int32_t empty = 0;
  std::string error;
  ASSERT_EQ(enkit_train::build_aligner_set(teacher, per_phone, built, empty, error), 0) << error;
  EXPECT_EQ(empty, 1);
  const std::string path = (dir / "en_align.hmm").string();
  ASSERT_TRUE(built.WriteFile(path.c_str(), false));
  HmmModelSet set;
  ASSERT_TRUE(set.ReadFile(path.c_str(), false));
  EXPECT_EQ(set.GetHmmModelNum(), 4u);
  HmmModel* aa = set.GetHmmModel("aa");
  ASSERT_NE(aa, nullptr);
  // Row 1 of the teacher: stay 0.6, next 0.3, skip 0.1: the skip joins the next move.
  EXPECT_NEAR(aa->GetTransProb(1, 1), 0.6, 1e-6);
  EXPECT_NEAR(aa->GetTransProb(1, 2), 0.4, 1e-6);
  EXPECT_NEAR(aa->GetTransProb(3, 4), 0.2, 1e-6);
  EXPECT_FLOAT_EQ(aa->GetTransProb(0, 1), 1.0f);
  auto score = [](GausDist& s) {
    const size_t floats = HAlignedSize(sizeof(float) * 2 * static_cast<size_t>(s.GetMixNum())) / sizeof(float) + 4;
    auto* buf = static_cast<float*>(HMalloc(floats * sizeof(float)));
    std::memset(buf, 0, floats * sizeof(float));
    for (int m = 0; m < s.GetMixNum(); ++m) buf[2 * m] = 1.0f, buf[2 * m + 1] = 2.0f;
    const float r = s.GetProb(buf);
    HFree(buf);
    return r;
  };
  EXPECT_NEAR(score(aa->GetState(1)), kSenone0, 1e-4);
  EXPECT_NEAR(score(aa->GetState(2)), kSenone1, 1e-4);
  // The empty state took silence's middle state (senone 10: mean (10, -10)).
  EXPECT_NEAR(score(set.GetHmmModel("t")->GetState(1)), -2.531024247 - 0.5 * (81 + 144 / 4.0), 1e-3);
}

TEST_F(TrainerTest, TrainsOnATinyCorpusAndAgreesWithItsLabels) {
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir / "corpus", enkit_test::tiny_sentences(), {"kal16", "slt"}), "");
  enkit_train::TrainOptions o;
  o.corpus_dir = (dir / "corpus").string();
  o.out_dir = (dir / "model").string();
  o.jobs = 3;
  o.max_components = 4;
  o.teacher_samples = 0;  // the figures below are the corpus's own
  std::string report, error;
  enkit_train::TrainSummary sum;
  ASSERT_EQ(enkit_train::train(o, report, error, &sum), 0) << error;
  for (const char* f : {"en.jmbi", "extractor.conf", "en.hlda", "en.cms", "en_align.hmm", "align_feature.txt", "report.txt"})
    EXPECT_TRUE(fs::is_regular_file(dir / "model" / f)) << f;
  EXPECT_FALSE(fs::exists(dir / ("model.tmp" + std::to_string(getpid()))));
  EXPECT_EQ(yk_test::read_file(dir / "model" / "align_feature.txt"), "FBank_16k_E_D2_C_120_Offline\n");
  EXPECT_EQ(yk_test::read_file(dir / "model" / "report.txt"), report);

  // The model's own forced alignment over the held-out utterances keeps the phone
  // boundaries of the labels: at least 90 % within 50 ms and 70 % within 20 ms.
  EXPECT_GT(sum.boundaries, 40);
  EXPECT_GE(sum.within_50ms, 90.0) << report;
  EXPECT_GE(sum.within_20ms, 70.0) << report;
  EXPECT_GT(sum.ll_train, sum.ll_heldout);
  EXPECT_GT(sum.states_trained, 100);
  EXPECT_EQ(sum.unaligned, 0);

  // The recogniser configured by extractor.conf computes the training features: the
  // normalised pipeline values times the projection in en.hlda.
  std::vector<int16_t> pcm;
  ASSERT_EQ(enkit_train::read_wav((dir / "corpus" / "wav" / "u003.wav").string(), pcm, error), 0) << error;
  const std::string hlda = yk_test::read_file(dir / "model" / "en.hlda");
  ASSERT_EQ(hlda.size(), 8u + 8u * 39 * 123);
  std::vector<double> matrix(39 * 123);
  std::memcpy(matrix.data(), hlda.data() + 8, matrix.size() * 8);
  enkit_train::FeatureMatrix raw;
  ASSERT_EQ(enkit_train::raw_features(pcm, raw, error), 0) << error;
  const enkit_train::FeatureMatrix train = enkit_train::project(raw, matrix, 39);
  const std::string runtime = enkit_test::runtime_features(dir / "model", pcm);
  ASSERT_EQ(runtime.size(), train.data.size() * 4) << runtime.substr(0, 40);
  EXPECT_EQ(std::memcmp(runtime.data(), train.data.data(), runtime.size()), 0);

  DX_SR::GmmModelSet set;
  ASSERT_EQ(set.read_binary((dir / "model" / "en.jmbi").string()), 0) << set.last_error();
  EXPECT_EQ(set.vecSize(), 39);
  EXPECT_EQ(set.gmms().size(), 5126u);
  EXPECT_GE(set.getHMM("sil"), 0);
  EXPECT_GE(set.getHMM("sp"), 0);
  EXPECT_GE(set.getHMM("s-t+ah"), 0);
  HmmModelSet aligner;
  ASSERT_TRUE(aligner.ReadFile((dir / "model" / "en_align.hmm").string().c_str(), false));
  EXPECT_EQ(aligner.GetFeatDim(), 120);
  EXPECT_EQ(aligner.GetHmmModelNum(), 40u);
  ASSERT_NE(aligner.GetHmmModel("sil"), nullptr);

  // The phone aligner on the written set and feature category: over the held-out
  // utterances (every tenth) at least 80 % of its phone starts lie within 50 ms of
  // the labels.
  const std::string cfg = (dir / "eval.cfg").string();
  std::string feature = yk_test::read_file(dir / "model" / "align_feature.txt");
  feature.pop_back();
  yk_test::write_file(cfg, "[en.hmmalign]\nhmm_model = " + (dir / "model" / "en_align.hmm").string() +
                               "\nwave.sample.rate = 16000\nfeature.name = " + feature + "\n");
  HSEG_Init();
  HSEG_HANDLE h = nullptr;
  ASSERT_EQ(HSEG_GetHandle(&h, cfg.c_str(), "en.hmmalign"), 0);
  int compared = 0, close = 0;
  for (const char* id : {"u005", "u015", "u025"}) {
    ASSERT_EQ(enkit_train::read_wav((dir / "corpus" / "wav" / (std::string(id) + ".wav")).string(), pcm, error), 0);
    std::vector<enkit_train::Segment> segs;
    ASSERT_EQ(enkit_train::parse_phones(yk_test::read_file(dir / "corpus" / "align" / (std::string(id) + ".phones")), {},
                                        segs, error), 0);
    std::vector<std::string> phones;
    std::vector<int32_t> starts;
    for (const auto& sg : segs)
      if (sg.phone != "sil") phones.push_back(sg.phone), starts.push_back(sg.start);
    std::vector<align_mono_t> units;
    ASSERT_EQ(HSEG_DecodeWave(h, reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2, {phones}, units), 0) << id;
    size_t k = 0;
    for (const auto& u : units) {
      if (u.mono == "sil") continue;
      ASSERT_LT(k, phones.size());
      EXPECT_EQ(u.mono, phones[k]);
      ++compared;
      close += std::abs(u.begin_ms - 10 * starts[k]) <= 50;
      ++k;
    }
  }
  HSEG_ReleaseHandle(&h);
  EXPECT_GT(compared, 40);
  EXPECT_GE(close, compared * 8 / 10) << close << " of " << compared;
}

TEST_F(TrainerTest, SameInputSameFilesWhateverTheThreads) {
  const std::vector<std::string> sentences(enkit_test::tiny_sentences().begin(), enkit_test::tiny_sentences().begin() + 10);
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir / "corpus", sentences, {"rms"}), "");
  std::string models[2];
  for (int i = 0; i < 2; ++i) {
    enkit_train::TrainOptions o;
    o.corpus_dir = (dir / "corpus").string();
    o.out_dir = (dir / ("model" + std::to_string(i))).string();
    o.jobs = i == 0 ? 1 : 3;
    o.max_components = 4;
    o.teacher_samples = 20;  // the draws too are the same whatever the threads
    std::string report, error;
    ASSERT_EQ(enkit_train::train(o, report, error), 0) << error;
  }
  for (const char* f : {"en.jmbi", "en.hlda", "en_align.hmm", "extractor.conf"})
    EXPECT_EQ(yk_test::read_file(dir / "model0" / f), yk_test::read_file(dir / "model1" / f)) << f;
}

// Warped copies: two per training utterance (of 16 sentences x 2 voices, every tenth held
// out: 29 train), in the report. The real-speech check on a folder counts the speech frames of
// its phone files (counted here from the files) and, on utterances the model was trained on,
// finds the labelled phone for most of them.
TEST_F(TrainerTest, WarpedCopiesAndTheRealSpeechCheck) {
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir / "corpus", enkit_test::tiny_sentences(), {"kal16", "slt"}), "");
  enkit_train::TrainOptions o;
  o.corpus_dir = (dir / "corpus").string();
  o.out_dir = (dir / "model").string();
  o.jobs = 2;
  o.max_components = 4;
  o.dev_dir = o.corpus_dir;
  o.warped_copies = 2;
  o.teacher_samples = 0;
  std::string report, error;
  enkit_train::TrainSummary sum;
  ASSERT_EQ(enkit_train::train(o, report, error, &sum), 0) << error;
  EXPECT_NE(report.find("vocal tract length perturbation: 58 warped copies (2 per training utterance"),
            std::string::npos)
      << report;
  int64_t speech = 0;
  for (const auto& e : fs::directory_iterator(dir / "corpus" / "align")) {
    std::vector<enkit_train::Segment> segs;
    ASSERT_EQ(enkit_train::parse_phones(yk_test::read_file(e.path()), {}, segs, error), 0) << error;
    for (const auto& sg : segs)
      if (sg.phone != "sil") speech += sg.end - sg.start;
  }
  EXPECT_NEAR(static_cast<double>(sum.dev_frames), static_cast<double>(speech), 32.0);  // last segments cut to the frames
  EXPECT_GT(sum.dev_frames, 1000);
  EXPECT_GE(sum.dev_phone_accuracy, 50.0) << report;
  EXPECT_LE(sum.dev_phone_accuracy, 100.0);
  EXPECT_NE(report.find("real speech never trained on"), std::string::npos);

  o.dev_dir = (dir / "none").string();
  EXPECT_EQ(enkit_train::train(o, report, error), -1);
  EXPECT_NE(error.find("dev corpus: cannot read"), std::string::npos) << error;
}

// Frames drawn from the teacher's densities reach every tied state a kept phone uses, so
// none backs off to its context-independent state, as most do on a corpus this small; the
// feature map from the teacher's features to the model's explains a good part of them.
TEST_F(TrainerTest, PriorDataGivesEveryTiedStateItsOwnMixture) {
  const std::vector<std::string> sentences(enkit_test::tiny_sentences().begin(), enkit_test::tiny_sentences().begin() + 10);
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir / "corpus", sentences, {"rms"}), "");
  enkit_train::TrainSummary with, without;
  for (auto* sum : {&with, &without}) {
    enkit_train::TrainOptions o;
    o.corpus_dir = (dir / "corpus").string();
    o.out_dir = (dir / "model").string();
    o.jobs = 3;
    o.max_components = 2;
    o.realign_passes = 0;
    o.teacher_samples = sum == &with ? 40 : 0;
    std::string report, error;
    ASSERT_EQ(enkit_train::train(o, report, error, sum), 0) << error;
    if (sum == &with) {
      EXPECT_NE(report.find("prior data: 40 frames drawn per tied state"), std::string::npos) << report;
    } else {
      EXPECT_EQ(report.find("prior data"), std::string::npos) << report;
    }
  }
  EXPECT_GT(without.states_backed_off, 4000);
  EXPECT_EQ(with.states_backed_off, 0);
  EXPECT_EQ(with.states_trained, 5120);  // 5126 less the six no kept phone uses
  EXPECT_GT(with.map_explained, 0.3);
  EXPECT_LT(with.map_explained, 1.0);
  EXPECT_EQ(without.map_explained, 0.0);
}

// Learners' speech summarised per tied state: written from the corpus utterances whose source
// says so, the summary counts each of their speech frames once on its context-independent state
// (silence's and short states' aside), and a model trained on the other utterances alone takes
// its projection unchanged and gives tied states only the learners' phones reach data of their own.
TEST_F(TrainerTest, LearnerSpeechStatisticsReachAModelTrainedWithoutThem) {
  const std::vector<std::string> sentences(enkit_test::tiny_sentences().begin(), enkit_test::tiny_sentences().begin() + 10);
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir / "all", sentences, {"rms"}), "");
  // u005..u009 become the learners'; the other corpus holds u000..u004 only.
  fs::create_directories(dir / "own" / "align");
  std::istringstream lines(yk_test::read_file(dir / "all" / "utts.txt"));
  std::string all, own, line;
  int64_t learner_speech = 0;
  for (int k = 0; std::getline(lines, line); ++k) {
    const std::string id = line.substr(0, 4);
    if (k < 5) {
      own += line + "\n";
      fs::copy_file(dir / "all" / "align" / (id + ".phones"), dir / "own" / "align" / (id + ".phones"));
      all += line + "\n";
      continue;
    }
    all += line.substr(0, line.rfind('|')) + "|learner:" + id + "\n";
    std::vector<enkit_train::Segment> segs;
    std::string error;
    ASSERT_EQ(enkit_train::parse_phones(yk_test::read_file(dir / "all" / "align" / (id + ".phones")), {}, segs, error), 0);
    for (const auto& sg : segs)
      if (sg.phone != "sil") learner_speech += sg.end - sg.start;
  }
  yk_test::write_file(dir / "all" / "utts.txt", all);
  yk_test::write_file(dir / "own" / "utts.txt", own);

  const std::string stats = (dir / "learners.bin").string();
  enkit_train::TrainOptions o;
  o.corpus_dir = (dir / "all").string();
  o.out_dir = (dir / "model_all").string();
  o.jobs = 3;
  o.max_components = 2;
  o.realign_passes = 0;
  o.teacher_samples = 0;
  o.min_state_frames = 3;  // a corpus this small gives few tied states more
  o.write_real_speech = stats;
  std::string report, error;
  enkit_train::TrainSummary written;
  ASSERT_EQ(enkit_train::train(o, report, error, &written), 0) << error;
  EXPECT_NE(report.find("real speech statistics written to " + stats), std::string::npos) << report;
  enkit_train::Teacher teacher;
  ASSERT_EQ(enkit_train::load_teacher("pocketsphinx_mdef_convert", o.teacher_dir, dir.string(), teacher, error), 0)
      << error;
  enkit_train::RealSpeech real;
  ASSERT_EQ(enkit_train::read_real_speech(stats, teacher.n_senones, 123, 39, real, error), 0) << error;
  int64_t on_ci = 0;
  for (const auto& [name, tp] : teacher.base)
    for (const int32_t s : tp.senones)
      if (name != "sil") on_ci += real.frames[static_cast<size_t>(s)];
  EXPECT_LE(on_ci, learner_speech + 10);  // the last segment is fitted to the frames made
  EXPECT_GE(on_ci, learner_speech * 8 / 10);
  EXPECT_EQ(yk_test::read_file(dir / "model_all" / "en.hlda").substr(8),
            std::string(reinterpret_cast<const char*>(real.projection.data()), real.projection.size() * 8));

  // The other utterances alone, without and with the statistics.
  o.corpus_dir = (dir / "own").string();
  o.write_real_speech.clear();
  enkit_train::TrainSummary alone, helped;
  o.out_dir = (dir / "model_alone").string();
  ASSERT_EQ(enkit_train::train(o, report, error, &alone), 0) << error;
  o.out_dir = (dir / "model_helped").string();
  o.real_speech = stats;
  ASSERT_EQ(enkit_train::train(o, report, error, &helped), 0) << error;
  EXPECT_NE(report.find("real speech statistics: " + stats), std::string::npos) << report;
  EXPECT_EQ(yk_test::read_file(dir / "model_helped" / "en.hlda"), yk_test::read_file(dir / "model_all" / "en.hlda"));
  EXPECT_NE(yk_test::read_file(dir / "model_alone" / "en.hlda"), yk_test::read_file(dir / "model_all" / "en.hlda"));
  EXPECT_GT(helped.states_trained, alone.states_trained + 10) << alone.states_trained;

  o.real_speech = (dir / "none.bin").string();
  EXPECT_EQ(enkit_train::train(o, report, error), -1);
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The goodness floor: learner segments labelled with a phone they are not (every speech segment
// of two utterances relabelled "sh") stay out of the written statistics, while the learners'
// correctly labelled segments go in.
TEST_F(TrainerTest, GoodnessFloorKeepsLearnersPhonesAndDropsMislabelledSegments) {
  const std::vector<std::string> sentences(enkit_test::tiny_sentences().begin(), enkit_test::tiny_sentences().begin() + 10);
  ASSERT_EQ(enkit_test::make_tiny_corpus(dir, sentences, {"rms"}), "");
  std::istringstream lines(yk_test::read_file(dir / "utts.txt"));
  std::string all, line;
  int64_t mislabelled = 0, learner_frames = 0, true_sh = 0;
  for (int k = 0; std::getline(lines, line); ++k) {
    if (k < 5) {
      all += line + "\n";
      continue;
    }
    const std::string id = line.substr(0, 4);
    all += line.substr(0, line.rfind('|')) + "|learner:" + id + "\n";
    const fs::path phones = dir / "align" / (id + ".phones");
    std::vector<enkit_train::Segment> segs;
    std::string error;
    ASSERT_EQ(enkit_train::parse_phones(yk_test::read_file(phones), {}, segs, error), 0);
    std::string text;
    for (const auto& sg : segs) {
      const int64_t len = sg.end - sg.start;
      learner_frames += len;
      const bool relabel = k < 7 && sg.phone != "sil" && sg.phone != "sh" && sg.phone != "s" && sg.phone != "zh";
      if (relabel) mislabelled += len;
      if (sg.phone == "sh") true_sh += len;
      text += std::to_string(sg.start) + " " + std::to_string(sg.end) + " " + (relabel ? "sh" : sg.phone) + " " +
              std::to_string(sg.word) + "\n";
    }
    yk_test::write_file(phones, text);
  }
  yk_test::write_file(dir / "utts.txt", all);
  ASSERT_GT(mislabelled, 100);

  enkit_train::TrainOptions o;
  o.corpus_dir = dir.string();
  o.jobs = 3;
  o.max_components = 2;
  o.realign_passes = 0;
  o.teacher_samples = 0;
  o.min_state_frames = 3;
  enkit_train::Teacher teacher;
  std::string report, error;
  ASSERT_EQ(enkit_train::load_teacher("pocketsphinx_mdef_convert", o.teacher_dir, dir.string(), teacher, error), 0)
      << error;
  auto sh_frames = [&](double floor, enkit_train::TrainSummary& summary) {
    o.real_gop_floor = floor;
    o.out_dir = (dir / "model").string();
    o.write_real_speech = (dir / "learners.bin").string();
    EXPECT_EQ(enkit_train::train(o, report, error, &summary), 0) << error;
    enkit_train::RealSpeech real;
    EXPECT_EQ(enkit_train::read_real_speech(o.write_real_speech, teacher.n_senones, 123, 39, real, error), 0) << error;
    int64_t n = 0;
    for (const int32_t s : teacher.base.at("sh").senones) n += real.frames[static_cast<size_t>(s)];
    return n;
  };
  enkit_train::TrainSummary every, judged;
  const int64_t sh_every = sh_frames(-1, every);
  EXPECT_EQ(report.find("below the best native phone"), std::string::npos) << report;
  EXPECT_EQ(every.real_frames_kept, every.real_frames_judged);
  const int64_t sh_judged = sh_frames(3, judged);
  EXPECT_NE(report.find("segments whose phone scores at most 3 per frame below the best native phone"),
            std::string::npos) << report;
  EXPECT_LE(judged.real_frames_judged, learner_frames);  // the last segment is fitted to the frames made
  EXPECT_GE(judged.real_frames_judged, learner_frames - 10);
  EXPECT_GE(sh_every, mislabelled);
  EXPECT_LE(sh_judged, true_sh + mislabelled / 5) << sh_every;
  // The correct segments are kept: at most a fifth of them goes with the mislabelled ones.
  EXPECT_GE(judged.real_frames_kept, (learner_frames - mislabelled) * 8 / 10) << judged.real_frames_kept;
  EXPECT_LE(judged.real_frames_kept, learner_frames - mislabelled * 4 / 5);
}

TEST_F(TrainerTest, RefusesAMissingCorpusAndKeepsTheOldModel) {
  fs::create_directories(dir / "model");
  yk_test::write_file(dir / "model" / "en.jmbi", "old");
  enkit_train::TrainOptions o;
  o.corpus_dir = (dir / "none").string();
  o.out_dir = (dir / "model").string();
  std::string report, error;
  EXPECT_EQ(enkit_train::train(o, report, error), -1);
  EXPECT_NE(error.find("utts.txt"), std::string::npos) << error;
  EXPECT_EQ(yk_test::read_file(dir / "model" / "en.jmbi"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(TrainerTest, NeverReplacesAFolderThatHoldsNoModel) {
  fs::create_directories(dir / "photos");
  yk_test::write_file(dir / "photos" / "a.jpg", "x");
  enkit_train::TrainOptions o;
  o.corpus_dir = (dir / "none").string();
  o.out_dir = (dir / "photos").string();
  std::string report, error;
  EXPECT_EQ(enkit_train::train(o, report, error), -1);
  EXPECT_NE(error.find("holds no model; not replacing it"), std::string::npos) << error;
  EXPECT_EQ(yk_test::read_file(dir / "photos" / "a.jpg"), "x");
}

}  // namespace
