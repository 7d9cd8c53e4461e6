// FormatReal: fixed-point number text of the report.
#include "demo/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using demo::FormatReal;
using demo::Real;

struct Case {
  Real value;
  int width;
  int decimals;
  const char* text;
};

TEST(FormatReal, RoundsHalvesAwayFromZeroAndPads) {
  const Real xmax = 12.0467L;  // about the world window's right edge
  const Case cases[] = {
      {0.0625L, 5, 3, "0.063"},      {-0.0625L, 5, 3, "-0.063"},  {-0.25L, 5, 1, " -0.3"}, {0.25L, 5, 1, "  0.3"},
      {0.35L, 1, 1, "0.4"},  // 0.35L lies below 0.35, but its 18 digits are 0.350000000000000000
      {-0.0004L, 5, 3, "-0.000"},    {0.0004L, 5, 3, "0.000"},    {0.0L, 5, 3, "0.000"},   {-0.0L, 5, 3, "0.000"},
      {1.6L, 5, 3, "1.600"},         {7.2L, 5, 3, "7.200"},       {-0.7L, 5, 3, "-0.700"}, {5.5L, 5, 3, "5.500"},
      {-15.0L, 5, 1, "-15.0"},       {xmax, 5, 1, " 12.0"},       {9.7L, 5, 1, "  9.7"},   {1.0L, 5, 3, "1.000"},
      {-2.3461734L, 5, 3, "-2.346"}, {4.7590964L, 5, 3, "4.759"}, {0.5L, 1, 0, "1"},       {-0.5L, 1, 0, "-1"},
      {2.5L, 3, -2, "  3"},  // no decimals below zero
      {123.456L, 0, 2, "123.46"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text) << static_cast<double>(c.value);
}

TEST(FormatReal, CutsToTenCharacters) {
  const Case cases[] = {
      {1234567.0L, 5, 3, "1234567.00"},   {999999.9995L, 5, 3, "1000000.00"},
      {999999.9994L, 5, 3, "999999.999"}, {-99999.9995L, 5, 3, "-100000.00"},
      {-99999.9994L, 5, 3, "-99999.999"}, {99999999.95L, 5, 1, "100000000."},
      {-9999999.95L, 5, 1, "-10000000."}, {-9999999.94L, 5, 1, "-9999999.9"},
      {1.5L, 14, 3, "         1"},  // the padding counts before the cut
      {1e35L, 5, 3, "1000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text) << static_cast<double>(c.value);
}

TEST(FormatReal, DecidesOnTheFirstEighteenDigits) {
  // One unit in the last place below 1/16: exactly 0.0624999999999999999966...,
  // whose 18 significant digits are 0.0625000000000000000: rounded up.
  const Real justBelow = std::nextafter(0.0625L, 0.0L);
  EXPECT_LT(justBelow, 0.0625L);
  EXPECT_EQ(FormatReal(justBelow, 5, 3), "0.063");
  EXPECT_EQ(FormatReal(-justBelow, 5, 3), "-0.063");
  // Further below, the eighteenth digit sees it: rounded down.
  EXPECT_EQ(FormatReal(0.0625L - 1e-18L, 5, 3), "0.062");
  // Carries run through every nine.
  EXPECT_EQ(FormatReal(std::nextafter(9.9995L, 0.0L), 1, 3), "10.000");
  EXPECT_EQ(FormatReal(9.9994999L, 1, 3), "9.999");
}

TEST(FormatReal, HugeValuesUseTheExponentFormAndSpecialsTheirNames) {
  const Real inf = std::numeric_limits<Real>::infinity();
  const Case cases[] = {
      {2e36L, 5, 3, " 2.0000000"},
      {-5e40L, 5, 3, "-5.0000000"},
      {1.2345678912e100L, 5, 1, " 1.2345678"},
      {std::numeric_limits<Real>::max(), 5, 3, " 1.1897314"},
      {std::numeric_limits<Real>::quiet_NaN(), 5, 3, "  NAN"},
      {inf, 5, 3, "  INF"},
      {-inf, 5, 3, " -INF"},
      {inf, 0, 3, "INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text);
}

TEST(FormatReal, TheEighteenDigitsDecideTheFormJustBelowTenToThe36) {
  // 1e36L is 9.99999999999999999978...e35: below 10^36, but its 18 digits
  // are 1.00000000000000000E+36, and so is the form. The values down to the
  // last one whose digits round up take the exponent form; the one below
  // them has the digits 9.99999999999999999E+35 and keeps the fixed form.
  const Real ten36 = 1e36L;
  ASSERT_EQ(ten36, 0xc.097ce7bc90715b3p+116L);
  Real lastUp = ten36;  // the smallest value whose digits round to 10^36
  while (FormatReal(std::nextafter(lastUp, 0.0L), 5, 3)[0] == ' ') lastUp = std::nextafter(lastUp, 0.0L);
  const Real below = std::nextafter(lastUp, 0.0L);
  const Case cases[] = {
      {ten36, 5, 3, " 1.0000000"},
      {-ten36, 5, 3, "-1.0000000"},
      {-9.99999999999999999949e35L, 5, 3, "-1.0000000"},
      {lastUp, 5, 1, " 1.0000000"},
      {-lastUp, 0, 0, "-1.0000000"},
      {below, 5, 3, "9999999999"},
      {-below, 5, 3, "-999999999"},
      {std::nextafter(ten36, 1e40L), 5, 3, " 1.0000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text) << static_cast<double>(c.value);
  // The C library's correctly rounded digits agree on where they turn.
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", lastUp);
  EXPECT_STREQ(text, "1.00000000000000000e+36");
  std::snprintf(text, sizeof text, "%.17Le", below);
  EXPECT_STREQ(text, "9.99999999999999999e+35");
}

TEST(FormatReal, TinyValuesRoundToZeroWithTheirSign) {
  EXPECT_EQ(FormatReal(1e-20L, 5, 3), "0.000");
  EXPECT_EQ(FormatReal(-1e-20L, 5, 3), "-0.000");
  EXPECT_EQ(FormatReal(std::numeric_limits<Real>::denorm_min(), 1, 12), "0.00000000");
  EXPECT_EQ(FormatReal(4.9999999999e-13L, 1, 12), "0.00000000");
  EXPECT_EQ(FormatReal(0.00049999999999999999999L, 1, 3), "0.001");
}

// The report's numbers: the written fixed-point form where it shows three
// significant digits (or a value of 1 and more whole), more decimals where
// that fits, else the exponent form; never cut, never zero for a value that
// is not.
TEST(ReportNumber, KeepsEveryValueWhole) {
  const struct {
    Real value;
    int decimals;
    const char* text;
  } cases[] = {
      // The demonstration's forms.
      {1.6L, 3, "1.600"},
      {-0.7L, 3, "-0.700"},
      {-15.0L, 1, "-15.0"},
      {9.7L, 1, "  9.7"},
      {19.7L - 10.0L, 1, "  9.7"},
      {1.0L, 3, "1.000"},
      {0.0L, 3, "0.000"},
      {-0.0L, 1, "  0.0"},
      // Fewer than three significant digits: more decimals.
      {5.52L, 1, " 5.52"},
      {-0.15L, 1, "-0.150"},
      {0.0003L, 3, "0.000300"},
      {-0.0004L, 3, "-0.000400"},
      {0.001L, 3, "0.00100"},
      {1e-5L, 3, "0.0000100"},
      {0.012345L, 3, "0.0123"},
      {0.0999996L, 3, "0.100"},
      {1e-6L, 3, "0.00000100"},
      // Beyond the field: the exponent form, 10 characters where it can.
      {1e-7L, 3, "1.00000E-7"},
      {-1.234567e-7L, 3, "-1.2346E-7"},
      {1e12L, 3, "1.0000E+12"},
      {1234567.891L, 3, "1.23457E+6"},
      {999999.9999L, 3, "1.00000E+6"},
      {-99999.9999L, 3, "-1.0000E+5"},
      {123456.7L, 3, "123456.700"},
      {1e40L, 3, "1.0000E+40"},
      {1e-4000L, 3, "1.00E-4000"},
      {-1.5e4000L, 1, "-1.50E+4000"},
      {99999999.96L, 1, "1.00000E+8"},
  };
  for (const auto& c : cases) EXPECT_EQ(demo::ReportNumber(c.value, c.decimals), c.text) << static_cast<double>(c.value);
}

}  // namespace
