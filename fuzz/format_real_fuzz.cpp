// FormatReal against a reference built on the C library's decimal digits:
// snprintf("%.17Le") gives a value's first 18 significant digits, correctly
// rounded; the reference rounds those digits at the requested decimals,
// halves away from zero, by hand, writes sign, integer part, point and
// decimals, pads to the width and cuts to 10 characters; when the digits
// reach 10^36 it writes the exponent form; NaN and the infinities are their names, padded.
// Any value, any width, any number of decimals.
//
// Faults: masked (see fuzz_input.h), and none may be raised: the report
// formats whatever the program computed, with the faults unmasked.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/format.h"
#include "fuzz/fuzz_input.h"

namespace {

using fuzzing::Check;
using fuzzing::Real;

constexpr std::size_t kCut = 10;

// The first 10 characters of `blanks` blanks followed by `head` and then
// `zeros` zeros - where head + zeros is the whole text and only its start is
// ever made.
std::string PadAndCut(const std::string& head, std::uint64_t zeros, long long width) {
  const std::uint64_t length = head.size() + zeros;
  const std::uint64_t blanks =
      width > 0 && static_cast<std::uint64_t>(width) > length ? static_cast<std::uint64_t>(width) - length : 0;
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(blanks, kCut)), ' ');
  for (char c : head) {
    if (out.size() == kCut) break;
    out.push_back(c);
  }
  while (out.size() < kCut && zeros-- > 0) out.push_back('0');
  return out;
}

std::string Reference(Real value, int width, int decimals) {
  if (std::isnan(value)) return PadAndCut("NAN", 0, width);
  if (std::isinf(value)) return PadAndCut(value < 0 ? "-INF" : "INF", 0, width);
  const bool negative = value < 0;
  const Real magnitude = std::fabs(value);

  // The 18 digits decide the form: from 1.00000000000000000e+36 on it is the
  // exponent form (also for the values just below 10^36 that round up).
  char first[64];
  std::snprintf(first, sizeof first, "%.17Le", magnitude);
  if (std::stoi(std::string(std::strchr(first, 'e') + 1)) >= 36) {
    const std::string s = first;
    const std::size_t at = s.find('e');
    const int exponent = std::stoi(s.substr(at + 1));
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return PadAndCut(std::string(1, negative ? '-' : ' ') + s.substr(0, at) + tail, 0, width);
  }

  // The 18 digits d[0..17] and the weight 10^top of the first.
  char e[64];
  std::snprintf(e, sizeof e, "%.17Le", magnitude);
  std::string digits = std::string(1, e[0]) + std::string(e + 2, 17);
  int top = std::stoi(std::string(std::strchr(e, 'e') + 1));
  if (magnitude == 0.0L) top = 0;
  // The digit of weight 10^w (0 beyond the 18).
  auto digit = [&](long long w) -> int {
    const long long i = top - w;
    return i >= 0 && i < 18 ? digits[static_cast<std::size_t>(i)] - '0' : 0;
  };
  const long long d = decimals < 0 ? 0 : decimals;
  const long long high = std::max(top, 0);
  // The kept digits from 10^high down to 10^-d. Below 10^(top - 17) every
  // digit is zero and nothing rounds, so only the digits down to there are
  // made; the rest are zeros to pad with.
  const long long madeDown = std::min<long long>(d, std::max<long long>(0, 18 - top) + 1);
  std::vector<int> kept;
  for (long long w = high; w >= -madeDown; --w) kept.push_back(digit(w));
  // Round half away from zero on the first dropped digit.
  if (digit(-d - 1) >= 5) {
    long long i = static_cast<long long>(kept.size()) - 1;
    // With more decimals than made, the last kept digit is a zero beyond
    // the made ones: nothing to round then (the dropped digit is 0).
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == 9) kept[static_cast<std::size_t>(i--)] = 0;
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      kept.insert(kept.begin(), 1);
    }
  }
  const std::size_t integerDigits = kept.size() - static_cast<std::size_t>(madeDown);
  std::string head;
  if (negative) head.push_back('-');
  for (std::size_t i = 0; i < integerDigits; ++i) head.push_back(static_cast<char>('0' + kept[i]));
  if (d > 0) head.push_back('.');
  for (std::size_t i = integerDigits; i < kept.size(); ++i) head.push_back(static_cast<char>('0' + kept[i]));
  return PadAndCut(head, static_cast<std::uint64_t>(d - madeDown), width);
}

int TakeCount(fuzzing::Input& in) {
  // Mostly the small widths and decimals of a report, sometimes any int.
  const std::uint8_t kind = in.Byte();
  if (kind < 200) return kind % 24 - 3;
  return in.I32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  const Real value = in.MixedReal();
  const int width = TakeCount(in);
  const int decimals = TakeCount(in);
  fuzzing::StartMasked();
  const std::string got = demo::FormatReal(value, width, decimals);
  Check(fuzzing::RaisedFaults() == 0, "FormatReal raised a fault flag");
  Check(got.size() <= kCut, "longer than 10 characters");
  const std::string want = Reference(value, width, decimals);
  if (got != want) {
    std::fprintf(stderr, "FormatReal(%.21Lg, %d, %d) = \"%s\", reference \"%s\"\n", value, width, decimals, got.c_str(),
                 want.c_str());
    fuzzing::Fail("FormatReal differs from the reference");
  }
  return 0;
}
