// The document module's fixed-notation numbers against the C library's
// printf, byte for byte and length for length: every value cairo prints
// goes through them when cairo is linked into the module.
#include "plot/export/cairo/fixed_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using plot::modules::FormatFixed;

// Both answers for one value, precision and buffer size.
void ExpectLikePrintf(double d, int precision, std::size_t size = 400) {
  char expected[400];
  char actual[400];
  std::memset(actual, 'x', sizeof actual);
  const int want = std::snprintf(expected, size, "%.*f", precision, d);
  int got = -1;
  ASSERT_TRUE(FormatFixed(actual, size, d, precision, got)) << std::hexfloat << d << " ." << precision;
  ASSERT_EQ(got, want) << std::hexfloat << d << " ." << precision;
  if (size > 0) {
    ASSERT_STREQ(actual, expected) << std::hexfloat << d << " ." << precision;
  }
}

TEST(FixedFormat, WritesWhatPrintfWritesForTheValuesOfAPage) {
  // Ties at every precision (exact halves), values that round up into a
  // new digit, the smallest and largest of each path, signs and zeros.
  const std::vector<double> values = {
      0.0,       -0.0,       0.5,       1.5,     2.5,        -2.5,       0.125,     0.375,      -0.0625,
      0x1p-1,    0x1p-7,     0x1p-30,   0x1p-60, 0x1p-1074,  -0x1p-1074, 0x1.8p-20, 0.0000005,  0.00000049999,
      9.9999995, 99.9999995, 0.9999999, 197.75,  271.476562, 1e-7,       5e-7,      1.0000005,  0x1.fffffffffffffp-1,
      1e15,      1e17,       0x1p52,    0x1p53,  0x1p63,     0x1p64,     1e19,      1e22,       1.7976931348623157e308,
      -4.8e-7,   3.0e-4,     0.1,       0.01,    1e-3,       0.0195312,  0.0078125, 123456.789, -0.000000499};
  for (double d : values) {
    for (int precision = 0; precision <= 20; ++precision) ExpectLikePrintf(d, precision);
    ExpectLikePrintf(d, 40);
  }
}

TEST(FixedFormat, WritesWhatPrintfWritesForRandomValues) {
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<int> magnitude(-80, 70);
  for (int i = 0; i < 200000; ++i) {
    // Any bits at a spread of magnitudes, and short binary fractions (the
    // glyphs' outlines are multiples of 1/64 of a unit and less).
    double d = std::ldexp(static_cast<double>(random() >> 11), magnitude(random) - 53);
    if (i % 3 == 1) d = std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 20));
    if (random() & 1) d = -d;
    const int precision = i % 4 == 0 ? 6 : (i % 4 == 1 ? 18 : static_cast<int>(random() % 19));
    ExpectLikePrintf(d, precision);
  }
}

TEST(FixedFormat, CutsAShortBufferAsSnprintfDoes) {
  for (std::size_t size : {0u, 1u, 2u, 5u, 9u, 10u}) ExpectLikePrintf(-12.345678, 6, size);
}

TEST(FixedFormat, LeavesToPrintfWhatItDoesNotWrite) {
  char buffer[64] = "unchanged";
  int length = -1;
  EXPECT_FALSE(FormatFixed(buffer, sizeof buffer, INFINITY, 6, length));
  EXPECT_FALSE(FormatFixed(buffer, sizeof buffer, NAN, 6, length));
  EXPECT_FALSE(FormatFixed(buffer, sizeof buffer, 1.0, 61, length));
  EXPECT_FALSE(FormatFixed(buffer, sizeof buffer, 1.0, -1, length));
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  EXPECT_FALSE(FormatFixed(buffer, sizeof buffer, 1.0, 6, length));
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  EXPECT_STREQ(buffer, "unchanged");
  EXPECT_EQ(length, -1);
}

}  // namespace
