#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>

#include "text/ed_comparer.h"

namespace yk_asr_txt_pron_eval {

/// Compares two phones from a directional similarity table. Loaded once under the
/// server's initialisation lock, read concurrently afterwards.
class Mono_Comparer : public ED_Comparer {
public:
    /// The process-wide instance (never null), empty until loaded.
    static Mono_Comparer* Instance();

    str_comp_fun Comp() override;
    int Type() override { return 2; }

    /// Reads lines "phone1 phone2 similarity" (exactly three fields, the third a
    /// decimal number); each sets the similarity of phone1 (row) to phone2 (column).
    /// Other lines are logged and skipped. Adds to and overwrites what is loaded.
    /// Returns 1, or 0 for a stream already in a failed state (no error code set).
    int read_model(std::istream& in);
    /// Forgets every loaded phone and similarity (a new initialisation).
    void clear_tables();

    /// 1.0 for equal phones (listed or not); 0.0 when either phone is not in the table
    /// or the pair was never set; otherwise the table value for a then b.
    float MonoSim(const std::string& a, const std::string& b) const;

private:
    /// Row id in the high half, column id in the low half.
    static std::uint64_t cell_key(int row, int col) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32 |
               static_cast<std::uint32_t>(col);
    }

    std::unordered_map<std::string, int> m_phone_ids;  ///< phone -> row/column id
    /// Cells that were set, by `cell_key`; every other cell is 0. Sparse, because a
    /// dense table grows with the square of the phone count and a hostile text names
    /// a new phone on every line.
    std::unordered_map<std::uint64_t, float> m_sim;
};

}  // namespace yk_asr_txt_pron_eval
