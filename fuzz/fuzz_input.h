#pragma once

// What the fuzz targets share: reading values from the fuzzer's bytes, and
// the floating-point faults.
//
// The program runs with invalid operation, division by zero and overflow
// unmasked: a fault ends it with a runtime error. The targets run the code
// with the faults masked instead and read the sticky flags afterwards. With
// the faults masked the x87 unit gives its default results and goes on, so
// a run without a raised flag computes exactly what the program computes,
// and a raised flag marks the place where the program would have ended with
// runtime error 207, 200 or 205. Each target says which inputs may raise one.

#include <fenv.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/fault.h"

namespace fuzzing {

using Real = long double;

inline constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Masks the faults and clears the flags.
inline void StartMasked() { platform::DisableFpFaults(); }
inline int RaisedFaults() { return fetestexcept(kFaultFlags); }

// Stops the fuzzer with a report.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Left() const { return size_ - pos_; }
  bool Empty() const { return pos_ >= size_; }

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }

  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

  // An integer in [lo, hi].
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    std::uint64_t v = U32();
    v = v << 32 | U32();
    return lo + static_cast<std::int64_t>(span == 0 ? v : v % span);
  }

  // Any extended real the arithmetic can produce, from its 10 bytes: the
  // x87 encodings that no operation yields (unnormals, pseudo-denormals,
  // pseudo-infinities, signalling NaNs) are turned into the value they
  // stand for or a quiet NaN, since the processor refuses them as operands.
  Real AnyReal() {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | Byte();
    std::uint16_t signExponent = static_cast<std::uint16_t>(Byte() << 8 | Byte());
    const std::uint16_t exponent = signExponent & 0x7fff;
    constexpr std::uint64_t kIntegerBit = 1ull << 63;
    if (exponent == 0) {
      mantissa &= ~kIntegerBit;  // zero or a denormal
    } else {
      mantissa |= kIntegerBit;
      if (exponent == 0x7fff && (mantissa & ~kIntegerBit) != 0) mantissa |= 1ull << 62;  // quiet NaN
    }
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &mantissa, 8);
    std::memcpy(bytes + 8, &signExponent, 2);
    Real v;
    std::memcpy(&v, bytes, sizeof v < sizeof bytes ? sizeof v : sizeof bytes);
    return v;
  }

  // A double's value, widened: the "ordinary" numbers a client passes.
  Real DoubleReal() {
    std::uint64_t bits = U32();
    bits = bits << 32 | U32();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return static_cast<Real>(d);
  }

  // Mostly ordinary numbers, sometimes any extended real.
  Real MixedReal() {
    const std::uint8_t kind = Byte();
    if (kind < 32) return AnyReal();
    if (kind < 96) return DoubleReal();
    // A small decimal-ish value: an integer over a power of ten.
    const std::int64_t n = Range(-100000000, 100000000);
    return static_cast<Real>(n) / std::pow(10.0L, static_cast<Real>(Range(0, 8)));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fuzzing
