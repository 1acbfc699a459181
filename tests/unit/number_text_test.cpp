// The number conversions against the standard library's correctly rounded ones.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace hf {
namespace {

// The sign is taken off by hand because std::from_chars accepts no leading '+'. The minus is
// applied after the conversion, so "-0" comes back as negative zero.
double reference_real(const std::string& text) {
  double value = 0.0;
  const char* begin = text.data();
  const bool negative = *begin == '-';
  if (negative || *begin == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), value);
  return negative ? -value : value;
}

// Compares the representation, since == holds 0.0 and -0.0 equal and would let the lost sign of a
// "-0" through.
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The short texts of the radio's fields take a way of their own; whatever the length, the
// point's place and the digits, they must read as the full conversion reads them.
TEST(NumberText, ReadRealMatchesTheFullConversion) {
  // 9007199254740993 is 2^53 + 1, midway between two doubles, and must go to the even one,
  // 9007199254740992.
  const char* fixed[] = {"0",
                         "00014135790",
                         "-0",
                         "+5",
                         "5.",
                         ".5",
                         "0.1",
                         "0.3",
                         "1.5",
                         "150",
                         "-0150",
                         "9007199254740993",
                         "123456789012345",
                         "1234567890123456",
                         "0.000000000000001",
                         "999999999999999",
                         "1.00000000000000000000001",
                         "0.0000000000000000000001234",
                         "14.195",
                         "7.050000",
                         "1e5",
                         "2.5e-3",
                         "29999999"};
  for (const char* text : fixed) {
    SCOPED_TRACE(text);
    const std::optional<double> read = read_real(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(same_bits(*read, reference_real(text))) << *read;
  }
  std::mt19937_64 random(27);
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 18);
    // The range is -1 to digits. With three digits, 0 gives .ddd, 1 d.dd and 2 dd.d, while 3 is
    // not reached by the loop below and leaves the point out as -1 does. A point at the very end
    // comes only from "5." above.
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const std::optional<double> read = read_real(text.c_str());
    ASSERT_TRUE(read.has_value()) << text;
    ASSERT_TRUE(same_bits(*read, reference_real(text))) << text << " read as " << *read;
  }
}

// 400 characters hold the longest finite double: a sign, 309 digits, the point and nine decimals.
// to_chars writes no terminating zero, so the text ends at made.ptr.
std::string reference_fixed(double value, int precision) {
  char text[400];
  const auto made =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
  return std::string(text, made.ptr);
}

// A negative length means the value or the precision was refused; "(none)" stands for that in the
// comparisons.
std::string fixed(double value, int precision) {
  char text[40];
  const int n = fixed_text(value, precision, text);
  return n < 0 ? "(none)" : std::string(text, static_cast<size_t>(n));
}

// Frequencies, offsets, exact ties (which go to the even digit), values near a power of two and
// the tiny and huge ends, at every precision the function takes.
TEST(NumberText, FixedTextMatchesTheStandardFormatting) {
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> mhz(0.0, 30.0);
  // With no decimals 2.5 gives 2 and 1.5 gives 2; with two, 0.125 gives 0.12 and 0.375 gives 0.38.
  // 0.49999999999999994 must give 0, though adding 0.5 to it in floating point yields 1.
  const double ties[] = {0.5,
                         1.5,
                         2.5,
                         -2.5,
                         0.125,
                         0.375,
                         14.0625,
                         1e-300,
                         -0.0,
                         0.0,
                         4e-324,
                         0.49999999999999994,
                         9007199254740991.0,
                         4503599627370495.5,
                         1e15 + 0.5,
                         123.456};
  for (int precision = 0; precision <= 9; ++precision) {
    SCOPED_TRACE(precision);
    for (double value : ties) EXPECT_EQ(fixed(value, precision), reference_fixed(value, precision));
    for (int i = 0; i < 20000; ++i) {
      const double hertz = std::round(mhz(random) * 1e6);
      // The last value takes 53 random bits times 2^-110 to 2^9, so it runs from tiny fractions to
      // beyond 2^53, where the expected answer turns into "(none)".
      const double values[] = {
          hertz / 1e6, mhz(random), -mhz(random) / 3.0,
          std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 110)};
      for (double value : values)
        ASSERT_EQ(fixed(value, precision),
                  std::fabs(value) < 0x1p53 ? reference_fixed(value, precision) : "(none)")
            << value;
    }
  }
  // 2^53 is the first magnitude refused; 2^53 - 1 is among the ties above and is still written.
  EXPECT_EQ(fixed(9007199254740992.0, 2), "(none)");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2), "(none)");
  EXPECT_EQ(fixed(std::nan(""), 2), "(none)");
  EXPECT_EQ(fixed(1.0, 10), "(none)");
  EXPECT_EQ(fixed(1.0, -1), "(none)");
}

}  // namespace
}  // namespace hf
