#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace qbl {
class CConfig;
}

namespace Fmpe {

/// One diagonal Gaussian mixture.
struct GMMParam {
    int32_t mixtures = 0;
    int32_t dimension = 0;
    std::vector<float> pfWeightBuf;    // mixtures weights
    std::vector<float> pfMeanBuf;      // mixtures × dimension means, row per mixture
    std::vector<float> pfDiagCovBuf;   // mixtures × dimension inverse variances
    std::vector<double> pfMatBuf;      // per mixture: −0.5·D·ln 2π + 0.5·Σ ln inverse variance
};

}  // namespace Fmpe

namespace DX_SR {

/// The fMPE model: a code-book mixture (whose posteriors form the hyper-feature), a
/// coarser code-word mixture that picks which code-book mixtures to score, the map
/// from each code word to its code-book mixtures, and the matrix that turns context-
/// expanded posteriors into a feature offset. Read-only once loaded; shared by the
/// pipelines that use it.
///
/// Files (little-endian): mixture file int32 M, int32 D, M weights, M × D means, M × D
/// inverse variances, M floats (replaced by the constants); map file int32 code words,
/// int32 code books, per code word int32 count and count indices; matrix file int32
/// (unchecked), int32 width = context size × code books, then D × width floats.
///
/// Failures are reported on standard error as the bell, "ERROR(<source>:<line>)", a
/// new line and the message in double quotes; the load then returns −1.
class FmpeResource {
public:
    Fmpe::GMMParam code_book;            // the fine model
    Fmpe::GMMParam code_word;            // the coarse model
    int32_t rows = 0;                    // code-book dimension: rows of the matrix
    std::vector<std::vector<int32_t>> map;  // per code word: its code-book mixtures
    std::vector<float> matrix;           // rows × (context size × code-book mixtures)
    bool do_convert = false;             // "do_convert"
    int32_t context_size = 7;            // "context_size"
    int32_t prune_beam = 10;             // "prune_beam"
    int32_t top_best = 2;                // "top_best"

    /// Reads "do_convert", "context_size", "prune_beam", "top_best", "fmpe_cb_model",
    /// "fmpe_cw_model", "fmpe_map_table" and "fmpe_mat" under
    /// "DX_SR\Extractor\<section>\Fmpe\" (each mandatory: qbl::conf_not_find), then loads
    /// the four files. An empty "fmpe_cb_model" throws qbl::conf_not_find "no fmpe".
    /// Returns load_resource's result.
    int read_config(const qbl::CConfig& config, const std::string& section);
    /// Loads the four files and checks that they fit one another (equal dimensions,
    /// more code-book than code-word mixtures, map and matrix sizes, context size ≥ 2).
    /// 0, or −1 after the report.
    int load_resource(const std::string& cb_path, const std::string& cw_path, const std::string& map_path,
                      const std::string& mat_path);
    /// Reads one mixture file (means finite, inverse variances positive and finite): 0, or
    /// −1 after the report.
    int LoadGMMModel(const std::string& path, Fmpe::GMMParam& mixture);

    /// The stream forms of the three readers (the map and matrix need both mixtures
    /// and the context size in place; matrix values must be finite). 0, or −1 with the
    /// message in `error`.
    static int read_gmm(std::istream& is, Fmpe::GMMParam& mixture, std::string& error);
    int read_map(std::istream& is, std::string& error);
    int read_matrix(std::istream& is, std::string& error);

    /// Writers of the three formats (fixtures and tests).
    static void write_gmm(std::ostream& os, const Fmpe::GMMParam& mixture);
    static void write_map(std::ostream& os, const std::vector<std::vector<int32_t>>& map, int32_t code_books);
    static void write_matrix(std::ostream& os, int32_t rows, int32_t width, const std::vector<float>& values);

    /// The message of the last failure ("" after a success).
    const std::string& last_error() const { return last_error_; }

private:
    int fail(const char* source, int line, const std::string& message);

    std::string last_error_;
};

}  // namespace DX_SR
