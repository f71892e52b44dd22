#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eval/word_t.h"

namespace yk_asr_txt_pron_eval {

/// Error code of the text analysis for the calling thread, separate from the evaluator's:
/// 0 until a call fails; 200050 null outputs given to the aligner, 200051 empty or
/// unreadable comparer resources. Read it on the thread that made the failing call.
extern thread_local int yk_asr_audio_libvad_error_code_20171120;

/// What one aligned position is.
enum MatchStatus : int32_t {
    MS_UNSET = -1,        ///< never written by a finished alignment
    MS_MATCH = 0,         ///< pair whose similarity is at least 1.0
    MS_SUBSTITUTION = 1,  ///< pair whose similarity is below 1.0
    MS_DELETION = 2,      ///< reference item without a hypothesis item
    MS_INSERTION = 3,     ///< hypothesis item without a reference item
};

/// Moves the reference cursor `ref` and the hypothesis cursor `hyp` past one aligned
/// position of the given status (an unset position moves neither).
inline void advance_cursors(MatchStatus status, std::size_t& ref, std::size_t& hyp) {
    if (status == MS_MATCH || status == MS_SUBSTITUTION || status == MS_DELETION) ++ref;
    if (status == MS_MATCH || status == MS_SUBSTITUTION || status == MS_INSERTION) ++hyp;
}

/// Aligns a reference sequence with a hypothesis sequence so that the summed similarity
/// of the aligned pairs is largest; gaps add nothing. Stateless: any number of threads
/// may align at once.
///
/// Outputs: `ref_out`, `hyp_out` and `status` are cleared, then hold one entry per
/// aligned position from the start of both sequences: the reference item's text (empty at
/// an insertion), the hypothesis item's text (empty at a deletion) and the status. On
/// ties the deletion wins, then the pair, then the insertion. `sim` is called once per
/// distinct (reference, hypothesis) pair, reference item first, in the order the cells
/// first need it; the result is reused for every cell holding an equal pair. Items are
/// equal when their texts are (strings), or their texts, types and the phone names of
/// their pronunciations are (words: all the comparers read), so `sim` must depend on
/// nothing else. An empty `sim` throws std::bad_function_call when it is called. A null
/// output pointer sets the error code to 200050, writes nothing and gives -1.
///
/// Cost: one `sim` call per distinct pair (n x m at most), (n + 1) x (m + 1) status cells,
/// a table of distinct-pair similarities and two score rows.
class EditDistance {
public:
    using word_sim_fun = std::function<float(const yk_asr_pronunciation_evaluate::word_t&,
                                             const yk_asr_pronunciation_evaluate::word_t&)>;
    using str_sim_fun = std::function<float(const std::string&, const std::string&)>;

    /// The process-wide instance (never null).
    static EditDistance* Instance();

    /// Aligns words; the outputs carry the words' texts. Returns the total similarity.
    float Process(const std::vector<yk_asr_pronunciation_evaluate::word_t>& ref,
                  const std::vector<yk_asr_pronunciation_evaluate::word_t>& hyp,
                  std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
                  std::vector<MatchStatus>* status, const word_sim_fun& sim) const;

    /// Aligns strings. Returns the total similarity.
    float Process2(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                   std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
                   std::vector<MatchStatus>* status, const str_sim_fun& sim) const;

    /// `Process2`, its total truncated toward zero (-1 on failure). A total beyond the int
    /// range is clamped to it; a NaN total gives 0.
    int Process(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
                std::vector<MatchStatus>* status, const str_sim_fun& sim) const;
};

}  // namespace yk_asr_txt_pron_eval
