// Where a segment enters a window, in exact integer arithmetic on the values
// as they are: the clipper's answer where its own crossing formula fails.

#include "plot/clip_exact.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plot {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;
using Limbs = std::vector<u64>;  // least significant first, no zero limb on top

// ------------------------------------------------------------ magnitudes

void DropTopZeroLimbs(Limbs& v) {
  while (!v.empty() && v.back() == 0) v.pop_back();
}

int CompareMagnitude(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limbs AddMagnitude(const Limbs& a, const Limbs& b) {
  const Limbs& longer = a.size() >= b.size() ? a : b;
  const Limbs& shorter = a.size() >= b.size() ? b : a;
  Limbs sum(longer.size() + 1, 0);
  u128 carry = 0;
  for (std::size_t i = 0; i < longer.size(); ++i) {
    carry += static_cast<u128>(longer[i]) + (i < shorter.size() ? shorter[i] : 0u);
    sum[i] = static_cast<u64>(carry);
    carry >>= 64;
  }
  sum[longer.size()] = static_cast<u64>(carry);
  DropTopZeroLimbs(sum);
  return sum;
}

// a - b for a >= b, in place.
void SubtractMagnitudeInPlace(Limbs& a, const Limbs& b) {
  u64 borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const u64 subtrahend = i < b.size() ? b[i] : 0u;
    if (i >= b.size() && borrow == 0) break;
    const u64 d = a[i] - subtrahend - borrow;
    borrow = (a[i] < subtrahend || (a[i] == subtrahend && borrow != 0)) ? 1 : 0;
    a[i] = d;
  }
  DropTopZeroLimbs(a);
}

Limbs SubtractMagnitude(Limbs a, const Limbs& b) {
  SubtractMagnitudeInPlace(a, b);
  return a;
}

Limbs MultiplyMagnitude(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs product(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    u128 carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      carry += static_cast<u128>(a[i]) * b[j] + product[i + j];
      product[i + j] = static_cast<u64>(carry);
      carry >>= 64;
    }
    product[i + b.size()] = static_cast<u64>(carry);
  }
  DropTopZeroLimbs(product);
  return product;
}

Limbs ShiftLeft(const Limbs& a, int bits) {
  if (a.empty()) return {};
  const std::size_t words = static_cast<std::size_t>(bits / 64);
  const int rest = bits % 64;
  Limbs shifted(a.size() + words + 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const u128 v = static_cast<u128>(a[i]) << rest;
    shifted[i + words] |= static_cast<u64>(v);
    shifted[i + words + 1] |= static_cast<u64>(v >> 64);
  }
  DropTopZeroLimbs(shifted);
  return shifted;
}

void HalveInPlace(Limbs& a) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = (a[i] >> 1) | (i + 1 < a.size() ? a[i + 1] << 63 : 0u);
  }
  DropTopZeroLimbs(a);
}

int BitLength(const Limbs& a) {
  if (a.empty()) return 0;
  return static_cast<int>(64 * (a.size() - 1)) + 64 - __builtin_clzll(a.back());
}

// ------------------------------------------------------- signed integers

// sign * limbs * 2^(64 low), the lowest limb not zero: the zero limbs at the
// bottom are left out, so that a product of a wide number (a difference of
// values far apart in magnitude) and a narrow one costs the wide one's
// length, not the whole spread squared.
struct ExactInt {
  bool negative = false;
  int low = 0;
  Limbs limbs;
};

ExactInt Normalised(bool negative, int low, Limbs limbs) {
  std::size_t zeros = 0;
  while (zeros < limbs.size() && limbs[zeros] == 0) ++zeros;
  if (zeros == limbs.size()) return {};
  limbs.erase(limbs.begin(), limbs.begin() + static_cast<std::ptrdiff_t>(zeros));
  return {negative, low + static_cast<int>(zeros), std::move(limbs)};
}

int Sign(const ExactInt& a) { return a.limbs.empty() ? 0 : (a.negative ? -1 : 1); }

ExactInt Negate(ExactInt a) {
  if (!a.limbs.empty()) a.negative = !a.negative;
  return a;
}

// The limbs of a with its bottom at `low` (at most a.low).
Limbs Aligned(const ExactInt& a, int low) {
  Limbs limbs(static_cast<std::size_t>(a.low - low), 0);
  limbs.insert(limbs.end(), a.limbs.begin(), a.limbs.end());
  return limbs;
}

ExactInt Add(const ExactInt& a, const ExactInt& b) {
  if (a.limbs.empty()) return b;
  if (b.limbs.empty()) return a;
  const int low = a.low < b.low ? a.low : b.low;
  const Limbs x = a.low == low ? a.limbs : Aligned(a, low);
  const Limbs y = b.low == low ? b.limbs : Aligned(b, low);
  if (a.negative == b.negative) return Normalised(a.negative, low, AddMagnitude(x, y));
  const int order = CompareMagnitude(x, y);
  if (order == 0) return {};
  if (order > 0) return Normalised(a.negative, low, SubtractMagnitude(x, y));
  return Normalised(b.negative, low, SubtractMagnitude(y, x));
}

ExactInt Subtract(const ExactInt& a, const ExactInt& b) { return Add(a, Negate(b)); }

ExactInt Multiply(const ExactInt& a, const ExactInt& b) {
  if (a.limbs.empty() || b.limbs.empty()) return {};
  return Normalised(a.negative != b.negative, a.low + b.low, MultiplyMagnitude(a.limbs, b.limbs));
}

// A finite real: |v| = significand * 2^exponent.
struct Binary {
  bool negative;
  u64 significand;  // odd, or 0
  int exponent;     // of the lowest set bit
};

Binary Decompose(Real v) {
  if (v == 0.0L) return {false, 0, 0};
  int exponent = 0;
  const Real fraction = std::frexp(std::fabs(v), &exponent);  // [0.5, 1), exact
  u64 significand = static_cast<u64>(std::ldexp(fraction, 64));
  exponent -= 64;
  const int zeros = __builtin_ctzll(significand);
  significand >>= zeros;
  exponent += zeros;
  return {v < 0.0L, significand, exponent};
}

// The real as the integer v / 2^base; base is at most the exponent of v's
// lowest set bit, so the integer is exact.
ExactInt ToExactInt(const Binary& b, int base) {
  if (b.significand == 0) return {};
  const int shift = b.exponent - base;
  return Normalised(b.negative, shift / 64, ShiftLeft(Limbs{b.significand}, shift % 64));
}

// num / den * 2^base (den > 0), rounded to the nearest extended real, ties to
// even, subnormals included.
Real Nearest(const ExactInt& num, const ExactInt& den, int base) {
  if (Sign(num) == 0) return 0.0L;
  base += 64 * (num.low - den.low);
  Limbs x = num.limbs;
  Limbs y = den.limbs;
  // Scaled so that the quotient q = floor(x / y) has 66 or 67 bits.
  const int k = 66 - (BitLength(x) - BitLength(y));
  if (k > 0) x = ShiftLeft(x, k);
  if (k < 0) y = ShiftLeft(y, -k);
  u128 q = 0;
  Limbs step = ShiftLeft(y, 67);
  for (int i = 67; i >= 0; --i) {
    if (CompareMagnitude(x, step) >= 0) {
      SubtractMagnitudeInPlace(x, step);
      q |= static_cast<u128>(1) << i;
    }
    HalveInPlace(step);
  }
  const bool sticky = !x.empty();
  // The value is (q + sticky part) * 2^low; its last place is 2^ulp.
  const int low = base - k;
  const u64 high = static_cast<u64>(q >> 64);
  const int bits = high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<u64>(q));
  constexpr int kLowestUlp = -16445;  // the smallest subnormal's exponent
  int ulp = low + bits - 64;
  if (ulp < kLowestUlp) ulp = kLowestUlp;
  const int drop = ulp - low;  // at least 2
  u128 r = 0;
  bool up = false;
  // From 70 bits dropped on, the value lies below half the smallest
  // subnormal: it rounds to 0.
  if (drop < 70) {
    r = q >> drop;
    const u128 rest = q & ((static_cast<u128>(1) << drop) - 1);
    const u128 half = static_cast<u128>(1) << (drop - 1);
    up = rest > half || (rest == half && (sticky || (r & 1) != 0));
  }
  r += up ? 1 : 0;
  // r is at most 2^64: halved, doubled and its last bit added, exactly.
  const Real magnitude =
      std::ldexp(static_cast<Real>(static_cast<u64>(r >> 1)) * 2.0L + static_cast<Real>(static_cast<u64>(r & 1)), ulp);
  return num.negative ? -magnitude : magnitude;
}

// ------------------------------------------------------ the segment's part

// A parameter along the segment, num / den with den > 0.
struct Ratio {
  ExactInt num;
  ExactInt den;
};

bool Less(const Ratio& a, const Ratio& b) { return Sign(Subtract(Multiply(a.num, b.den), Multiply(b.num, a.den))) < 0; }

enum class Edge { None, Left, Right, Bottom, Top };

}  // namespace

bool ExactSegmentEntry(Point a, Point b, const WorldRect& w, Point& entry) {
  const Real values[8] = {a.x, a.y, b.x, b.y, w.xmin, w.ymin, w.xmax, w.ymax};
  Binary parts[8];
  int base = INT_MAX;
  for (int i = 0; i < 8; ++i) {
    parts[i] = Decompose(values[i]);
    if (parts[i].significand != 0 && parts[i].exponent < base) base = parts[i].exponent;
  }
  if (base == INT_MAX) base = 0;
  ExactInt v[8];
  for (int i = 0; i < 8; ++i) v[i] = ToExactInt(parts[i], base);
  const ExactInt& ax = v[0];
  const ExactInt& ay = v[1];
  const ExactInt& xmin = v[4];
  const ExactInt& ymin = v[5];
  const ExactInt& xmax = v[6];
  const ExactInt& ymax = v[7];
  const ExactInt dx = Subtract(v[2], ax);
  const ExactInt dy = Subtract(v[3], ay);

  // Liang and Barsky's clip: the segment is a + t (b - a), 0 <= t <= 1, and
  // each edge bounds t as p t <= q. It enters the window at the largest bound
  // from below and leaves it at the smallest bound from above.
  struct Bound {
    ExactInt p;
    ExactInt q;
    Edge edge;
  };
  const Bound bounds[4] = {
      {Negate(dx), Subtract(ax, xmin), Edge::Left},
      {dx, Subtract(xmax, ax), Edge::Right},
      {Negate(dy), Subtract(ay, ymin), Edge::Bottom},
      {dy, Subtract(ymax, ay), Edge::Top},
  };
  const ExactInt one{false, 0, {1}};
  Ratio enter{{}, one};
  Ratio leave{one, one};
  Edge enterEdge = Edge::None;
  for (const Bound& bound : bounds) {
    const int s = Sign(bound.p);
    if (s == 0) {
      if (Sign(bound.q) < 0) return false;  // parallel to the edge, outside it
      continue;
    }
    const Ratio t = s < 0 ? Ratio{Negate(bound.q), Negate(bound.p)} : Ratio{bound.q, bound.p};
    if (s < 0) {
      if (Less(enter, t)) {
        enter = t;
        enterEdge = bound.edge;
      }
    } else if (Less(t, leave)) {
      leave = t;
    }
  }
  if (Less(leave, enter)) return false;
  switch (enterEdge) {
    case Edge::None:
      entry = a;
      break;
    case Edge::Left:
    case Edge::Right:
      entry.x = enterEdge == Edge::Left ? w.xmin : w.xmax;
      entry.y = Nearest(Add(Multiply(ay, enter.den), Multiply(enter.num, dy)), enter.den, base);
      break;
    case Edge::Bottom:
    case Edge::Top:
      entry.y = enterEdge == Edge::Bottom ? w.ymin : w.ymax;
      entry.x = Nearest(Add(Multiply(ax, enter.den), Multiply(enter.num, dx)), enter.den, base);
      break;
  }
  return true;
}

}  // namespace plot
