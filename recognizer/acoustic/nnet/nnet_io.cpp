/*
 * Reads and writes the tokens, numbers, matrices and vectors of network files, each in a binary or
 * a text form chosen by the caller. Binary readers build on the token and number readers, check
 * the counts, collect the floats in a temporary vector and copy them to the destination last; text
 * readers parse into temporaries the same way. A failed read therefore leaves the caller's matrix
 * or vector as it was. The stream position is the only state shared between calls, so items must
 * be read in the order they were written.
 */
#include "recognizer/acoustic/nnet/nnet_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "recognizer/acoustic/nnet/nnet_error.h"

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/nnet_io.cpp";
// Counted in floats, so one step reads at most 65536 × 4 bytes = 256 KiB.
constexpr int64_t kChunk = 1 << 16;

// tellg gives -1 on a failed stream, which is why callers clear the error state before asking for
// a position to report.
std::string position(std::istream& is) {
    const auto p = is.tellg();
    return std::to_string(static_cast<long long>(p));
}

// Reads n floats in chunks, so a short stream fails before a large allocation.
bool read_floats(std::istream& is, int64_t n, std::vector<float>& out) {
    // n = 100000 takes two steps, 65536 and then 34464 floats; n = 0 reads nothing and succeeds.
    // On failure `out` keeps a partly filled tail, so callers must drop it.
    out.clear();
    while (static_cast<int64_t>(out.size()) < n) {
        const int64_t take = std::min(kChunk, n - static_cast<int64_t>(out.size()));
        const size_t old = out.size();
        out.resize(old + static_cast<size_t>(take));
        is.read(reinterpret_cast<char*>(out.data() + old), static_cast<std::streamsize>(take * 4));
        // gcount is compared instead of the stream state because it shows exactly whether the
        // whole chunk arrived.
        if (is.gcount() != take * 4) return false;
    }
    return true;
}

// A word where text data holds a number: "inf"/"infinity" or "nan" in any case (reported),
// anything else fails. `what` is "matrix" or "vector".
bool read_word_value(std::istream& is, const char* what, float* out) {
    // The word runs up to the next whitespace, so a bracket or semicolon directly after it becomes
    // part of it: "nan ]" is read, "nan]" is refused.
    std::string word;
    is >> word;
    // The lower-case copy serves the comparison only; the report below quotes the word as it stood
    // in the file. The lambda takes unsigned char because tolower is undefined for negative values
    // other than EOF.
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char x) { return std::tolower(x); });
    if (lower == "inf" || lower == "infinity") {
        *out = std::numeric_limits<float>::infinity();
        nnet_report(kSource, __LINE__, std::string("Reading infinite value into ") + what + ".");
    } else if (lower == "nan") {
        *out = std::numeric_limits<float>::quiet_NaN();
        nnet_report(kSource, __LINE__, std::string("Reading NaN value into ") + what + ".");
    } else {
        nnet_report(kSource, __LINE__, std::string("Expecting numeric ") + what + " data, got " + word);
        return false;
    }
    return true;
}

// The product is formed in 64 bits: 65536 × 65536 would wrap to 0 in 32 bits and pass. The limit
// itself is allowed, so 16384 × 16384 = 2^28 is accepted and 16384 × 16385 is not.
bool shape_ok(int32_t rows, int32_t cols) {
    return rows >= 0 && cols >= 0 && static_cast<int64_t>(rows) * cols <= kMaxReadElements;
}

// `values` must hold rows × cols floats in row order. Each row is copied through Row(r), so
// nothing here relies on the matrix storing its rows without gaps.
void fill_matrix(Matrix<float>& m, int32_t rows, int32_t cols, const std::vector<float>& values) {
    if (rows == 0 || cols == 0) {
        m.Resize(0, 0);  // rows of no columns (or none at all) hold nothing
        return;
    }
    // A matrix that already has the right shape is overwritten in place.
    if (m.NumRows() != rows || m.NumCols() != cols) m.Resize(rows, cols);
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(m.Row(r), values.data() + static_cast<size_t>(r) * static_cast<size_t>(cols),
                    sizeof(float) * static_cast<size_t>(cols));
}

// T must be a 4-byte type, since both the size byte and the read are fixed at 4. The size byte is
// checked before the value is read, so a reader that has lost its place in the file usually stops
// here instead of taking wrong bytes as a number.
template <typename T>
bool read_basic(std::istream& is, bool binary, T* value) {
    if (binary) {
        const int size = is.get();
        if (size == std::char_traits<char>::eof()) {
            nnet_report(kSource, __LINE__, "ReadBasicType: encountered end of stream.");
            return false;
        }
        if (size != 4) {
            nnet_report(kSource, __LINE__,
                        "ReadBasicType: did not get expected integer type, " + std::to_string(size) +
                            " vs. 4.  You can change this code to successfully read it later, if needed.");
            return false;
        }
        is.read(reinterpret_cast<char*>(value), 4);
    } else {
        is >> *value;
    }
    // Clearing comes first because position and peek do not work on a failed stream. It also means
    // the caller can't detect the failure from the stream afterwards; the false result is the only
    // sign.
    if (is.fail()) {
        is.clear();
        nnet_report(kSource, __LINE__,
                    "Read failure in ReadBasicType, file position is " + position(is) + ", next char is " +
                        std::to_string(is.peek()));
        return false;
    }
    return true;
}

// Must mirror read_basic: on a little-endian machine the int32 value 1 becomes the bytes 4, 1, 0,
// 0, 0. In text form the trailing space separates the number from the next item, and floats get
// the stream's precision, six significant digits by default.
template <typename T>
void write_basic(std::ostream& os, bool binary, T value) {
    if (binary) {
        os.put(4);
        os.write(reinterpret_cast<const char*>(&value), 4);
    } else {
        os << value << " ";
    }
}

// Text matrix: "[]" or "[" rows "]" where a row ends at a newline or ';'.
bool read_text_matrix(std::istream& is, Matrix<float>& m) {
    std::string str;
    is >> str;
    if (is.fail()) {
        nnet_report(kSource, __LINE__, ": Expected \"[\", got EOF");
        return false;
    }
    if (str == "[]") {
        m.Resize(0, 0);
        return true;
    }
    // The opening bracket must stand alone as a word, so "[ 1 2 ]" is read and "[1 2 ]" is
    // refused.
    if (str != "[") {
        nnet_report(kSource, __LINE__, ": Expected \"[\", got \"" + str + "\"");
        return false;
    }
    std::vector<std::vector<float>> rows;
    std::vector<float> row;
    // Rows without values are dropped, so the newline after "[" or a blank line adds no row. The
    // clear is needed because a moved-from vector has no guaranteed content.
    auto close_row = [&] {
        if (!row.empty()) rows.push_back(std::move(row));
        row.clear();
    };
    int64_t total = 0;
    while (true) {
        const int c = is.peek();
        if (c == std::char_traits<char>::eof()) {
            nnet_report(kSource, __LINE__, "Got EOF while reading matrix data");
            return false;
        }
        if (c == ']') {
            is.get();
            if (is.peek() == '\r') is.get();
            if (is.peek() == '\n') is.get();
            if (is.fail()) nnet_report(kSource, __LINE__, "After end of matrix data, read error.");
            // The last row needs no newline or ';' of its own; the bracket closes it.
            close_row();
            break;
        }
        // This test has to precede the isspace branch, which would otherwise swallow the newline
        // and join two rows.
        if (c == '\n' || c == ';') {
            is.get();
            close_row();
        } else if (std::isdigit(c) || c == '-') {
            float v = 0.0f;
            is >> v;
            if (is.fail()) {
                nnet_report(kSource, __LINE__, "Stream failure/EOF while reading matrix data.");
                return false;
            }
            row.push_back(v);
            if (++total > kMaxReadElements) return false;
        } else if (std::isspace(c)) {
            is.get();
        } else {
            float v = 0.0f;
            if (!read_word_value(is, "matrix", &v)) return false;
            row.push_back(v);
            ++total;
        }
    }
    if (rows.empty()) {
        m.Resize(0, 0);
        return true;
    }
    // The first row sets the width for the rest: "[ 1 2 ; 3 ]" fails at row 1 with 1 against 2
    // columns.
    const int32_t cols = static_cast<int32_t>(rows[0].size());
    for (size_t r = 0; r < rows.size(); ++r) {
        if (static_cast<int32_t>(rows[r].size()) != cols) {
            nnet_report(kSource, __LINE__,
                        "Matrix has inconsistent #cols: " + std::to_string(rows[r].size()) + " vs." +
                            std::to_string(cols) + " (processing row" + std::to_string(r) + ")");
            return false;
        }
    }
    // Joins the rows into the row-by-row layout fill_matrix expects: "[ 1 2 ; 3 4 ]" becomes 1, 2,
    // 3, 4.
    std::vector<float> flat;
    for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
    fill_matrix(m, static_cast<int32_t>(rows.size()), cols, flat);
    return true;
}

// Stricter than the matrix parser: the values must stay on one line, and there is no row
// separator. Both "[]" and "[ ]" give a vector of dimension 0.
bool read_text_vector(std::istream& is, Vector<float>& v) {
    std::string str;
    is >> str;
    if (is.fail()) {
        nnet_report(kSource, __LINE__, "EOF while trying to read vector.");
        return false;
    }
    if (str == "[]") {
        v.Resize(0);
        return true;
    }
    if (str != "[") {
        nnet_report(kSource, __LINE__, "Expected \"[\" but got " + str);
        return false;
    }
    std::vector<float> data;
    while (true) {
        const int c = is.peek();
        if (c == std::char_traits<char>::eof()) {
            nnet_report(kSource, __LINE__, "EOF while reading vector data.");
            return false;
        }
        if (c == ' ' || c == '\t') {
            is.get();
        } else if (c == ']') {
            is.get();
            if (is.peek() == '\r') is.get();
            if (is.peek() == '\n') is.get();
            if (is.fail()) nnet_report(kSource, __LINE__, "After end of vector data, read error.");
            break;
        } else if (c == '\n' || c == '\r') {
            nnet_report(kSource, __LINE__, "Newline found while reading vector (maybe it's a matrix?)");
            return false;
        } else if (std::isdigit(c) || c == '-') {
            float x = 0.0f;
            is >> x;
            if (is.fail()) {
                nnet_report(kSource, __LINE__, "Failed to read number.");
                return false;
            }
            // A number must be followed by whitespace or the closing bracket, so "1;2" fails here,
            // as does a file that ends right after a digit.
            const int next = is.peek();
            if (!std::isspace(next) && next != ']') {
                nnet_report(kSource, __LINE__, "Expected whitespace after number.");
                return false;
            }
            data.push_back(x);
        } else {
            float value = 0.0f;
            if (!read_word_value(is, "vector", &value)) return false;
            data.push_back(value);
        }
        if (static_cast<int64_t>(data.size()) > kMaxReadElements) return false;
    }
    // The size check in the loop keeps the count within int32 range for this cast.
    v.Resize(static_cast<int32_t>(data.size()));
    if (!data.empty()) std::memcpy(v.Data(), data.data(), sizeof(float) * data.size());
    return true;
}

}  // namespace

int Peek(std::istream& is, bool binary) {
    if (!binary) is >> std::ws;
    return is.peek();
}

// Consuming exactly one character after the token matters in binary form: the next byte may be a
// number's size byte, and skipping more would shift every later read.
bool ReadToken(std::istream& is, bool binary, std::string* token) {
    YK_NNET_CHECK_TEXT(kSource, token != nullptr, "str != NULL");
    if (!binary) is >> std::ws;
    is >> *token;
    if (is.fail()) {
        is.clear();
        nnet_report(kSource, __LINE__, "ReadToken, failed to read token at file position " + position(is));
        return false;
    }
    const int c = is.peek();
    // Peeking at the end sets the end-of-file state, which would make later calls on the stream
    // fail, so it is cleared and the token accepted.
    if (c == std::char_traits<char>::eof()) {
        is.clear();  // a last token may end the file
        return true;
    }
    if (!std::isspace(c)) {
        nnet_report(kSource, __LINE__,
                    "ReadToken, expected space after token, saw instead " + std::string(1, static_cast<char>(c)) +
                        ", at file position " + position(is));
        return false;
    }
    is.get();
    return true;
}

// For "<Foo>" the result is 'F', for "Foo" also 'F'. This lets a caller choose a branch before the
// token is read for real.
int PeekToken(std::istream& is, bool binary) {
    if (!binary) is >> std::ws;
    if (is.peek() != '<') return is.peek();
    is.get();
    const int c = is.peek();
    // Puts the '<' back so that the next token read sees the whole token.
    is.unget();
    if (is.fail()) {
        is.clear();
        nnet_report(kSource, __LINE__, "Error ungetting '<' in PeekToken");
    }
    return c;
}

// A mismatched token has already been consumed when false is returned, so the caller cannot try
// another token at the same place; PeekToken serves that purpose.
bool ExpectToken(std::istream& is, bool binary, const char* token) {
    YK_NNET_CHECK_TEXT(kSource, token != nullptr, "token != NULL");
    const std::string start = position(is);
    if (!binary) is >> std::ws;
    std::string got;
    is >> got;
    // Extraction stops at whitespace or the end, so this takes the separator. At the end of the
    // file it fails the stream: unlike in ReadToken, a token with nothing after it is an error
    // here.
    is.get();
    if (is.fail()) {
        is.clear();
        nnet_report(kSource, __LINE__,
                    "Failed to read token [started at file position " + start + "], expected " + token);
        return false;
    }
    if (got != token) {
        nnet_report(kSource, __LINE__,
                    std::string("Expected token \"") + token + "\", got instead \"" + got + "\".");
        return false;
    }
    return true;
}

bool ExpectToken(std::istream& is, bool binary, const std::string& token) {
    return ExpectToken(is, binary, token.c_str());
}

// The token must contain no whitespace, or it would read back as two. A failed write is reported
// but not returned; the caller can see it only in the stream state.
void WriteToken(std::ostream& os, bool /*binary*/, const char* token) {
    YK_NNET_CHECK_TEXT(kSource, token != nullptr, "token != NULL");
    os << token << " ";
    if (os.fail()) nnet_report(kSource, __LINE__, "Write failure in WriteToken.");
}

void WriteToken(std::ostream& os, bool binary, const std::string& token) { WriteToken(os, binary, token.c_str()); }

// These overloads limit the templates to int32 and float, the two 4-byte types the format stores.
bool ReadBasicType(std::istream& is, bool binary, int32_t* value) { return read_basic(is, binary, value); }
bool ReadBasicType(std::istream& is, bool binary, float* value) { return read_basic(is, binary, value); }
void WriteBasicType(std::ostream& os, bool binary, int32_t value) { write_basic(os, binary, value); }
void WriteBasicType(std::ostream& os, bool binary, float value) { write_basic(os, binary, value); }

bool ReadMatrix(std::istream& is, bool binary, Matrix<float>& m) {
    if (!binary) {
        if (read_text_matrix(is, m)) return true;
        nnet_report(kSource, __LINE__, "failed to read matrix");
        return false;
    }
    Peek(is, binary);
    std::string type;
    int32_t rows = 0, cols = 0;
    std::vector<float> values;
    // The short circuit stops at the first failed item, so the counts are used only when both were
    // read. The type token is read to move past it and is not compared with anything.
    bool ok = ReadToken(is, binary, &type) && ReadBasicType(is, binary, &rows) && ReadBasicType(is, binary, &cols);
    if (ok && !shape_ok(rows, cols)) {
        nnet_report(kSource, __LINE__, "error row or col " + std::to_string(rows) + " " + std::to_string(cols));
        ok = false;
    }
    ok = ok && read_floats(is, static_cast<int64_t>(rows) * cols, values);
    if (!ok) {
        nnet_report(kSource, __LINE__, "failed to read matrix");
        return false;
    }
    // Reached only with all values in hand. A header such as 5 × 0 passes the checks and yields a
    // 0 × 0 matrix.
    fill_matrix(m, rows, cols, values);
    return true;
}

bool ReadVec(std::istream& is, bool binary, Vector<float>& v) {
    bool ok = true;
    if (!binary) {
        ok = read_text_vector(is, v);
    } else {
        Peek(is, binary);
        std::string type;
        int32_t dim = 0;
        std::vector<float> values;
        ok = ReadToken(is, binary, &type);
        if (ok && type != "FV") {
            nnet_report(kSource, __LINE__, ": Expected token FV, got " + type);
            ok = false;
        }
        ok = ok && ReadBasicType(is, binary, &dim);
        // Runs before read_floats, so a negative or oversized count is refused without reading any
        // values.
        if (ok && (dim < 0 || dim > kMaxReadElements)) {
            nnet_report(kSource, __LINE__, "error dim " + std::to_string(dim));
            ok = false;
        }
        if (ok && !read_floats(is, dim, values)) {
            nnet_report(kSource, __LINE__,
                        "Error reading vector data (binary mode); truncated stream? (size = " + std::to_string(dim) +
                            ")");
            ok = false;
        }
        if (ok) {
            if (v.Dim() != dim) v.Resize(dim);
            // The guard avoids calling memcpy with pointers that may be null for an empty vector.
            if (dim > 0) std::memcpy(v.Data(), values.data(), sizeof(float) * values.size());
        }
    }
    // Follows the specific report of every failure above, in text and binary form alike.
    if (!ok) nnet_report(kSource, __LINE__, "bad bad bad bad bad");
    return ok;
}

// Rows are written one at a time with NumCols values each, so the file holds the values without
// gaps, whatever the spacing of rows in memory.
void WriteMatrix(std::ostream& os, bool binary, const Matrix<float>& m) {
    if (binary) {
        WriteToken(os, binary, "FM");
        WriteBasicType(os, binary, m.NumRows());
        WriteBasicType(os, binary, m.NumCols());
        for (int32_t r = 0; r < m.NumRows(); ++r)
            os.write(reinterpret_cast<const char*>(m.Row(r)), static_cast<std::streamsize>(m.NumCols()) * 4);
        return;
    }
    if (m.NumRows() == 0 || m.NumCols() == 0) {
        os << " [ ]\n";
        return;
    }
    // The rows 1 2 and 3 4 come out as "[", "1 2" and "3 4 ]" on three lines. The newline after
    // the bracket makes it a word of its own, as read_text_matrix requires, and the space after
    // each value keeps the last one apart from "]".
    os << " [";
    for (int32_t r = 0; r < m.NumRows(); ++r) {
        os << "\n  ";
        for (int32_t c = 0; c < m.NumCols(); ++c) os << m.Row(r)[c] << " ";
    }
    os << "]\n";
}

// The text form stays on one line because read_text_vector refuses a newline between the brackets.
void WriteVec(std::ostream& os, bool binary, const Vector<float>& v) {
    if (binary) {
        WriteToken(os, binary, "FV");
        WriteBasicType(os, binary, v.Dim());
        os.write(reinterpret_cast<const char*>(v.Data()), static_cast<std::streamsize>(v.Dim()) * 4);
        return;
    }
    os << " [ ";
    for (int32_t i = 0; i < v.Dim(); ++i) os << v.Data()[i] << " ";
    os << "]\n";
}

// An empty matrix counts as finite.
bool AllFinite(const Matrix<float>& m) {
    for (int32_t r = 0; r < m.NumRows(); ++r)
        for (int32_t c = 0; c < m.NumCols(); ++c)
            if (!std::isfinite(m.Row(r)[c])) return false;
    return true;
}

bool AllFinite(const Vector<float>& v) {
    for (int32_t i = 0; i < v.Dim(); ++i)
        if (!std::isfinite(v.Data()[i])) return false;
    return true;
}

// The header has no type token or size bytes, and columns come first: 2 rows of 3 values start
// with 3, then 2. Swapping the two reads would still pass the shape check but cut the rows at the
// wrong places.
bool ReadMatrix2(std::istream& is, Matrix<float>& m) {
    int32_t cols = 0, rows = 0;
    is.read(reinterpret_cast<char*>(&cols), 4);
    is.read(reinterpret_cast<char*>(&rows), 4);
    // One test covers both reads, since a stream that failed on the first does nothing on the
    // second. The failed state is left set for the caller.
    if (!is) {
        nnet_report(kSource, __LINE__, "failed to read matrix header");
        return false;
    }
    if (!shape_ok(rows, cols)) {
        nnet_report(kSource, __LINE__, "error row or col " + std::to_string(rows) + " " + std::to_string(cols));
        return false;
    }
    std::vector<float> values;
    if (!read_floats(is, static_cast<int64_t>(rows) * cols, values)) {
        nnet_report(kSource, __LINE__, "failed to read matrix");
        return false;
    }
    fill_matrix(m, rows, cols, values);
    return true;
}

// Must keep the column-first order ReadMatrix2 expects. Nothing is returned or reported, so a
// failed write shows only in the stream state.
void WriteMatrix2(std::ostream& os, const Matrix<float>& m) {
    const int32_t cols = m.NumCols(), rows = m.NumRows();
    os.write(reinterpret_cast<const char*>(&cols), 4);
    os.write(reinterpret_cast<const char*>(&rows), 4);
    for (int32_t r = 0; r < rows; ++r)
        os.write(reinterpret_cast<const char*>(m.Row(r)), static_cast<std::streamsize>(cols) * 4);
}

}  // namespace yk_decoder
