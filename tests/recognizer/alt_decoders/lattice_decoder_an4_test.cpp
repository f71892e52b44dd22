// Real speech through a "Lattice" channel on the an4 resource kit: one main network
// accepting any of the card transcripts, each card recording must come back as its own
// transcript (as the grammar channel gives it), first in the n-best list as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"
#include "tests/support/an4_card_lattice.h"
#include "tests/support/debian_data.h"

namespace {

const std::string kDir = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";

struct Outcome {
  int status = -1;
  std::string best;
  std::vector<std::string> nbest;
};

// Decodes the recording on a channel of the given kind. With set bytes the main network
// is replaced (command 12), otherwise the network text goes in as child network.
Outcome run(const char* kind, const std::string& bytes, const std::string& text, const std::vector<int16_t>& pcm) {
  Outcome o;
  std::unique_ptr<DX_SR::Channel> ch(static_cast<DX_SR::Channel*>(TSGetHandle("an4", "an4", "an4", kind, -1, false)));
  if (!ch) return o;
  if (TSSetParam(ch.get(), 18, nullptr, 0) != 0) return o;
  if (!bytes.empty()) {
    if (TSSetParam(ch.get(), 12, bytes.data(), static_cast<int>(bytes.size())) != 0) return o;
  } else if (TSAddChildNet(ch.get(), text, "", "") != 0) {
    return o;
  }
  auto decode_once = [&](int32_t count, std::vector<SR_RESULT>& results) {
    char n[4];
    std::memcpy(n, &count, 4);
    if (!bytes.empty() && TSSetParam(ch.get(), 3, n, 4) != 0) return -1;
    if (TSStart(ch.get(), true) != 0) return -1;
    std::string raw(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    const std::size_t block = 4800 * 2;
    for (std::size_t at = 0; at < raw.size(); at += block) {
      const std::size_t n_bytes = std::min(block, raw.size() - at);
      if (TSAddData(ch.get(), raw.data() + at, static_cast<int>(n_bytes)) != 0) return -1;
      if (TSDecode(ch.get(), 1 << 20) != 0) return -1;
    }
    if (TSEnd(ch.get()) != 0) return -1;
    return TSGetResult(ch.get(), results, 1);
  };
  std::vector<SR_RESULT> one, many;
  if (decode_once(1, one) != 0 || one.size() != 1) return o;
  o.best = one[0].text;
  if (!bytes.empty()) {
    if (decode_once(5, many) != 0) return o;
    for (const auto& r : many) o.nbest.push_back(r.text);
  }
  o.status = 0;
  return o;
}

std::string spaced(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += w;
  return out;
}

class LatticeAn4 : public ::testing::Test {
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
int LatticeAn4::started_ = -1;
std::string LatticeAn4::start_log_;

TEST_F(LatticeAn4, EachCardRecordingComesBackAsItsOwnTranscript) {
  std::vector<an4kit::Utterance> cards;
  std::string bytes, text, error;
  ASSERT_EQ(yk_test::an4_cards_network(kDir, cards, bytes, error, &text), 0) << error;
  ASSERT_EQ(cards.size(), 5u);

  for (const auto& u : cards) {
    SCOPED_TRACE(u.name);
    std::vector<int16_t> pcm;
    ASSERT_EQ(an4kit::read_pcm16(u.audio, pcm, error), 0) << error;
    const Outcome gram = run("Gram", "", text, pcm);
    ASSERT_EQ(gram.status, 0);
    EXPECT_EQ(gram.best, spaced(u.words));
    const Outcome lattice = run("Lattice", bytes, "", pcm);
    ASSERT_EQ(lattice.status, 0);
    // The lattice decoder joins words without a separator.
    EXPECT_EQ(lattice.best, joined(u.words));
    std::printf("%s: lattice n-best:", u.name.c_str());
    for (const auto& t : lattice.nbest) std::printf(" [%s]", t.c_str());
    std::printf("\n");
    ASSERT_FALSE(lattice.nbest.empty());
    EXPECT_EQ(lattice.nbest.front(), joined(u.words));
  }
}

}  // namespace
