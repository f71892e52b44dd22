/*
 * Turns a Sphinx model directory into a Teacher: phones, context tying and normalised transition
 * matrices. load_teacher has run_program convert the binary mdef to text, then passes that text to
 * read_teacher, which walks the phones once and fills the base and triphone maps, the backoff
 * table and the codebook table together. That single walk needs a base phone to appear before its
 * triphones. A failed read leaves the caller's Teacher unchanged, because the result is moved out
 * only after the last check. Afterwards lookup answers context queries from the two maps.
 */
#include "teacher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "sphinx_model.h"

extern char** environ;

namespace enkit_train {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Teacher phone name to ours: lower case, SIL -> sil; other fillers ("+NSN+") give "".
std::string own_name(const std::string& teacher) {
    if (teacher == "SIL") return "sil";
    if (teacher.empty() || teacher[0] == '+') return "";
    return lower(teacher);
}

}  // namespace

// Returns null only when the centre is not a kept base phone. Silence skips the triphone search,
// so it has the same states in every context. The pointer refers to an entry of this Teacher's
// maps and must not outlive them.
const TeacherPhone* Teacher::lookup(const std::string& left, const std::string& centre, const std::string& right) const {
    const auto b = base.find(centre);
    if (b == base.end()) return nullptr;
    if (centre == "sil") return &b->second;
    const std::string l = left.empty() ? "sil" : left, r = right.empty() ? "sil" : right;
    const auto t = triphones.find(l + "-" + centre + "+" + r);
    return t == triphones.end() ? &b->second : &t->second;
}

int read_teacher(const std::string& text_mdef, const std::string& tmat_path, Teacher& out, std::string& error) {
    int32_t n_tied = 0;
    std::vector<sphinx2jmbi::Phone> phones;
    if (!sphinx2jmbi::read_mdef(text_mdef, n_tied, phones, error)) return -1;
    int32_t n_tmat = 0, n_rows = 0;
    std::vector<float> raw;
    if (!sphinx2jmbi::read_tmat(tmat_path, n_tmat, n_rows, raw, error)) return -1;
    if (n_rows != kStates) return (error = tmat_path + ": matrices are not for three emitting states", -1);
    Teacher t;
    t.n_senones = n_tied;
    for (int32_t m = 0; m < n_tmat; ++m) {
        std::array<float, kStates*(kStates + 1)> p{};
        for (int r = 0; r < kStates; ++r) {
            double sum = 0;
            // Rows lie one after another with kStates + 1 values each: matrix 2, row 1 starts at
            // (2 * 3 + 1) * 4 = 28.
            const float* row = raw.data() + (static_cast<size_t>(m) * kStates + r) * (kStates + 1);
            // Negative and non-finite entries count as zero here and in the division below, so the
            // kept entries of a row sum to one.
            for (int c = 0; c <= kStates; ++c) sum += std::isfinite(row[c]) && row[c] > 0 ? row[c] : 0;
            if (!(sum > 0)) return (error = tmat_path + ": matrix " + std::to_string(m) + " has an empty row", -1);
            for (int c = 0; c <= kStates; ++c)
                p[static_cast<size_t>(r * (kStates + 1) + c)] =
                    std::isfinite(row[c]) && row[c] > 0 ? static_cast<float>(row[c] / sum) : 0.0f;
        }
        t.tmats.push_back(p);
    }
    // -1 means not claimed yet. The triphone branch relies on it to fill a backoff entry only
    // once.
    t.backoff.assign(static_cast<size_t>(n_tied), -1);
    t.codebook.assign(static_cast<size_t>(n_tied), -1);
    std::map<std::string, int32_t> base_index;  // teacher's base phone name -> position
    // Variant rank: word-internal first, then file order.
    std::map<std::string, bool> internal;
    for (const auto& ph : phones) {
        if (ph.senones.size() != static_cast<size_t>(kStates) || ph.tmat < 0 || ph.tmat >= n_tmat)
            return (error = text_mdef + ": phone " + ph.name + " does not fit the transition matrices", -1);
        for (int32_t s : ph.senones)
            if (s < 0 || s >= n_tied) return (error = text_mdef + ": phone " + ph.name + " names a missing tied state", -1);
        TeacherPhone tp;
        tp.tmat = ph.tmat;
        for (int k = 0; k < kStates; ++k) tp.senones[static_cast<size_t>(k)] = ph.senones[static_cast<size_t>(k)];
        const size_t minus = ph.name.find('-');
        if (minus == std::string::npos) {
            // The position is taken before fillers are skipped, so they hold a codebook number
            // too: with SIL, +NSN+, AA in that order, AA gets codebook 2 although it is only the
            // second kept phone.
            const int32_t index = static_cast<int32_t>(base_index.size());
            base_index.emplace(ph.name, index);
            for (int32_t s : ph.senones) t.codebook[static_cast<size_t>(s)] = index;
            const std::string name = own_name(ph.name);
            if (name.empty()) continue;
            t.phones.push_back(name);
            t.base[name] = tp;
            // A CI state maps to itself. The trainer recognises CI states by this, and the
            // self-mapping keeps a later triphone from overwriting the entry.
            for (int k = 0; k < kStates; ++k) t.backoff[static_cast<size_t>(tp.senones[static_cast<size_t>(k)])] = tp.senones[static_cast<size_t>(k)];
            continue;
        }
        // "L-C+R/p"
        const size_t plus = ph.name.find('+', minus), slash = ph.name.rfind('/');
        // The '+' is searched for after the dash and the slash from the end of the name, so the
        // three parts must stand in that order for the cuts below to be valid.
        if (plus == std::string::npos || slash == std::string::npos || slash < plus)
            return (error = text_mdef + ": bad triphone name " + ph.name, -1);
        const std::string l = own_name(ph.name.substr(0, minus)), c = own_name(ph.name.substr(minus + 1, plus - minus - 1)),
                          r = own_name(ph.name.substr(plus + 1, slash - plus - 1));
        // Looked up by the teacher's own spelling, since own_name turns all fillers into the same
        // empty string.
        const auto index = base_index.find(ph.name.substr(minus + 1, plus - minus - 1));
        if (index != base_index.end())
            for (int32_t s : ph.senones) t.codebook[static_cast<size_t>(s)] = index->second;
        // Triphones with a filler are dropped only after their codebooks are recorded, so such a
        // state can have a codebook while its backoff stays -1.
        if (l.empty() || c.empty() || r.empty()) continue;
        const auto cb = t.base.find(c);
        if (cb == t.base.end()) return (error = text_mdef + ": triphone " + ph.name + " before its base phone", -1);
        const std::string key = l + "-" + c + "+" + r;
        const bool is_internal = ph.name.substr(slash + 1) == "i";
        const auto seen = internal.find(key);
        // With variants b, i, e of one key, b is stored, i replaces it and e is ignored.
        if (seen == internal.end() || (!seen->second && is_internal)) {
            t.triphones[key] = tp;
            internal[key] = is_internal;
        }
        // Runs for each variant, also one that lost its place in the map, so the states of dropped
        // variants still know their CI state. The first phone to name a state decides.
        for (int k = 0; k < kStates; ++k) {
            int32_t& b = t.backoff[static_cast<size_t>(tp.senones[static_cast<size_t>(k)])];
            if (b < 0) b = cb->second.senones[static_cast<size_t>(k)];
        }
    }
    if (t.base.find("sil") == t.base.end()) return (error = text_mdef + ": the teacher has no SIL phone", -1);
    out = std::move(t);
    return 0;
}

int run_program(const std::vector<std::string>& argv, const std::string& stdout_path) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlives the call; the null added below ends
    // the list as posix_spawnp requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait. Retrying keeps the child from being left unreaped and its
    // status from being lost.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int load_teacher(const std::string& converter, const std::string& model_dir, const std::string& work_dir,
                 Teacher& out, std::string& error) {
    const std::string mdef = model_dir + "/mdef", tmat = model_dir + "/transition_matrices";
    for (const auto& f : {mdef, tmat})
        if (!std::filesystem::is_regular_file(f)) return (error = "missing " + f + " (install pocketsphinx-en-us)", -1);
    // The name is fixed, so two loads running at once need different work folders.
    const std::string text = work_dir + "/teacher_mdef.txt";
    if (run_program({converter, "-text", mdef, text}) != 0)
        return (error = "cannot run " + converter + " (install pocketsphinx) on " + mdef, -1);
    const int rc = read_teacher(text, tmat, out, error);
    // The text goes whether or not it could be read; a failed removal does not change the result.
    std::error_code ec;
    std::filesystem::remove(text, ec);
    return rc;
}

}  // namespace enkit_train
