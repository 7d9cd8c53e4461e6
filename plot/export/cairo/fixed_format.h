// Numbers in fixed notation as printf's "%.Nf" writes them, without printf:
// the document writer prints thousands of coordinates, and glibc's printf
// spends most of a document's time on them (its exact long arithmetic for
// every digit). The digits are the same: the exact binary value rounded to
// N decimals, ties to even, as printf rounds in the default rounding mode.
#pragma once

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plot::modules {

namespace fixed_detail {

// d = m * 2^e exactly, m a whole number below 2^53 (d finite, not 0).
inline void Split(double d, std::uint64_t& m, int& e) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(d), &exponent);  // in [0.5, 1)
  m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e = exponent - 53;
}

// The value rounded to `precision` decimals as a whole number of
// 10^-precision, when it is below 2^64 and the arithmetic below is exact;
// false otherwise.
inline bool ScaledInteger(double d, int precision, std::uint64_t& q) {
  if (d == 0) {
    q = 0;
    return true;
  }
  std::uint64_t m = 0;
  int e = 0;
  Split(d, m, e);
  unsigned __int128 n = m;                     // below 2^53
  for (int i = 0; i < precision; ++i) n *= 5;  // below 2^53 * 5^18 < 2^95
  const int shift = e + precision;             // d * 10^p = n * 2^shift
  unsigned __int128 whole = 0;
  if (shift >= 0) {
    if (shift > 30) return false;  // may leave 64 bits: the general path
    whole = n << shift;
  } else if (-shift >= 100) {
    whole = 0;  // below a half: rounds to 0
  } else {
    const int k = -shift;
    whole = n >> k;
    const unsigned __int128 rest = n - (whole << k);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }
  if (whole > UINT64_MAX) return false;
  q = static_cast<std::uint64_t>(whole);
  return true;
}

}  // namespace fixed_detail

// Writes d with `precision` decimals into buffer as snprintf(buffer, size,
// "%.*f", precision, d) would and returns the same length; false (nothing
// written) where printf's own answer is needed: a value that is not finite,
// a precision outside 0..60, or a rounding mode other than to nearest.
inline bool FormatFixed(char* buffer, std::size_t size, double d, int precision, int& length) {
  if (!std::isfinite(d) || precision < 0 || precision > 60 || std::fegetround() != FE_TONEAREST) return false;
  // The longest: a sign, 309 digits, the point and 60 decimals.
  char text[400];
  char* end = text;
  std::uint64_t q = 0;
  if (precision <= 18 && fixed_detail::ScaledInteger(d, precision, q)) {
    // The whole number's digits, with printf's zeros in front so that at
    // least one stands before the point.
    char digits[48];
    char* first = digits + 24;
    const char* last = std::to_chars(first, digits + sizeof digits, q).ptr;
    while (last - first < precision + 1) *--first = '0';
    const auto wholeDigits = static_cast<std::size_t>(last - first - precision);
    if (std::signbit(d)) *end++ = '-';
    std::memcpy(end, first, wholeDigits);
    end += wholeDigits;
    if (precision > 0) {
      *end++ = '.';
      std::memcpy(end, first + wholeDigits, static_cast<std::size_t>(precision));
      end += precision;
    }
  } else {
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return false;
    end = r.ptr;
  }
  const auto n = static_cast<std::size_t>(end - text);
  if (size > 0) {
    const std::size_t kept = n < size ? n : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
  }
  length = static_cast<int>(n);
  return true;
}

}  // namespace plot::modules
