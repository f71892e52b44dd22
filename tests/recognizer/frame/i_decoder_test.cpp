/*
 * Checks what the IDecoder base class does by itself, through a subclass that only fills in the
 * pure functions. Commands go in through update_param and are judged by the three settings they
 * may change. The network operations that the base does not support must report and fail. The
 * partial result is stored with set_tmp_result and read with get_tmp_result, also from two threads
 * at once.
 */
#include "recognizer/frame/i_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using DX_SR::IDecoder;

// The smallest decoder: everything pure answers -1, the rest is the base's.
class BareDecoder : public IDecoder {
 public:
  int decode(DX_SR::IDecoderable*, int) override { return -1; }
  int get_nbest(std::vector<SR_RESULT>&) override { return -1; }
  int get_lattice(DX_SR::ILattice*) override { return -1; }
  int reset() override { return -1; }
  int query_param(const DecoderCmd&, std::string&) override { return -1; }
  int update_child_network(const std::vector<std::string>&, const std::string&) override { return -1; }
};

// The four bytes of the number as they lie in this machine's memory, the form in which command 9
// takes its value.
std::string int_bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// The three settings are compared together, so a command that changes the wrong one is noticed as
// well.
struct Flags {
  int32_t nbest, punctuation, partial;
  bool operator==(const Flags&) const = default;
};

Flags flags_of(const IDecoder& d) { return {d.nbest_count(), d.punctuation_flag(), d.partial_flag()}; }

TEST(IDecoder, StartsWithOneBestPunctuationOnPartialOff) {
  BareDecoder d;
  EXPECT_EQ(flags_of(d), (Flags{1, 1, 0}));
  EXPECT_EQ(d.set_main_beam(30), 0);
  // The base accepts a null alphabet.
  EXPECT_EQ(d.set_alphabet(nullptr), 0);
}

TEST(IDecoder, BaseCommands) {
  struct Case {
    int32_t cmd;
    std::string value;
    int rc;
    Flags after;  // starting from {1, 1, 0}
  };
  // Command 9 takes the count from the value; 10 and 11 turn punctuation on and off, 13 and 14 do
  // so for partial results. Commands 10 and 14 ask for what is already the default, so here they
  // prove little beyond the return code; the next test covers the change back. The other commands
  // are refused with -1 and must leave {1, 1, 0}.
  const Case cases[] = {
      {9, int_bytes(5), 0, {5, 1, 0}},
      {9, int_bytes(7) + "xy", 0, {7, 1, 0}},           // only the first 4 bytes count
      {9, std::string("\x05\x00\x00", 3), -1, {1, 1, 0}},  // too short: refused, unchanged
      {9, "", -1, {1, 1, 0}},
      {10, "", 0, {1, 1, 0}},
      {11, "", 0, {1, 0, 0}},
      {13, "", 0, {1, 1, 1}},
      {14, "", 0, {1, 1, 0}},
      {12, "true", -1, {1, 1, 0}},  // the grammar decoder's, not the base's
      {18, "true", -1, {1, 1, 0}},
      {0, "", -1, {1, 1, 0}},
      {1, int_bytes(3), -1, {1, 1, 0}},
      {2, "", -1, {1, 1, 0}},
      {8, "text", -1, {1, 1, 0}},
      {-4, "", -1, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.cmd) + " with " + std::to_string(c.value.size()) + " bytes");
    // A new decoder for each row, since "after" assumes the defaults.
    BareDecoder d;
    // update_param is handed a modifiable string, so it gets a copy, which is compared with the
    // table afterwards: neither an accepted nor a refused command may alter it.
    std::string value = c.value;
    EXPECT_EQ(d.update_param(static_cast<IDecoder::DecoderCmd>(c.cmd), value), c.rc);
    EXPECT_EQ(flags_of(d), c.after);
    EXPECT_EQ(value, c.value);
  }
}

// Both flags are first moved off their defaults, so that switching them back is a visible change.
TEST(IDecoder, FlagsToggleBackAndForth) {
  BareDecoder d;
  std::string empty;
  ASSERT_EQ(d.update_param(IDecoder::CMD_PUNCTUATION_OFF, empty), 0);
  ASSERT_EQ(d.update_param(IDecoder::CMD_PARTIAL_ON, empty), 0);
  EXPECT_EQ(flags_of(d), (Flags{1, 0, 1}));
  ASSERT_EQ(d.update_param(IDecoder::CMD_PUNCTUATION_ON, empty), 0);
  ASSERT_EQ(d.update_param(IDecoder::CMD_PARTIAL_OFF, empty), 0);
  EXPECT_EQ(flags_of(d), (Flags{1, 1, 0}));
}

TEST(IDecoder, UnimplementedNetworkOperationsReportAndFail) {
  BareDecoder d;
  const std::string s = "x";
  const float w = 0.5f;
  struct Case {
    const char* line;
    // One signature for operations with different arguments. The lambdas capture nothing, which is
    // what lets them convert to a plain function pointer.
    int (*call)(IDecoder&, const std::string&, const float&);
  };
  const Case cases[] = {
      {"./inc/interfaces:299:func add_child_net file not implement in parent class \n",
       [](IDecoder& x, const std::string& a, const float&) { return x.add_child_net_file(a, a, a); }},
      {"./inc/interfaces:304:func add_child_network not implement in parent class \n",
       [](IDecoder& x, const std::string& a, const float&) { return x.add_child_network(a, a, a); }},
      {"./inc/interfaces:309:func add_mixed_net not implement in parent class \n",
       [](IDecoder& x, const std::string& a, const float& f) { return x.add_mixed_net_path(a, f); }},
      {"./inc/interfaces:315:func add_mixed_net not implement in parent class \n",
       [](IDecoder& x, const std::string& a, const float& f) { return x.add_mixed_net_buffer(a, f, a); }},
      {"./inc/interfaces:321:func remove_child_network not implement in parent class \n",
       [](IDecoder& x, const std::string& a, const float&) { return x.remove_child_network(a); }},
  };
  for (const Case& c : cases) {
    // Captured separately for each call, so a line printed by the wrong operation cannot be
    // credited to another. The space before the line end is part of the expected text.
    testing::internal::CaptureStderr();
    const int rc = c.call(d, s, w);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(rc, -1);
  }
}

SR_RESULT_WORD word(const char* text, float score, int32_t b, int32_t e) {
  SR_RESULT_WORD w;
  w.word = text;
  w.score = score;
  w.begin_ms = b;
  w.end_ms = e;
  return w;
}

TEST(IDecoder, PartialResultStartsEmptyWithZeroNumbers) {
  BareDecoder d;
  // Filled with old values first: the zeros and empty strings below must then come from
  // get_tmp_result, not from a fresh record.
  SR_RESULT out;
  out.text = "stale";
  out.score = 3.0f;
  out.words.push_back(word("old", 1.0f, 0, 10));
  ASSERT_EQ(d.get_tmp_result(out), 0);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(out.extra_text, "");
  EXPECT_EQ(out.score, 0.0f);
  EXPECT_EQ(out.avg_word_score, 0.0f);
  EXPECT_EQ(out.word_frames, 0);
  EXPECT_TRUE(out.words.empty());
}

TEST(IDecoder, SetTmpResultKeepsScoreAndExtraText) {
  BareDecoder d;
  // Every field differs from its default, so a field that is not carried over shows up as 0 or ""
  // on reading.
  SR_RESULT in;
  in.text = "hello world";
  in.extra_text = "ignored";
  in.score = -12.5f;
  in.avg_word_score = -3.25f;
  in.word_frames = 42;
  in.words = {word("hello", -2.0f, 50, 250), word("world", -4.5f, 260, 470)};
  d.set_tmp_result(in);

  SR_RESULT out;
  ASSERT_EQ(d.get_tmp_result(out), 0);
  EXPECT_EQ(out.text, "hello world");
  EXPECT_EQ(out.avg_word_score, -3.25f);
  EXPECT_EQ(out.word_frames, 42);
  ASSERT_EQ(out.words.size(), 2u);
  EXPECT_EQ(out.words[1].word, "world");
  EXPECT_EQ(out.words[1].score, -4.5f);
  EXPECT_EQ(out.words[1].begin_ms, 260);
  EXPECT_EQ(out.words[1].end_ms, 470);
  // The partial result had 0 and "" for these, and set_tmp_result does not copy them.
  EXPECT_EQ(out.score, 0.0f);
  EXPECT_EQ(out.extra_text, "");

  // Clearing with a fresh record empties text and words.
  d.set_tmp_result(SR_RESULT{});
  // "out" still holds the two words of the previous read, so this also shows that reading replaces
  // the list and does not append to it.
  ASSERT_EQ(d.get_tmp_result(out), 0);
  EXPECT_EQ(out.text, "");
  EXPECT_TRUE(out.words.empty());
}

TEST(IDecoder, CopyWordVectorReplacesWhatWasThere) {
  // The target starts longer than the source, so leftover elements would show in the size.
  std::vector<SR_RESULT_WORD> dst = {word("a", 1, 0, 1), word("b", 2, 1, 2), word("c", 3, 2, 3)};
  const std::vector<SR_RESULT_WORD> src = {word("x", -1.0f, 10, 20)};
  EXPECT_EQ(IDecoder::CopyWordVector(dst, src), 0);
  ASSERT_EQ(dst.size(), 1u);
  EXPECT_EQ(dst[0].word, "x");
  EXPECT_EQ(dst[0].score, -1.0f);
  EXPECT_EQ(dst[0].begin_ms, 10);
  EXPECT_EQ(dst[0].end_ms, 20);
  // A copy that emptied the target before reading the source would leave no words here.
  EXPECT_EQ(IDecoder::CopyWordVector(dst, dst), 0);  // onto itself: unchanged
  EXPECT_EQ(dst.size(), 1u);
}

// A reader on another thread always sees one whole published result.
TEST(IDecoder, PartialResultReadWhilePublished) {
  BareDecoder d;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Text length, word count and word_frames all follow i % 7: for i = 10 they are "www", three
    // words and 3. A read that mixed two results of different sizes would break the equalities
    // checked below. The reader may also run before the first publication, when all three are zero
    // and still agree.
    for (int i = 0; i < 2000; ++i) {
      SR_RESULT r;
      r.word_frames = i % 7;
      for (int k = 0; k < i % 7; ++k) r.words.push_back(word("w", 0.0f, k, k + 1));
      r.text = std::string(static_cast<std::size_t>(i % 7), 'w');
      d.set_tmp_result(r);
    }
    done = true;
  });
  int reads = 0;
  // At least ten reads take place even if the writer finishes before the loop begins.
  while (!done || reads < 10) {
    SR_RESULT r;
    d.get_tmp_result(r);
    ASSERT_EQ(r.words.size(), r.text.size());
    ASSERT_EQ(static_cast<int32_t>(r.words.size()), r.word_frames);
    ++reads;
  }
  // The thread uses "d" and "done" by reference, so it must end before they go out of scope.
  writer.join();
}

}  // namespace
