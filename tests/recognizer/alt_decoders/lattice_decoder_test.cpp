// The lattice decoder on the shared kit's scripted scores and toy networks.
#include "recognizer/alt_decoders/lattice_decoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/alt_decoders/punc_tagger.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {

using DX_SR::IDecoder;
using DX_SR::ILattice;
using DX_SR::LatticeDecoder::LatticeDecoder;
using yk_test::ScriptedDecodable;
using yk_test::ToySettings;

// Toy labels (see decoder_kit.h) and HMM numbers of the scripted model.
constexpr int kSil = 1, kAb = 12;
constexpr int hSil = 0, hSp = 1, hA = 2, hB = 3;
const float kLn5 = std::log(0.5f);

struct Rig {
  explicit Rig(const std::string& main_text, const std::string& child_text = "")
      : set(main_text, child_text), model(ScriptedDecodable::toy()) {
    EXPECT_TRUE(set.ok);
  }
  LatticeDecoder& make() {
    decoder = std::make_unique<LatticeDecoder>(&set.config, model.get(), 0);
    return *decoder;
  }
  void start(const std::string& scores) {
    ASSERT_EQ(model->set_scores(scores), 0);
    model->reset();
    ASSERT_EQ(decoder->reset(), 0);
  }
  void run(const std::string& scores) {
    start(scores);
    ASSERT_EQ(decoder->decode(model.get(), 1000), 0);
  }
  std::vector<std::string> nbest(int n) {
    std::string count(4, '\0');
    std::memcpy(count.data(), &n, 4);
    IDecoder::DecoderCmd cmd = IDecoder::CMD_NBEST;
    EXPECT_EQ(decoder->update_param(cmd, count), 0);
    std::vector<SR_RESULT> results;
    std::vector<std::string> texts;
    if (decoder->get_nbest(results) != 0) return {"<failed>"};
    for (const auto& r : results) texts.push_back(r.text);
    return texts;
  }
  ToySettings set;
  std::unique_ptr<ScriptedDecodable> model;
  std::unique_ptr<LatticeDecoder> decoder;
};

// ab = a then b; ba = b then a; both end in </s>, where the lattice's final node
// joins the paths.
const char* kTwoWords = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n6 7 11 0\n7\n";

TEST(LatticeDecoderSearch, OneWordBestPathAndScore) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  LatticeDecoder& d = rig.make();
  rig.run("0 2 1 -1\n1 2 1 -1\n2 2 1 -10\n3 2 1 -10\n0 3 1 -10\n1 3 1 -10\n2 3 1 -1\n3 3 1 -1\n");
  // a for frames 0-1, b for frames 2-3: four emissions of -1, two self-loops and two exits of 0.5.
  EXPECT_NEAR(d.best_score(), -4.0f + 4 * kLn5, 1e-5);
  EXPECT_EQ(rig.nbest(1), std::vector<std::string>{"ab"});
}

TEST(LatticeDecoderSearch, AlternativesAndNBest) {
  const struct {
    const char* scores;
    std::vector<std::string> best_first;
  } cases[] = {
      {"0 2 1 -1\n1 3 1 -1\n0 3 1 -2\n1 2 1 -2\n", {"ab", "ba"}},
      {"0 2 1 -2\n1 3 1 -2\n0 3 1 -1\n1 2 1 -1\n", {"ba", "ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.best_first[0]);
    Rig rig(kTwoWords);
    LatticeDecoder& d = rig.make();
    rig.run(c.scores);
    EXPECT_NEAR(d.best_score(), -2.0f + 2 * kLn5, 1e-5);
    EXPECT_EQ(rig.nbest(3), c.best_first);
  }
}

}  // namespace
