/*
 * Turns a JSON result into plain structs and answers questions about its word list by walking that
 * list from the front. Parsing fills a local result and hands it over at the very end, so a failed
 * parse leaves the caller's output as it was. The two positional queries share one counting rule:
 * a word tagged as an insertion takes no reference position.
 */
#include "result_words.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace corpus_eval {

namespace {

bool number(const nlohmann::json& j, const char* key, double& out, std::string& error) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) {
        error = std::string("no number \"") + key + "\"";
        return false;
    }
    out = it->get<double>();
    return true;
}

}  // namespace

bool parse_result(const std::string& json, engine_result& out, std::string& error) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // that the next test catches.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    engine_result r;
    if (!number(j, "score", r.score, error) || !number(j, "pron_accuracy", r.accuracy, error) ||
        !number(j, "pron_fluency", r.fluency, error) ||
        !number(j, "pron_completion", r.completion, error))
        return false;
    const auto words = j.find("words");
    if (words == j.end() || !(words->is_array() || words->is_null())) {
        error = "no word list \"words\"";
        return false;
    }
    if (words->is_array()) {
        for (const nlohmann::json& w : *words) {
            if (!w.is_object()) {
                error = "a word that is not an object";
                return false;
            }
            result_word word;
            double tag = 0.0;
            if (!number(w, "tag", tag, error) || !number(w, "pron_accuracy", word.accuracy, error))
                return false;
            // The tag is read as a double and truncated, so 3 and 3.0 give the same tag.
            word.tag = static_cast<int>(tag);
            const auto text = w.find("word");
            if (text != w.end() && text->is_string()) word.text = text->get<std::string>();
            const auto phones = w.find("phones");
            if (phones != w.end() && phones->is_array()) {
                for (const nlohmann::json& p : *phones) {
                    double a = 0.0;
                    // One bad phone rejects the whole document, while a missing phone list just
                    // leaves the accuracies empty.
                    if (!p.is_object() || !number(p, "pron_accuracy", a, error)) return false;
                    word.phone_accuracies.push_back(a);
                }
            }
            r.words.push_back(std::move(word));
        }
    }
    out = std::move(r);
    return true;
}

std::vector<std::string> heard_words(const std::vector<result_word>& words) {
    std::vector<std::string> out;
    for (const result_word& w : words)
        if (w.tag != kTagDeletion && !w.text.empty()) out.push_back(w.text);
    return out;
}

bool has_tag(const std::vector<result_word>& words, int tag) {
    for (const result_word& w : words)
        if (w.tag == tag) return true;
    return false;
}

bool insertion_near(const std::vector<result_word>& words, std::size_t gap) {
    std::size_t before = 0;
    for (const result_word& w : words) {
        if (w.tag != kTagInsertion) {
            ++before;
            continue;
        }
        // The counts are unsigned, so the smaller is taken from the larger. An insertion after one
        // reference word matches gaps 0, 1 and 2.
        const std::size_t distance = before > gap ? before - gap : gap - before;
        if (distance <= 1) return true;
    }
    return false;
}

int reference_tag(const std::vector<result_word>& words, std::size_t position) {
    std::size_t at = 0;
    for (const result_word& w : words) {
        if (w.tag == kTagInsertion) continue;
        // With tags 0, 1, 3, position 1 passes over the insertion and returns 3.
        if (at++ == position) return w.tag;
    }
    return -1;
}

}  // namespace corpus_eval
