#pragma once

// Real's conversions as the program needs them: TruncInt32, Narrow16,
// Round48, and the faults they raise.

#include <cstdint>

#include "platform/runtime/real.h"

namespace platform {


// The invalid operation of a conversion without an int32 result; returns the
// x87 "integer indefinite" INT32_MIN when faults are masked.
std::int32_t TruncInt32Invalid();

// int(v): truncation toward zero into a signed 32-bit integer. A value that
// has no such integer (out of range, not a number) is an invalid operation:
// with faults unmasked it ends the program with runtime error 207, with faults
// masked it gives the x87 "integer indefinite" INT32_MIN.
//
// Inline and without the usual switch of the x87 rounding mode: the mapping
// converts every point it draws, and reloading the control word stalls the
// x87 pipeline (on some processors for longer than the rest of the mapping).
// The value is rounded in the current mode instead, which lands on one of
// the two integers next to it, and stepped back toward zero when it went
// away from zero; both steps are exact.
inline std::int32_t TruncInt32(Real v) {
  // The open interval (-2^31 - 1, 2^31) holds exactly the values whose
  // truncation fits; the comparison is false for NaN as well.
  if (!(v > -2147483649.0L && v < 2147483648.0L)) [[unlikely]] {
    return TruncInt32Invalid();
  }
  long long n;  // 64 bits: rounding 2^31 - 0.5 up must not overflow
  __asm__("fistpll %0" : "=m"(n) : "t"(v) : "st");
  const Real back = static_cast<Real>(n);
  if (v >= 0.0L) {
    if (back > v) --n;
  } else if (back < v) {
    ++n;
  }
  return static_cast<std::int32_t>(n);
}

// Keep the low 16 bits, as a store into a signed 16-bit field does.
constexpr std::int16_t Narrow16(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

// The value a 48-bit real (8-bit exponent, 40-bit significand with its leading
// bit, round to nearest, no subnormals) would hold for v. Magnitudes below the
// smallest such real become zero; magnitudes above the largest, infinities and
// NaN cannot be held: overflow (runtime error 205), or for NaN an invalid
// operation (207).
Real Round48(Real v);

// The largest and smallest positive 48-bit reals.
inline constexpr Real kReal48Max = 0x1.fffffffffep+126L;
inline constexpr Real kReal48Min = 0x1p-128L;

// Make the processor raise the fault itself, from our own code, so that the
// report names an instruction of this program. With faults masked they only
// set the sticky flag and return.
void RaiseInvalidOperation();
void RaiseOverflow();

}  // namespace platform
