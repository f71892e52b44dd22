// Pronunciation variants of one word over the tiny fixture alphabet (monophones sil 67,
// a 68, b 69, c 70), and the alphabet reader the builder shares with the recogniser.
#include "networks/dyn_net/word_pron_iterator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/networks/dyn_net_tiny.h"
#include "tests/support/log_capture.h"

namespace {

namespace tiny = dyn_net_tiny;
using yk_asr_wfst_dyn_net::Alphabet;
using yk_asr_wfst_dyn_net::dynet_word_pron_t;
using yk_asr_wfst_dyn_net::word_pron_iterator_t;

Alphabet tiny_alphabet() {
  Alphabet a;
  std::istringstream in(tiny::alphabet_text());
  in >> a;
  return a;
}

// A null variant becomes a list holding -9, which equals no expected list, so a missing variant
// shows up as a failed comparison and not as a null dereference.
std::vector<int> monos(const dynet_word_pron_t* v) { return v == nullptr ? std::vector<int>{-9} : v->monos; }

TEST(WordPronIterator, GivesEveryVariantThenNoneOnceThenStartsAgain) {
  const Alphabet a = tiny_alphabet();
  word_pron_iterator_t it;
  EXPECT_EQ(it.next(), nullptr) << "no variants before init";
  ASSERT_TRUE(it.init(a, tiny::word("ab", 100, {"a b", "b a sil", "c"}), tiny::kAb));
  // Phones map to labels in the order written, so "b a sil" gives 69, 68, 67, and variants come
  // out in the order of the word's list.
  const std::vector<std::vector<int>> want = {{68, 69}, {69, 68, 67}, {70}};
  // The second round runs without another init: the single null that ends a round also rewinds, so
  // the next call returns the first variant again.
  for (int round = 0; round < 2; ++round) {
    for (const auto& w : want) {
      const dynet_word_pron_t* v = it.next();
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->word_label, tiny::kAb);
      EXPECT_EQ(monos(v), w);
    }
    EXPECT_EQ(it.next(), nullptr) << "round " << round;
  }
  // init again replaces the variants and rewinds.
  ASSERT_TRUE(it.init(a, tiny::word("c", 100, {"c"}), tiny::kC));
  EXPECT_EQ(monos(it.next()), std::vector<int>{70});
  // One variant and then null shows that none of the three earlier variants is left.
  EXPECT_EQ(it.next(), nullptr);
}

// One bad pronunciation fails the whole word. In the first case "a b" is good and "sp" is not, yet
// no variant is kept, so a caller never iterates over a partly filled word. A pronunciation
// without phones has no phone to name, so its message names the word.
TEST(WordPronIterator, RefusesPhonesThatAreNoMonophones) {
  const Alphabet a = tiny_alphabet();
  const struct {
    const char* name;
    yk_asr_pronunciation_evaluate::word_t word;
    const char* message;
  } cases[] = {
      {"HMM name as phone", tiny::word("ab", 100, {"a b", "sp"}),
       "fill_pron_mono_id failed, get alphabet id of mono: sp failed"},
      {"unknown phone", tiny::word("ab", 100, {"q"}), "fill_pron_mono_id failed, get alphabet id of mono: q failed"},
      {"pronunciation without phones", tiny::word("ab", 100, {"a", ""}),
       "fill_pron_mono_id failed, get pron ids for word: ab failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to exist before init runs, since the messages checked below are logged during that call.
    log_capture log;
    word_pron_iterator_t it;
    EXPECT_FALSE(it.init(a, c.word, tiny::kAb));
    EXPECT_EQ(it.size(), 0);
    EXPECT_EQ(it.next(), nullptr);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
  }
}

TEST(BuilderAlphabet, EntryCountAboveTheLinesEndsAtTheStreamEnd) {
  // Three symbol lines, an entry count of 9: reading stops at the end with three.
  const std::string text =
      "eps 0\nstart -1\nend -1\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 2\n"
      "word_label_range 3\nclass_label_range 3\ngrammar_label_range 3\nexpand_label_range 3\nentry_cnt 9\n"
      "<eps> <eps>\nsil sil\n\nlonely\nw_0 w\n";
  Alphabet a;
  std::istringstream in(text);
  in >> a;
  // Labels are given in reading order to the lines that hold both fields: "<eps>" gets 0, "sil" 1
  // and "w_0" 2.
  EXPECT_EQ(a.entry_count(), 3);
  // The alphabet still verifies, although the header announces nine entries and three were read.
  EXPECT_EQ(a.verify(), 0);
  EXPECT_EQ(a.pron_of_index(2), "w_0") << "the empty line and the line without text took no label";
  EXPECT_EQ(a.word_start_index("w"), 2);
  // The range value is the first label past the monophones: with 2 as the limit, label 1 is inside
  // and label 2 already belongs to the words.
  EXPECT_TRUE(a.is_mono_label(1));
  EXPECT_FALSE(a.is_mono_label(2));
}

}  // namespace
