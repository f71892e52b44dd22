#include "eval/pron_evaluate_mono_letter_mapper.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/logger.h"
#include "base/str_util.h"

#define MAPPER_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_mono_letter_mapper", __func__, __LINE__, __VA_ARGS__)
// The loader's lines are reported as the public init's.
#define LOAD_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_mono_letter_mapper", "init", __LINE__, __VA_ARGS__)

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
    load(text);
    return true;
}

bool pron_evaluate_mono_letter_mapper::init(std::istream& in) {
    phone_letter_map_dict.clear();
    if (in.fail()) {
        MAPPER_LOG(3, "pron_evaluate_mono_letter_mapper::%s failed, input resource instream is bad", "init");
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    load(text);
    return true;
}

namespace {

// Cuts `text` at every delimiter, dropping empty pieces (as str_util::split does).
template <class IsDelim>
void split_view(std::string_view text, std::vector<std::string_view>& out, IsDelim is_delim) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delim(text[i])) ++i;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && !is_delim(text[i])) ++i;
        out.push_back(text.substr(start, i - start));
    }
}

// Lambdas rather than functions, so that the splitting loops inline them.
constexpr auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
constexpr auto hash_mark = [](char c) { return c == '#'; };
constexpr auto digit = [](char c) { return c >= '0' && c <= '9'; };

}  // namespace

void pron_evaluate_mono_letter_mapper::load(std::string_view text) {
    // Lines are cut in place as getline cuts them: the dictionary has a hundred thousand
    // lines and is read at every start.
    phone_letter_map_dict.clear();
    phone_letter_map_dict.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::vector<std::string_view> fields, phones, letters;
    std::string phone_text;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        split_view(line, fields, blank);
        if (fields.size() == 3) {
            phone_text.assign(fields[1]);
            std::erase_if(phone_text, digit);
            split_view(phone_text, phones, hash_mark);
            split_view(fields[2], letters, hash_mark);
        }
        if (fields.size() != 3 || phones.size() != letters.size()) {
            LOAD_LOG(2, "%s failed, invalid mono letter map dict format: %s", "init",
                       base_tools::str_util::printable(std::string(line)).c_str());
            continue;
        }
        // One text per pronunciation instead of a pair of strings per phone: the
        // dictionary has a hundred thousand words and is held for the process's life.
        phone_letter_info info;
        info.count = phones.size();
        // Room for the texts and their separators ("w ### ###" has no phones at all).
        size_t phone_bytes = phones.empty() ? 0 : phones.size() - 1;
        size_t letter_bytes = phone_bytes;
        for (size_t i = 0; i < phones.size(); ++i) {
            phone_bytes += phones[i].size();
            letter_bytes += letters[i].size();
        }
        info.pron.reserve(phone_bytes);
        info.letters.reserve(letter_bytes);
        for (size_t i = 0; i < phones.size(); ++i) {
            if (i != 0) {
                info.pron += '-';
                info.letters += '#';
            }
            info.pron += phones[i];
            info.letters += letters[i];
        }
        std::vector<phone_letter_info>& prons = phone_letter_map_dict[std::string(fields[0])];
        prons.reserve(prons.size() + 1);
        prons.push_back(std::move(info));
    }
    LOAD_LOG(0, "pron_evaluate_mono_letter_mapper successfully load size: %u",
               static_cast<unsigned>(phone_letter_map_dict.size()));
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
