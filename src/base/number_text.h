// Text to number as the classic C conversions read it, for the radio's replies and the operator's
// typed lines alike: leading blanks, an optional sign, decimal digits with an optional point and
// an optional exponent. Independent of the locale; infinity, NaN and hexadecimal forms are no
// number (a "0x10" reads as the 0 before the x, where the classic conversion stops).
#pragma once

#include <cstdint>
#include <optional>

namespace hf {

// The number at the start of text (NUL-terminated), or nullopt when it holds none. Overflow gives
// an infinity of the sign, underflow zero, as the classic conversion does.
std::optional<double> read_real(const char* text);

// read_real with no number read as 0.0: what atof gives.
inline double text_to_real(const char* text) {
  return read_real(text).value_or(0.0);
}

// Blanks, an optional sign and decimal digits, clamped to the 16-bit range; nullopt without a
// digit.
std::optional<int16_t> read_int16(const char* text);

// printf's "%.Pf" of value into out (at least 32 characters; no NUL), its length; -1, writing
// nothing, when the value is not finite, is 2^53 or above in magnitude, or precision is outside
// 0-9 (printf's own way is needed then). Worked out exactly, independent of the locale.
int fixed_text(double value, int precision, char* out);

// A double outside the float range becomes an infinity of its sign, not undefined behaviour.
float to_float(double x);

}  // namespace hf
