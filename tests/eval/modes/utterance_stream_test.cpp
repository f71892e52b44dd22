// The middle-result shortcuts of the utterance modes against a plain evaluation at
// every detector block: random sessions (utterance lengths, hypothesis revisions, chunks
// of 2 bytes to 2 s, references of 15 and 16 words) must give the same document after
// every Process call and at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "eval/modes/utterance_stream.h"
#include "tests/support/utterance_rig.h"

namespace {

using yk_test::path_of;
using yk_test::say;
using yk_test::utterance_rig;

const char* const kVocabulary[] = {"hello", "world", "big", "cat", "the", "dog", "bag"};

std::string reference_of(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += std::string(i == 0 ? "" : " ") + kVocabulary[(i * 5 + 1) % 6];
  return text;
}

struct session_plan {
  int mode;
  std::string reference;
  std::string script;
  std::vector<std::size_t> chunks;
  unsigned seed;
};

session_plan plan_of(unsigned seed) {
  std::mt19937 rng(seed);
  session_plan plan;
  plan.seed = seed;
  plan.mode = seed % 3 == 0 ? yk_test::kFreeTalkMode : yk_test::kParagraphMode;
  plan.reference = reference_of(seed % 2 == 0 ? 15 : 16);
  while (plan.script.size() < 70) {
    plan.script += std::string(1 + rng() % 3, '-');
    plan.script += std::string(2 + rng() % 10, 's');
    if (rng() % 9 == 0) plan.script += 'x';
  }
  std::size_t total = 0;
  const std::size_t audio = plan.script.size() * yk_test::kBlockBytes;
  while (total < audio) {
    // Mostly small chunks, sometimes up to two seconds.
    const std::size_t bytes = rng() % 4 == 0 ? 2 * (1 + rng() % 32000) : 2 * (1 + rng() % 3200);
    plan.chunks.push_back(bytes);
    total += bytes;
  }
  return plan;
}

// The recogniser's hypothesis: a function of the utterance and of the audio it decoded,
// growing by a word every 300 ms and revising its last word every other block.
yk_test::best_path hypothesis(unsigned seed, int utterance, std::size_t decoded) {
  const std::size_t words = decoded / 9600;
  std::vector<yk_test::spoken> heard;
  for (std::size_t i = 0; i < words; ++i) {
    std::size_t pick = (seed * 7 + static_cast<unsigned>(utterance) * 3 + i * 5) % 7;
    if (i + 1 == words && (decoded / yk_test::kBlockBytes) % 2 == 1) pick = (pick + 1) % 7;
    const float conf = 0.3f + 0.1f * static_cast<float>((pick + i) % 8);
    heard.push_back(say(kVocabulary[pick], conf, 6 + static_cast<int>(pick % 5)));
  }
  return path_of(heard);
}

struct session_trace {
  std::vector<int> results;
  std::vector<std::string> documents;
  std::size_t lattice_reads = 0;
};

session_trace run(const session_plan& plan, bool shortcuts) {
  yk_asr_pronunciation_evaluate::set_middle_result_shortcuts(shortcuts);
  session_trace trace;
  utterance_rig u;
  EXPECT_TRUE(u.initialised);
  EXPECT_EQ(u.begin(plan.mode, plan.reference.c_str(), plan.script, {}, "", true), 0);
  auto& channels = u.rig.fakes.channels;
  channels.path_source = [&](const std::string&) {
    return hypothesis(plan.seed, channels.starts, channels.audio_since_start);
  };
  for (std::size_t bytes : plan.chunks) {
    trace.results.push_back(u.feed_more(bytes));
    trace.documents.push_back(u.document());
  }
  trace.results.push_back(u.end());
  trace.documents.push_back(u.document());
  trace.lattice_reads = u.rig.fakes.calls("lattice ").size();
  yk_asr_pronunciation_evaluate::set_middle_result_shortcuts(true);
  return trace;
}

TEST(UtteranceStream, MiddleResultShortcutsChangeNoDocument) {
  std::size_t published = 0, saved_reads = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const session_plan plan = plan_of(seed);
    const session_trace plain = run(plan, false);
    const session_trace quick = run(plan, true);
    ASSERT_EQ(plain.documents.size(), quick.documents.size());
    EXPECT_EQ(plain.results, quick.results);
    for (std::size_t i = 0; i < plain.documents.size(); ++i) {
      ASSERT_EQ(plain.documents[i], quick.documents[i]) << "after call " << i;
      if (!plain.documents[i].empty()) ++published;
    }
    EXPECT_LE(quick.lattice_reads, plain.lattice_reads);
    saved_reads += plain.lattice_reads - quick.lattice_reads;
  }
  // The sessions must publish middle results and the shortcuts must skip some reads,
  // or the comparison shows nothing.
  EXPECT_GT(published, 100u);
  EXPECT_GT(saved_reads, 0u);
}

// A detector whose least output is more than its lead-in reports speech without data in
// the block where speech begins ('h') and hands the held speech out later, before the data
// of a later block or at the end call. The utterance goes on, and its start is where that
// first copy lies: block 1, 200 ms into the session (free talk keeps no times to shift).
TEST(UtteranceStream, SpeechThatBeginsWithoutDataStartsWhereItsFirstDataLies) {
  struct held_case {
    int mode;
    const char* script;
    std::size_t blocks;
    bool shifted;
  };
  const held_case cases[] = {
      {yk_test::kParagraphMode, "-hs-", 4, true},  {yk_test::kDialogueMode, "-hs-", 4, true},
      {yk_test::kFreeTalkMode, "-hs-", 4, false},  {yk_test::kParagraphMode, "-hhs", 5, true},
      {yk_test::kParagraphMode, "-hh", 3, true},   {yk_test::kDialogueMode, "-hh", 3, true},
  };
  for (const held_case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.script);
    utterance_rig u;
    ASSERT_TRUE(u.initialised);
    ASSERT_EQ(u.run(c.mode, "hello", c.script, {path_of({say("hello")})}, c.blocks), "");
    const nlohmann::json doc = u.result();
    ASSERT_EQ(doc["words"].size(), 1u) << doc.dump();
    const nlohmann::json& word = doc["words"][0];
    EXPECT_EQ(word["word"], "hello");
    if (!c.shifted) continue;
    EXPECT_EQ(word["mbtm"], 200) << doc.dump();
    EXPECT_EQ(word["metm"], 600) << doc.dump();
  }
}

}  // namespace
