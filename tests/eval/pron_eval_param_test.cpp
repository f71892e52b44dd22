/*
 * Checks how the evaluator's settings are filled from configuration text: the constructor's
 * values, what a missing or unreadable key gives, what a set key gives, and the failure when a
 * required key is absent. One table drives the first three tests, using pointers to members so
 * that a single loop can compare fields of four types. The tests that read build a body of "key =
 * value" lines on top of the required keys and pass it through one helper, which puts it under a
 * category and calls read_configure. The last two tests also install a log observer, which has to
 * be removed before their locals go out of scope.
 */
#include "eval/pron_eval_param.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/configure.h"
#include "base/logger.h"

using namespace std::string_literals;
using yk_asr_pronunciation_evaluate::ASRPronEvaluationParam;
using P = ASRPronEvaluationParam;

namespace {

using field = std::variant<int P::*, float P::*, bool P::*, std::string P::*>;
using value = std::variant<int, float, bool, std::string>;

// One key: the field it fills, the value before initialisation, the value a missing
// key gives, and a text that sets it with the value that text reads as. All from the
// settings table of the evaluator configuration.
struct key_row {
  // Spelled exactly as the reader looks it up, odd forms such as "paragrapha" and "intput_audio"
  // included. A respelled key would count as missing, and EveryKeySetIsReadBack would then find
  // the default in its field.
  const char* key;
  // Names a field without needing an object. Its type must match that of the three values in the
  // row, because variants that hold different alternatives compare unequal even when the numbers
  // agree.
  field f;
  value ctor;
  // Can differ from ctor: score.scale is 5 after construction and becomes 100 once a configuration
  // without that key has been read.
  value def;
  const char* text;
  // Has to differ from def, or a key that is never read would still pass. That is why
  // freetalk_mode.dynlm_adapt, false by default, is set with "TRUE", while the two other
  // dynlm_adapt switches, true by default, are set with "false" and "0".
  value set;
};

// The literal types matter: 5 is stored as an int and 5.0f as a float, and the s suffix makes a
// std::string where a bare literal could turn into a bool under older variant rules. Floats are
// compared with ==, so the text "0.45" must parse to the very float that 0.45f denotes.
const key_row k_rows[] = {
    {"eval_lang_type", &P::eval_lang_type, 0, 0, "1", 1},
    {"dynlm_adapt_factor", &P::dynlm_adapt_factor, 0.05f, 0.05f, "0.25", 0.25f},
    {"vad_begin_padd_mtime", &P::vad_begin_padd_mtime, 0, 60, "70", 70},
    {"vad_end_padd_mtime", &P::vad_end_padd_mtime, 0, 60, "80", 80},
    {"score.scale", &P::score_scale, 5.0f, 100.0f, "10", 10.0f},
    {"sentence.max_words_num", &P::sentence_max_words_num, 15, 15, "16", 16},
    {"paragrapha.max_words_num", &P::paragrapha_max_words_num, 200, 200, "201", 201},
    {"pinyin.max_tonedet_words_nums", &P::pinyin_max_tonedet_words_nums, 4, 4, "5", 5},
    {"paragrapha.paragrapha_max_adapt_words_num", &P::paragrapha_paragrapha_max_adapt_words_num, 120, 120,
     "121", 121},
    {"paragrapha.delay_words_num", &P::paragrapha_delay_words_num, 1, 2, "3", 3},
    {"paragrapha.last_word_delay_time", &P::paragrapha_last_word_delay_time, 0, 300, "301", 301},
    {"candidate_refs_group_num", &P::candidate_refs_group_num, 1, 1, "2", 2},
    {"score.word.normalize.max.w", &P::score_word_normalize_max_w, 4.5f, 4.5f, "1.5", 1.5f},
    {"score.word.normalize.max.b", &P::score_word_normalize_max_b, 0.5f, 0.5f, "1.25", 1.25f},
    {"score.word.normalize.min.w", &P::score_word_normalize_min_w, 2.5f, 2.5f, "1.125", 1.125f},
    {"score.word.normalize.min.b", &P::score_word_normalize_min_b, 0.25f, 0.25f, "0.375", 0.375f},
    {"score.sentence.normalize.max.w", &P::score_sentence_normalize_max_w, 3.8f, 3.8f, "2.5", 2.5f},
    {"score.sentence.normalize.max.b", &P::score_sentence_normalize_max_b, 0.5f, 0.5f, "0.625", 0.625f},
    {"score.sentence.normalize.min.w", &P::score_sentence_normalize_min_w, 1.8f, 1.8f, "2.25", 2.25f},
    {"score.sentence.normalize.min.b", &P::score_sentence_normalize_min_b, 0.3f, 0.3f, "0.875", 0.875f},
    {"score.pinyin.normalize.max.w", &P::score_pinyin_normalize_max_w, 3.8f, 3.8f, "3.5", 3.5f},
    {"score.pinyin.normalize.max.b", &P::score_pinyin_normalize_max_b, 0.5f, 0.5f, "0.0625", 0.0625f},
    {"score.pinyin.normalize.min.w", &P::score_pinyin_normalize_min_w, 1.8f, 1.8f, "1.75", 1.75f},
    {"score.pinyin.normalize.min.b", &P::score_pinyin_normalize_min_b, 0.3f, 0.3f, "0.1875", 0.1875f},
    {"score.age.section.num", &P::score_age_section_num, 4, 4, "6", 6},
    {"nn.time.padding_btm", &P::nn_time_padding_btm, 0, 0, "20", 20},
    {"fluency.score.word.coefficient", &P::fluency_score_word_coefficient, -0.04f, -0.04f, "-0.5", -0.5f},
    {"fluency.score.sent.coefficient", &P::fluency_score_sent_coefficient, -0.03f, -0.03f, "-0.25", -0.25f},
    {"fluency.score.sent.silence.penalty", &P::fluency_score_sent_silence_penalty, 0.9f, 0.9f, "0.75",
     0.75f},
    {"fluency.score.sent.silence.min_mtm", &P::fluency_score_sent_silence_min_mtm, 100.0f, 90.0f, "120",
     120.0f},
    {"word.min_match_pron_score", &P::word_min_match_pron_score, 0.15f, 0.15f, "0.5", 0.5f},
    {"word.delete_threshold", &P::word_delete_threshold, 0.3f, 0.3f, "0.125", 0.125f},
    {"word.insert_threshold", &P::word_insert_threshold, 0.7f, 0.7f, "0.875", 0.875f},
    {"word.insert_min_mono_number", &P::word_insert_min_mono_number, 2, 2, "3", 3},
    {"word.insert_min_phones", &P::word_insert_min_phones, 1, 1, "2", 2},
    {"word.insert_edge_threshold", &P::word_insert_edge_threshold, 0.0f, 0.0f, "0.8", 0.8f},
    {"word_debug_mode.intput_audio.max_mtm", &P::word_debug_mode_intput_audio_max_mtm, 10000.0f, 5000.0f,
     "6000", 6000.0f},
    {"sentence_mode.input_audio.max_mtm", &P::sentence_mode_input_audio_max_mtm, 10000.0f, 10000.0f,
     "20000", 20000.0f},
    {"word_mode.intput_audio.max_mtm", &P::word_mode_intput_audio_max_mtm, 5000.0f, 5000.0f, "7000",
     7000.0f},
    {"paragrapha_mode.input_audio.max_mtm", &P::paragrapha_mode_input_audio_max_mtm, 60000.0f, 60000.0f,
     "90000", 90000.0f},
    {"sentence_mode.input_audio.best_mtm", &P::sentence_mode_input_audio_best_mtm, 10000.0f, 10000.0f,
     "8000", 8000.0f},
    {"word_mode.intput_audio.best_mtm", &P::word_mode_intput_audio_best_mtm, 5000.0f, 5000.0f, "4000",
     4000.0f},
    {"sentence_mode.dynlm_adapt", &P::sentence_mode_dynlm_adapt, true, true, "false", false},
    {"paragrapha_mode.dynlm_adapt", &P::paragrapha_mode_dynlm_adapt, true, true, "0", false},
    {"freetalk_mode.dynlm_adapt", &P::freetalk_mode_dynlm_adapt, true, false, "TRUE", true},
    {"dyn_net.cache_size", &P::dyn_net_cache_size, 1000, 10000, "50", 50},
    {"decoder.rescore.beam", &P::decoder_rescore_beam, 150, 150, "200", 200},
    {"dyn_net.max_dyn_net_pron_num", &P::dyn_net_max_dyn_net_pron_num, 500, 500, "600", 600},
    {"word_mode.dynlm_adapt_coeff", &P::word_mode_dynlm_adapt_coeff, 0.1f, 0.1f, "0.5", 0.5f},
    {"sentence_mode.dynlm_adapt_coeff", &P::sentence_mode_dynlm_adapt_coeff, 0.1f, 0.1f, "0.75", 0.75f},
    {"paragrapha_mode.dynlm_adapt_coeff", &P::paragrapha_mode_dynlm_adapt_coeff, 0.1f, 1.0f, "2", 2.0f},
    {"paragrapha_mode.oov_confirm_threshold", &P::paragrapha_mode_oov_confirm_threshold, 0.3f, 0.3f, "0.45", 0.45f},
    {"dialogue_mode.oov_confirm_threshold", &P::dialogue_mode_oov_confirm_threshold, 0.3f, 0.3f, "0.6", 0.6f},
    {"word_debug_mode.dynlm_adapt_coeff", &P::word_debug_mode_dynlm_adapt_coeff, 1.0f, 1.0f, "1.5", 1.5f},
    {"pinyin_mode.dynlm_adapt_coeff", &P::pinyin_mode_dynlm_adapt_coeff, 3.0f, 3.0f, "4", 4.0f},
    {"word_mode.amodel.type", &P::word_mode_amodel_type, "lstm"s, "1"s, "dnn", "dnn"s},
    {"sentence_mode.amodel.type", &P::sentence_mode_amodel_type, "lstm"s, "1"s, "0", "0"s},
    {"paragrapha_mode.amodel.type", &P::paragrapha_mode_amodel_type, "lstm"s, "1"s, "rnn", "rnn"s},
    {"paragrapha_mode.completion.coef_sdi", &P::paragrapha_mode_completion_coef_sdi, "0-0-0"s, "0-0-0"s,
     "1-2-3", "1-2-3"s},
    {"sentence_mode.completion.coef_sdi", &P::sentence_mode_completion_coef_sdi, "0-0-0"s, "0-0-0"s,
     "0.5-0.5-1", "0.5-0.5-1"s},
    {"sentence_mode.completion.fine_eval_thresh", &P::sentence_mode_completion_fine_eval_thresh, 0.5f, 0.5f,
     "0.25", 0.25f},
    {"sentence_mode.completion.fine_eval_words_limit_num",
     &P::sentence_mode_completion_fine_eval_words_limit_num, 3, 3, "5", 5},
    {"score_optimization.paragrapha_mode_ch_sim_tone_coeff",
     &P::score_optimization_paragrapha_mode_ch_sim_tone_coeff, 0.9f, 0.9f, "0.5", 0.5f},
    {"score_optimization.paragrapha_mode_ch_sim_threshold",
     &P::score_optimization_paragrapha_mode_ch_sim_threshold, 0.5f, 0.5f, "0.625", 0.625f},
    {"score_optimization.paragrapha_mode_ch_subs_score_threshold",
     &P::score_optimization_paragrapha_mode_ch_subs_score_threshold, 0.3f, 1.01f, "0.75", 0.75f},
    {"score_optimization.pinyin_mode_ch_sim_tone_coeff", &P::score_optimization_pinyin_mode_ch_sim_tone_coeff,
     0.9f, 0.9f, "0.375", 0.375f},
    {"rnn.configure.feat", &P::rnn_configure_feat, ""s, "FBank_16K_40D"s, "f1", "f1"s},
    {"rnn.configure.amodel", &P::rnn_configure_amodel, ""s, "rnn_model"s, "m1", "m1"s},
    {"rnn.configure.wfstdecoder", &P::rnn_configure_wfstdecoder, ""s, "common"s, "d1", "d1"s},
    {"dnn.configure.feat", &P::dnn_configure_feat, ""s, "FBank_16K_120D"s, "f2", "f2"s},
    {"dnn.configure.amodel", &P::dnn_configure_amodel, ""s, "dnn_model"s, "m2", "m2"s},
    {"dnn.configure.wfstdecoder", &P::dnn_configure_wfstdecoder, ""s, "common"s, "d2", "d2"s},
    {"mono_decoder.configure.feat", &P::mono_decoder_configure_feat, ""s, "FBank_16K_40D"s, "f3", "f3"s},
    {"mono_decoder.configure.amodel", &P::mono_decoder_configure_amodel, ""s, "rnn_model"s, "m3", "m3"s},
    {"mono_decoder.configure.wfstdecoder", &P::mono_decoder_configure_wfstdecoder, ""s, "common_mono"s, "d3",
     "d3"s},
    {"pinyin_decoder.configure.feat", &P::pinyin_decoder_configure_feat, ""s, "FBank_16K_40D"s, "f4", "f4"s},
    {"pinyin_decoder.configure.amodel", &P::pinyin_decoder_configure_amodel, ""s, "rnn_model"s, "m4", "m4"s},
    {"pinyin_decoder.configure.wfstdecoder", &P::pinyin_decoder_configure_wfstdecoder, ""s, "common_syll"s,
     "d4", "d4"s},
    {"word_debug_mode.insert_thresh", &P::word_debug_mode_insert_thresh, 0.6f, 0.6f, "0.5", 0.5f},
    {"word_debug_mode.delete_thresh", &P::word_debug_mode_delete_thresh, 0.4f, 0.4f, "0.25", 0.25f},
    {"word_debug_mode.substitute_thresh", &P::word_debug_mode_substitute_thresh, 0.2f, 0.2f, "0.125",
     0.125f},
    {"word_debug_mode.lock_thresh", &P::word_debug_mode_lock_thresh, 0.7f, 0.7f, "0.875", 0.875f},
    // Optional strings: empty unless set.
    {"dyn_net.g2p_model_path", &P::dyn_net_g2p_model_path, ""s, ""s, "g2p.bin", "g2p.bin"s},
    {"dynlm_adapt_word_dict", &P::dynlm_adapt_word_dict, ""s, ""s, "w.dict", "w.dict"s},
    {"dynlm_adapt_alphabet", &P::dynlm_adapt_alphabet, ""s, ""s, "w.sym", "w.sym"s},
    {"resource.package", &P::resource_package, ""s, ""s, "/opt/res.pkg", "/opt/res.pkg"s},
};

// The five keys without which initialisation fails, with their values in every test.
const std::pair<const char*, const char*> k_required[] = {
    {"dxsr_env", "/opt/sr"},
    {"dyn_net.alphabet", "alpha.sym"},
    {"dyn_net.lex", "lex.txt"},
    {"dyn_net.expend_pron_dict", "expend.dict"},
    {"dyn_net.expend_word_dict_rid", "rid_expend"},
};

// The lambda's return type wraps the member in the alternative of its own type, so the result can
// be compared directly with a row's ctor, def or set.
value get(const P& p, const field& f) {
  return std::visit([&](auto member) -> value { return p.*member; }, f);
}

std::string show(const value& v) {
  return std::visit(
      [](const auto& x) {
        // The choice is made at compile time because std::to_string has no overload for
        // std::string; with a plain if, the other branch would not compile for the string
        // alternative.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>) {
          return "\"" + x + "\"";
        } else {
          return std::to_string(x);
        }
      },
      v);
}

// Loads `body` under the category [eval] and reads it the way initialisation does.
bool read(const std::string& body, P& param) {
  // The configuration is new on each call but param belongs to the caller, so a test can put a
  // value in a field first and see whether the read resets it.
  base_tools::configure cfg;
  std::string text = "[eval]\n" + body;
  // A load or category failure returns the same false as a refusal by read_configure, so a test
  // that expects false needs a further sign, such as the logged message, to tell them apart.
  if (!cfg.load_configure_str(text.c_str())) return false;
  if (!cfg.set_category("/") || !cfg.set_category("eval")) return false;
  return param.read_configure(cfg);
}

// With skip given, that one key is left out and the other four stay, so a failed read can be put
// down to it alone.
std::string required_keys(const char* skip = nullptr) {
  std::string body;
  for (const auto& [key, val] : k_required) {
    // The null test comes first because a std::string must not be compared with a null pointer.
    // Wrapping key in a string makes the comparison one of text; two bare pointers would be
    // compared by address.
    if (skip == nullptr || std::string(key) != skip) body += std::string(key) + " = " + val + "\n";
  }
  return body;
}

TEST(PronEvalParamTest, ConstructorValues) {
  P p;
  for (const key_row& r : k_rows) EXPECT_EQ(get(p, r.f), r.ctor) << r.key << " " << show(get(p, r.f));
  // These two fields have no row in k_rows, so the loop above does not reach them.
  EXPECT_EQ(p.sample_rate, 16000);
  EXPECT_FALSE(p.mono_english_convert_to_ipa);
}

TEST(PronEvalParamTest, OnlyRequiredKeysGiveKeyDefaults) {
  P p;
  p.resource_package = "left over";  // a missing optional string is emptied
  ASSERT_TRUE(read(required_keys(), p));
  // Compared with def, not ctor: a reader that left a field alone when its key is missing would
  // fail here, for instance with vad_begin_padd_mtime still 0 instead of 60.
  for (const key_row& r : k_rows) EXPECT_EQ(get(p, r.f), r.def) << r.key << " " << show(get(p, r.f));
  EXPECT_EQ(p.dxsr_env, "/opt/sr");
  EXPECT_EQ(p.dyn_net_alphabet, "alpha.sym");
  EXPECT_EQ(p.dyn_net_lex, "lex.txt");
  EXPECT_EQ(p.dyn_net_expend_pron_dict, "expend.dict");
  EXPECT_EQ(p.dyn_net_expend_word_dict_rid, "rid_expend");
  // The language falls back to 0, the one for which this flag is read, yet without its own key the
  // flag stays false.
  EXPECT_FALSE(p.mono_english_convert_to_ipa);
}

TEST(PronEvalParamTest, EveryKeySetIsReadBack) {
  std::string body = required_keys();
  // All keys go into one body, so a key that fills its neighbour's field shows up:
  // vad_begin_padd_mtime must read 70 and vad_end_padd_mtime 80. The rows also set eval_lang_type
  // to 1, so this is not an English configuration.
  for (const key_row& r : k_rows) body += std::string(r.key) + " = " + r.text + "\n";
  P p;
  ASSERT_TRUE(read(body, p));
  for (const key_row& r : k_rows) EXPECT_EQ(get(p, r.f), r.set) << r.key << " " << show(get(p, r.f));
}

TEST(PronEvalParamTest, UnreadableValuesTakeKeyDefaults) {
  P p;
  // Letters for a float, a word that is no boolean and nothing at all for an int: each counts as a
  // missing key, and the read as a whole still succeeds.
  ASSERT_TRUE(read(required_keys() + "score.scale = high\nsentence_mode.dynlm_adapt = yes\n"
                                     "dyn_net.cache_size =\n",
                   p));
  // The key default must be written here too; a field merely left alone would keep the
  // constructor's 5, and the cache size below its 1000.
  EXPECT_EQ(p.score_scale, 100.0f);
  EXPECT_TRUE(p.sentence_mode_dynlm_adapt);
  EXPECT_EQ(p.dyn_net_cache_size, 10000);
}

TEST(PronEvalParamTest, ConvertToIpaIsReadForEnglishOnly) {
  const struct {
    const char* lang;
    bool expected;
  } cases[] = {{"0", true}, {"1", false}, {"2", false}};
  for (const auto& c : cases) {
    P p;
    p.mono_english_convert_to_ipa = true;  // as an earlier English configuration left it
    // The key says true in every case. For languages 1 and 2 the flag must still end false
    // although it also started true, so passing over the key is not enough: the reader has to
    // clear the field.
    ASSERT_TRUE(read(required_keys() + "eval_lang_type = " + c.lang + "\nmono.english.convert_to_ipa = true\n",
                     p));
    EXPECT_EQ(p.mono_english_convert_to_ipa, c.expected) << c.lang;
  }
}

TEST(PronEvalParamTest, MissingKeyLogsTheReadsMessageNamingTheDefault) {
  std::vector<std::string> infos;
  std::mutex m;
  // The lambda holds infos and m by reference, so it may stay installed only while both exist. The
  // lock keeps entries logged from different threads from changing the vector at the same time.
  yk_corvath_logger::set_entry_observer([&](int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(m);
    if (level == 1) infos.push_back(text);
  });
  P p;
  // The result is kept and asserted only after the observer is gone: a failing ASSERT_TRUE returns
  // from the test at once and would leave the observer with references to dead locals.
  bool ok = read(required_keys(), p);
  yk_corvath_logger::set_entry_observer({});
  ASSERT_TRUE(ok);
  // The texts name the default that takes effect, so score.scale shows 100 and not the
  // constructor's 5. The two spaces before the exclamation mark are part of the match.
  const char* expected[] = {
      "configure read get \"eval_lang_type\" failed : eval language type default: 0  !",
      "configure read get \"score.scale\" failed : score.scale default: 100  !",
  };
  for (const char* line : expected) {
    bool found = false;
    // A substring search over all entries leaves room for text around the message and for the
    // messages of the other missing keys, in whatever order they come.
    for (const std::string& text : infos) found = found || text.find(line) != std::string::npos;
    EXPECT_TRUE(found) << line;
  }
}

TEST(PronEvalParamTest, MissingRequiredKeyFailsWithItsMessage) {
  // The wording is not uniform: the text for dyn_net.lex has "prop" before "must", so a message
  // built from the key by one pattern would not match every row.
  const std::pair<const char*, const char*> messages[] = {
      {"dxsr_env", "dxsr_env must be configured"},
      {"dyn_net.alphabet", "dyn_net.alphabet must be configured"},
      {"dyn_net.lex", "dyn_net.lex prop must be configured"},
      {"dyn_net.expend_pron_dict", "dyn_net.expend_pron_dict must be configured"},
      {"dyn_net.expend_word_dict_rid", "dyn_net.expend_word_dict_rid must be configured"},
  };
  for (const auto& [key, message] : messages) {
    // The list, the observer and the parameter object are new for each key, so an error logged for
    // one missing key is not counted for the next.
    std::vector<std::string> errors;
    std::mutex m;
    yk_corvath_logger::set_entry_observer([&](int level, const std::string& text) {
      std::lock_guard<std::mutex> lock(m);
      if (level == 3) errors.push_back(text);
    });
    P p;
    bool ok = read(required_keys(key), p);
    // Removed before the checks, since the ASSERT_EQ below can leave the test early and errors and
    // m end with each pass of the loop.
    yk_corvath_logger::set_entry_observer({});
    EXPECT_FALSE(ok) << key;
    // Exactly one entry of level 3 means that a missing key sets off no further errors. It has to
    // be an ASSERT because errors[0] is read next and does not exist in an empty list.
    ASSERT_EQ(errors.size(), 1u) << key;
    EXPECT_NE(errors[0].find(message), std::string::npos) << errors[0];
  }
}

}  // namespace
