#pragma once

// Decimal numbers read from and written to configuration, model and network texts
// whatever locale the host process has set: the C library's strtod, atof and "%f"
// follow LC_NUMERIC, so under a decimal-comma locale "0.57" would read as 0.

#include <string>

namespace base_tools {

/// Reads a number as strtod does in the "C" locale: leading whitespace, an optional
/// sign, decimal digits with an optional '.' fraction and 'e' exponent, or "inf",
/// "infinity", "nan", "nan(...)" (any case). Hexadecimal ("0x1.8p3") is read only when
/// `hexadecimal` is set; otherwise "0x1p3" is 0, ending before the 'x'. `*end` (when end
/// is not NULL) is set past the number, or to `text` when there is none (the result is
/// then 0). Out of the type's range the result is +-HUGE_VAL (or 0 when too small) and
/// errno is ERANGE, as strtod sets it; errno is also ERANGE for a subnormal result.
/// Otherwise errno is left as it was.
double read_double(const char* text, const char** end, bool hexadecimal = false);
/// The same rounded once to float, as strtof does (+-HUGE_VALF beyond the float range).
float read_float(const char* text, const char** end, bool hexadecimal = false);
/// The number at the start of text, 0 when none: atof in the "C" locale.
double read_double(const char* text);

/// value as printf's "%.<precision>f" prints it in the "C" locale.
std::string format_fixed(double value, int precision = 6);
/// value as printf's "%.<precision>e" prints it in the "C" locale.
std::string format_scientific(double value, int precision = 6);

}  // namespace base_tools
