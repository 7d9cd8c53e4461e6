// The x87 faults raised on purpose and 48-bit rounding; the operations are on
// volatile reals so that the compiler cannot fold them away.

#include "platform/runtime/numeric.h"

#include <cmath>

namespace platform {

// The operations are done on volatile extended reals so that the compiler
// cannot fold them; the x87 unit then reports the fault at the next
// floating-point instruction, which is still in this function.
void RaiseInvalidOperation() {
  volatile Real zero = 0.0L;
  volatile Real result = zero / zero;
  (void)result;
}

void RaiseOverflow() {
  volatile Real big = std::numeric_limits<Real>::max();
  volatile Real result = big * big;
  (void)result;
}

std::int32_t TruncInt32Invalid() {
  RaiseInvalidOperation();
  return INT32_MIN;
}

Real Round48(Real v) {
  if (std::isnan(v)) {
    RaiseInvalidOperation();
    return v;
  }
  if (std::isinf(v)) {
    RaiseOverflow();
    return v;
  }
  if (v == 0.0L) return v;
  int exponent = 0;
  const Real fraction = std::frexp(v, &exponent);  // 0.5 <= |fraction| < 1
  // Far outside the 48-bit range: decide before scaling, which could itself
  // overflow or underflow in the extended format.
  if (exponent > 128) {
    RaiseOverflow();
    return v;
  }
  if (exponent < -130) return std::copysign(0.0L, v);
  // Scale the 40 significant bits into the integer part; nearbyint rounds the
  // rest to nearest, ties to even, in the default rounding mode. All steps
  // are exact apart from that one rounding.
  const Real significand = std::nearbyint(std::ldexp(fraction, 40));
  const Real rounded = std::ldexp(significand, exponent - 40);
  const Real magnitude = std::fabs(rounded);
  if (magnitude > kReal48Max) {
    RaiseOverflow();
    return rounded;
  }
  if (magnitude < kReal48Min) return std::copysign(0.0L, v);
  return rounded;
}

}  // namespace platform
