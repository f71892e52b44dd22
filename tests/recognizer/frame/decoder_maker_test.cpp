// Grammar decoders the channel factory makes over settings that hold several network
// sets: each grammar decoder of a "Mix" searches its own set, and a "Gram" decoder the
// set it is built for (set 0), whatever the order of the sets.
//
// Fixture: every set of the toy alphabet has one main network that accepts a single
// word, and no two sets accept the same word; so the word a decoder returns names
// the set it searched.
#include "recognizer/frame/decoder_maker.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/alt_decoders/mix_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {

using DX_SR::ILattice;
using yk_test::ScriptedDecodable;

// Toy labels: HMMs a 3, b 4, c 5; words ab 12, ba 13, cab 14; grammar $g1 15, $g2 16.
struct Net {
  const char* word;
  std::string text;
};
Net ab(int entry) { return {"ab", "0 1 " + std::to_string(entry) + " 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n"}; }
Net ba(int entry) { return {"ba", "0 1 " + std::to_string(entry) + " 0\n1 2 4 0\n2 3 3 0\n3 4 13 0\n4\n"}; }
Net cab(int entry) { return {"cab", "0 1 " + std::to_string(entry) + " 0\n1 2 5 0\n2 3 3 0\n3 4 4 0\n4 5 14 0\n5\n"}; }

struct Sets {
  explicit Sets(const std::vector<Net>& nets) {
    for (std::size_t i = 0; i < nets.size(); ++i) {
      sets.push_back(std::make_unique<yk_test::ToySettings>(nets[i].text));
      ok = ok && sets.back()->ok;
      config.wfst_pairs[i] = &sets.back()->pair;
    }
    config.wfst_pair_num = static_cast<int>(nets.size());
  }
  bool ok = true;
  std::vector<std::unique_ptr<yk_test::ToySettings>> sets;
  DX_SR::DecoderConfigFactory::Decoder_config config;
};

// Every emitting state of every HMM scored on every frame, so any of the networks can
// reach its end.
std::unique_ptr<ScriptedDecodable> decodable(int first_frame) {
  auto model = ScriptedDecodable::toy();
  model->set_first_frame(first_frame);
  std::ostringstream s;
  const int emitting[] = {3, 1, 1, 1, 3};  // sil sp a b c
  for (int f = 0; f < 20; ++f)
    for (int h = 0; h < 5; ++h)
      for (int st = 1; st <= emitting[h]; ++st) s << f << ' ' << h << ' ' << st << ' ' << -((f * 5 + h * 3 + st) % 7) / 4.0 << '\n';
  EXPECT_EQ(model->set_scores(s.str()), 0);
  model->reset();
  return model;
}

// Words of the decoder's best chain, blank separated; "<none>" without a lattice.
std::string words(DX_SR::IDecoder* decoder) {
  if (decoder == nullptr) return "<no decoder>";
  ILattice l;
  if (decoder->get_lattice(&l) != 0 || l.start == nullptr) return "<none>";
  std::string out;
  for (const ILattice::State* s = l.start; s->out_arcs != nullptr && s->out_arcs->to != nullptr;) {
    s = s->out_arcs->to;
    if (!s->is_special && s->word[0] != '\0') out += (out.empty() ? "" : " ") + std::string(s->word);
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<Net> nets;
  const char* gram;  // word of a "Gram" decoder; null where it searches several sets at once
};

// Sets entering their networks through the same grammar label, and through their own.
const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"one entry label", {ab(15), ba(15), cab(15)}, "ab"},
      {"one entry label, other order", {cab(15), ab(15), ba(15)}, "cab"},
      {"own entry labels", {ab(15), ba(16)}, nullptr},
  };
  return c;
}

TEST(DecoderMakerSets, MixSubDecodersSearchTheirOwnSet) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Sets sets(c.nets);
    ASSERT_TRUE(sets.ok);
    auto model = decodable(0);
    std::unique_ptr<DX_SR::IDecoder> decoder = DX_SR::make_decoder("Mix", sets.config, model.get(), false);
    auto* mix = dynamic_cast<DX_SR::MixDecoder::MixDecoder*>(decoder.get());
    ASSERT_NE(mix, nullptr);
    ASSERT_EQ(mix->count(), static_cast<int>(c.nets.size()));
    ASSERT_EQ(mix->reset(), 0);
    ASSERT_EQ(mix->decode(model.get(), 100), 0);
    for (int i = 0; i < mix->count(); ++i) EXPECT_EQ(words(mix->sub_decoder(i)), c.nets[static_cast<std::size_t>(i)].word) << i;
  }
}

TEST(DecoderMakerSets, GramSearchesSetZeroWhereTheSetsShareTheEntry) {
  for (const Case& c : cases()) {
    if (c.gram == nullptr) continue;
    SCOPED_TRACE(c.name);
    Sets sets(c.nets);
    ASSERT_TRUE(sets.ok);
    auto model = decodable(5);
    std::unique_ptr<DX_SR::IDecoder> decoder = DX_SR::make_decoder("Gram", sets.config, model.get(), false);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->reset(), 0);
    ASSERT_EQ(decoder->decode(model.get(), 100), 0);
    EXPECT_EQ(words(decoder.get()), c.gram);
  }
}

}  // namespace
