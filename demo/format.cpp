// FormatReal, the report's fixed-point numbers, and the report's own number
// forms that never cut a value or show it as zero; no fault may escape here.

#include "demo/format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/runtime/fp_mask.h"

namespace demo {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr int kDigits = 18;
constexpr u64 kTen17 = 100000000000000000ULL;
constexpr u64 kTen18 = 1000000000000000000ULL;

constexpr u64 Pow5(int n) {
  u64 r = 1;
  for (int i = 0; i < n; ++i) r *= 5;
  return r;
}

// A value's first 18 significant decimal digits, correctly rounded (ties to
// even), as the integer q with 10^17 <= q < 10^18 and value = q * 10^(p - 17).
struct Decimal18 {
  u64 q;
  int p;
};

// floor(m * 2^e * 10^s) and how the rest compares with one half (-1 below,
// 0 exactly half, 1 above), for the ranges the fixed-point form needs:
// |value| from 10^-13 up to the extended value nearest to 10^36, s from -19
// to 30.
struct Scaled {
  u128 floor;
  int rest;
};

Scaled Scale(u64 m, int e, int s) {
  if (s >= 0) {
    // m * 5^s * 2^(e + s): the product needs up to 132 bits, so it is kept
    // as a 64-bit high word and a 128-bit low part.
    const u128 five = s <= 27 ? static_cast<u128>(Pow5(s)) : static_cast<u128>(Pow5(27)) * Pow5(s - 27);
    const u128 lowProduct = static_cast<u128>(m) * static_cast<u64>(five);
    const u128 highProduct = static_cast<u128>(m) * static_cast<u64>(five >> 64);
    // X = highProduct * 2^64 + lowProduct = hi * 2^128 + lo.
    const u128 mid = (lowProduct >> 64) + static_cast<u64>(highProduct);
    const u128 lo = (mid << 64) | static_cast<u64>(lowProduct);
    const u128 hi = (mid >> 64) + (highProduct >> 64);
    // floor(X / 2^shift), and the rest against 2^(shift - 1). The shift lies
    // between 1 and 127 in the range served here.
    const int shift = -(e + s);
    const u128 floor = (lo >> shift) | (hi << (128 - shift));
    const u128 rest = lo & ((static_cast<u128>(1) << shift) - 1);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    return {floor, rest < half ? -1 : (rest == half ? 0 : 1)};
  }
  const u128 five = Pow5(-s);
  u128 num;
  u128 den;
  if (e + s >= 0) {
    num = static_cast<u128>(m) << (e + s);
    den = five;
  } else {
    num = m;
    den = five << (-(e + s));
  }
  const u128 floor = num / den;
  const u128 twice = (num % den) * 2;
  return {floor, twice < den ? -1 : (twice == den ? 0 : 1)};
}

[[gnu::always_inline]] inline Decimal18 ToDecimal18(Real magnitude) {
  int exp2 = 0;
  const Real fraction = std::frexp(magnitude, &exp2);  // [0.5, 1)
  const u64 m = static_cast<u64>(std::ldexp(fraction, 64));
  const int e = exp2 - 64;
  // First guess of the decimal exponent from the binary one, then corrected.
  int p = static_cast<int>(std::floor((exp2 - 1) * 0.30102999566398119521L));
  for (;;) {
    const Scaled sc = Scale(m, e, kDigits - 1 - p);
    if (sc.floor >= kTen18) {
      ++p;
      continue;
    }
    if (sc.floor < kTen17) {
      --p;
      continue;
    }
    u64 q = static_cast<u64>(sc.floor);
    if (sc.rest > 0 || (sc.rest == 0 && (q & 1u))) ++q;
    if (q == kTen18) {
      q = kTen17;
      ++p;
    }
    return {q, p};
  }
}

// More decimals than this change nothing but the number of zeros at the end:
// the 18 digits of a value handled in fixed-point form reach no further down
// than 10^-31, so from 32 decimals on nothing is rounded either.
constexpr int kMaxWrittenDecimals = 40;

// The text, followed by `zeros` more "0" characters, with blanks in front up
// to `width`, cut to its first 10 characters. Neither the blanks nor the
// zeros are made beyond what the cut keeps, so a width or a number of
// decimals in the millions costs nothing.
std::string PadAndCut(std::string_view text, int width, std::size_t zeros = 0) {
  const std::uint64_t length = static_cast<std::uint64_t>(text.size()) + zeros;
  const std::uint64_t blanks =
      width > 0 && length < static_cast<std::uint64_t>(width) ? static_cast<std::uint64_t>(width) - length : 0;
  std::string out;
  out.append(static_cast<std::size_t>(std::min<std::uint64_t>(blanks, kMaxNumberText)), ' ');
  out.append(text.substr(0, kMaxNumberText - out.size()));
  out.append(std::min(zeros, kMaxNumberText - out.size()), '0');
  return out;
}

// Exponent form: sign or blank, one digit, ".", 17 digits, "E", the sign and
// four digits of the exponent.
std::string ExponentForm(Real value, int width) {
  char buf[64];
  {
    // stdio on extended reals: a third-party call as far as faults go.
    platform::FpMaskGuard masked;
    std::snprintf(buf, sizeof buf, "%.17Le", static_cast<long double>(std::fabs(value)));
  }
  // buf is "d.ddddddddddddddddde+NNNN"
  const char* ePos = std::strchr(buf, 'e');
  const int exponent = ePos != nullptr ? std::atoi(ePos + 1) : 0;
  std::string text(1, value < 0 ? '-' : ' ');
  text.append(buf, ePos != nullptr ? static_cast<std::size_t>(ePos - buf) : std::strlen(buf));
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  text += tail;
  return PadAndCut(text, width);
}

}  // namespace

namespace {

// The fixed-point digits of |value| (not beyond 10^36 in its 18 digits) with
// `decimals` decimals, a "-" in front for a negative value, neither padded
// nor cut; `extraZeros` more zeros belong at its end (decimals beyond
// kMaxWrittenDecimals). `digits18` are ToDecimal18's digits of |value|
// when the caller has them already (they are the costly part), else null.
[[gnu::always_inline]] inline std::string FixedText(Real value, int decimals, std::size_t& extraZeros,
                                                     const Decimal18* digits18 = nullptr) {
  const bool negative = value < 0;
  const Real magnitude = std::fabs(value);
  if (decimals < 0) decimals = 0;
  extraZeros = decimals > kMaxWrittenDecimals ? static_cast<std::size_t>(decimals - kMaxWrittenDecimals) : 0;
  if (decimals > kMaxWrittenDecimals) decimals = kMaxWrittenDecimals;

  // digits[i] has the weight 10^(top - i); the kept part runs down to 10^-decimals.
  char digits[kDigits + 1];
  int top = 0;
  int count = 0;
  if (magnitude >= 1e-13L) {
    const Decimal18 d = digits18 != nullptr ? *digits18 : ToDecimal18(magnitude);
    u64 q = d.q;
    for (int i = kDigits - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + q % 10);
      q /= 10;
    }
    top = d.p;
    count = kDigits;
  }
  // Far below one unit of the last decimal shown: every kept digit is zero
  // whatever rounding happens (and 10^-13 is below half a unit of the 12th
  // decimal, the last one a 10-character text can show).

  // The text of the kept digits: integer part, then the decimals.
  // Positions: weight 10^k for k = max(top, 0) down to -decimals.
  const int high = top > 0 ? top : 0;
  const int keptDigits = high + decimals + 1;
  std::string kept(static_cast<std::size_t>(keptDigits), '0');
  for (int i = 0; i < count; ++i) {
    const int weight = top - i;
    const int pos = high - weight;
    if (weight >= -decimals && pos >= 0 && pos < keptDigits) kept[static_cast<std::size_t>(pos)] = digits[i];
  }
  // Half away from zero: the first dropped digit decides.
  const int firstDropped = top + decimals + 1;  // index into digits of weight 10^-(decimals+1)
  if (firstDropped >= 0 && firstDropped < count && digits[firstDropped] >= '5') {
    int i = keptDigits - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      kept.insert(kept.begin(), '1');
    }
  }
  const std::size_t integerDigits = kept.size() - static_cast<std::size_t>(decimals);
  std::string text;
  text.reserve(kept.size() + 2);
  if (negative) text.push_back('-');
  text.append(kept, 0, integerDigits);
  if (decimals > 0) {
    text.push_back('.');
    text.append(kept, integerDigits, std::string::npos);
  }
  return text;
}

// Whether the 18 digits of a value hold a non-zero digit below the last of
// `decimals` decimals.
bool HasDigitsBeyond(const Decimal18& d, int decimals) {
  u64 q = d.q;
  for (int i = kDigits - 1; i >= 0; --i, q /= 10) {
    const int weight = d.p - i;
    if (weight < -decimals && q % 10 != 0) return true;
  }
  return false;
}

// Significant digits of a fixed-point text: from its first non-zero digit
// to its end.
int SignificantDigits(const std::string& text) {
  int n = 0;
  bool started = false;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    if (c != '0') started = true;
    if (started) ++n;
  }
  return n;
}

}  // namespace

std::string FormatReal(Real value, int width, int decimals) {
  if (std::isnan(value)) return PadAndCut("NAN", width);
  if (std::isinf(value)) return PadAndCut(value < 0 ? "-INF" : "INF", width);
  const Real magnitude = std::fabs(value);
  // 10^36 itself lies above the extended value nearest to it: everything
  // beyond that value is at least 10^36.
  if (magnitude > 1e36L) return ExponentForm(value, width);
  // The 18 digits decide the form too: just below 10^36 they can round up
  // to 1.00000000000000000E+36 (1e36L itself does), and then the number is
  // written as the exponent form shows those digits.
  Decimal18 d{};
  if (magnitude >= 1e-13L) {
    d = ToDecimal18(magnitude);
    if (d.p >= 36) return ExponentForm(value, width);
  }
  std::size_t extraZeros = 0;
  const std::string text = FixedText(value, decimals, extraZeros, magnitude >= 1e-13L ? &d : nullptr);
  return PadAndCut(text, width, extraZeros);
}

namespace {

// The first 18 significant digits of any finite non-zero magnitude: exactly
// as ToDecimal18 has them within its range, from the C library's correctly
// rounded digits outside it.
Decimal18 AnyDecimal18(Real magnitude) {
  if (magnitude >= 1e-13L && magnitude <= 1e36L) return ToDecimal18(magnitude);
  char buf[64];
  {
    platform::FpMaskGuard masked;
    std::snprintf(buf, sizeof buf, "%.17Le", static_cast<long double>(magnitude));
  }
  // buf is "d.ddddddddddddddddde+NNNN"
  u64 q = 0;
  const char* c = buf;
  for (; *c != 'e' && *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') q = q * 10 + static_cast<u64>(*c - '0');
  }
  const int p = *c == 'e' ? std::atoi(c + 1) : 0;
  return {q, p};
}

}  // namespace

std::string ShortExponentForm(Real value) {
  const Decimal18 d = AnyDecimal18(std::fabs(value));
  const int exponent = d.p;
  const std::string sign = value < 0 ? "-" : "";
  const std::size_t tailSize = 2 + std::to_string(exponent < 0 ? -exponent : exponent).size();
  // As many digits as the field holds, and never fewer than three.
  const int room = static_cast<int>(kMaxNumberText) - static_cast<int>(sign.size() + tailSize) - 1;
  const int shown = room < kMinSignificantDigits ? kMinSignificantDigits : (room > kDigits ? kDigits : room);
  // Rounded to `shown` digits, halves away from zero, on the 18 digits.
  u64 divisor = 1;
  for (int i = 0; i < kDigits - shown; ++i) divisor *= 10;
  u64 q = d.q / divisor;
  if (divisor > 1 && d.q % divisor >= divisor / 2) ++q;
  int e = exponent;
  u64 limit = 1;
  for (int i = 0; i < shown; ++i) limit *= 10;
  if (q >= limit) {
    q /= 10;
    ++e;
  }
  std::string digits = std::to_string(q);
  const std::string finalTail = "E" + std::string(e < 0 ? "-" : "+") + std::to_string(e < 0 ? -e : e);
  std::string text = sign;
  text += digits[0];
  if (digits.size() > 1) {
    text += '.';
    text.append(digits, 1, std::string::npos);
  }
  return text + finalTail;
}

std::string ReportNumber(Real value, int decimals) {
  if (std::isnan(value) || std::isinf(value) || value == 0.0L) return FormatReal(value, kReportMinimumWidth, decimals);
  const Real magnitude = std::fabs(value);
  // The 18 digits, worked out once for every form tried below.
  const bool hasDigits = magnitude >= 1e-13L && magnitude <= 1e36L;
  Decimal18 d{};
  if (hasDigits) d = ToDecimal18(magnitude);
  const bool tooLarge = magnitude > 1e36L || (hasDigits && d.p >= 36);
  if (!tooLarge) {
    const Decimal18* digits18 = hasDigits ? &d : nullptr;
    std::size_t extraZeros = 0;
    std::string text = FixedText(value, decimals, extraZeros, digits18);
    // Shown whole: at least 1 in magnitude, and nothing beyond the decimals.
    const bool whole = magnitude >= 1.0L && !HasDigitsBeyond(d, decimals);
    const bool enough = SignificantDigits(text) >= kMinSignificantDigits || whole;
    if (!enough && hasDigits) {
      // More decimals, as many as three significant digits need.
      const int needed = kMinSignificantDigits - 1 - d.p;
      if (needed > decimals) text = FixedText(value, needed, extraZeros, digits18);
    }
    if (text.size() <= kMaxNumberText && (SignificantDigits(text) >= kMinSignificantDigits || whole)) {
      return PadAndCut(text, kReportMinimumWidth);
    }
  }
  return ShortExponentForm(value);
}

}  // namespace demo
