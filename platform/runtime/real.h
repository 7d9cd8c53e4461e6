#pragma once

// Real, the 80-bit extended real every computation of the program uses.

#include <limits>

namespace platform {

// Every computation of the program is done in x87 extended precision, one
// rounding per operation, so that results are the same to the last bit on
// every run. The platform's long double must be that format. The geometry,
// the plot library and the demonstration all count in this type.
using Real = long double;

static_assert(std::numeric_limits<Real>::digits == 64,
              "Real must be the 80-bit extended format with a 64-bit significand");
static_assert(std::numeric_limits<Real>::radix == 2);

}  // namespace platform
