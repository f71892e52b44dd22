/*
 * Pins the table that describes the evaluation modes and the rules that go with it. The table
 * fixes a mode's class, language, channel and tokenising id; the channel rule combines a row with
 * the configured model types, and a separate mapping turns the tokenising id into a tokeniser
 * mode. Lookup by id, the language gate and that mapping are also tried with ids that have no row.
 */
#include "eval/modes/mode_table.h"

#include <gtest/gtest.h>

#include <string>

namespace ype = yk_asr_pronunciation_evaluate;
using ype::mode_channel;
using ype::mode_language;

namespace {

TEST(ModeTableTest, RowsOfTheModeTable) {
  // The tokenising id need not equal the mode id: mode 2 tokenises as 0 and mode 4 as 7.
  struct row {
    int id;
    const char* class_name;
    mode_language language;
    mode_channel channel;
    int tokenising_id;
    bool lends_array;
  };
  const row rows[] = {
      {0, "pron_evaluate_server_mode_word", mode_language::both, mode_channel::by_setting, 0, false},
      {1, "pron_evaluate_server_mode_word_debug_en", mode_language::english_only, mode_channel::monophone, 1,
       false},
      {2, "pron_evaluate_server_mode_word_realtime", mode_language::both, mode_channel::by_setting, 0, false},
      {3, "pron_evaluate_server_mode_sentence_en", mode_language::both, mode_channel::by_setting, 3, false},
      {4, "pron_evaluate_server_mode_paragrapha_en", mode_language::both, mode_channel::by_setting, 7, true},
      {5, "pron_evaluate_server_mode_freetalk_en", mode_language::both, mode_channel::base, -1, true},
      {6, "pron_evaluate_server_mode_dialogue_en", mode_language::english_only, mode_channel::base, 6, true},
      {7, "pron_evaluate_server_mode_multi_sentence_en", mode_language::both, mode_channel::by_setting, 7,
       false},
      {8, "pron_evaluate_server_mode_pinyin", mode_language::chinese_only, mode_channel::base_or_pinyin, 8,
       false},
      {-1, "pron_evaluate_server_mode_sentence_realtime", mode_language::both, mode_channel::by_setting, 3,
       false},
  };
  auto table = ype::pron_eval_mode_table();
  // This must stop the test on a mismatch, since the loop uses the table's index to read rows.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& m = table[i];
    const row& r = rows[i];
    EXPECT_EQ(m.mode_id, r.id);
    EXPECT_STREQ(m.class_name, r.class_name);
    EXPECT_EQ(m.language, r.language) << r.class_name;
    EXPECT_EQ(m.channel, r.channel) << r.class_name;
    EXPECT_EQ(m.tokenising_id, r.tokenising_id) << r.class_name;
    EXPECT_EQ(m.lends_array, r.lends_array) << r.class_name;
    // A row names a configuration field exactly when its channel is chosen by setting; for other
    // rows the pointer is null.
    EXPECT_EQ(m.channel_setting != nullptr, r.channel == mode_channel::by_setting) << r.class_name;
    if (r.id >= 0) {
      // Addresses are compared, so the lookup has to return the table's own row and not an equal
      // copy.
      EXPECT_EQ(ype::find_pron_eval_mode(r.id), &m);
    }
  }
  // The table does have a row with id -1, the real-time sentence mode, but it cannot be reached by
  // id.
  EXPECT_EQ(ype::find_pron_eval_mode(-1), nullptr);
  EXPECT_EQ(ype::find_pron_eval_mode(9), nullptr);
}

TEST(ModeTableTest, ChannelSettingsSelectTheDnnChannel) {
  ype::ASRPronEvaluationParam p;
  // Assigned from std::string: g++ 12 gives a false -Wrestrict on assigning a literal.
  p.word_mode_amodel_type = std::string("dnn");
  // Both "dnn" and "0" select the DNN channel while "1" does not, so the paragraph row comes out
  // false although the word and sentence rows are true.
  p.sentence_mode_amodel_type = std::string("0");
  p.paragrapha_mode_amodel_type = std::string("1");
  // word and real-time modes follow the word setting, sentence and multi-sentence the
  // sentence setting, the paragraph mode its own; the others never use the DNN channel.
  const bool expected[] = {true, false, true, true, false, false, false, true, false, true};
  auto table = ype::pron_eval_mode_table();
  // The expected values follow row order, not mode id; the last one belongs to the row with id -1.
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(ype::mode_uses_dnn_channel(table[i], p), expected[i]) << table[i].class_name;

  const std::pair<const char*, bool> settings[] = {
      {"dnn", true}, {"0", true}, {"1", false}, {"lstm", false}, {"DNN", false}, {"", false}};
  for (const auto& [s, dnn] : settings) EXPECT_EQ(ype::channel_setting_selects_dnn(s), dnn) << s;
}

TEST(ModeTableTest, LanguageGate) {
  // English-only modes 1 and 6 need language 0; the pinyin mode needs exactly 1.
  for (int mode = 0; mode <= 9; ++mode) {
    for (int lang : {0, 1, 2}) {
      // Mode 9 has no row, yet the gate lets it through in all three languages, as it does modes
      // without a restriction.
      bool expected = true;
      if (mode == 1 || mode == 6) expected = lang == 0;
      if (mode == 8) expected = lang == 1;
      EXPECT_EQ(ype::mode_runs_in_language(mode, lang), expected) << mode << " " << lang;
    }
  }
}

TEST(ModeTableTest, TokenisingIdToTokeniserMode) {
  // Ids without a tokeniser mode of their own fall back to 1, among them -1, the tokenising id of
  // the free talk row. Paragraph mode goes from mode 4 through id 7 to tokeniser mode 5.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3},
                                       {6, 4}, {7, 5}, {8, 6}, {9, 1}, {-1, 1}};
  for (const auto& [id, mode] : cases) EXPECT_EQ(ype::tokenising_id_to_pron_eval_mode(id), mode) << id;
}

}  // namespace
