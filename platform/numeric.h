#pragma once

#include <cstdint>

#include "geometry/real.h"

namespace platform {

using geometry::Real;

// int(v): truncation toward zero into a signed 32-bit integer. A value that
// has no such integer (out of range, not a number) is an invalid operation:
// with faults unmasked it ends the program with runtime error 207, with faults
// masked it gives the x87 "integer indefinite" INT32_MIN.
std::int32_t TruncInt32(Real v);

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
