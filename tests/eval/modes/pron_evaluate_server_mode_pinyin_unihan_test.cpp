// The pinyin mode's reference set-up on tables made from real data: the Unihan Mandarin
// readings (unicode-data) spelled as initial plus toned final, as the word-to-pronunciation
// tests make them, with the real word-to-pronunciation service over a lexicon of the GBK
// characters that have several readings. Every toned syllable typed as a reference gets
// exactly its phones, and every such character becomes one "|" word of exactly its
// readings, keeping the character as the word's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "eval/engine_seam.h"
#include "eval/modes/pron_evaluate_server_mode_pinyin.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "tests/support/debian_data.h"
#include "tests/support/eval_host_rig.h"
#include "tests/support/unihan_pinyin.h"
#include "tests/text/w2p_kit.h"
#include "text/pron_evaluate_w2p.h"

namespace {

namespace ype = yk_asr_pronunciation_evaluate;

// The real service over the kit's files, whatever the base asks for; its pinyin
// dictionary is the monophone-syllable resource of the package.
class kit_w2p : public ype::w2p_service {
 public:
  // Keeps a reference, not a copy, so the kit has to outlive each service built on it; the test
  // declares its kit before the rig for that reason.
  explicit kit_w2p(const w2p_kit::Kit& kit) : kit_(kit) {}
  bool init(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
            const std::string&, int) override {
    // Both init overloads drop their arguments and end here, so the caller's own dictionary paths
    // have no effect.
    return start();
  }
  bool init(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
            int) override {
    return start();
  }
  int process(std::vector<ype::word_t>& words) override { return w2p_.process(words); }
  int process_pinyin(std::vector<ype::word_t>& words) override { return w2p_.process_pinyin(words); }
  bool find_in_dict(ype::word_t& word) override { return w2p_.find_in_dict(word); }
  bool chinese_split(const ype::word_t& phrase, std::vector<ype::word_t>& chars, bool strict) override {
    return w2p_.chinese_split(phrase, chars, strict);
  }

 private:
  // "mono_syll" is the key under which the test stores its syllable table in the rig's resources
  // before rig.init() runs.
  bool start() { return w2p_.init(kit_.alphabet, kit_.lextree, "none", "mono_syll", kit_.seg_dict, "", 1); }
  const w2p_kit::Kit& kit_;
  ype::pron_evaluate_w2p w2p_;
};

// Empty pieces are dropped, so a leading, doubled or trailing separator adds no entry: "a||b|"
// gives "a" and "b".
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, sep))
    if (!piece.empty()) out.push_back(piece);
  return out;
}

TEST(PinyinModeUnihan, SyllablesAndPolyphonicCharacters) {
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::kUnihanReadings));
  const auto chars = yk_test::unihan_gbk_readings(yk_test::kUnihanReadings);
  // The size checks here and below keep the test from passing on a nearly empty table, where the
  // loops would have little to compare.
  ASSERT_GT(chars.size(), 5000u);

  std::map<std::string, std::string> syllables;  // syllable -> phones
  std::vector<std::pair<std::string, std::vector<yk_test::pinyin_reading>>> polyphones;
  for (const auto& [ch, readings] : chars) {
    std::set<std::string> distinct;
    for (const auto& r : readings) {
      // emplace keeps the phones of the first character that has the syllable; later characters
      // with the same syllable change nothing.
      syllables.emplace(r.syllable, r.phones);
      distinct.insert(r.syllable);
    }
    // Characters that list one syllable twice are left out, as the later comparison expects one
    // entry per reading. Syllables {a1, a4} give 2 distinct of 2 and are kept; {a1, a1, a4} give 2
    // of 3 and are skipped.
    if (distinct.size() >= 2 && distinct.size() == readings.size()) polyphones.push_back({ch, readings});
  }
  ASSERT_GT(syllables.size(), 1000u);
  ASSERT_GT(polyphones.size(), 30u);  // kMandarin lists a second reading for few characters

  std::set<std::string> phones;
  std::string mono_syll, word2pinyin, base_words, fluency;
  for (const auto& [syllable, ph] : syllables) {
    const std::vector<std::string> parts = split(ph, ' ');
    std::string dashed, counts;
    for (const std::string& p : parts) {
      // The parentheses matter: without them the first phone would be lost, because + binds
      // tighter than the conditional.
      dashed += (dashed.empty() ? "" : "-") + p;
      counts += counts.empty() ? "1" : "-1";
      phones.insert(p);
    }
    // A syllable "s1" with phones "p q" becomes the line "s1 p-q p-q 1-1": the phones joined by
    // dashes, twice, then a 1 for each phone.
    mono_syll += syllable + " " + dashed + " " + dashed + " " + counts + "\n";
  }
  for (const std::string& p : phones) fluency += p + " 0.1 0.05\n";
  w2p_kit::Lexicon lexicon;
  // One pass fills the character's syllable line, its base word line and its lexicon entry, so the
  // three tables cover the same characters with the readings in the same order.
  for (const auto& [ch, readings] : polyphones) {
    std::vector<std::string> prons;
    word2pinyin += ch;
    for (const auto& r : readings) {
      prons.push_back(r.phones);
      word2pinyin += " " + r.syllable;
    }
    word2pinyin += "\n";
    base_words += ch + "\n";
    lexicon.push_back({ch, prons});
  }
  std::vector<std::string> seg_words;
  for (const auto& entry : lexicon) seg_words.push_back(entry.first);
  w2p_kit::Kit kit(lexicon, seg_words, {}, std::vector<std::string>(phones.begin(), phones.end()));
  ASSERT_TRUE(kit.ok) << kit.error;

  yk_test::host_rig rig(1, false);
  // Captures the kit by reference and makes a fresh service on each call.
  rig.fakes.services.make_w2p = [&kit] { return std::make_unique<kit_w2p>(kit); };
  rig.kit.resources["mono_syll"] = mono_syll;
  rig.kit.resources["word2pinyin"] = word2pinyin;
  rig.kit.resources["base_words"] = base_words;
  rig.kit.resources["fluency"] = fluency;
  rig.kit.resources["syll2word"] = "zhong1 \xD6\xD0\n";
  testing::internal::CaptureStderr();
  // The result is stored and checked only after the capture ends: an ASSERT returns from the test
  // at once and would leave stderr captured.
  const int init = rig.init();
  std::unique_ptr<ype::pron_evaluate_server_base> base(ype::pron_evaluate_server_base::instance(ype::asr_param));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(init, 0);
  ASSERT_NE(base, nullptr);

  std::vector<std::string> failed;
  // The mode works on a raw pointer to the base, which is declared first and so destroyed after
  // it.
  ype::pron_evaluate_server_mode_pinyin mode(base.get());
  testing::internal::CaptureStderr();
  for (const auto& [syllable, ph] : syllables) {
    std::map<std::string, std::string> params;
    // These calls report success as 1, whereas rig.init() reports it as 0. The && chain stops at
    // the first failure, so element 0 is read only once the list is known to hold one word.
    const bool ok = mode.begin_session() == 1 &&
                    mode.set_reference_text(syllable.data(), syllable.size(), nullptr, params) == 1 &&
                    mode.reference_words().size() == 1 && mode.reference_words()[0].prons.size() == 1;
    std::string got;
    if (ok)
      for (const auto& p : mode.reference_words()[0].prons[0].phones) got += (got.empty() ? "" : " ") + p.name;
    // Testing !ok first guards the key lookup, which would otherwise index a list that may be
    // empty. Failures are collected so that one message can give their number and the first case.
    if (!ok || got != ph || mode.reference_words()[0].key != syllable) failed.push_back(syllable + " -> " + got);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(failed.empty()) << failed.size() << " syllables, first: " << (failed.empty() ? "" : failed.front());

  failed.clear();
  testing::internal::CaptureStderr();
  for (const auto& [ch, readings] : polyphones) {
    std::map<std::string, std::string> params = {{"f_tdet", "true"}};
    // The number of pronunciations is not tested here; comparing the full lists below covers it.
    const bool ok = mode.begin_session() == 1 && mode.set_reference_text(ch.data(), ch.size(), nullptr, params) == 1 &&
                    mode.reference_words().size() == 1;
    std::vector<std::string> got = ok ? split(mode.reference_words()[0].word, '|') : std::vector<std::string>{};
    std::vector<std::string> want;
    for (const auto& r : readings) want.push_back(r.syllable);
    // Sorting both sides makes the order of the readings irrelevant; only a missing, extra or
    // different one fails.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // Each reading contributes its own pronunciation to the word.
    std::vector<std::string> prons, want_prons;
    if (ok)
      for (const auto& p : mode.reference_words()[0].prons) {
        std::string s;
        for (const auto& phone : p.phones) s += (s.empty() ? "" : " ") + phone.name;
        prons.push_back(s);
      }
    for (const auto& r : readings) want_prons.push_back(r.phones);
    std::sort(prons.begin(), prons.end());
    std::sort(want_prons.begin(), want_prons.end());
    // A failing character is printed as its two byte values in decimal, since raw GBK bytes may
    // not be readable in the log; the unsigned cast keeps bytes above 127 from showing as
    // negative. "refused" also stands for a reference that gave other than one word.
    if (!ok || got != want || prons != want_prons || mode.reference_words()[0].key != ch)
      failed.push_back(std::to_string(static_cast<unsigned char>(ch[0])) + "," +
                       std::to_string(static_cast<unsigned char>(ch[1])) + " -> " +
                       (ok ? mode.reference_words()[0].word : std::string("refused")));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << polyphones.size()
                              << " characters, first: " << (failed.empty() ? "" : failed.front());
}

}  // namespace
