#pragma once

// FormatReal, the fixed-point text of a real as the report prints it.

#include <string>

#include "platform/runtime/real.h"

namespace demo {

using platform::Real;

// The longest text FormatReal returns.
inline constexpr std::size_t kMaxNumberText = 10;

// Fixed-point text of a real: rounded to `decimals` decimals, halves away
// from zero, the decision taken on the value's first 18 significant decimal
// digits; a "-" for every negative value (also one that rounds to zero);
// blanks in front up to `width`; cut to 10 characters. A value whose 18
// digits reach 10^36 (every magnitude from 10^36 on, and those just below it
// that round up to 1.00000000000000000E+36) is written in exponent form, of
// which the cut keeps the first 10 characters; NaN is "NAN", infinities "INF"
// and "-INF".
std::string FormatReal(Real value, int width, int decimals);

// A number of the report, never cut and never shown as zero when it is not:
//   - 0, NaN and the infinities as FormatReal(value, 5, decimals) writes them;
//   - the fixed-point form with `decimals` decimals, padded to 5 characters,
//     when it fits the 10 characters of a number and shows at least three
//     significant digits, or shows a value of at least 1 whole (its first 18
//     significant digits have nothing beyond those decimals: 9.7 stays
//     "  9.7", 0.001 becomes "0.00100");
//   - else the fixed-point form with as many more decimals as three
//     significant digits need, when that fits 10 characters (0.0003 with 3
//     decimals is "0.000300");
//   - else the exponent form of ShortExponentForm.
// The demonstration's numbers all take the first form, as FormatReal writes
// them.
inline constexpr int kReportMinimumWidth = 5;
inline constexpr int kMinSignificantDigits = 3;
std::string ReportNumber(Real value, int decimals);

// A "-" for a negative value, the first digit, ".", as many digits as make
// the text 10 characters long (at least two, so at least three significant
// digits in all), "E", the exponent's sign and its digits without leading
// zeros: 1e12 is "1.0000E+12", -4.8e-7 "-4.8000E-7". Rounded halves away
// from zero on the value's first 18 significant digits. Not for 0, NaN or
// infinities.
std::string ShortExponentForm(Real value);

}  // namespace demo
