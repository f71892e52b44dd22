// Reference networks, the network cache as the base uses it, and language-model
// adaptation, over the scripted fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/error_code.h"
#include "eval/pron_evaluate_server_base.h"
#include "tests/support/eval_base_rig.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_pronunciation_evaluate;
using yk_test::base_rig;
using yk_test::make_word;

namespace {

// The last error code is global to the process and survives from one call to the next, so a test
// zeroes it right before the call whose code it wants to read.
void clear_code() { yk_asr_pronunciation_evaluate_error_code_201708271822 = 0; }

// Keeps the journal's order but drops the detector's and network builder's entries, so a test can
// compare channel calls alone. rfind with position 0 matches at the start of an entry only, which
// makes it a prefix test.
std::vector<std::string> channel_calls(const yk_test::EvalJournal& journal) {
  std::vector<std::string> out;
  for (const auto& e : journal)
    if (e.rfind("vad", 0) != 0 && e.rfind("dynnet", 0) != 0) out.push_back(e);
  return out;
}

// Ten pronunciations "p0" ... "p9".
word_t ten_prons(const std::string& text) {
  std::vector<std::string> prons;
  for (int i = 0; i < 10; ++i) prons.push_back("p" + std::to_string(i));
  return make_word(text, prons);
}

// A repeated reference is looked up again but not built again: two calls give a process count of
// 2, a hit count of 1 and one build. The channel still gets the network and the beam 150 both
// times, because a hit saves the building and not the installing.
TEST(ServerBaseNet, SameWordsTwiceHitTheCacheAndInstallTheSameBytes) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  const std::vector<word_t> words = {make_word("hi", {"h ay"}), make_word("yo", {"y ow", "j ow"})};
  ASSERT_EQ(rig.base->set_reference_net(rig.channel(0), words), 1);
  // Copied now, since the second call installs into the same slot and the two networks are
  // compared afterwards.
  const std::string first = rig.fakes.channels.child_net["rnn"];
  ASSERT_EQ(rig.base->set_reference_net(rig.channel(0), words), 1);
  EXPECT_EQ(rig.fakes.dyn_net.builds, 1);
  EXPECT_EQ(rig.base->m_dynet_process_count, 2u);
  EXPECT_EQ(rig.base->m_dynet_cache_hit_count, 1u);
  EXPECT_EQ(rig.fakes.channels.child_net["rnn"], first);
  EXPECT_EQ(rig.fakes.calls("child rnn"),
            (std::vector<std::string>{"child rnn " + first + "||exp2", "child rnn " + first + "||exp2"}));
  EXPECT_EQ(rig.fakes.calls("beam"), (std::vector<std::string>{"beam rnn 150", "beam rnn 150"}));
  // The key: each word's printable form and one blank.
  EXPECT_TRUE(rig.fakes.cache.contains("hi::-h-ay   ->tag: 100 yo::-y-ow -j-ow   ->tag: 100 "));
}

// Several groups become one network and one cache entry. The key joins the groups with a slash,
// and each word keeps its own trailing blank, so the blank after the first word stands before the
// slash.
TEST(ServerBaseNet, GroupsBuildOneNetworkKeyedWithSlashes) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  const std::vector<std::vector<word_t>> groups = {{make_word("a", {"x"})}, {make_word("b", {"y"})}};
  ASSERT_EQ(rig.base->set_reference_net(rig.channel(1), groups), 1);
  // The number after build2 counts groups, not words; here both are 2.
  EXPECT_EQ(rig.fakes.calls("dynnet build"), (std::vector<std::string>{"dynnet build2 2"}));
  EXPECT_TRUE(rig.fakes.cache.contains("a::-x   ->tag: 100 /b::-y   ->tag: 100 "));
  EXPECT_EQ(rig.fakes.channels.child_net["dnn"], yk_test::fake_dyn_net::network_of(groups));
}

// The limit applies to the product of the words' pronunciation counts, not to their sum: three
// words with ten each give 10 x 10 x 10 = 1000, while the sum would be 30 and pass.
TEST(ServerBaseNet, TooManyPronunciationsFailBeforeTheBuilderButNotOnACacheHit) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  const std::vector<word_t> words = {ten_prons("a"), ten_prons("b"), ten_prons("c")};  // 1000 > 500
  clear_code();
  log_capture log;
  EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), words), 0);
  EXPECT_EQ(get_error_code(), 100111);
  EXPECT_TRUE(log.contains("set_reference_net failed reference words pron num: 1000  too more than thresh: 500"))
      << log.all();
  // The refusal comes before the builder is reset and before the channel is touched, so the
  // channel keeps whatever network it had.
  EXPECT_TRUE(rig.fakes.calls("dynnet").empty());
  EXPECT_TRUE(rig.fakes.calls("child").empty());

  // The same reference already in the cache is installed without the check.
  std::string key;
  // The key has to match the base's own spelling exactly, blank after the last word included, or
  // the lookup misses and the call is refused as before.
  for (const word_t& w : words) key += w.to_string() + " ";
  rig.fakes.cache.add_net(key, "cached-net", "cached-exp");
  clear_code();
  EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), words), 1);
  EXPECT_EQ(get_error_code(), 0);
  // The planted bytes reach the channel unchanged, which shows that they came from the cache and
  // not from a build.
  EXPECT_EQ(rig.fakes.calls("child rnn"), (std::vector<std::string>{"child rnn cached-net||cached-exp"}));
  EXPECT_TRUE(rig.fakes.calls("dynnet").empty());
}

// The product is taken inside each group, and a product equal to the limit passes. One group above
// it refuses the whole reference: in the second set the first group has 10, but the other has 10 x
// 10 x 10 = 1000 against a limit of 100.
TEST(ServerBaseNet, PronunciationLimitCountsEachGroupAlone) {
  base_rig rig;
  rig.param.dyn_net_max_dyn_net_pron_num = 100;
  ASSERT_TRUE(rig.open());
  // 10 x 10 = 100 per group is within the limit; across both groups it would be 10000.
  const std::vector<std::vector<word_t>> groups = {{ten_prons("a"), ten_prons("b")}, {ten_prons("c"), ten_prons("d")}};
  EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), groups), 1);
  const std::vector<std::vector<word_t>> over = {{ten_prons("a")}, {ten_prons("b"), ten_prons("c"), ten_prons("d")}};
  clear_code();
  EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), over), 0);
  EXPECT_EQ(get_error_code(), 100111);
}

// Each row puts one fault in the way of an otherwise ordinary call. Faults in the words themselves
// return 0 and log a message but store no code, whereas builder and channel faults store one. The
// last row fails after the build, so its network is already cached although it was never
// installed.
TEST(ServerBaseNet, RefusalsTable) {
  struct Case {
    const char* name;
    std::vector<word_t> words;
    // A plain function pointer is enough because the lambdas capture nothing; each changes only
    // the fakes it is handed.
    void (*arrange)(yk_test::eval_fakes&);
    int code;  // 0: none stored
    const char* message;
  };
  auto none = [](yk_test::eval_fakes&) {};
  const Case cases[] = {
      {"word without pronunciation", {make_word("hi", {"h ay"}), make_word("yo", {})}, none, 0,
       "set_reference_net failed,input word: yo pron num: 0 == 0"},
      {"pronunciation without phones", {make_word("yo", {"y ow", ""})}, none, 0,
       "set_reference_net failed,input word has zero mono pron: yo::-y-ow    ->tag: 100"},
      {"builder reset", {make_word("hi", {"h ay"})}, [](yk_test::eval_fakes& f) { f.dyn_net.fail_reset = true; },
       200101, "YK_VOICE_DWB_Reset call failed"},
      {"build", {make_word("hi", {"h ay"})}, [](yk_test::eval_fakes& f) { f.dyn_net.fail_build = true; }, 200102,
       "YK_VOICE_DWB_BuildNameNet call failed"},
      {"build with unplaced words", {make_word("hi", {"h ay"})},
       [](yk_test::eval_fakes& f) {
         // The same build failure gets another code, 200106 in place of 200102, when the builder
         // also reports words it could not place. The logged message does not differ.
         f.dyn_net.fail_build = true;
         f.dyn_net.unplaced = {"hi"};
       },
       200106, "YK_VOICE_DWB_BuildNameNet call failed"},
      {"channel refuses the network", {make_word("hi", {"h ay"})},
       [](yk_test::eval_fakes& f) { f.channels.rc["child"] = 10; }, 200006, "TSAddChildNet failed"},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    c.arrange(rig.fakes);
    clear_code();
    log_capture log;
    EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), c.words), 0) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
    // The beam is set after the network is installed, so a refused reference must leave no beam
    // call behind.
    EXPECT_TRUE(rig.fakes.calls("beam").empty()) << c.name;
    // Only a successful build reaches the cache.
    EXPECT_EQ(rig.fakes.cache.size(), std::string(c.name) == "channel refuses the network" ? 1u : 0u) << c.name;
  }
}

// Looks the text up in the scripted dictionary and then goes the way of a word list, so the
// network equals the one for the same word given with its pronunciation.
TEST(ServerBaseNet, TextsGetPronunciationsFirst) {
  base_rig rig;
  rig.fakes.w2p.dict = {{"hi", {"h ay"}}};
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), std::vector<std::string>{"hi"}), 1);
  EXPECT_EQ(rig.fakes.channels.child_net["rnn"], yk_test::fake_dyn_net::network_of({{make_word("hi", {"h ay"})}}));
  // The second call repeats a text whose network is already cached, yet it fails: the cache key
  // needs pronunciations, so this step comes before the lookup.
  rig.fakes.w2p.failure = 200501;
  log_capture log;
  EXPECT_EQ(rig.base->set_reference_net(rig.channel(0), std::vector<std::string>{"hi"}), 0);
  EXPECT_TRUE(log.contains("set_reference_net failed , process_w2p failed")) << log.all();
}

// Clearing means setting the beam to -1 and then installing an empty network, in that order. A
// null channel counts as already clear and succeeds without a call.
TEST(ServerBaseNet, ClearReferenceNet) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(rig.base->clear_reference_net(nullptr), 1);
  EXPECT_TRUE(rig.fakes.journal.empty());
  EXPECT_EQ(rig.base->clear_reference_net(rig.channel(2)), 1);
  EXPECT_EQ(rig.fakes.journal, (std::vector<std::string>{"beam mono -1", "child mono ||"}));
  rig.fakes.channels.rc["child"] = 10;
  clear_code();
  EXPECT_EQ(rig.base->clear_reference_net(rig.channel(2)), 0);
  EXPECT_EQ(get_error_code(), 200006);
}

// Empty text asks for removal of the grammar, and a refusal there is logged but still returns 1
// with no code. With real text both a failed grammar and a refused one return 0 with 200109, so
// the message and the calls tell them apart: a grammar that was not built never reaches the
// channel.
TEST(ServerBaseNet, AdaptationTable) {
  struct Case {
    const char* name;
    std::string text;
    bool fail_text, refuse_mix;
    int result, code;
    const char* message;  // "" none
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"empty text removes the grammar", "", false, false, 1, 0, "", {"mixed rnn |0.250000|adapt_alphabet"}},
      {"empty text refused still succeeds", "", false, true, 1, 0,
       "dyn_lm_adapt_process faied call TSAddMixedNetByBuffer failed", {"mixed rnn |0.250000|adapt_alphabet"}},
      {"text mixed in", "hi yo", false, false, 1, 0, "", {"mixed rnn gram[hi yo|seg]|0.250000|adapt_alphabet"}},
      {"grammar not built", "hi yo", true, false, 0, 200109, "dyn_lm_adapt_process failed,call process_text failed",
       {}},
      {"grammar refused", "hi yo", false, true, 0, 200109,
       "dyn_lm_adapt_process failed,call TSAddMixedNetByBuffer failed",
       {"mixed rnn gram[hi yo|seg]|0.250000|adapt_alphabet"}},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    rig.fakes.hotwords.fail_process = c.fail_text;
    if (c.refuse_mix) rig.fakes.channels.rc["mixed"] = 10;
    clear_code();
    log_capture log;
    // The factor 0.25 is journalled with six decimals, and the final true shows up as "|seg"
    // inside the grammar; a call without that argument leaves the mark out.
    EXPECT_EQ(rig.base->dyn_lm_adapt_process(rig.channel(0), c.text, 0.25f, true), c.result) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    if (*c.message != '\0') {
      EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
    }
    EXPECT_EQ(rig.fakes.journal, c.calls) << c.name;
  }
}

TEST(ServerBaseNet, AdaptationWithConfiguredFactor) {
  base_rig rig;
  // Set before opening. The call below passes no factor, so this configured one has to appear in
  // the journal.
  rig.param.dynlm_adapt_factor = 0.5f;
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(rig.base->dyn_lm_adapt_process(rig.channel(0), "hi"), 1);
  EXPECT_EQ(rig.fakes.journal, (std::vector<std::string>{"mixed rnn gram[hi]|0.500000|adapt_alphabet"}));
}

TEST(ServerBaseNet, ResetOnAnEnglishHandleTouchesChannelsOneZeroTwo) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(rig.base->reset_asr_resource(), 1);
  // The order is part of the check. Networks are cleared on slots 1, 0, 2 (dnn, rnn, mono), but
  // grammars are removed on 1, 2, 0. Parameter 20 then turns the big language model on for each
  // channel before parameter 22 turns the decoder restart off.
  const std::vector<std::string> expected = {
      "beam dnn -1", "child dnn ||", "beam rnn -1", "child rnn ||", "beam mono -1", "child mono ||",
      "mixed dnn |0.050000|adapt_alphabet", "mixed mono |0.050000|adapt_alphabet",
      "mixed rnn |0.050000|adapt_alphabet", "param dnn 20 true", "param rnn 20 true", "param mono 20 true",
      "param dnn 22 false", "param rnn 22 false", "param mono 22 false"};
  EXPECT_EQ(channel_calls(rig.fakes.journal), expected);
}

TEST(ServerBaseNet, ResetOnAChineseHandle) {
  base_rig rig(1);
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(rig.base->reset_asr_resource(), 1);
  // Here only slots 0 and 3 hold channels. The empty slots 1 and 2 produce no calls, and grammars
  // again go in another order than networks, pinyin before rnn.
  const std::vector<std::string> expected = {
      "beam rnn -1", "child rnn ||", "beam pinyin -1", "child pinyin ||", "mixed pinyin |0.050000|adapt_alphabet",
      "mixed rnn |0.050000|adapt_alphabet", "param rnn 20 true", "param pinyin 20 true", "param rnn 22 false",
      "param pinyin 22 false"};
  EXPECT_EQ(channel_calls(rig.fakes.journal), expected);
}

// The refused call is journalled too, so the counts follow from the order of a full reset. The
// network fault stops at beam and child for dnn and rnn, 4 calls; the grammar fault at 6 clearing
// calls plus mixed dnn and mixed mono, 8; the language model fault at 6 + 3 + 2 = 11.
TEST(ServerBaseNet, ResetStopsAtTheFirstRefusal) {
  struct Case {
    const char* name;
    const char* failing;
    int code;
    const char* message;
    std::size_t calls;  // journal entries made before stopping
  };
  const Case cases[] = {
      {"reference network", "child rnn", 200006, "reset_asr_resource failed call clear_reference_net failed", 4},
      {"adaptation grammar kept", "mixed mono", 200109, "reset_asr_resource failed call dyn_lm_adapt_process failed",
       8},
      {"big language model", "param rnn", 0, "reset_asr_resource failed call set_asr_decode_using_biglm failed", 11},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    if (std::string(c.failing) == "mixed mono") {
      // Only a grammar this session mixed in must go; mix one in on that channel.
      ASSERT_EQ(rig.base->dyn_lm_adapt_process(rig.channel(2), "hi yo"), 1);
      // Drops the entry of the mix above, so that the count starts with the reset.
      rig.fakes.journal.clear();
    }
    rig.fakes.channels.rc[c.failing] = 10;
    clear_code();
    log_capture log;
    EXPECT_EQ(rig.base->reset_asr_resource(), 0) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
    EXPECT_EQ(rig.fakes.journal.size(), c.calls) << c.name;
  }
}

TEST(ServerBaseNet, ResetGoesOnWhenAChannelWithoutAGrammarRefusesToClearOne) {
  // A channel without a big language model refuses every mix, the empty one included.
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // The fault is keyed to one channel, so the other two still accept their empty mix.
  rig.fakes.channels.rc["mixed mono"] = 10;
  clear_code();
  EXPECT_EQ(rig.base->reset_asr_resource(), 1);
  EXPECT_EQ(get_error_code(), 0);

  // Once a grammar was mixed in and then removed, a later refusal is harmless again.
  rig.fakes.channels.rc.erase("mixed mono");
  // The fault had to be lifted first, or this mix would be refused and there would be no grammar
  // to remove. The empty text after it makes the base forget the grammar, so the reset no longer
  // insists on its removal.
  ASSERT_EQ(rig.base->dyn_lm_adapt_process(rig.channel(2), "hi yo"), 1);
  ASSERT_EQ(rig.base->dyn_lm_adapt_process(rig.channel(2), ""), 1);
  rig.fakes.channels.rc["mixed mono"] = 10;
  EXPECT_EQ(rig.base->reset_asr_resource(), 1);
  EXPECT_EQ(get_error_code(), 0);
}

// A null channel is skipped as a success, so callers can pass an empty slot without testing it
// first.
TEST(ServerBaseNet, SwitchesOnAMissingChannelSucceedWithoutACall) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(rig.base->set_asr_decode_using_biglm(nullptr, true), 1);
  EXPECT_EQ(rig.base->set_decoder_wfst_restart(nullptr, true), 1);
  EXPECT_TRUE(rig.fakes.journal.empty());
  EXPECT_EQ(rig.base->set_decoder_wfst_restart(rig.channel(0), true), 1);
  EXPECT_EQ(rig.fakes.journal, (std::vector<std::string>{"param rnn 22 true"}));
  // A key without a channel name refuses the call whichever channel it is made on.
  rig.fakes.channels.rc["param"] = 10;
  clear_code();
  EXPECT_EQ(rig.base->set_asr_decode_using_biglm(rig.channel(0), false), 0);
  EXPECT_EQ(get_error_code(), 0);  // the caller decides
}

}  // namespace
