/*
 * Drives a LiteChannel over a fake decodable and a fake decoder, so each test sees both the status
 * the caller gets and the calls that reach the parts. The fakes write their calls as strings into
 * one shared journal, whose order is the order in which the channel made them, and tests set their
 * return codes to force failures. The channel moves between idle, running and ended: a start makes
 * it running from any of the three, an end closes the input, and reading a final result or lattice
 * after the end makes it idle again. Settings, queries and network operations are tested without a
 * start, while one test reads a partial result from a second thread during a decode step.
 */
#include "recognizer/frame/lite_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/channel_fakes.h"
#include "tests/support/decoder_kit.h"

namespace {

using DX_SR::LiteChannel;
using yk_test::FakeDecodable;
using yk_test::FakeDecoder;
using yk_test::Journal;

// The channel owns both fakes, so the raw pointers are good only while it lives. The journal is
// declared first and therefore destroyed last, after the fakes that write to it.
struct Rig {
  Journal journal;
  FakeDecodable* decodable;
  FakeDecoder* decoder;
  std::unique_ptr<LiteChannel> channel;

  Rig() {
    auto d = std::make_unique<FakeDecodable>(journal);
    auto r = std::make_unique<FakeDecoder>(journal);
    // The pointers have to be taken before the moves below, which leave d and r null.
    decodable = d.get();
    decoder = r.get();
    channel = std::make_unique<LiteChannel>(std::move(d), std::move(r));
  }
  // An empty journal gives an empty string, which the parameter table reads as "nothing sent";
  // calling back() on an empty journal would be undefined.
  std::string last() const { return journal.empty() ? std::string() : journal.back(); }
};

enum Call { START, APPEND, DECODE, END, RESULT, LATTICE };

// Makes one call with fixed, valid arguments, so that its status depends on the channel's state
// and not on the input. RESULT passes 1, a final read, because a read with 0 skips the state
// check. Whatever the call delivers is dropped.
int32_t run(Rig& rig, Call call) {
  char audio[4] = {1, 2, 3, 4};
  std::vector<SR_RESULT> results;
  DX_SR::ILattice lattice;
  switch (call) {
    case START: return rig.channel->start(true);
    case APPEND: return rig.channel->append_voice(audio, 4);
    case DECODE: return rig.channel->decode(3);
    case END: return rig.channel->end();
    case RESULT: return rig.channel->get_result(results, 1);
    case LATTICE: return rig.channel->get_lattice(&lattice);
  }
  return -1;
}

// Channel state machine: idle 0, running 1, ended 2.
TEST(LiteChannel, StateMachineTable) {
  // Three states times six calls give 18 rows. Reading a result or lattice leaves a running
  // channel running but turns an ended one idle. A second end is refused with 5 and also turns the
  // channel idle.
  const struct {
    std::vector<Call> before;  // brings the channel into the state under test
    int state;
    Call call;
    int status, next;
  } cases[] = {
      {{}, 0, START, 0, 1},          {{}, 0, APPEND, 9, 0},         {{}, 0, DECODE, 10, 0},
      {{}, 0, END, 5, 0},            {{}, 0, RESULT, 9, 0},         {{}, 0, LATTICE, 9, 0},
      {{START}, 1, START, 0, 1},     {{START}, 1, APPEND, 0, 1},    {{START}, 1, DECODE, 0, 1},
      {{START}, 1, END, 0, 2},       {{START}, 1, RESULT, 0, 1},    {{START}, 1, LATTICE, 0, 1},
      {{START, END}, 2, START, 0, 1}, {{START, END}, 2, APPEND, 0, 2}, {{START, END}, 2, DECODE, 0, 2},
      {{START, END}, 2, END, 5, 0},   {{START, END}, 2, RESULT, 0, 0}, {{START, END}, 2, LATTICE, 0, 0},
  };
  int row = 0;
  for (const auto& c : cases) {
    Rig rig;
    // The statuses of these preparing calls are ignored; the state assertion below catches a
    // preparation that went wrong.
    for (Call b : c.before) run(rig, b);
    ASSERT_EQ(rig.channel->state(), c.state) << "row " << row;
    // Captured only to keep messages of refused calls out of the test output; the text is not
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(rig, c.call), c.status) << "row " << row;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.channel->state(), c.next) << "row " << row;
    ++row;
  }
}

// start(true) resets the decodable fully, start(false) only its frame position, and both then
// reset the decoder. The end reaches the decodable as a voice call with a null buffer and length
// 0.
TEST(LiteChannel, CallsReachTheirParts) {
  Rig rig;
  rig.channel->start(true);
  char audio[6] = {};
  rig.channel->append_voice(audio, 6);
  rig.channel->decode(4);
  rig.channel->end();
  EXPECT_EQ(rig.journal, (Journal{"reset", "decoder reset", "voice 6", "decode 4", "voice 0 null"}));
  rig.journal.clear();
  rig.channel->start(false);
  std::vector<SR_RESULT> results;
  rig.channel->get_result(results, 1);
  // A final read decodes everything buffered first.
  EXPECT_EQ(rig.journal, (Journal{"reset_frame 0", "decoder reset", "decode 2147483647", "nbest"}));
}

// Each block uses a new Rig, so a return code set in one cannot leak into the next.
TEST(LiteChannel, FailuresOfTheParts) {
  {
    Rig rig;  // decode step results
    rig.channel->start(true);
    // The decoder's 1 and -1 come out as different statuses, 12 and 10, and neither takes the
    // channel out of the running state.
    rig.decoder->decode_rc = 1;
    EXPECT_EQ(rig.channel->decode(1), 12);
    rig.decoder->decode_rc = -1;
    EXPECT_EQ(rig.channel->decode(1), 10);
    EXPECT_EQ(rig.channel->state(), 1);
  }
  {
    Rig rig;  // the decodable refuses audio, also at the end
    rig.channel->start(true);
    rig.decodable->add_voice_rc = -1;
    char audio[2] = {};
    EXPECT_EQ(rig.channel->append_voice(audio, 2), 9);
    // The end reports the refused audio, yet the channel still becomes ended: the state change
    // does not depend on the decodable's answer.
    EXPECT_EQ(rig.channel->end(), 9);
    EXPECT_EQ(rig.channel->state(), 2);
  }
  {
    Rig rig;  // no N-best, no lattice
    rig.channel->start(true);
    rig.decoder->nbest_rc = -1;
    rig.decoder->lattice_rc = -1;
    std::vector<SR_RESULT> results;
    EXPECT_EQ(rig.channel->get_result(results, 1), 6);
    DX_SR::ILattice lattice;
    EXPECT_EQ(rig.channel->get_lattice(&lattice), 6);
  }
  {
    Rig rig;  // resets that fail are reported
    rig.decoder->reset_rc = -1;
    EXPECT_EQ(rig.channel->start(false), 10);
    rig.decoder->reset_rc = 0;
    rig.decodable->reset_rc = -1;
    EXPECT_EQ(rig.channel->start(true), 10);
    // The decodable's reset_rc is still -1 here, but start(false) goes through the frame reset,
    // which that code does not affect. It also shows that a failed start does not block the next
    // one.
    EXPECT_EQ(rig.channel->start(false), 0);
  }
  {
    Rig rig;  // a null lattice
    rig.channel->start(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.channel->get_lattice(nullptr), 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/LiteChannel:392:null lattice\n");
  }
}

// A second end gives up the pending result: the channel is idle and must be started again before
// anything can be read. After a proper end the final result can be read once, and the next read
// gets 9.
TEST(LiteChannel, EndTwiceThenReadOnce) {
  Rig rig;
  rig.decoder->nbest.resize(1);
  rig.channel->start(true);
  EXPECT_EQ(rig.channel->end(), 0);
  EXPECT_EQ(rig.channel->end(), 5);
  EXPECT_EQ(rig.channel->state(), 0);
  rig.channel->start(true);
  rig.channel->end();
  std::vector<SR_RESULT> results;
  EXPECT_EQ(rig.channel->get_result(results, 1), 0);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(rig.channel->state(), 0);
  EXPECT_EQ(rig.channel->get_result(results, 1), 9);
}

// Covers how a parameter code becomes a decoder command, often under another number (3 is sent as
// 9, 12 as 3). For code 20 just "false", "FALSE", an empty value and null mean false; any other
// text tried, even "0" or "False", is sent as true.
TEST(LiteChannel, SetParamTable) {
  // The explicit length is needed because the bytes contain zeros, at the first of which a plain C
  // string would end.
  const std::string ids("\x01\0\0\0\x02\0\0\0", 8);
  const std::string nine("123456789");
  const struct {
    int code;
    // A null value is accepted with length 0 but refused with a positive length, and a negative
    // length is refused even when the pointer is good.
    const char* value;
    int length;
    int command_rc;
    int status;
    // Tells the two kinds of status 10 apart: with an entry here the decoder got the command and
    // failed it, without one the channel refused the value before sending.
    std::string sent;  // last journal entry; empty: nothing sent
  } cases[] = {
      {1, ids.data(), 8, 0, 0, "cmd 1 " + ids},
      {1, nullptr, 4, 0, 10, ""},
      {1, ids.data(), -1, 0, 10, ""},
      {2, nullptr, 0, 0, 0, "cmd 2 "},
      {2, nullptr, 0, -1, 10, "cmd 2 "},
      {3, "\x05\0\0\0", 4, 0, 0, std::string("cmd 9 \x05\0\0\0", 10)},
      {3, "\x05\0\0", 3, 0, 10, ""},
      {6, nullptr, 0, 0, 0, "cmd 10 "},
      {7, nullptr, 0, 0, 0, "cmd 11 "},
      {8, nullptr, 0, 0, 0, "cmd 13 "},
      {9, nullptr, 0, 0, 0, "cmd 14 "},
      {10, nullptr, 0, 0, 0, "cmd 15 "},
      {11, nullptr, 0, 0, 0, "cmd 16 "},
      {12, nine.data(), 8, 0, 10, ""},
      {12, nine.data(), 9, 0, 0, "cmd 3 " + nine},
      {13, "abc", 3, 0, 0, "cmd 4 abc"},
      {13, "abc", 3, -1, 10, "cmd 4 abc"},
      {17, "xy", 2, 0, 0, "cmd 17 xy"},
      {20, "FALSE", 5, 0, 0, "cmd 18 false"},
      {20, "false", 5, 0, 0, "cmd 18 false"},
      {20, "", 0, 0, 0, "cmd 18 false"},
      {20, nullptr, 0, 0, 0, "cmd 18 false"},
      {20, "0", 1, 0, 0, "cmd 18 true"},
      {20, "no", 2, 0, 0, "cmd 18 true"},
      {20, "False", 5, 0, 0, "cmd 18 true"},
      {22, "true", 4, 0, 0, "cmd 12 true"},
      {22, "true", 4, -1, 10, "cmd 12 true"},
      {14, nullptr, 0, 0, 10, ""},
      {21, nullptr, 0, 0, 10, ""},
      {-1, nullptr, 0, 0, 10, ""},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.decoder->command_rc = c.command_rc;
    EXPECT_EQ(rig.channel->set_param(c.code, c.value, c.length), c.status) << c.code << " " << c.sent;
    EXPECT_EQ(rig.last(), c.sent) << c.code;
  }
}

// Codes 4, 5, 18 and 19 act on the decodable or its models, while 8 and 9 send a decoder command
// and also switch the channel's own partial flag.
TEST(LiteChannel, SetParamOfModelFlagsAndInput) {
  Rig rig;
  EXPECT_EQ(rig.channel->set_param(4, nullptr, 0), 0);
  EXPECT_TRUE(rig.decodable->models.do_calc_confidence());
  EXPECT_EQ(rig.channel->set_param(5, nullptr, 0), 0);
  EXPECT_FALSE(rig.decodable->models.do_calc_confidence());
  EXPECT_EQ(rig.channel->set_param(19, nullptr, 0), 0);
  EXPECT_EQ(rig.decodable->type(), DX_SR::IDecoderable::INPUT_FEATURES);
  EXPECT_EQ(rig.channel->set_param(18, nullptr, 0), 0);
  EXPECT_EQ(rig.decodable->type(), DX_SR::IDecoderable::INPUT_AUDIO);
  EXPECT_FALSE(rig.channel->partial_flag());
  rig.channel->set_param(8, nullptr, 0);
  EXPECT_TRUE(rig.channel->partial_flag());
  rig.channel->set_param(9, nullptr, 0);
  EXPECT_FALSE(rig.channel->partial_flag());
  rig.decodable->has_model = false;
  EXPECT_EQ(rig.channel->set_param(4, nullptr, 0), 10);
  // The last command is still the one from code 9, so the refused code 4 sent nothing after it.
  EXPECT_TRUE(rig.journal.empty() || rig.journal.back() == "cmd 14 ");
}

TEST(LiteChannel, GetParamGrammarWordsAndDevice) {
  DX_SR::Alphabet alphabet;
  ASSERT_EQ(yk_test::toy_alphabet(alphabet), 0);
  Rig rig;
  DX_SR::Alphabet* pointer = &alphabet;
  // The decoder answers this query with the raw bytes of an Alphabet pointer, not with text. The
  // alphabet must therefore outlive the queries, which its declaration before the rig ensures.
  rig.decoder->query.assign(reinterpret_cast<const char*>(&pointer), sizeof pointer);
  DX_SR::GrammarWords words;
  int length = sizeof words;
  ASSERT_EQ(rig.channel->get_param(0, reinterpret_cast<char*>(&words), length), 0);
  // The kit's grammar symbols are labels 15, 16, 17.
  EXPECT_EQ(words.first_label, 15);
  // The end label is exclusive: labels 15 to 17 give 18.
  EXPECT_EQ(words.end_label, 18);
  EXPECT_EQ(words.words, (std::vector<std::string>{"$g1", "$g2", "$g3"}));

  // The length must cover the whole record, as the char pointer really stands for a GrammarWords
  // object that has to be constructed already.
  int short_length = 4;
  EXPECT_EQ(rig.channel->get_param(0, reinterpret_cast<char*>(&words), short_length), 10);
  EXPECT_EQ(rig.channel->get_param(0, nullptr, length), 10);
  rig.decoder->query.clear();
  EXPECT_EQ(rig.channel->get_param(0, reinterpret_cast<char*>(&words), length), 10);

  int32_t id = 0;
  int four = 4;
  testing::internal::CaptureStderr();
  EXPECT_EQ(rig.channel->get_param(21, reinterpret_cast<char*>(&id), four), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DEBUG] src/LiteChannel:50 get device id: 7\n");
  EXPECT_EQ(id, 7);
  testing::internal::CaptureStderr();
  EXPECT_EQ(rig.channel->get_param(21, nullptr, four), 10);
  // Code 3 can be set but not queried.
  EXPECT_EQ(rig.channel->get_param(3, reinterpret_cast<char*>(&id), four), 10);
  testing::internal::GetCapturedStderr();
}

// Code 23: the decoder's lines become the list, empty lines dropped; a short record, a
// null one or a decoder that cannot tell: 10.
TEST(LiteChannel, GetParamNetworkWords) {
  Rig rig;
  // The last line has no line end and still counts as a word.
  rig.decoder->query = "clubs\nof\n\nten";
  DX_SR::NetworkWords words;
  // The old entry must be gone afterwards: the list is replaced, not appended to.
  words.words = {"stale"};
  int length = sizeof words;
  ASSERT_EQ(rig.channel->get_param(23, reinterpret_cast<char*>(&words), length), 0);
  EXPECT_EQ(words.words, (std::vector<std::string>{"clubs", "of", "ten"}));
  EXPECT_EQ(rig.journal.back(), "query 19");
  int short_length = 4;
  EXPECT_EQ(rig.channel->get_param(23, reinterpret_cast<char*>(&words), short_length), 10);
  EXPECT_EQ(rig.channel->get_param(23, nullptr, length), 10);
  rig.decoder->query.clear();
  EXPECT_EQ(rig.channel->get_param(23, reinterpret_cast<char*>(&words), length), 10);
}

// None of these operations needs a started channel. The buffer appears in the journal as its
// length, 3 for "xyz".
TEST(LiteChannel, ForwardedOperations) {
  Rig rig;
  EXPECT_EQ(rig.channel->set_alphabet(nullptr), 0);
  EXPECT_EQ(rig.channel->build_name({"a", "b"}, "p"), 0);
  EXPECT_EQ(rig.channel->add_child_network("n", "s", "e"), 0);
  EXPECT_EQ(rig.channel->remove_child_network("n"), 0);
  EXPECT_EQ(rig.channel->AddChildNetFile("f", "p", "a"), 0);
  EXPECT_EQ(rig.channel->add_mixed_net_path("m", 0.5f), 0);
  EXPECT_EQ(rig.channel->add_mixed_net_buffer("xyz", 0.5f, "q"), 0);
  EXPECT_EQ(rig.channel->set_main_beam(120), 0);
  EXPECT_EQ(rig.journal, (Journal{"alphabet", "names 2 p", "child n s e", "remove n", "net file f p a",
                                  "mixed path m 0.500000", "mixed buffer 3 q", "beam 120"}));
  // One return code makes all the decoder operations fail, and each failure comes out as 10.
  rig.decoder->command_rc = -1;
  EXPECT_EQ(rig.channel->set_alphabet(nullptr), 10);
  EXPECT_EQ(rig.channel->build_name({}, ""), 10);
  EXPECT_EQ(rig.channel->add_child_network("", "", ""), 10);
  EXPECT_EQ(rig.channel->remove_child_network(""), 10);
  EXPECT_EQ(rig.channel->AddChildNetFile("", "", ""), 10);
  EXPECT_EQ(rig.channel->add_mixed_net_path("", 0.0f), 10);
  EXPECT_EQ(rig.channel->add_mixed_net_buffer("", 0.0f, ""), 10);
  EXPECT_EQ(rig.channel->set_main_beam(1), 10);
}

// A removed frame counts as 10 ms in word times, so 3 frames add 30 ms. Lattice states hold frame
// numbers and are moved by the frame count itself.
TEST(LiteChannel, RemovedFramesShiftResultTimes) {
  SR_RESULT r;
  r.text = "ab";
  r.words.push_back({"ab", 0.0f, 100, 250});
  {
    Rig rig;  // final result, 3 frames cut by the front end: 100..250 ms -> 130..280 ms
    rig.decodable->removed = 3;
    rig.decoder->nbest = {r};
    rig.channel->start(true);
    std::vector<SR_RESULT> results;
    ASSERT_EQ(rig.channel->get_result(results, 1), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].words[0].begin_ms, 130);
    EXPECT_EQ(results[0].words[0].end_ms, 280);
  }
  {
    Rig rig;  // partial result: no state check, no decode
    rig.decodable->removed = 3;
    rig.channel->start(true);
    rig.decoder->set_tmp_result(r);
    // Cleared after the start, so that an empty journal below proves the partial read called
    // neither decode nor N-best.
    rig.journal.clear();
    // Two old entries show that the partial read replaces the caller's list with its single
    // result.
    std::vector<SR_RESULT> results(2);
    ASSERT_EQ(rig.channel->get_result(results, 0), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "ab");
    EXPECT_EQ(results[0].words[0].begin_ms, 130);
    EXPECT_EQ(results[0].words[0].end_ms, 280);
    EXPECT_TRUE(rig.journal.empty());
    EXPECT_EQ(rig.channel->state(), 1);
    // An empty partial result is no error: the status is 0 and the list comes back empty.
    rig.decoder->set_tmp_result(SR_RESULT());
    EXPECT_EQ(rig.channel->get_result(results, 0), 0);
    EXPECT_TRUE(results.empty());
  }
  {
    Rig rig;  // lattice chain 0, 5, 9 with a cut arc on the newest state, 2 frames cut
    rig.decodable->removed = 2;
    rig.decoder->chain_frames = {0, 5, 9};
    rig.channel->start(true);
    DX_SR::ILattice lattice;
    ASSERT_EQ(rig.channel->get_lattice(&lattice), 0);
    std::vector<int> frames;
    // Follows the first arc out of each state. The walk ends at the cut arc, whose target is null,
    // or at a state without arcs.
    for (auto* s = lattice.start; s != nullptr; s = s->out_arcs ? s->out_arcs->to : nullptr) frames.push_back(s->frame);
    EXPECT_EQ(frames, (std::vector<int>{2, 7, 11}));
  }
}

// A decoder that, in the middle of its decode step (the channel's lock held), has
// another thread read the partial result.
class PollingDecoder : public FakeDecoder {
 public:
  using FakeDecoder::FakeDecoder;
  // Must be set before the first decode; it cannot be a constructor argument, as the channel is
  // built from this decoder.
  LiteChannel* channel = nullptr;
  std::vector<SR_RESULT> polled;
  std::future<int32_t> poll;
  bool read_while_decoding = false;

  int decode(DX_SR::IDecoderable* decodable, int frames) override {
    // The async policy forces a real second thread. A deferred task would not run until someone
    // waited for it, and wait_for would never report it ready.
    poll = std::async(std::launch::async, [this] { return channel->get_result(polled, 0); });
    // Only a bound against a read that waits for the lock: the read itself takes no time.
    read_while_decoding = poll.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    return FakeDecoder::decode(decodable, frames);
  }
};

TEST(LiteChannel, PartialResultIsReadWhileAnotherThreadDecodes) {
  Journal journal;
  auto owned = std::make_unique<PollingDecoder>(journal);
  PollingDecoder* decoder = owned.get();
  LiteChannel channel(std::make_unique<FakeDecodable>(journal), std::move(owned));
  decoder->channel = &channel;
  SR_RESULT partial;
  partial.text = "ab";
  decoder->set_tmp_result(partial);
  channel.start(true);
  EXPECT_EQ(channel.decode(5), 0);
  EXPECT_TRUE(decoder->read_while_decoding);
  // A read held up by the lock finishes here, once the decode step has let it go.
  EXPECT_EQ(decoder->poll.get(), 0);
  // The other thread fills this list, so it may be read only after get() above has returned.
  ASSERT_EQ(decoder->polled.size(), 1u);
  EXPECT_EQ(decoder->polled[0].text, "ab");
  EXPECT_EQ(channel.state(), 1);
}

// The shift is 10 ms per frame and applies to every word of every result: 5 frames turn 90 into
// 140 and 10 into 60. Zero and negative counts change nothing, and scores and texts stay as they
// were.
TEST(LiteChannel, FixWordTimes) {
  std::vector<SR_RESULT> results(2);
  results[0].words = {{"a", 1.0f, 0, 40}, {"b", 2.0f, 40, 90}};
  results[1].words = {{"c", 3.0f, 10, 20}};
  results[1].text = "c";
  DX_SR::fix_word_tm(0, results);
  EXPECT_EQ(results[0].words[1].begin_ms, 40);
  DX_SR::fix_word_tm(-2, results);
  EXPECT_EQ(results[0].words[1].begin_ms, 40);
  DX_SR::fix_word_tm(5, results);
  EXPECT_EQ(results[0].words[0].begin_ms, 50);
  EXPECT_EQ(results[0].words[1].end_ms, 140);
  EXPECT_EQ(results[1].words[0].begin_ms, 60);
  EXPECT_EQ(results[1].words[0].end_ms, 70);
  EXPECT_FLOAT_EQ(results[1].words[0].score, 3.0f);
  EXPECT_EQ(results[1].text, "c");
}

// The second call needs the same lock, so its normal return shows that the exception released it
// on the way out.
TEST(LiteChannel, DecoderExceptionsReleaseTheLock) {
  Rig rig;
  rig.decoder->throw_on_command = true;
  EXPECT_THROW(rig.channel->set_param(2, nullptr, 0), std::runtime_error);
  rig.decoder->throw_on_command = false;
  EXPECT_EQ(rig.channel->set_param(2, nullptr, 0), 0);
}

}  // namespace
