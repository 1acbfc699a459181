// The classic number conversions, written out so that the locale, infinity, NaN and hexadecimal
// forms play no part; from_chars does the rounding.
#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Room for a 53-bit mantissa times 10^9 (2^83).
__extension__ typedef unsigned __int128 Wide;

constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// "digits [. digits]" of at most 15 digits in all, as the nearest double, or -1 for any other
// text. Both the digits as a whole number (below 2^53) and the power of ten (up to 1e22) are
// exact doubles, so one division rounds the quotient as a full conversion would: the radio's
// fields take this way, without the general conversion's tables.
double short_decimal(const char* begin, const char* end) {
  uint64_t digits = 0;
  int count = 0;
  int fraction = -1;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.') {
      fraction = 0;
      continue;
    }
    if (!is_digit(*p) || ++count > 15) return -1.0;
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    if (fraction >= 0) ++fraction;
  }
  const double whole = static_cast<double>(digits);
  return fraction > 0 ? whole / POWERS_OF_TEN[fraction] : whole;
}

}  // namespace

std::optional<double> read_real(const char* text) {
  const char* p = skip_blanks(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* end = number_end(p);
  if (end == p) return std::nullopt;
  double value = short_decimal(p, end);
  if (value < 0.0 && std::from_chars(p, end, value).ec == std::errc::result_out_of_range)
    value = decimal_power(p, end) > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

int fixed_text(double value, int precision, char* out) {
  static constexpr uint32_t SCALES[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
  if (precision < 0 || precision > 9 || !std::isfinite(value)) return -1;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= uint64_t{1} << 52;
  const int shift = biased != 0 ? 1075 - biased : 1074;  // value = mantissa / 2^shift
  if (shift < 0) return -1;                              // 2^53 and above
  // value * 10^precision exactly, then to the nearest whole number, a tie to the even one.
  const Wide scaled = static_cast<Wide>(mantissa) * SCALES[precision];
  Wide whole = 0;
  if (shift == 0) {
    whole = scaled;
  } else if (shift < 100) {  // scaled < 2^83: from 100 on the quotient is 0 and below a half
    whole = scaled >> shift;
    const Wide rest = scaled - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }
  char digits[28];  // whole is below 2^83: 25 digits at most
  int length = 0;
  for (; whole > UINT64_MAX; whole /= 10) digits[length++] = static_cast<char>('0' + whole % 10);
  auto number = static_cast<uint64_t>(whole);
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 || length <= precision);
  int n = 0;
  if (negative) out[n++] = '-';
  while (length > precision) out[n++] = digits[--length];
  if (precision > 0) out[n++] = '.';
  while (length > 0) out[n++] = digits[--length];
  return n;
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
