#pragma once

// Generator of initialisation fixtures (tests only): an evaluator configuration file and
// a resource package holding one tiny valid text per resource, for English or Chinese.
// Edit `keys` (category keys) and `resources` (id -> text) before `write()` to make a
// key or a resource go missing. Everything lives in a temporary folder removed with
// the kit. Texts are written as bytes; the Chinese ones are GBK.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/resource_packer.h"

namespace yk_test {

class eval_init_kit {
public:
    static constexpr const char* kCategory = "cat";

    /// lang 0 English, 1 Chinese.
    explicit eval_init_kit(int lang) {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_init_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
        keys = {
            {"eval_lang_type", std::to_string(lang)},
            {"dxsr_env", (dir_ / "env").string()},
            {"dyn_net.alphabet", "alphabet"},
            {"dyn_net.lex", "lexicon"},
            {"dyn_net.expend_pron_dict", "expend_pron"},
            {"dyn_net.expend_word_dict_rid", "expend_words"},
            {"resource.package", (dir_ / "res.pack").string()},
            {"reference_processor.base_word_dict_rid", "base_words"},
            {"reference_processor.punctuation_dict_rid", "punctuation"},
            {"fluency.model_rid", "fluency"},
            // Channel strings name the fake channels.
            {"rnn.configure.feat", "rnn"},
            {"rnn.configure.amodel", "rnn_am"},
            {"rnn.configure.wfstdecoder", "rnn_dec"},
            {"dnn.configure.feat", "dnn"},
            {"dnn.configure.amodel", "dnn_am"},
            {"dnn.configure.wfstdecoder", "dnn_dec"},
            {"mono_decoder.configure.feat", "mono"},
            {"mono_decoder.configure.amodel", "mono_am"},
            {"mono_decoder.configure.wfstdecoder", "mono_dec"},
            {"pinyin_decoder.configure.feat", "pinyin"},
            {"pinyin_decoder.configure.amodel", "pinyin_am"},
            {"pinyin_decoder.configure.wfstdecoder", "pinyin_dec"},
            // The online detector under "<category>.online.mode.vad" (WebRTC classifier).
            {"online.mode.vad.vad_mode", "online"},
            {"online.mode.vad.online_frame_classifier.type", "gmm_rtc"},
            {"online.mode.vad.online_frame_classifier.stringent", "2"},
        };
        resources = {
            {"punctuation", ",\n.\n"},
            {"fluency", "hh 0.1 0.05\nax 0.1 0.05\nl 0.1 0.05\now 0.1 0.05\n"},
        };
        if (lang == 0) {
            resources["base_words"] = "hello hh ax l ow\nworld w er l d\ncat k ae t\n";
            keys["compare.english.word_pron_dict_rid"] = "en_word_prons";
            keys["compare.english.mono_sim_dict_rid"] = "en_mono_sim";
            keys["stress.word_dict_rid"] = "stress_words";
            keys["stress.consonant_dict_rid"] = "stress_consonants";
            keys["mono.english.mono_letter_mapdict_rid"] = "phone_letters";
            resources["en_word_prons"] = "hello hh ax l ow\ncat k ae t\n";
            resources["en_mono_sim"] = "aa ah 0.6\nae ah 0.5\n";
            resources["stress_words"] = "cat c-a-t c-'a-t\n";
            resources["stress_consonants"] = "c c\nt t\n";
            resources["phone_letters"] = "cat k#ae#t c#a#t\n";
        } else {
            // GBK: \xD6\xD0 zhong1, \xB9\xFA guo2.
            resources["base_words"] = "\xD6\xD0\n\xB9\xFA\n";
            keys["mono_converter.chinese.mono_syll_dict_rid"] = "mono_syll";
            keys["compare.chinese.word2pinyin_dict_rid"] = "word2pinyin";
            keys["score_optimization.pinyin_dict_rid"] = "pinyin_rescore";
            keys["word_substitution.syll2word_dict_rid"] = "syll2word";
            keys["score_optimization.pinyin_monosim_dict_rid"] = "pinyin_monosim";
            resources["mono_syll"] = "zhong1 zhong1 zh-ong1 2\nguo2 guo2 g-uo2 2\n";
            resources["word2pinyin"] = "\xD6\xD0 zhong1\n\xB9\xFA guo2\n";
            resources["pinyin_rescore"] = "zhong1 1.2\n";
            resources["syll2word"] = "zhong1 \xD6\xD0\n";
            resources["pinyin_monosim"] = "zh z 0.8\n";
        }
        stress_section = "feature.name = PLP_16k_E_P_14\n";
    }
    ~eval_init_kit() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    eval_init_kit(const eval_init_kit&) = delete;
    eval_init_kit& operator=(const eval_init_kit&) = delete;

    /// Writes the package and the configuration; returns the configuration path (empty
    /// when the package could not be built).
    std::string write() {
        const std::filesystem::path res_dir = dir_ / "res";
        std::filesystem::create_directories(res_dir);
        std::ofstream list(dir_ / "res.list", std::ios::binary | std::ios::trunc);
        for (const auto& [rid, text] : resources) {
            std::ofstream(res_dir / rid, std::ios::binary | std::ios::trunc) << text;
            list << (res_dir / rid).string() << "  " << rid << "\n";
        }
        list.close();
        if (!yk_asr_resource_packer::resource_packer::pack(
                "kit", "test", (dir_ / "res.list").string(), (dir_ / "res.pack").string()))
            return "";
        std::string text = "[" + std::string(kCategory) + "]\n";
        for (const auto& [k, v] : keys) text += k + " = " + v + "\n";
        text += "[" + std::string(kCategory) + ".stress]\n" + stress_section;
        std::ofstream(cfg_path(), std::ios::binary | std::ios::trunc) << text;
        return cfg_path();
    }

    std::string cfg_path() const { return (dir_ / "eval.cfg").string(); }
    const std::filesystem::path& dir() const { return dir_; }

    std::map<std::string, std::string> keys;       // keys of the category
    std::map<std::string, std::string> resources;  // resource id -> text
    std::string stress_section;                    // lines of "<category>.stress"

private:
    std::filesystem::path dir_;
};

}  // namespace yk_test
