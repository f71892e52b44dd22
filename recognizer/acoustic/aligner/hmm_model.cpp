/*
 * Builds, checks, copies and serialises one HMM: its emitting states and its transition matrix.
 * Both readers allocate through Init, fill the states and the matrix, and accept the model only if
 * CheckParam does. States are reached through a table of references, so a slot can point at the
 * model's own state or at one owned by the set, and the other methods need not know which. The
 * matrix holds probabilities until PreLnProb turns it into logarithms in place; checking and the
 * search for unused moves belong before that step.
 */
#include "recognizer/acoustic/aligner/hmm_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/decimal.h"
#include "base/ftoken_stream.h"
#include "base/log_math.h"
#include "recognizer/acoustic/aligner/aligner_log.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"

using base_tools::str_util::ftoken_stream;

// Drops the old contents before allocating and sets the state count last, so a failed allocation
// leaves a model with zero states. With n = 2 both arrays have length zero but are not null, which
// makes a model without emitting states valid.
bool HmmModel::Init(const char* name, int32_t n) {
    if (n < 2) {
        HSEG_LOG(3, "HmmModel InitState failed invalid state num %d ", n);
        return false;
    }
    m_states.reset();
    m_state_refs.reset();
    m_trans.reset();
    m_state_num = 0;
    if (name != nullptr) m_name = name;
    m_states.reset(new (std::nothrow) GausDist[static_cast<size_t>(n - 2)]);
    m_state_refs.reset(new (std::nothrow) GausDist*[static_cast<size_t>(n - 2)]);
    if (m_states == nullptr || m_state_refs == nullptr) {
        HSEG_LOG(3, "HmmVad Read model file failed,malloc for GausDist array failed");
        m_states.reset();
        m_state_refs.reset();
        return false;
    }
    // Each slot starts at the model's own state; only a "~s" reference or CopyFrom redirects it
    // later.
    for (int32_t k = 0; k < n - 2; ++k) m_state_refs[k] = &m_states[k];
    // The trailing parentheses zero the matrix. A text model that never gives <TRANSP> therefore
    // has row sums of 0 and is refused by CheckParam.
    m_trans.reset(new (std::nothrow) float[static_cast<size_t>(n) * n]());
    if (m_trans == nullptr) {
        HSEG_LOG(3, "HmmVad Read model file failed , malloc for trans failed");
        m_states.reset();
        m_state_refs.reset();
        return false;
    }
    m_state_num = n;
    return true;
}

// Rebuilds the model at the same size, then decides per slot whether the state is copied or
// redirected. After a failure the model may be partly filled, so the caller must discard it.
bool HmmModel::CopyFrom(const HmmModel& other, HmmModelSet* set,
                        const std::map<const GausDist*, GausDist*>& shared_of) {
    if (&other == this || !Init(other.m_name.c_str(), other.m_state_num)) return false;
    m_hmm_set = set;
    for (int32_t k = 0; k < m_state_num - 2; ++k) {
        const GausDist* from = other.m_state_refs[k];
        // Comparing addresses tells the two cases apart: a slot that points at its own array entry
        // is a private state and is copied deeply. Any other pointer belongs to the source's set
        // and must be translated, or this model would depend on the lifetime of that set.
        if (from == &other.m_states[k]) {
            if (!m_states[k].CopyFrom(*from)) return false;
            continue;
        }
        const auto shared = shared_of.find(from);
        if (shared == shared_of.end()) return false;
        m_state_refs[k] = shared->second;
    }
    const size_t cells = static_cast<size_t>(m_state_num) * static_cast<size_t>(m_state_num);
    std::copy(other.m_trans.get(), other.m_trans.get() + cells, m_trans.get());
    return true;
}

// Works on probabilities only. After PreLnProb the logarithms are negative and would be refused.
bool HmmModel::CheckParam() {
    if (m_trans == nullptr || m_state_num < 2) return false;
    const int32_t n = m_state_num;
    for (int32_t i = 0; i < n; ++i) {
        float sum = 0;
        for (int32_t j = 0; j < n; ++j) {
            const float a = GetTransProb(i, j);
            // A negative value would have no logarithm.
            if (!std::isfinite(a) || a < 0) {
                HSEG_LOG(3, "HmmMode CheckTrans failed: negative or invalid trans prob %s (%d,%d)", m_name.c_str(),
                         i, j);
                return false;
            }
            sum += a;
        }
        // The exit row is exempt from the sum because no move leaves the exit state, though its
        // values were still checked above. A row 0, 0.5, 0.5 passes; 0, 0.5, 0.499 misses 1 by
        // 0.001, far more than the tolerance of about 1.2e-7, and fails.
        if (i < n - 1 && std::fabs(sum - 1.0f) > FLT_EPSILON) {
            HSEG_LOG(3, "HmmMode CheckTrans failed: sum one state trans != 1 ");
            return false;
        }
    }
    return true;
}

// Must run while the matrix still holds probabilities, since the test against 0 has no such
// meaning for logarithms.
bool HmmModel::HasUnusedMoves() const {
    const int32_t n = m_state_num;
    for (int32_t i = 0; i + 1 < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            // With n = 5, state 2 may use 2->2 and 2->3, while a positive 2->4 or 2->1 is
            // reported. Entry state 0 may only move to state 1, so even its self-loop counts as
            // unused.
            const bool used = j == i + 1 || (j == i && i > 0);
            if (!used && GetTransProb(i, j) > 0) return true;
        }
    }
    return false;
}

// Overwrites the matrix, so a second call would take logarithms of logarithms, and a file written
// afterwards would hold logarithms too.
void HmmModel::PreLnProb() {
    const size_t count = static_cast<size_t>(m_state_num) * m_state_num;
    for (size_t i = 0; i < count; ++i) m_trans[i] = base_tools::LogMath::Log(m_trans[i]);
}

// Reads name length, name bytes, state count, the n-2 emitting states and then n x n floats, with
// numbers in the machine's own byte order. WriteFileBin must keep the same sequence.
bool HmmModel::ReadFileBin(FILE* file, int64_t file_size) {
    // Evaluated anew for each state, because the file position advances with every read.
    auto remaining = [&] { return file_size - static_cast<int64_t>(std::ftell(file)); };
    int32_t length = 0;
    // The length is bounded before the string is allocated, so a damaged file cannot request a
    // huge buffer.
    if (std::fread(&length, 4, 1, file) != 1 || length < 0 || length > HmmModelSet::kMaxNameLength) {
        HSEG_LOG(3, "HmmVad Read model file failed,read hmm name length failed");
        return false;
    }
    std::string name(static_cast<size_t>(length), '\0');
    if (length > 0 && std::fread(name.data(), 1, name.size(), file) != name.size()) {
        HSEG_LOG(3, "HmmVad Read model file failed,read hmm name failed");
        return false;
    }
    int32_t n = 0;
    // Counts of 0 and 1 pass here and are refused by Init, which needs an entry and an exit state.
    if (std::fread(&n, 4, 1, file) != 1 || n < 0 || n > kMaxStates) {
        HSEG_LOG(3, "HmmVad Read model file failed,read hmm state num failed");
        return false;
    }
    if (!Init(name.c_str(), n)) {
        HSEG_LOG(3, "HmmVad Read model file failed,Init() failed");
        return false;
    }
    for (int32_t k = 1; k < n - 1; ++k) {
        if (!GetState(k).ReadFileBin(file, remaining())) {
            HSEG_LOG(3, "HmmVad Read model file failed ,GausDist::ReadFile() failed");
            return false;
        }
    }
    const size_t count = static_cast<size_t>(n) * n;
    if (std::fread(m_trans.get(), 4, count, file) != count) {
        HSEG_LOG(3, "HmmVad Read model file failed ,HmmModel::ReadFile read trans failed");
        return false;
    }
    return CheckParam();
}

// States are written through their references, so a shared state is repeated in each model that
// uses it and the sharing is not recorded. For a model "sil" with n = 5, the name and counts take
// 4 + 3 + 4 bytes and the matrix 100.
bool HmmModel::WriteFileBin(FILE* file) const {
    if (m_name.empty() || m_state_num < 1 || m_states == nullptr || m_trans == nullptr) return false;
    const int32_t length = static_cast<int32_t>(m_name.size());
    if (std::fwrite(&length, 4, 1, file) != 1 || std::fwrite(m_name.data(), 1, m_name.size(), file) != m_name.size() ||
        std::fwrite(&m_state_num, 4, 1, file) != 1)
        return false;
    for (int32_t k = 1; k < m_state_num - 1; ++k)
        if (!GetState(k).WriteFileBin(file)) return false;
    const size_t count = static_cast<size_t>(m_state_num) * m_state_num;
    return std::fwrite(m_trans.get(), 4, count, file) == count;
}

// <NUMSTATES> has to come first: before it the state count is 0, so no <STATE> number fits the
// range and <TRANSP> finds no matrix. A repeated <NUMSTATES> starts over with empty states. Input
// that ends before <ENDHMM> fails.
bool HmmModel::ReadFileTxt(ftoken_stream& in) {
    for (const char* token = in.next(); token != nullptr; token = in.next()) {
        const std::string tag = token;
        if (tag == "<BEGINHMM>") continue;
        if (tag == "<NUMSTATES>") {
            const char* value = in.next();
            char* end = nullptr;
            const long n = value != nullptr ? std::strtol(value, &end, 10) : 0;
            // Checked as read: a value below the int range must not wrap into 2..100.
            if (value == nullptr || end == value || *end != '\0' || n > kMaxStates || n < INT32_MIN) {
                HSEG_LOG(3, "HmmModel::ReadFileTxt failed ,invalid <NUMSTATES> %s", value != nullptr ? value : "");
                return false;
            }
            // The null name leaves the name alone; the set assigns it once the body has been read.
            if (!Init(nullptr, static_cast<int32_t>(n))) return false;
        } else if (tag == "<STATE>") {
            const char* value = in.next();
            char* end = nullptr;
            const long k = value != nullptr ? std::strtol(value, &end, 10) : 0;
            // State numbers in the text count from 1 and include the entry state. With n = 5 the
            // valid numbers are 2, 3 and 4, stored in slots 0, 1 and 2.
            if (value == nullptr || end == value || *end != '\0' || k < 2 || k > m_state_num - 1) {
                HSEG_LOG(3, "HmmModel::ReadFileTxt failed ,<STATE> %s outside 2..%d", value != nullptr ? value : "",
                         m_state_num - 1);
                return false;
            }
            // A "~s" reference shares the set's state: a copy per reference would let a
            // small file name one large state so often that it needs gigabytes.
            std::string shared_name;
            GausDist& own = m_states[k - 2];
            own.Release();
            // Undoes an earlier redirection, so a repeated <STATE> with its own parameters is not
            // hidden behind a shared state.
            m_state_refs[k - 2] = &own;
            if (!own.ReadFileTxt(in, m_hmm_set, &shared_name)) return false;
            if (!shared_name.empty()) {
                // Only states already in the set are found, so a "~s" definition must stand before
                // the models that refer to it.
                GausDist* shared = m_hmm_set != nullptr ? m_hmm_set->GetSharedState(shared_name.c_str()) : nullptr;
                if (shared == nullptr) return false;
                m_state_refs[k - 2] = shared;
            }
        } else if (tag == "<TRANSP>") {
            // Consumes the size token after the tag; the number of values read follows from
            // <NUMSTATES>.
            if (m_trans == nullptr || in.next() == nullptr) {
                HSEG_LOG(3, "HmmModel::ReadFileTxt Read Transp failed,read num smaller than dim");
                return false;
            }
            const size_t count = static_cast<size_t>(m_state_num) * m_state_num;
            for (size_t i = 0; i < count; ++i) {
                const char* value = in.next();
                const char* end = nullptr;
                if (value != nullptr) m_trans[i] = base_tools::read_float(value, &end, true);
                // The whole token must be a number; one with trailing characters is refused like a
                // missing value.
                if (value == nullptr || end == value || *end != '\0') {
                    HSEG_LOG(3, "HmmModel::ReadFileTxt Read Transp failed,read num smaller than dim");
                    return false;
                }
            }
        } else if (tag == "<GCONST>") {
            in.next_line();
        } else if (tag == "<ENDHMM>") {
            if (m_trans == nullptr) return false;
            // Every emitting state must have been defined.
            for (int32_t k = 1; k < m_state_num - 1; ++k) {
                // Looks through the reference, so a slot redirected to a shared state counts as
                // defined. The message adds 1 to give the number used in the text.
                if (GetState(k).GetDim() < 1) {
                    HSEG_LOG(3, "HmmModel::ReadFileTxt failed ,state %d not defined", k + 1);
                    return false;
                }
            }
            return CheckParam();
        } else {
            HSEG_LOG(3, "HmmModel::ReadFile failed ,Unknow Token Indicate: %s ", token);
            return false;
        }
    }
    return false;
}

// State i of the text is GetState(i - 1), the reverse of the numbering in ReadFileTxt.
bool HmmModel::WriteFileTxt(FILE* file) const {
    if (m_name.empty() || m_state_num < 1 || m_states == nullptr || m_trans == nullptr) return false;
    std::fprintf(file, "~h \"%s\"\n<BEGINHMM>\n<NUMSTATES> %d \n", m_name.c_str(), m_state_num);
    for (int32_t i = 2; i <= m_state_num - 1; ++i) {
        std::fprintf(file, "<STATE> %d\n", i);
        if (!GetState(i - 1).WriteFileTxt(file)) return false;
    }
    std::fprintf(file, "<TRANSP> %d\n", m_state_num);
    for (int32_t i = 0; i < m_state_num; ++i) {
        for (int32_t j = 0; j < m_state_num; ++j) {
            std::fprintf(file, "%s ", base_tools::format_scientific(GetTransProb(i, j)).c_str());
        }
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "<ENDHMM>\n");
    // The stream's error flag stays set once raised, so one test here covers the unchecked prints
    // above.
    return !std::ferror(file);
}
