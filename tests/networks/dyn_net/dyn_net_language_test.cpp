// The language of built reference networks against an enumeration worked out here from
// the words alone: every combination of pronunciation variants, and at each boundary
// between two words the cross-word triphone (with or without a short pause) or, when
// neither side is silence, the silence path. Random references over the tiny fixture.
#include "networks/dyn_net/dyn_net_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "networks/dyn_net/dyn_net_error.h"
#include "tests/fixtures/networks/dyn_net_tiny.h"
#include "tests/networks/dyn_net/network_paths.h"
#include "tests/support/log_capture.h"

namespace {

namespace tiny = dyn_net_tiny;
using yk_asr_wfst_dyn_net::DynNetBuilder;
using Words = std::vector<yk_asr_pronunciation_evaluate::word_t>;
using Seq = std::vector<int>;

std::string test_dir(const std::string& name) {
  return std::string(YK_TEST_BINARY_DIR) + "/dyn_net_language_" + name + "_" + std::to_string(::getpid());
}

int hmm_of(const std::string& l, const std::string& c, const std::string& r) {
  return c == "sil" ? tiny::kSil : tiny::hmm(l, c, r);
}

// One word as it appears in a path: its arc label and phone names.
struct Unit {
  int label;
  std::vector<std::string> phones;
};

// Sequences of one combination of variants, between the optional leading and trailing
// silences. left: the left context of units[j]'s first phone; via_silence: units[j] is
// entered over the silence path.
void spell(const std::vector<Unit>& units, std::size_t j, const std::string& left, bool via_silence, Seq& seq,
           dyn_net_paths::Paths& out) {
  if (j == units.size()) {
    out.insert(seq);
    return;
  }
  const Unit& u = units[j];
  const std::size_t mark = seq.size();
  const std::size_t n = u.phones.size();
  std::string l = left;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    seq.push_back(hmm_of(l, u.phones[k], u.phones[k + 1]));
    l = u.phones[k];
  }
  seq.push_back(u.label);
  const std::string& x = u.phones[n - 1];
  const bool last = j + 1 == units.size();
  const std::string next = last ? "sil" : units[j + 1].phones[0];
  const std::string& lx = n == 1 ? left : l;
  seq.push_back(hmm_of(lx, x, next));
  spell(units, j + 1, x, false, seq, out);
  if (!last && x != "sil" && next != "sil") {
    seq.push_back(tiny::kSp);
    spell(units, j + 1, x, false, seq, out);
    seq.pop_back();
    // The silence path leaves from the state before the last phone, which a one-phone
    // word entered over silence does not share.
    if (!(n == 1 && via_silence)) {
      seq.back() = hmm_of(lx, x, "sil");
      seq.push_back(tiny::kSil);
      spell(units, j + 1, "sil", true, seq, out);
    }
  }
  seq.resize(mark);
}

struct Ref {
  std::vector<Words> lists;
};

// Expected language and expand string of a reference.
dyn_net_paths::Paths expected(const Ref& ref, std::string& expand) {
  std::map<std::string, int> labels;
  expand.clear();
  const std::map<std::string, int> base = {{"ab", tiny::kAb}, {"abc", tiny::kAbc}, {"ba", tiny::kBa},
                                           {"c", tiny::kC},   {"sa", tiny::kSa}};
  dyn_net_paths::Paths bodies;
  for (const Words& words : ref.lists) {
    for (const auto& w : words) {
      if ((w.type == 101 || w.type == 102 || w.type == 104) && !labels.count(w.word)) {
        labels[w.word] = tiny::kExpand + static_cast<int>(labels.size());
        expand += (expand.empty() ? "" : " ") + w.word;
      }
    }
    std::vector<std::size_t> pick(words.size(), 0);
    while (true) {
      std::vector<Unit> units;
      for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& w = words[i];
        Unit u;
        u.label = labels.count(w.word) ? labels[w.word] : base.at(w.word);
        for (const auto& p : w.prons[pick[i]].phones) u.phones.push_back(p.name);
        units.push_back(u);
      }
      Seq seq;
      spell(units, 0, "sil", false, seq, bodies);
      std::size_t i = 0;
      while (i < words.size() && ++pick[i] == words[i].prons.size()) pick[i++] = 0;
      if (i == words.size()) break;
    }
  }
  dyn_net_paths::Paths out;
  for (const auto& body : bodies)
    for (int head : {0, tiny::kSil})
      for (int tail : {0, tiny::kSil}) {
        Seq p = {tiny::kName, head};
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(tail);
        out.insert(p);
      }
  return out;
}

Ref random_ref(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* phones[] = {"sil", "a", "b", "c", "a", "b", "c"};
  const char* base[] = {"ab", "abc", "ba", "c", "sa"};
  // "c" is also a base word: where an expand "c" is in the build, it takes the expand label.
  const char* expand[] = {"x", "y", "c"};
  const int types[] = {101, 102, 104};
  Ref ref;
  const int lists = 1 + (pick(4) == 0 ? 1 + pick(2) : 0);
  for (int l = 0; l < lists; ++l) {
    Words words;
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
      yk_asr_pronunciation_evaluate::word_t w;
      if (pick(2) == 0) {
        w.word = base[pick(5)];
        w.type = 100;
      } else {
        w.word = expand[pick(3)];
        w.type = types[pick(3)];
      }
      const int prons = 1 + pick(3);
      for (int p = 0; p < prons; ++p) {
        w.prons.emplace_back();
        const int n = 1 + pick(3);
        for (int k = 0; k < n; ++k) {
          w.prons.back().phones.emplace_back();
          w.prons.back().phones.back().name = phones[pick(7)];
        }
      }
      words.push_back(w);
    }
    ref.lists.push_back(words);
  }
  return ref;
}

std::string describe(const Ref& ref) {
  std::string s;
  for (const auto& words : ref.lists) {
    s += "[";
    for (const auto& w : words) s += w.to_string() + " ";
    s += "] ";
  }
  return s;
}

TEST(DynNetLanguage, RandomReferencesAcceptExactlyTheEnumeratedSequences) {
  tiny::Files files(test_dir("fixture"));
  DynNetBuilder builder;
  ASSERT_EQ(builder.Init(files.alphabet.c_str(), files.lexicon.c_str()), 1);
  std::mt19937 rng(20261215);
  for (int round = 0; round < 1000; ++round) {
    const Ref ref = random_ref(rng);
    SCOPED_TRACE(describe(ref));
    std::string net, expand;
    std::vector<std::string> special;
    const int result = ref.lists.size() == 1 ? builder.build_net(ref.lists[0], net, expand, special)
                                             : builder.build_net(ref.lists, net, expand, special);
    ASSERT_EQ(result, 1);
    std::string want_expand;
    const dyn_net_paths::Paths want = expected(ref, want_expand);
    EXPECT_EQ(expand, want_expand);
    EXPECT_EQ(dyn_net_paths::arc_list_paths(builder.name_wfst().arcs(), tiny::kSp), want);
    DX_SR::Alphabet alphabet;
    std::istringstream in(tiny::alphabet_text());
    in >> alphabet;
    alphabet.add_expand_words(expand);
    const auto network = dyn_net_paths::read_network(net, alphabet);
    ASSERT_NE(network, nullptr) << net;
    EXPECT_EQ(dyn_net_paths::network_paths(*network, {tiny::kSp, tiny::kPhi, false, -1}), want) << net;
    if (HasFailure()) break;
  }
}

TEST(DynNetLanguage, PathCapAtAndBeyondItsLimit) {
  tiny::Files files(test_dir("cap"));
  DynNetBuilder builder;
  ASSERT_EQ(builder.Init(files.alphabet.c_str(), files.lexicon.c_str()), 1);
  auto variants = [](const std::string& text, int n) {
    yk_asr_pronunciation_evaluate::word_t w = tiny::word(text, 100, {});
    const char* phones[] = {"a", "b", "c"};
    w.prons.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      w.prons[static_cast<std::size_t>(i)].phones.resize(1);
      w.prons[static_cast<std::size_t>(i)].phones[0].name = phones[i % 3];
    }
    return w;
  };
  static_assert(DynNetBuilder::kMaxPronPaths == 250 * 200);
  std::string net, expand;
  std::vector<std::string> special;
  EXPECT_EQ(builder.build_net(Words{variants("c", 250), variants("ba", 200)}, net, expand, special), 1);
  // Only the nine distinct phone pairs remain, each in three boundary forms.
  DX_SR::Alphabet alphabet;
  std::istringstream in(tiny::alphabet_text());
  in >> alphabet;
  const auto network = dyn_net_paths::read_network(net, alphabet);
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(dyn_net_paths::network_paths(*network, {tiny::kSp, tiny::kPhi, false, -1}).size(), 9u * 3u * 4u);
  log_capture log;
  yk_asr_wfst_dyn_net::set_dyn_net_error_code(0);
  EXPECT_EQ(builder.build_net(Words{variants("c", 250), variants("ba", 201)}, net, expand, special), 0);
  EXPECT_TRUE(log.contains("build_net failed, more than 50000 pronunciation paths")) << log.all();
  EXPECT_EQ(yk_asr_wfst_dyn_net::dyn_net_error_code(), 0);
  EXPECT_EQ(net, "");
}

}  // namespace
