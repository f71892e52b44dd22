#include "eval/pron_evaluate_mono_letter_mapper.h"

#include <sstream>

#include "base/logger.h"
#include "base/str_util.h"

#define MAPPER_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_mono_letter_mapper", __func__, __LINE__, __VA_ARGS__)

namespace yk_asr_pronunciation_evaluate {

std::unordered_map<std::string, std::vector<phone_letter_info>>
    pron_evaluate_mono_letter_mapper::phone_letter_map_dict;

namespace {
constexpr int kInsertedPhone = 1;
}

bool pron_evaluate_mono_letter_mapper::init(const std::string& text) {
    if (text.empty()) {
        MAPPER_LOG(3, "pron_evaluate_mono_letter_mapper::%s failed, input res data is null", "init");
        return false;
    }
    std::istringstream in(text);
    return init(in);
}

bool pron_evaluate_mono_letter_mapper::init(std::istream& in) {
    phone_letter_map_dict.clear();
    if (in.fail()) {
        MAPPER_LOG(3, "pron_evaluate_mono_letter_mapper::%s failed, input resource instream is bad", "init");
        return false;
    }
    std::string line;
    std::vector<std::string> fields, phones, letters;
    while (std::getline(in, line)) {
        base_tools::str_util::split(line, fields, " \t\n\r");
        if (fields.size() == 3) {
            base_tools::str_util::remove_digit(fields[1]);
            base_tools::str_util::split(fields[1], phones, '#');
            base_tools::str_util::split(fields[2], letters, '#');
        }
        if (fields.size() != 3 || phones.size() != letters.size()) {
            MAPPER_LOG(2, "%s failed, invalid mono letter map dict format: %s", "init",
                       base_tools::str_util::printable(line).c_str());
            continue;
        }
        // One text per pronunciation instead of a pair of strings per phone: the
        // dictionary has a hundred thousand words and is held for the process's life.
        phone_letter_info info;
        info.count = phones.size();
        for (size_t i = 0; i < phones.size(); ++i) {
            if (i != 0) {
                info.pron += '-';
                info.letters += '#';
            }
            info.pron += phones[i];
            info.letters += letters[i];
        }
        std::vector<phone_letter_info>& prons = phone_letter_map_dict[fields[0]];
        prons.reserve(prons.size() + 1);
        prons.push_back(std::move(info));
    }
    MAPPER_LOG(0, "pron_evaluate_mono_letter_mapper successfully load size: %u",
               static_cast<unsigned>(phone_letter_map_dict.size()));
    return true;
}

bool pron_evaluate_mono_letter_mapper::mono_letter_map(YKASR_PronEvalRes& res, bool use_rphone) {
    for (auto& word : res.words) {
        const auto entry = phone_letter_map_dict.find(word.word);
        if (entry == phone_letter_map_dict.end()) {
            MAPPER_LOG(0, "%s, word: %s do not have corresponding mapping data", "mono_letter_map",
                       word.word.c_str());
            continue;
        }
        std::string phone_str;
        std::vector<YK_ASR_PronEval_Phone*> taken;
        std::vector<std::string> letters;
        for (auto& phone : word.phones) {
            if (phone.tag == kInsertedPhone) continue;
            if (!taken.empty()) phone_str += "-";
            phone_str += use_rphone ? phone.rphone : phone.phone;
            taken.push_back(&phone);
        }
        MAPPER_LOG(0, "%s, word: %s phone_str: %s", "mono_letter_map", word.word.c_str(), phone_str.c_str());
        if (taken.empty()) continue;
        for (const auto& info : entry->second) {
            if (info.pron != phone_str || info.count != taken.size()) continue;
            base_tools::str_util::split(info.letters, letters, '#');
            for (size_t k = 0; k < taken.size() && k < letters.size(); ++k) taken[k]->rletter = letters[k];
            break;
        }
    }
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
