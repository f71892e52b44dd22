/*
 * Loads a directional table of phone similarities and answers lookups on it. `read_model` checks
 * each line, gives both phones ids through one shared map and stores the number under a key packed
 * from the two ids. `MonoSim` goes the same way without inserting anything, and `Comp` wraps it
 * for the edit-distance code.
 */
#include "text/mono_comparer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/decimal.h"
#include "base/logger.h"
#include "base/str_util.h"

namespace yk_asr_txt_pron_eval {

namespace {

// The whole field must be a finite decimal number.
bool parse_similarity(const std::string& field, float& value) {
    // Cleared first, because a leftover ERANGE would make the test below reject a good number.
    errno = 0;
    const char* end = nullptr;
    const float v = base_tools::read_float(field.c_str(), &end);
    if (end == field.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

Mono_Comparer* Mono_Comparer::Instance() {
    static Mono_Comparer instance;
    return &instance;
}

ED_Comparer::str_comp_fun Mono_Comparer::Comp() {
    // The function keeps a pointer to this object and looks up live, so it sees tables loaded
    // later.
    return [this](const std::string& a, const std::string& b) { return MonoSim(a, b); };
}

void Mono_Comparer::clear_tables() {
    // Both maps go together, since the cell keys are built from the ids in the first.
    m_phone_ids.clear();
    m_sim.clear();
}

int Mono_Comparer::read_model(std::istream& in) {
    if (in.fail()) {
        YK_LOG(3, "Mono_Comparer::%s failed, input mono_sim data stream  is bad ", "read_model");
        return 0;
    }
    unsigned stored = 0;
    std::string line;
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
        base_tools::str_util::strip(line, "\t \r\n");
        base_tools::str_util::split(line, fields, " \t\n\r");
        if (fields.size() != 3) {
            YK_LOG(3, "load mono_sim find bad case %s, part length is not 3", line.c_str());
            continue;
        }
        float value = 0.0f;
        if (!parse_similarity(fields[2], value)) {
            YK_LOG(3, "load mono_sim find bad case %s, similarity is not a number", line.c_str());
            continue;
        }
        ++stored;
        // Ids are requested only after both checks, so a rejected line adds no phones.
        const int row = Word2ID(m_phone_ids, fields[0]);
        const int col = Word2ID(m_phone_ids, fields[1]);
        m_sim[cell_key(row, col)] = value;
    }
    YK_LOG(1, "Mono_Comparer::%s size: %u", "read_model", stored);
    return 1;
}

float Mono_Comparer::MonoSim(const std::string& a, const std::string& b) const {
    // Equality is tested first, so a table entry for a phone against itself has no effect.
    if (a == b) return word_sim_level_0;
    auto ia = m_phone_ids.find(a);
    auto ib = m_phone_ids.find(b);
    if (ia == m_phone_ids.end() || ib == m_phone_ids.end()) return 0.0f;
    auto cell = m_sim.find(cell_key(ia->second, ib->second));
    const float value = cell == m_sim.end() ? 0.0f : cell->second;
    YK_LOG(0, "mono sim [%s : %s] = %.3f", a.c_str(), b.c_str(), value);
    return value;
}

}  // namespace yk_asr_txt_pron_eval
