// The real-time sentence class, which no mode id reaches, driven directly over the
// engine base of a handle opened through the exports (so initialisation has filled the
// evaluation parameters) with scripted fakes. Accuracies as in the sentence mode's
// tests: conf 1.0 per frame -> 72.09, 2.0 -> 85.34, 0.5 -> 52.05.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/error_code.h"
#include "eval/modes/pron_evaluate_server_mode_sentence_realtime.h"
#include "eval/pron_evaluate_server.h"
#include "eval/pron_evaluate_server_testing.h"
#include "tests/support/sentence_rig.h"

namespace {

namespace pe = yk_asr_pronunciation_evaluate;
using yk_test::head_of;
using yk_test::path_of;
using yk_test::say;
using yk_test::sentence_rig;
using yk_test::words_of;

// The constructor writes the keys into the kit before init, as the settings are read during
// initialisation and a later change would miss it. A test asserts `ok` before anything else,
// because `mode` stays null when init or open fails.
struct realtime_rig {
  explicit realtime_rig(const std::map<std::string, std::string>& keys = {}) : s(false) {
    for (const auto& [k, v] : keys) s.rig.kit.keys[k] = v;
    // The && keeps open from running after a failed init.
    ok = s.rig.init() == 0 && (s.h = s.rig.open()) != nullptr;
    if (ok) mode = std::make_unique<pe::pron_evaluate_server_mode_sentence_realtime>(
                pe::server_of_handle(s.h)->engine_base());
  }
  // `words`, when given, receives the words the mode reports back; which words those are depends
  // on the return code, as ReferenceTable shows.
  int reference(const std::string& text, std::vector<std::string>* words = nullptr) {
    return mode->set_reference_text(text.data(), text.size(), words);
  }
  int process(int ms, unsigned seed) {
    const std::string pcm = sentence_rig::audio(ms, seed);
    return mode->process(pcm.data(), pcm.size());
  }
  // Turns the lent record into JSON at once, so a document taken here can still be compared after
  // later calls have changed the mode's record.
  nlohmann::json result() {
    const YKASR_PronEvalRes* records = nullptr;
    std::size_t count = 0;
    EXPECT_EQ(mode->get_result(&records, &count), 1);
    EXPECT_EQ(count, 1u);
    nlohmann::json j;
    YKASR_PronEvalRes_to_json(*records, j);
    return j;
  }
  sentence_rig s;
  bool ok = false;
  // Declared after `s` so that it is destroyed first: the mode works on the engine base of the
  // handle that `s` holds.
  std::unique_ptr<pe::pron_evaluate_server_mode_sentence_realtime> mode;
};

// A new evaluation replaces the kept one here only when it is better in both accuracy and
// completeness. The second path (52.05, complete) and the third (72.09, complete) both lose to the
// first (72.09, one word of three), though their completeness is higher; the fourth (85.34,
// complete) wins.
TEST(SentenceRealtimeMode, KeepsTheBestEvaluationOfTheSession) {
  realtime_rig r;
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mode->begin_session(), 1);
  ASSERT_EQ(r.reference("hello big world"), 1);
  EXPECT_EQ(r.s.rig.fakes.calls("child rnn net[").size(), 1u);
  // One path is used per evaluation: the first three by chunks 2 to 4, the fourth by end_session.
  r.s.rig.fakes.channels.paths = {
      path_of({say("hello")}),                                                // replaces the cleared record
      path_of({say("hello", 0.5f), say("big", 0.5f), say("world", 0.5f)}),    // more complete, less accurate
      path_of({say("hello"), say("big"), say("world")}),                      // more complete, equally accurate
      path_of({say("hello", 2.0f), say("big", 2.0f), say("world", 2.0f)})};  // better in both
  r.s.rig.fakes.journal.clear();
  EXPECT_EQ(r.process(400, 1), 1);  // speech begins: decoded, not evaluated
  // The count stays 0 although the chunk was decoded, so it follows evaluations and not the
  // feeding of audio.
  EXPECT_EQ(r.s.decodes(), 0u);
  for (unsigned chunk = 2; chunk <= 4; ++chunk) EXPECT_EQ(r.process(200, chunk), 1) << chunk;
  EXPECT_EQ(r.s.decodes(), 3u);
  auto doc = r.result();
  // One word of three matched gives 0.33. The score is 5/9 of the accuracy, which fits comp * (2 -
  // comp) at 1/3: 72.09 * 5/9 = 40.05.
  EXPECT_EQ(head_of(doc), "acc=72.09 flu=1.00 comp=0.33 score=40.05 sid=-1 rid=-1");
  // "hello" has four phones of 10 frames each, hence 0-400 ms. Unmatched reference words stay in
  // the list with tag 2, accuracy -1 and no phones.
  EXPECT_EQ(words_of(doc),
            (std::vector<std::string>{"hello/hello_0 0 0-400 72.09 [hh:72.09 ax:72.09 l:72.09 ow:72.09 ]",
                                      "big/big_1 2 0-0 -1.00 []", "world/world_2 2 0-0 -1.00 []"}));
  EXPECT_EQ(r.result(), doc);  // scaled once
  EXPECT_EQ(r.mode->end_session(), 1);
  doc = r.result();
  EXPECT_EQ(head_of(doc), "acc=85.34 flu=1.00 comp=1.00 score=85.34 sid=-1 rid=-1");
  EXPECT_EQ(words_of(doc).size(), 3u);
}

// A reference set while speech is under way starts the recognition again: the channel
// holds the audio from that moment (1200 ms, 120 frames, into the session), so a word at
// frames 0-30 of the new recognition lies at 1200-1500 ms.
TEST(SentenceRealtimeMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  realtime_rig r;
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mode->begin_session(), 1);
  ASSERT_EQ(r.reference("hello world"), 1);
  EXPECT_EQ(r.process(1200, 1), 1);  // speech begins: decoded, not evaluated
  ASSERT_EQ(r.reference("cat"), 1);
  // Two equal paths, one for the next chunk and one for end_session. The times must come out the
  // same after both, so the 1200 ms offset may not add up from one evaluation to the next.
  r.s.rig.fakes.channels.paths = {path_of({say("cat")}), path_of({say("cat")})};
  EXPECT_EQ(r.process(400, 2), 1);
  EXPECT_EQ(words_of(r.result()),
            std::vector<std::string>{"cat/cat_0 0 1200-1500 72.09 [k:72.09 ae:72.09 t:72.09 ]"});
  EXPECT_EQ(r.mode->end_session(), 1);
  EXPECT_EQ(words_of(r.result()),
            std::vector<std::string>{"cat/cat_0 0 1200-1500 72.09 [k:72.09 ae:72.09 t:72.09 ]"});
}

TEST(SentenceRealtimeMode, NothingMatchedLeavesTheEmptyResult) {
  realtime_rig r;
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mode->begin_session(), 1);
  ASSERT_EQ(r.reference("hello world"), 1);
  // No word of the path is in the reference. The single chunk only begins the speech, so this path
  // is evaluated by end_session.
  r.s.rig.fakes.channels.paths = {path_of({say("dog"), say("cat"), say("the")})};
  EXPECT_EQ(r.process(1200, 1), 1);
  EXPECT_EQ(r.mode->end_session(), 1);
  const auto doc = r.result();
  EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
  // With nothing matched the word list is null, not an array of missed words.
  EXPECT_TRUE(doc["words"].is_null());
}

TEST(SentenceRealtimeMode, ChannelFollowsTheWordModeSetting) {
  struct Case {
    std::map<std::string, std::string> keys;
    const char* channel;
  };
  // The two settings oppose each other in each row, so a class that read the sentence mode's
  // setting would open the wrong channel.
  const Case cases[] = {
      {{{"word_mode.amodel.type", "0"}, {"sentence_mode.amodel.type", "1"}}, "dnn"},
      {{{"word_mode.amodel.type", "1"}, {"sentence_mode.amodel.type", "dnn"}}, "rnn"},
  };
  for (const Case& c : cases) {
    // A fresh rig per row, since the keys take effect only through init.
    realtime_rig r(c.keys);
    ASSERT_TRUE(r.ok);
    r.s.rig.fakes.journal.clear();
    ASSERT_EQ(r.mode->begin_session(), 1);
    ASSERT_EQ(r.reference("hello world"), 1);
    const std::string ch = c.channel;
    EXPECT_EQ(r.s.rig.fakes.calls("param " + ch + " 20 false").size(), 1u) << ch;  // big model off
    EXPECT_EQ(r.s.rig.fakes.calls("child " + ch + " net[").size(), 1u) << ch;
    EXPECT_EQ(r.s.rig.fakes.calls("start " + ch).size(), 1u) << ch;
  }
}

TEST(SentenceRealtimeMode, ReferenceTable) {
  std::string sixteen;
  // The same word sixteen times: repeats count towards the word limit.
  for (int i = 0; i < 16; ++i) sixteen += "hello ";
  struct Case {
    const char* name;
    std::string reference;
    int rc;
    int code;
    std::vector<std::string> words;
  };
  // `words` carries the unknown words when the call fails with 100004, but the words with
  // generated pronunciations when it succeeds, so a filled list alone does not mean failure.
  const Case cases[] = {
      {"no word", ",", 0, 100003, {}},
      {"over the word limit", sixteen, 0, 100015, {}},
      {"a word nothing knows", "hello zzz", 0, 100004, {"zzz"}},
      {"a grapheme-to-phoneme word is reported", "blorp hello", 1, 0, {"blorp"}},
  };
  for (const Case& c : cases) {
    realtime_rig r;
    ASSERT_TRUE(r.ok);
    r.s.rig.fakes.w2p.g2p = {"blorp"};
    ASSERT_EQ(r.mode->begin_session(), 1);
    // Cleared so that the code read below comes from this reference, and the successful row can
    // expect 0.
    pe::set_error_code(0, true);
    std::vector<std::string> words;
    EXPECT_EQ(r.reference(c.reference, &words), c.rc) << c.name;
    EXPECT_EQ(pe::get_error_code(), c.code) << c.name;
    EXPECT_EQ(words, c.words) << c.name;
  }
}

TEST(SentenceRealtimeMode, NoSpeechEndsWithItsCode) {
  realtime_rig r;
  ASSERT_TRUE(r.ok);
  r.s.rig.fakes.vad.speech_block = 100;
  ASSERT_EQ(r.mode->begin_session(), 1);
  ASSERT_EQ(r.reference("hello world"), 1);
  EXPECT_EQ(r.process(1000, 1), 1);
  // Reset after the chunk, so that 100017 can only come from end_session. That call still returns
  // 1: a caller learns of missing speech from the error code, not from the return value.
  pe::set_error_code(0, true);
  EXPECT_EQ(r.mode->end_session(), 1);
  EXPECT_EQ(pe::get_error_code(), 100017);
  EXPECT_EQ(head_of(r.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}

TEST(SentenceRealtimeMode, FailedChunkDecodeIsNotEvaluated) {
  realtime_rig r;
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mode->begin_session(), 1);
  ASSERT_EQ(r.reference("hello world"), 1);
  // Speech must already be under way, because the chunk that begins it is not evaluated even when
  // decoding works.
  EXPECT_EQ(r.process(400, 1), 1);
  r.s.rig.fakes.channels.rc["decode"] = 3;
  r.s.rig.fakes.journal.clear();
  EXPECT_EQ(r.process(200, 2), 0);
  EXPECT_EQ(pe::get_error_code(), 200003);
  EXPECT_EQ(r.s.decodes(), 0u);
}

}  // namespace

// BeginSession whose channel reset fails (a network cannot be detached) still forgets the
// earlier session: its result is not lent again.
TEST(SentenceRealtimeMode, FailedBeginSessionForgetsTheEarlierResult) {
  realtime_rig r;
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mode->begin_session(), 1);
  ASSERT_EQ(r.reference("cat"), 1);
  r.s.rig.fakes.channels.paths = {path_of({say("cat")}), path_of({say("cat")})};
  EXPECT_EQ(r.process(400, 1), 1);
  EXPECT_EQ(r.process(400, 2), 1);
  ASSERT_EQ(r.mode->end_session(), 1);
  // Makes sure there is a real result to forget; otherwise the empty result at the end would prove
  // nothing.
  ASSERT_EQ(head_of(r.result()), "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1");

  r.s.rig.fakes.channels.rc["child"] = 1;
  EXPECT_EQ(r.mode->begin_session(), 0);
  // The scripted failure is meant for begin_session alone.
  r.s.rig.fakes.channels.rc.erase("child");
  EXPECT_EQ(head_of(r.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}
