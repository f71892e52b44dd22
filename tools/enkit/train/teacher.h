#pragma once

// The teacher model's structure: phone set, context tying (triphone -> tied states)
// and transition matrices of a CMU Sphinx model directory with a binary mdef, read
// through the text form that pocketsphinx_mdef_convert writes.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace enkit_train {

constexpr int kStates = 3;  // emitting states per phone

struct TeacherPhone {
    std::array<int32_t, kStates> senones{};
    int32_t tmat = 0;
};

struct Teacher {
    int32_t n_senones = 0;
    /// Base phones in mdef order, lower case ("sil" for silence; other fillers left out).
    std::vector<std::string> phones;
    std::map<std::string, TeacherPhone> base;       ///< base phone -> its CI states
    std::map<std::string, TeacherPhone> triphones;  ///< "l-c+r" (lower case) -> tied states
    /// Row-normalised matrices, each kStates x (kStates + 1) (the last column is the exit).
    std::vector<std::array<float, kStates*(kStates + 1)>> tmats;
    /// Per senone, the CI senone it backs off to (its centre phone's state at the same
    /// position; a CI senone maps to itself); -1 for senones no kept phone uses.
    std::vector<int32_t> backoff;
    /// Per senone, the teacher's codebook: its phone's position among the mdef's base
    /// phones, fillers included (a phonetically tied model shares one codebook per phone).
    std::vector<int32_t> codebook;

    /// Tied states of a phone in context; "sil" (or an empty name) as a context is
    /// silence. Falls back to the base phone when the triphone is unknown.
    const TeacherPhone* lookup(const std::string& left, const std::string& centre, const std::string& right) const;
};

/// Builds the structure from a text mdef and a transition-matrix file. Word-position
/// variants of a triphone collapse to one: the word-internal one when there is one,
/// else the first in file order. Returns 0, or -1 with the reason in `error`.
int read_teacher(const std::string& text_mdef, const std::string& tmat_path, Teacher& out, std::string& error);

/// Runs `converter` (pocketsphinx_mdef_convert) with "-text <model_dir>/mdef <tmp>"
/// as an argument vector, then reads the result with read_teacher. `work_dir` holds
/// the temporary file. Returns 0, or -1 with the reason in `error`.
int load_teacher(const std::string& converter, const std::string& model_dir, const std::string& work_dir,
                 Teacher& out, std::string& error);

/// Runs a program with arguments (no shell), output to /dev/null. Returns its exit
/// status, or -1 when it cannot be started or ends by a signal.
int run_program(const std::vector<std::string>& argv, const std::string& stdout_path = "/dev/null");

}  // namespace enkit_train
