/*
 * Finds which letters of a word belong to each of its phones. Loading keeps the dictionary text
 * whole and only indexes its well-formed lines by word; a lookup splits that word's lines again
 * and returns each pronunciation as joined phones and joined letters. mono_letter_map builds the
 * same kind of phone string from a result word and, where a pronunciation is equal, copies the
 * letters into rletter. init must come before it, as both work on one static table.
 */
#include "eval/pron_evaluate_mono_letter_mapper.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "base/logger.h"
#include "base/str_util.h"

#define MAPPER_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_mono_letter_mapper", __func__, __LINE__, __VA_ARGS__)
// The loader's lines are reported as the public init's.
#define LOAD_LOG(level, ...) \
    YK_RICH_LOG(level, "src/yk_asr_pron_eval_mono_letter_mapper", "init", __LINE__, __VA_ARGS__)

namespace yk_asr_pronunciation_evaluate {

phone_letter_table pron_evaluate_mono_letter_mapper::phone_letter_map_dict;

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
    // Cleared before the stream is tested, so a bad stream leaves no words, whereas an empty text
    // given to the other overload keeps the earlier table.
    phone_letter_map_dict.clear();
    if (in.fail()) {
        MAPPER_LOG(3, "pron_evaluate_mono_letter_mapper::%s failed, input resource instream is bad", "init");
        return false;
    }
    load(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return true;
}

namespace {

using base_tools::str_util::split_view;

// Lambdas rather than functions, so that the splitting loops inline them.
constexpr auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
constexpr auto hash_mark = [](char c) { return c == '#'; };
constexpr auto digit = [](char c) { return c >= '0' && c <= '9'; };

}  // namespace

namespace {

// The phones of a well-formed line's second field and the letters of its third, cut at
// '#' with digits left out of the phones; `room` holds the phones text.
void phones_and_letters(std::string_view phone_field, std::string_view letter_field, std::string& room,
                        std::vector<std::string_view>& phones, std::vector<std::string_view>& letters) {
    // phones receives views into room, so room must outlive them and stay unchanged while they are
    // in use. For "HH#AY1" room becomes "HH#AY" and the phones are HH and AY.
    room.assign(phone_field);
    std::erase_if(room, digit);
    split_view(room, phones, hash_mark);
    split_view(letter_field, letters, hash_mark);
}

}  // namespace

void pron_evaluate_mono_letter_mapper::load(std::string text) {
    // Lines are cut in place as getline cuts them and only indexed: the dictionary has
    // a hundred thousand lines and is read at every start.
    phone_letter_map_dict.clear();
    // Counted before text is moved into the index; the extra one covers a last line without a
    // newline.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    base_tools::keyed_lines& index = phone_letter_map_dict.m_lines;
    if (!index.reset(std::move(text), lines)) {
        LOAD_LOG(3, "%s failed, mono letter map dict too long to index", "init");
        return;
    }
    const std::string_view all(index.text());
    std::vector<std::string_view> fields, phones, letters;
    std::string room;
    size_t at = 0;
    while (at < all.size()) {
        // When no newline is left, find returns npos and min yields the end of the text; at then
        // lies one past it and the loop stops.
        const size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(at, end - at);
        at = end + 1;
        split_view(line, fields, blank);
        if (fields.size() == 3) phones_and_letters(fields[1], fields[2], room, phones, letters);
        if (fields.size() != 3 || phones.size() != letters.size()) {
            LOAD_LOG(2, "%s failed, invalid mono letter map dict format: %s", "init",
                     base_tools::str_util::printable(std::string(line)).c_str());
            continue;
        }
        index.add(fields[0], line);
    }
    LOAD_LOG(0, "pron_evaluate_mono_letter_mapper successfully load size: %u",
             static_cast<unsigned>(phone_letter_map_dict.size()));
}

std::optional<std::vector<phone_letter_info>> phone_letter_table::find(std::string_view word) const {
    std::uint32_t l = m_lines.first(word);
    if (l == m_lines.kNone) return std::nullopt;
    std::vector<phone_letter_info> prons;
    std::vector<std::string_view> fields, phones, letters;
    std::string room;
    // A word listed on several lines yields one entry per line. The pieces are copied into info's
    // strings, so the result does not depend on room, which the next round overwrites.
    for (; l != m_lines.kNone; l = m_lines.next(l)) {
        // A stored line was checked when loaded: three fields, as many phones as letters.
        split_view(m_lines.line(l), fields, blank);
        phones_and_letters(fields[1], fields[2], room, phones, letters);
        phone_letter_info info;
        info.count = phones.size();
        for (size_t i = 0; i < phones.size(); ++i) {
            // Joined with '-' to equal the string mono_letter_map forms: "HH#AY1" with letters
            // "H#I" gives pron "HH-AY", letters "H#I" and count 2.
            if (i != 0) {
                info.pron += '-';
                info.letters += '#';
            }
            info.pron += phones[i];
            info.letters += letters[i];
        }
        prons.push_back(std::move(info));
    }
    return prons;
}

std::vector<phone_letter_info> phone_letter_table::at(std::string_view word) const {
    std::optional<std::vector<phone_letter_info>> prons = find(word);
    if (!prons) throw std::out_of_range("phone letter dict has no word " + std::string(word));
    return std::move(*prons);
}

bool pron_evaluate_mono_letter_mapper::mono_letter_map(YKASR_PronEvalRes& res, bool use_rphone) {
    for (auto& word : res.words) {
        const auto entry = phone_letter_map_dict.find(word.word);
        // An unlisted word is not a failure; its phones keep their rletter.
        if (!entry) {
            MAPPER_LOG(0, "%s, word: %s do not have corresponding mapping data", "mono_letter_map",
                       word.word.c_str());
            continue;
        }
        std::string phone_str;
        std::vector<YK_ASR_PronEval_Phone*> taken;
        std::vector<std::string> letters;
        for (auto& phone : word.phones) {
            // Inserted phones take no part in the comparison and get no letters; taken records the
            // others so that letter piece k reaches the k-th phone compared.
            if (phone.tag == kInsertedPhone) continue;
            if (!taken.empty()) phone_str += "-";
            phone_str += use_rphone ? phone.rphone : phone.phone;
            taken.push_back(&phone);
        }
        MAPPER_LOG(0, "%s, word: %s phone_str: %s", "mono_letter_map", word.word.c_str(), phone_str.c_str());
        if (taken.empty()) continue;
        for (const auto& info : *entry) {
            // Dictionary phones have lost their digits, so a result name containing a digit cannot
            // match. The count separates cases that join alike: one phone "a-b" and two phones
            // "a", "b".
            if (info.pron != phone_str || info.count != taken.size()) continue;
            base_tools::str_util::split(info.letters, letters, '#');
            // If the letters cut into fewer pieces than there are phones, the remaining phones
            // keep their rletter. The first equal pronunciation wins.
            for (size_t k = 0; k < taken.size() && k < letters.size(); ++k) taken[k]->rletter = letters[k];
            break;
        }
    }
    return true;
}

}  // namespace yk_asr_pronunciation_evaluate
