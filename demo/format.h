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

}  // namespace demo
