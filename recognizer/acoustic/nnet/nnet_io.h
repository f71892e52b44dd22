#pragma once

// Token, number, matrix and vector readers and writers of the network files.
// Binary form: a token is its characters and one space; a number is a size byte (4) and
// the 4 little-endian bytes of an int32 or float; a matrix is a type token, rows, cols
// and rows × cols floats; a vector is the token "FV", dim and dim floats. Text form:
// whitespace-separated tokens and numbers, matrices "[ a b ; c d ]", vectors "[ a b ]".
//
// Every reader reports what went wrong as one line on standard output (source, line,
// text) and returns false; a caller stops reading at the first false. Counts are checked
// before anything is allocated, and values are read in bounded chunks, so a damaged or
// truncated file never allocates more than its own bytes justify.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/vector.h"

namespace yk_decoder {

/// Largest rows × cols (or dim) a reader accepts.
constexpr int64_t kMaxReadElements = int64_t{1} << 28;

/// The next byte without consuming it, or EOF; in text form whitespace is skipped first.
int Peek(std::istream& is, bool binary);
/// Reads one token and consumes the one character after it (which must be whitespace).
bool ReadToken(std::istream& is, bool binary, std::string* token);
/// The first character of the next token, looking past one leading '<'; consumes nothing.
int PeekToken(std::istream& is, bool binary);
/// Reads one token and the character after it; false when it is not `token`.
bool ExpectToken(std::istream& is, bool binary, const char* token);
bool ExpectToken(std::istream& is, bool binary, const std::string& token);
/// Writes the token and one space.
void WriteToken(std::ostream& os, bool binary, const char* token);
void WriteToken(std::ostream& os, bool binary, const std::string& token);

bool ReadBasicType(std::istream& is, bool binary, int32_t* value);
bool ReadBasicType(std::istream& is, bool binary, float* value);
void WriteBasicType(std::ostream& os, bool binary, int32_t value);
void WriteBasicType(std::ostream& os, bool binary, float value);

/// Reads a float matrix (any type token in binary form); rows and cols must be ≥ 0.
bool ReadMatrix(std::istream& is, bool binary, Matrix<float>& m);
/// Reads a float vector (type token "FV" in binary form).
bool ReadVec(std::istream& is, bool binary, Vector<float>& v);
/// Writes a float matrix with the type token "FM" (binary) or as "[ … ]" text.
void WriteMatrix(std::ostream& os, bool binary, const Matrix<float>& m);
void WriteVec(std::ostream& os, bool binary, const Vector<float>& v);

/// Whether every used element is finite. Layers refuse parameters that are not: the
/// 16-bit pass would turn a NaN into 0 and an infinity into NaN scores for every frame.
bool AllFinite(const Matrix<float>& m);
bool AllFinite(const Vector<float>& v);

/// The prior-file layout: plain int32 cols, int32 rows, then rows × cols floats.
bool ReadMatrix2(std::istream& is, Matrix<float>& m);
void WriteMatrix2(std::ostream& os, const Matrix<float>& m);

}  // namespace yk_decoder
