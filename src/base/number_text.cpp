// The classic number conversions, written out so that the locale, infinity, NaN and hexadecimal
// forms play no part; from_chars does the rounding.
#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace hf {
namespace {

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}
bool is_blank(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

const char* skip_digits(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// The end of the longest "digits [. digits] [e [sign] digits]" at p, or p when it holds no digit.
const char* number_end(const char* p) {
  const char* end = skip_digits(p);
  if (*end == '.') end = skip_digits(end + 1);
  if (end == p || (end == p + 1 && *p == '.')) return p;
  if (*end == 'e' || *end == 'E') {
    const char* exponent = end + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (is_digit(*exponent)) end = skip_digits(exponent);
  }
  return end;
}

// The power of ten just above the first significant digit of a decimal number text (1 for
// "5", -2 for "0.005", 401 for "1e400"): its sign tells a text too large to represent from one
// too small.
long decimal_power(const char* begin, const char* end) {
  const char* mark = std::find_if(begin, end, [](char ch) { return ch == 'e' || ch == 'E'; });
  const char* point = std::find(begin, mark, '.');
  const char* first = std::find_if(begin, mark, [](char ch) { return ch >= '1' && ch <= '9'; });
  long power = first < point ? point - first : -(first - point - 1);
  if (mark < end) {
    long exponent = 0;
    const char* digits = mark + 1;
    const bool negative = *digits == '-';
    if (*digits == '+' || *digits == '-') ++digits;
    for (; digits < end && exponent < 100000; ++digits) exponent = exponent * 10 + (*digits - '0');
    power += negative ? -exponent : exponent;
  }
  return power;
}

}  // namespace

std::optional<double> read_real(const char* text) {
  const char* p = skip_blanks(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* end = number_end(p);
  if (end == p) return std::nullopt;
  double value = 0.0;
  if (std::from_chars(p, end, value).ec == std::errc::result_out_of_range)
    value = decimal_power(p, end) > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

std::optional<int16_t> read_int16(const char* text) {
  const char* p = skip_blanks(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return std::nullopt;
  long n = 0;
  for (; is_digit(*p); ++p) n = std::min(n * 10 + (*p - '0'), 1'000'000L);
  if (negative) n = -n;
  return static_cast<int16_t>(std::clamp<long>(n, INT16_MIN, INT16_MAX));
}

float to_float(double x) {
  constexpr double float_max = std::numeric_limits<float>::max();
  if (x > float_max) return std::numeric_limits<float>::infinity();
  if (x < -float_max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

}  // namespace hf
