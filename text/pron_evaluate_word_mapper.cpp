/*
 * Loads word replacements into one shared map and answers look-ups from it. A file path and an
 * in-memory text both end in the stream reader, which checks each line and adds the pair. No lock
 * is taken, so loading has to be finished before look-ups run in parallel.
 */
#include "text/pron_evaluate_word_mapper.h"

#include <fstream>
#include <sstream>

#include "base/logger.h"
#include "base/regular_file.h"

namespace yk_asr_txt_pron_eval {

namespace {
// Runs of blanks give no empty fields, and '\r' counts as blank, so lines with Windows endings
// still have two fields.
std::vector<std::string> split_blanks(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!field.empty()) fields.push_back(std::move(field));
            // A moved-from string has no specified content, so it is cleared before reuse.
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    return fields;
}
}  // namespace

pron_evaluate_word_mapper& pron_evaluate_word_mapper::instance() {
    static pron_evaluate_word_mapper mapper;
    return mapper;
}

int pron_evaluate_word_mapper::init(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields = split_blanks(line);
        if (fields.size() != 2) {
            YK_LOG(3, "%s find invalid word mapper dict format: %s", "init", line.c_str());
            continue;
        }
        // emplace does not overwrite: after "colour color", a later "colour hue" is logged and
        // "color" stays.
        if (!m_map.emplace(fields[0], fields[1]).second) {
            YK_LOG(2, "%s find duplicate mapper : %s", "init", line.c_str());
        }
    }
    YK_LOG(1, "word_mapper load word size: %u", static_cast<unsigned>(m_map.size()));
    return 1;
}

int pron_evaluate_word_mapper::init(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        YK_LOG(3, "%s failed, input file is null:  ", "init");
        return 0;
    }
    std::ifstream in = base_tools::ifstream_regular(path);
    if (!in.is_open()) {
        // Loading nothing is not success: the caller would run without its map.
        YK_LOG(3, "%s failed, cannot open word map file: %s", "init", path);
        return 0;
    }
    return init(in);
}

int pron_evaluate_word_mapper::init_str(const std::string& text) {
    std::istringstream in(text);
    return init(in);
}

int pron_evaluate_word_mapper::process(const std::string& word,
                                       std::vector<std::string>& out) const {
    // word must not refer to an element of out, which is emptied before word is read. As 1 is
    // returned either way, an empty out is the sign of no replacement.
    out.clear();
    if (word.empty()) return 1;
    auto it = m_map.find(word);
    if (it != m_map.end()) out.push_back(it->second);
    return 1;
}

}  // namespace yk_asr_txt_pron_eval
