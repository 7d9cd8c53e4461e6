#!/usr/bin/env python3
"""Independent reference for the plane geometry's extended-precision results.

Every operation of the geometry routines is redone on exact rationals and
rounded to the nearest 80-bit extended real (64-bit significand, ties to
even), in the order the C++ code evaluates it; square roots are correctly
rounded, as the x87 fsqrt instruction is. Inputs written as decimals stand
for the extended value nearest to them, as a long double literal does.

Prints the expected values as C++ hex-float literals, for pinning in
tests/geometry_test.cpp:  python3 tools/geometry_reference.py

It also gives the exact common points of two circles by the rule of
IntersectCircles (exact_circle_points), as 24-digit decimals for the table of
edge cases in tests/geometry_test.cpp.
"""

from decimal import Decimal, localcontext
from fractions import Fraction as F
from math import isqrt

DIGITS = 64  # significand bits of the extended format


def rnd(x):
    """The extended real nearest to the rational x (ties to even)."""
    x = F(x)
    if x == 0:
        return F(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while True:  # find e with 2^(DIGITS-1) <= x * 2^(DIGITS-1-e) < 2^DIGITS
        m = x * F(2) ** (DIGITS - 1 - e)
        if m >= 2**DIGITS:
            e += 1
        elif m < 2 ** (DIGITS - 1):
            e -= 1
        else:
            break
    q, r = divmod(m.numerator, m.denominator)
    rest = F(r, m.denominator)
    if rest > F(1, 2) or (rest == F(1, 2) and q % 2 == 1):
        q += 1
    return sign * F(q) / F(2) ** (DIGITS - 1 - e)


def lit(decimal):
    """The value of the long double literal `decimal`L."""
    return rnd(F(decimal))


def add(a, b): return rnd(a + b)
def sub(a, b): return rnd(a - b)
def mul(a, b): return rnd(a * b)
def div(a, b): return rnd(a / b)


def sqrt(x):
    """Correctly rounded square root of an extended real x >= 0."""
    x = F(x)
    if x == 0:
        return F(0)
    k = 0
    while True:  # scale so that the integer root has at least DIGITS+2 bits
        n = x * F(4) ** k
        if n.denominator == 1 and isqrt(n.numerator).bit_length() >= DIGITS + 2:
            break
        k += 1
    n = n.numerator
    s = isqrt(n)
    # The root lies in [s, s+1); s has spare bits below the rounding point,
    # so s + 1/2 stands for any inexact value in between.
    root = F(s) if s * s == n else F(s) + F(1, 2)
    return rnd(root / F(2) ** k)


LENGTH_TOLERANCE = lit("1e-12") + F(1, 2**103)  # one ulp above (ulp at 2^-40)
SOLVER_TOLERANCE = lit("1e-6")


def is_near_zero(a, eps): return eps > abs(a)
def vector_length(v): return sqrt(add(add(mul(v[0], v[0]), mul(v[1], v[1])), LENGTH_TOLERANCE))


def scale_to_length(v, length):
    L = vector_length(v)
    return (mul(div(v[0], L), length), mul(div(v[1], L), length))


def subtract(u, v): return (sub(u[0], v[0]), sub(u[1], v[1]))
def combine(a, b, u, v): return (add(mul(a, u[0]), mul(b, v[0])), add(mul(a, u[1]), mul(b, v[1])))
def dot(u, v): return add(mul(u[0], v[0]), mul(u[1], v[1]))
def point_on_line(line, t): return combine(F(1), t, line[0], line[1])


def line_from_equation(a, b, c):
    d = scale_to_length((b, -a), F(1))
    if is_near_zero(b, LENGTH_TOLERANCE):
        p = (div(c, a), F(0))
    else:
        p = (F(0), div(c, b))
    return (p, d)


def solve_quadratic(a, b, c):
    eps = SOLVER_TOLERANCE
    if is_near_zero(a, eps):
        if is_near_zero(b, eps):
            return (0, None, None)
        t = div(-c, b)
        return (1, t, t)
    delta = sub(mul(b, b), mul(mul(a, F(4)), c))
    if is_near_zero(delta, eps):
        t = div(div(-b, F(2)), a)
        return (1, t, t)
    if delta > 0:
        s = sqrt(delta)
        t1 = div(div(add(-b, s), F(2)), a)
        t2 = div(div(sub(-b, s), F(2)), a)
        if t2 < t1:
            t1, t2 = t2, t1
        return (2, t1, t2)
    return (0, None, None)


def intersect_line_circle(line, circle):
    w = subtract(line[0], circle[0])
    ww, wd = dot(w, w), dot(w, line[1])
    count, t1, t2 = solve_quadratic(F(1), mul(wd, F(2)), sub(ww, mul(circle[1], circle[1])))
    if count == 0:
        return (0, None, None, None, None)
    return (count, t1, t2, point_on_line(line, t1), point_on_line(line, t2))


def radical_line_equation(c1, c2):
    (x1, y1), r1 = c1
    (x2, y2), r2 = c2
    A = sub(mul(x2, F(2)), mul(x1, F(2)))
    B = sub(mul(y2, F(2)), mul(y1, F(2)))
    C = sub(add(sub(add(sub(mul(x2, x2), mul(x1, x1)), mul(y2, y2)), mul(y1, y1)), mul(r1, r1)), mul(r2, r2))
    return (A, B, C)


def intersect_circles(c1, c2):
    line = line_from_equation(*radical_line_equation(c1, c2))
    return line, intersect_line_circle(line, c1)


def exact_circle_points(c1, c2):
    """(count, points) of two circles ((x, y), r) of exact values by the rule:
    crossing circles meet in two points unless the half chord is at most
    1e-9 (R1 + R2), then at the foot of the radical line on the centre line;
    circles that do not cross touch while their gap is at most that share, at
    the middle of their nearest points on the centre line. Concentric ones
    have none. Points as 50-digit Decimals, in the order of the radical line's
    direction."""
    (x1, y1), r1 = c1
    (x2, y2), r2 = c2
    dx, dy = x2 - x1, y2 - y1
    d2 = dx * dx + dy * dy
    if d2 == 0:
        return 0, []
    S, s = r1 + r2, abs(r1 - r2)
    tol = F(1, 10**9) * S
    with localcontext() as ctx:
        ctx.prec = 50

        def dec(x):
            return Decimal(x.numerator) / Decimal(x.denominator)
        d = dec(d2).sqrt()
        ux, uy = dec(dx) / d, dec(dy) / d
        if s * s < d2 < S * S:
            a = (dec(d2) + dec(r1 * r1 - r2 * r2)) / (2 * d)
            fx, fy = dec(x1) + a * ux, dec(y1) + a * uy
            h2 = (S * S - d2) * (d2 - s * s) / (4 * d2)
            if h2 <= tol * tol:
                return 1, [(fx, fy)]
            h = dec(h2).sqrt()
            return 2, [(fx - h * uy, fy + h * ux), (fx + h * uy, fy - h * ux)]
        if d2 >= S * S:
            if d2 > (S + tol) ** 2:
                return 0, []
            m = (dec(r1 - r2) + d) / 2
        else:
            if s - tol > 0 and d2 < (s - tol) ** 2:
                return 0, []
            m = (dec(S) + d) / 2 if r1 >= r2 else (d - dec(S)) / 2
        return 1, [(dec(x1) + m * ux, dec(y1) + m * uy)]


def literal(text):
    """A C++ literal's value: a decimal as its nearest extended real, or a
    hex-float (0x1.<hex>p<exp>) exactly."""
    if text.startswith(("0x", "-0x")):
        sign = -1 if text.startswith("-") else 1
        mantissa, exponent = text.lstrip("-")[2:].split("p")
        whole, _, frac = mantissa.partition(".")
        return sign * F(int(whole + frac, 16), 16 ** len(frac)) * F(2) ** int(exponent)
    return lit(text)


def hexlit(x):
    """x as a C++ long double hex-float literal, 0x1.<hex>p<exp>L."""
    x = F(x)
    if x == 0:
        return "0.0L"
    sign = "-" if x < 0 else ""
    x, e = abs(x), 0
    while x >= 2:
        x, e = x / 2, e + 1
    while x < 1:
        x, e = x * 2, e - 1
    m = x * 2 ** (DIGITS - 1)
    assert m.denominator == 1, "not an extended real"
    frac = ((m.numerator - 2 ** (DIGITS - 1)) << 1)  # 63 fraction bits in 16 hex digits
    digits = ("%016x" % frac).rstrip("0")
    return f"{sign}0x1{'.' + digits if digits else ''}p{e:+d}L"


def show(name, value):
    if isinstance(value, tuple):
        print(f"{name:34} {{{', '.join(hexlit(v) for v in value)}}}")
    else:
        print(f"{name:34} {hexlit(value)}")


def main():
    show("length tolerance", LENGTH_TOLERANCE)
    show("solver tolerance", SOLVER_TOLERANCE)
    show("1.6L", lit("1.6"))
    show("VectorLength (3,4)", vector_length((F(3), F(4))))
    show("VectorLength (0,0)", vector_length((F(0), F(0))))
    show("ScaleToLength (3,4) to 10", scale_to_length((F(3), F(4)), F(10)))
    show("ScaleToLength (1,0) to 1", scale_to_length((F(1), F(0)), F(1)))

    for name, (a, b, c) in [("(0, 2, 6)", (F(0), F(2), F(6))),
                            ("(3, 0, 6)", (F(3), F(0), F(6))),
                            ("(1, 1, 2)", (F(1), F(1), F(2))),
                            ("(1e-13, 1, 5)", (lit("1e-13"), F(1), F(5))),
                            ("(1, 1e-13, 5)", (F(1), lit("1e-13"), F(5))),
                            ("(-12.8, -2.2, 42.4)", (lit("-12.8"), lit("-2.2"), lit("42.4")))]:
        p, d = line_from_equation(a, b, c)
        show("LineFromEquation" + name + " P", p)
        show("LineFromEquation" + name + " D", d)

    one = F(1)
    for name, c in [("c = 1 + 2e-7", add(one, lit("2e-7"))), ("c = 1 - 3e-7", sub(one, lit("3e-7")))]:
        delta = sub(mul(F(2), F(2)), mul(F(4), c))
        count, t1, t2 = solve_quadratic(one, F(2), c)
        show("SolveQuadratic(1, 2, c) " + name + " delta", delta)
        print(f"{'  count':34} {count}")
        show("  t1, t2", (t1, t2))

    c1 = ((lit("1.6"), lit("0.4")), lit("7.2"))
    c2 = ((lit("-4.8"), lit("-0.7")), lit("5.5"))
    show("demo radical equation A, B, C", radical_line_equation(c1, c2))
    for name, (a, b) in [("demo", (c1, c2)), ("demo swapped", (c2, c1))]:
        line, (count, t1, t2, s1, s2) = intersect_circles(a, b)
        show(name + " radical P", line[0])
        show(name + " radical D", line[1])
        print(f"{'  count':34} {count}")
        show("  t1, t2", (t1, t2))
        show("  S1", s1)
        show("  S2", s2)
        for label, s in (("S1", s1), ("S2", s2)):
            for cname, circ in (("circle 1", c1), ("circle 2", c2)):
                dx, dy = s[0] - circ[0][0], s[1] - circ[0][1]
                print(f"  {label} on {cname}: exact |S-M|^2 - R^2 = {float(dx * dx + dy * dy - circ[1] ** 2):.3e}")

    print("exact common points (IntersectCircles' rule):")
    for first, second in [(("0", "0", "1"), ("1e-10", "0", "1")),
                          (("0", "0", "1"), ("1e-13", "1e-13", "1")),
                          (("0", "0", "5"), ("0", "2e-9", "5.000000001")),
                          (("0", "0", "1000000"), ("1.000001", "0", "999999")),
                          (("0", "0", "2"), ("1e-20", "1e-20", "2.000000000000000001")),
                          (("0", "0", "1"), ("0x1.fffffffffffffffep+0", "0", "1")),
                          (("0", "0", "1"), ("2.000000001", "0", "1")),
                          (("0", "0", "1"), ("2.000000003", "0", "1")),
                          (("0", "0", "2"), ("0.999999999", "0", "1")),
                          (("0", "0", "1"), ("0", "-1e-12", "1.000000000002")),
                          (("0", "0", "2"), ("0.999999995", "0", "1")),
                          (("0", "0", "0.7"), ("1.3", "0", "0.6")),
                          (("0", "0", "1.3"), ("0.6", "0", "0.7")),
                          (("0.1", "0.2", "0.3"), ("0.46", "0.68", "0.3")),
                          (("0", "0", "5"), ("6", "8", "5"))]:
        c1 = ((literal(first[0]), literal(first[1])), literal(first[2]))
        c2 = ((literal(second[0]), literal(second[1])), literal(second[2]))
        count, points = exact_circle_points(c1, c2)
        shown = "  ".join("(%s, %s)" % (format(x, ".24g"), format(y, ".24g")) for x, y in points)
        print(f"  {','.join(first)} {','.join(second)}: {count} {shown}")

    apart = (((F(0), F(0)), F(5)), ((F(8), F(0)), F(5)))
    line, (count, t1, t2, s1, s2) = intersect_circles(*apart)
    show("(0,0,5) with (8,0,5) radical P", line[0])
    show("  radical D", line[1])
    print(f"{'  count':34} {count}")
    show("  S1", s1)
    show("  S2", s2)


if __name__ == "__main__":
    main()
