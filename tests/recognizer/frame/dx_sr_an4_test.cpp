// First real recognition: the engine started on the an4 resource kit, one "Gram"
// channel per recording of the CMU Sphinx test data, the recording's reference network
// installed, audio fed in blocks; the words must come back in order, inside the speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/an4_force_align.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "recognizer/acoustic/gmm_model_set.h"

namespace {

using yk_test::force_align;
using yk_test::Unit;

const std::string kDir = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";

struct Recording {
  std::string audio;
  std::vector<std::string> words, substituted;
};

std::vector<std::string> split(const std::string& text, char sep = ' ') {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string f; std::getline(in, f, sep);)
    if (!f.empty() || sep != ' ') out.push_back(f);
  return out;
}

std::vector<Recording> recordings() {
  std::vector<Recording> out;
  std::istringstream in(yk_test::read_file(kDir + "/utterances.txt"));
  for (std::string line; std::getline(in, line);) {
    const auto f = split(line, '|');
    if (f.size() == 3) out.push_back({f[0], split(f[1]), split(f[2])});
  }
  return out;
}

// A word of the lattice chain and the frames its phones cover.
struct ChainWord {
  std::string word;
  int first = 0;  // first frame of its first phone
  int last = 0;   // last frame of its last phone
};

struct Decoded {
  int status = -1;
  std::vector<SR_RESULT> results;
  std::vector<ChainWord> chain;
  std::vector<std::string> chain_text;  // every state: "label:frame[:word]"
  struct Link {
    int label, frame;
    std::string word;  // empty for special states
  };
  std::vector<Link> links;
};

// Decodes the recording with the network; the result is read after the end, then the
// stored frames are decoded again from the start for the lattice.
Decoded decode(const std::string& network, const std::vector<int16_t>& pcm, int block_ms) {
  Decoded d;
  std::unique_ptr<DX_SR::Channel> ch(
      static_cast<DX_SR::Channel*>(TSGetHandle("an4", "an4", "an4", "Gram", -1, false)));
  if (!ch) return d;
  if (TSSetParam(ch.get(), 18, nullptr, 0) != 0 || TSAddChildNet(ch.get(), network, "", "") != 0 ||
      TSStart(ch.get(), true) != 0)
    return d;
  const std::size_t block = static_cast<std::size_t>(block_ms) * 16;
  std::string bytes(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
  for (std::size_t at = 0; at < pcm.size(); at += block) {
    const std::size_t n = std::min(block, pcm.size() - at);
    if (TSAddData(ch.get(), bytes.data() + at * 2, static_cast<int>(n * 2)) != 0) return d;
    if (TSDecode(ch.get(), 1 << 20) != 0) return d;
  }
  if (TSEnd(ch.get()) != 0 || TSGetResult(ch.get(), d.results, 1) != 0) return d;
  if (TSStart(ch.get(), false) != 0 || TSEnd(ch.get()) != 0) return d;
  DX_SR::ILattice lattice;
  DX_SR::ILattice* p = &lattice;
  if (TSGetLattice(ch.get(), p) != 0) return d;
  for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr;
       s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    d.links.push_back({s->label, s->frame, s->is_special ? "" : s->word}),
    d.chain_text.push_back(std::to_string(s->label) + ":" + std::to_string(s->frame) + (s->is_special ? "" : std::string(":") + s->word));
  d.status = 0;
  return d;
}

// Speech extent from the audio alone: 25 ms windows every 10 ms, log energy; a frame
// is speech when it is 15 dB above the recording's quietest tenth. Returns the
// speech frames' flags.
std::vector<bool> speech_frames(const std::vector<int16_t>& pcm) {
  std::vector<double> db;
  for (std::size_t at = 0; at + 400 <= pcm.size(); at += 160) {
    double e = 0;
    for (std::size_t i = at; i < at + 400; ++i) e += static_cast<double>(pcm[i]) * pcm[i];
    db.push_back(10.0 * std::log10(e / 400.0 + 1.0));
  }
  std::vector<double> sorted = db;
  std::sort(sorted.begin(), sorted.end());
  const double floor = sorted.empty() ? 0 : sorted[sorted.size() / 10];
  std::vector<bool> out;
  for (double v : db) out.push_back(v > floor + 15.0);
  return out;
}

class DxSrAn4 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    started_ = TSInit(kDir.c_str(), "sr.conf", 0);
    start_log_ = testing::internal::GetCapturedStderr();
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("goforward.raw")));
    ASSERT_EQ(started_, 0) << start_log_;
  }
  static int started_;
  static std::string start_log_;
};
int DxSrAn4::started_ = -1;
std::string DxSrAn4::start_log_;

const int kSil = 27, kSp = 35;  // HMM labels of the kit's alphabet (model index + 1)

// Words of the chain with the frames of their phones: a word's phones follow the
// previous word's last phone (silences and pauses left out) up to the phone after its
// word state. Also the alignment units (sil optional at the ends and between words).
void chain_words(const Decoded& d, std::vector<ChainWord>& words, std::vector<Unit>& units,
                 std::vector<std::pair<int, int>>& word_units) {
  units = {{kSil - 1, true}};
  int first_frame = -1, first_unit = 1, prev_frame = 0;
  std::string pending;
  for (std::size_t i = 1; i < d.links.size(); ++i) {
    const auto& l = d.links[i];
    if (!l.word.empty()) {
      pending = l.word;
      continue;
    }
    if (l.label == kSil || l.label == kSp) {
      prev_frame = l.frame;
      continue;
    }
    if (first_frame < 0) first_frame = prev_frame + 1;
    units.push_back({l.label - 1, false});
    prev_frame = l.frame;
    if (!pending.empty()) {
      words.push_back({pending, first_frame, l.frame});
      word_units.push_back({first_unit, static_cast<int>(units.size()) - 1});
      units.push_back({kSil - 1, true});
      first_unit = static_cast<int>(units.size());
      first_frame = -1;
      pending.clear();
    }
  }
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string name_of(const std::string& audio) {
  for (const auto& u : an4kit::utterances())
    if (u.audio == audio) return u.name;
  return "";
}

TEST_F(DxSrAn4, TranscriptWordsComeBackInOrderInsideTheSpeech) {
  DX_SR::GmmModelSet model;
  ASSERT_EQ(model.read_binary(kDir + "/an4.jmbi"), 0);
  const auto recs = recordings();
  ASSERT_EQ(recs.size(), 6u);
  std::vector<int> boundary_errors;
  for (const auto& r : recs) {
    SCOPED_TRACE(r.audio);
    std::vector<int16_t> pcm;
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(r.audio, pcm, error), 0) << error;
    const std::string net = yk_test::read_file(kDir + "/ref_" + name_of(r.audio) + ".txt");
    ASSERT_FALSE(net.empty());
    const Decoded d = decode(net, pcm, 300);
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.results.size(), 1u);
    EXPECT_EQ(d.results[0].text, join(r.words));
    // Blocks of another size give the same chain.
    EXPECT_EQ(decode(net, pcm, 160).chain_text, d.chain_text);

    const std::vector<bool> speech = speech_frames(pcm);
    const int speech_first = static_cast<int>(std::find(speech.begin(), speech.end(), true) - speech.begin());
    const int speech_last = static_cast<int>(speech.rend() - std::find(speech.rbegin(), speech.rend(), true)) - 1;
    constexpr int kTolerance = 5;  // frames
    std::vector<std::string> said;
    for (const auto& w : d.results[0].words) {
      said.push_back(w.word);
      EXPECT_LE(w.begin_ms, w.end_ms) << w.word;
      EXPECT_GE(w.begin_ms, (speech_first - kTolerance) * 10) << w.word;
      EXPECT_LE(w.end_ms, (speech_last + kTolerance) * 10) << w.word;
    }
    EXPECT_EQ(said, r.words);

    std::vector<ChainWord> words;
    std::vector<Unit> units;
    std::vector<std::pair<int, int>> word_units;
    chain_words(d, words, units, word_units);
    std::vector<std::string> chained;
    for (const auto& w : words) chained.push_back(w.word);
    ASSERT_EQ(chained, r.words);
    const auto spans = force_align(model, an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm)), units);
    std::printf("%s speech %d-%d:", name_of(r.audio).c_str(), speech_first, speech_last);
    for (std::size_t k = 0; k < words.size(); ++k) {
      const auto& w = words[k];
      const int a = spans[static_cast<std::size_t>(word_units[k].first)].first;
      const int b = spans[static_cast<std::size_t>(word_units[k].second)].second;
      std::printf(" %s %d-%d (aligned %d-%d, result %d-%d ms)", w.word.c_str(), w.first, w.last, a, b,
                  d.results[0].words[k].begin_ms, d.results[0].words[k].end_ms);
      // Every word holds speech: at least a third of its frames.
      int voiced = 0;
      for (int f = w.first; f <= w.last && f < static_cast<int>(speech.size()); ++f) voiced += speech[static_cast<std::size_t>(f)];
      EXPECT_GE(3 * voiced, w.last - w.first + 1) << w.word;
      boundary_errors.push_back(std::abs(w.first - a));
      boundary_errors.push_back(std::abs(w.last - b));
    }
    std::printf("\n");
  }
  // Against the independent alignment: half of all word boundaries within 2 frames.
  std::sort(boundary_errors.begin(), boundary_errors.end());
  ASSERT_FALSE(boundary_errors.empty());
  std::printf("boundary errors (frames), sorted:");
  for (int e : boundary_errors) std::printf(" %d", e);
  std::printf("\n");
  EXPECT_LE(boundary_errors[boundary_errors.size() / 2], 2);
}

// Decodes every recording with a network and returns the result texts.
std::vector<std::string> texts_with(const std::function<std::string(const an4kit::Utterance&)>& network) {
  std::vector<std::string> out;
  for (const auto& u : an4kit::utterances()) {
    std::vector<int16_t> pcm;
    std::string error;
    if (an4kit::read_pcm16(u.audio, pcm, error) != 0) return {};
    const Decoded d = decode(network(u), pcm, 300);
    out.push_back(d.status == 0 && d.results.size() == 1 ? d.results[0].text : "<failed>");
    std::printf("%s: %s\n", u.name.c_str(), out.back().c_str());
    for (const auto& c : d.chain_text) std::printf(" %s", c.c_str());
    std::printf("\n");
    if (d.status == 0)
      for (const auto& w : d.results[0].words) std::printf("  %s %d-%d ms\n", w.word.c_str(), w.begin_ms, w.end_ms);
  }
  return out;
}

// Between the spoken words and the substitute the audio decides. The expectation comes
// from the independent alignment: the word sequence whose forced alignment (model front
// end, Viterbi written here) scores higher. Where the model itself prefers the
// substitute the decoder must too; the table shows how often the spoken words win.
TEST_F(DxSrAn4, AudioPicksTheWordsTheIndependentAlignmentPrefers) {
  DX_SR::Alphabet alphabet;
  DX_SR::LexiconTree tree;
  {
    std::ifstream in(kDir + "/an4.alphabet", std::ios::binary);
    in >> alphabet;
    ASSERT_EQ(alphabet.verify(), 0);
    std::ifstream t(kDir + "/an4.lextree", std::ios::binary);
    ASSERT_EQ(tree.read_bin(t, &alphabet), 0);
  }
  DX_SR::GmmModelSet model;
  ASSERT_EQ(model.read_binary(kDir + "/an4.jmbi"), 0);
  std::vector<std::string> expected;
  int spoken_wins = 0;
  for (const auto& u : an4kit::utterances()) {
    std::vector<int16_t> pcm;
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(u.audio, pcm, error), 0) << error;
    const auto obs = an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm));
    double score[2] = {0, 0};
    int k = 0;
    for (const char* kind : {"ref_", "sub_"}) {
      const Decoded d = decode(yk_test::read_file(kDir + "/" + kind + u.name + ".txt"), pcm, 300);
      ASSERT_EQ(d.status, 0);
      std::vector<ChainWord> words;
      std::vector<Unit> units;
      std::vector<std::pair<int, int>> word_units;
      chain_words(d, words, units, word_units);
      force_align(model, obs, units, &score[k++]);
    }
    std::printf("%s: aligned log-likelihood spoken %.1f, substitute %.1f\n", u.name.c_str(), score[0], score[1]);
    spoken_wins += score[0] > score[1];
    expected.push_back(join(score[0] > score[1] ? u.words : u.substituted));
  }
  std::printf("spoken words preferred in %d of %zu recordings\n", spoken_wins, expected.size());
  EXPECT_GE(spoken_wins, 4);
  const auto texts = texts_with([&](const an4kit::Utterance& u) {
    std::string text, error;
    EXPECT_EQ(an4kit::reference_network_text(alphabet, tree, {u.substituted, u.words}, text, error), 0) << error;
    return text;
  });
  EXPECT_EQ(texts, expected);
}

TEST_F(DxSrAn4, SubstitutedReferenceIsForcedThrough) {
  std::vector<std::string> expected;
  for (const auto& u : an4kit::utterances()) expected.push_back(join(u.substituted));
  const auto texts =
      texts_with([](const an4kit::Utterance& u) { return yk_test::read_file(kDir + "/sub_" + u.name + ".txt"); });
  EXPECT_EQ(texts, expected);
}

}  // namespace
