#!/usr/bin/env python3
"""Whole-scene check of the circles program against the rules of a scene.

Runs the built program on a scene (--circle1/--circle2/--scale/--origin/
--fit, optionally --portrait) with a screen trace and a plot job, and checks
what it drew and reported against this file's own computation of the rules:

- the intersection: the count from the exact geometry of the values as read
  (each decimal is the 80-bit extended real nearest to it), decided by the
  points, with tol = 1e-9 (R1 + R2): crossing circles (|R1 - R2| < d <
  R1 + R2) meet in two points unless the half chord is at most tol, then in
  one, the foot of the radical line on the centre line; circles that do not
  cross touch while their gap is at most tol, at the middle of their nearest
  points; identical circles; concentric circles of different radii meet
  nowhere. The points are computed with 120 decimal digits;
- the report: every number shown must be the true value to the digits it
  shows (the intersection points within 1e-12 of the scene's size,
  |M1| + |M2| + R1 + R2, more; a coordinate that is 0 shows as "0.000"),
  show at least three significant digits (a value of 1 or more shown whole
  is enough), never be zero unless the value is below that share, fit 10
  characters; no line is longer than 80 characters;
- the ticks: step = the smallest 1, 2, 5 x 10^k (each the extended real
  nearest to it) with step x scale >= 1 in extended arithmetic, half-length
  0.05 / scale; the ticks of every run, those left outside the window
  squeezed onto the frame once per run, compared on the screen with the
  program's within one pixel, in order;
- the green radical line: both ends on the window's border and on the true
  line (within a pixel), present exactly when the line crosses the window;
- the circles: this file's own drawing of them (the 81 vertices of each,
  each chord from the vertex before it, cut to the window exactly), against
  the screen trace, the picture (every white pixel but the report's text on
  a chord), the plot job (in the dialect the scene names, or PCL, HPGL2 and
  HPGL in turn) and the SVG and PDF documents of the page: every piece
  drawn lies on a circle's polyline, in order, and every chord inside is
  drawn;
- every screen point within 0..639 x 0..479, every plotter point on the page
  (landscape 0..10859 x 0..7909, portrait 0..7909 x 0..10859), the plot
  job no larger than three times the demonstration's.

The window's mapping is redone here in exact rationals rounded to extended
(and, for the ticks' parameters, to 40-bit significands).

  python3 tools/scene_check.py BINARY --random N [--seed S]
      (the scenes of a few known cases first, then N random ones)
  python3 tools/scene_check.py BINARY -- --circle1=0,0,5 --circle2=8,0.000001,5
Exit status 0 when every scene agrees; each disagreement is printed.
"""

import argparse
import decimal
import math
import os
import random
import re
import subprocess
import struct
import sys
import tempfile
import zlib
from fractions import Fraction as F

decimal.getcontext().prec = 120
D = decimal.Decimal

EXT = 64      # significand bits of the extended reals
REAL48 = 40   # significand bits of the ticks' 48-bit reals
TOUCH = F(1, 10**9)
POINT_SHARE = F(1, 10**12)   # of the scene's size: the points' promise, and the zero floor
DEMO = ("1.6", "0.4", "7.2"), ("-4.8", "-0.7", "5.5")


# ---------------------------------------------------------------- rounding

def rnd(x, bits=EXT):
    """The real of `bits` significand bits nearest to x, ties to even."""
    x = F(x)
    n, d = x.numerator, x.denominator
    if n == 0:
        return F(0)
    negative = n < 0
    n = -n if negative else n
    e = n.bit_length() - d.bit_length()   # 2^(e - 1) < x < 2^(e + 1)
    if (n << max(0, -e)) < (d << max(0, e)):
        e -= 1                             # now 2^e <= x < 2^(e + 1)
    shift = bits - 1 - e
    num, den = (n << shift, d) if shift >= 0 else (n, d << -shift)
    q, r = divmod(num, den)
    if 2 * r > den or (2 * r == den and q & 1):
        q += 1
    if negative:
        q = -q
    return F(q << -shift) if shift < 0 else F(q, 1 << shift)


def real48(x):
    """A 48-bit real: 40-bit significand, nothing below 2^-128 but zero."""
    v = rnd(x, REAL48)
    return v if abs(v) >= F(2) ** -128 else F(0)


def trunc(x):
    x = F(x)
    n = abs(x.numerator) // x.denominator
    return n if x >= 0 else -n


def to_dec(x):
    x = F(x)
    return D(x.numerator) / D(x.denominator)


# ---------------------------------------------------------------- geometry

def intersection(c1, c2):
    """('identical'|0|1|2, points as Decimals, ambiguous, size) of the exact
    circles. ambiguous: the half chord or the gap within a hair of tol, where
    either count will do."""
    (x1, y1, r1), (x2, y2, r2) = c1, c2
    dx, dy = x2 - x1, y2 - y1
    d2 = dx * dx + dy * dy
    size = (to_dec(x1 * x1 + y1 * y1).sqrt() + to_dec(x2 * x2 + y2 * y2).sqrt()
            + to_dec(r1 + r2))
    if d2 == 0:
        return ("identical" if r1 == r2 else 0), [], False, size
    S, s = r1 + r2, abs(r1 - r2)
    tol = TOUCH * S
    hair = F(1, 10**6)

    def near(square, of):   # square within a hair of of^2
        return abs(square - of * of) <= hair * of * of

    d = to_dec(d2).sqrt()
    ux, uy = to_dec(dx) / d, to_dec(dy) / d
    if s * s < d2 < S * S:
        h2 = (S * S - d2) * (d2 - s * s) / (4 * d2)
        a = (to_dec(d2) + to_dec(r1 * r1 - r2 * r2)) / (2 * d)
        fx, fy = to_dec(x1) + a * ux, to_dec(y1) + a * uy
        if h2 <= tol * tol:
            return 1, [(fx, fy)], near(h2, tol), size
        h = to_dec(h2).sqrt()
        return 2, [(fx + h * uy, fy - h * ux), (fx - h * uy, fy + h * ux)], near(h2, tol), size
    if d2 >= S * S:
        reach = S + tol                   # d - S <= tol
        ambiguous = near(d2, reach)
        if d2 > reach * reach:
            return 0, [], ambiguous, size
        m = (to_dec(r1 - r2) + d) / 2
    else:
        reach = s - tol                   # s - d <= tol
        ambiguous = reach > 0 and near(d2, reach)
        if reach > 0 and d2 < reach * reach:
            return 0, [], ambiguous, size
        m = (to_dec(S) + d) / 2 if r1 >= r2 else (d - to_dec(S)) / 2
    return 1, [(to_dec(x1) + m * ux, to_dec(y1) + m * uy)], ambiguous, size


# ---------------------------------------------------------------- window

K = rnd(F(7910, 10860))


def world(scale, xmin, ymin):
    half_w = rnd(rnd(F("9.85")) / rnd(scale * K))
    half_h = rnd(rnd(F("9.85")) / scale)
    width, height = half_w * 2, half_h * 2
    return dict(xmin=xmin, ymin=ymin, width=width, height=height,
                xmax=rnd(width + xmin), ymax=rnd(height + ymin))


def mapping(w, dw, dh, screen):
    """(offX, offY, sx, sy, area) of a device dw x dh (aspect 1)."""
    dwr, dhr = F(dw), F(dh)
    if rnd(dwr / dhr) >= rnd(w["width"] / w["height"]):
        sy = rnd(dhr / w["height"])
        sx = sy
        m = trunc(rnd(rnd(dwr - rnd(sx * w["width"])) / 2))
        area = (m, dw - m, 0, dh)      # left, right, low-y, high-y
    else:
        sx = rnd(dwr / w["width"])
        sy = sx
        m = trunc(rnd(rnd(dhr - rnd(sy * w["height"])) / 2))
        area = (0, dw, m, dh - m)
    offx = area[0] + trunc(rnd(-w["xmin"] * sx))
    if screen:   # y grows downwards: the bottom is dh - low
        offy = (dh - area[2]) - trunc(rnd(-w["ymin"] * sy))
    else:
        offy = area[2] + trunc(rnd(-w["ymin"] * sy))
    return offx, offy, sx, sy


def clamp_world(w, x, y):
    x = min(max(x, w["xmin"]), w["xmax"])
    y = min(max(y, w["ymin"]), w["ymax"])
    return x, y


def to_screen(w, mp, x, y):
    offx, offy, sx, sy = mp
    x, y = clamp_world(w, x, y)
    px = trunc(rnd(rnd(rnd(sx * x) + offx) + F(1, 2)))
    py = trunc(rnd(rnd(offy - rnd(sy * y)) + F(1, 2)))
    return min(max(px, 0), 639), min(max(py, 0), 479)


# ---------------------------------------------------------------- ticks

def tick_step(scale):
    k = -60
    while True:
        for m in (1, 2, 5):
            step = rnd(F(m) * F(10) ** k)
            if rnd(step * scale) >= 1:
                return step
        k += 1


def to_plotter(w, mp, x, y, dw, dh):
    offx, offy, sx, sy = mp
    x, y = clamp_world(w, x, y)
    px = trunc(rnd(rnd(sx * x) + offx))
    py = trunc(rnd(rnd(sy * y) + offy))
    return min(max(px, 0), dw - 1), min(max(py, 0), dh - 1)


def expected_ticks(w, scale, limit=5000):
    """The world segments of the eight runs, in order, or None if too many."""
    half = real48(rnd(F(5, 100) / scale))
    step = real48(tick_step(scale))
    eps = real48(F(1, 1000))
    third = real48(F(1, 3))
    minor = real48(rnd(half * third))
    segs = []
    runs = [("x", +1, half, lambda p: p < rnd(w["xmax"] - eps)),
            ("x", +1, minor, lambda p: p < rnd(w["xmax"] - eps)),
            ("x", -1, half, lambda p: p > rnd(w["xmin"] + eps)),
            ("x", -1, minor, lambda p: p > rnd(w["xmin"] + eps)),
            ("y", +1, half, lambda p: p < rnd(w["ymax"] - eps)),
            ("y", +1, minor, lambda p: p < rnd(w["ymax"] - eps)),
            ("y", -1, half, lambda p: p > rnd(w["ymin"] + eps)),
            ("y", -1, minor, lambda p: p > rnd(w["ymin"] + minor))]
    for axis, sense, h, cond in runs:
        lo, hi = (w["xmin"], w["xmax"]) if axis == "x" else (w["ymin"], w["ymax"])
        # first index whose position lies inside the window
        if sense > 0:
            first = max(0, -(-lo // step) if lo > 0 else 0)
        else:
            first = max(0, -(-(-hi) // step) if hi < 0 else 0)
        ks = []
        if first > 0 and cond(0):
            ks.append(0)                 # squeezed onto the frame once
        k = first
        while cond(sense * k * step):
            ks.append(k)
            k += 1
            if len(segs) + len(ks) > limit:
                return None
        for k in ks:
            p = sense * k * step
            if axis == "x":
                segs.append(((p, -h), (p, h)))
            else:
                segs.append(((-h, p), (h, p)))
    return segs


# ---------------------------------------------------------------- numbers

NUM = r"\s*-?(?:\d+\.\d+(?:E[+-]\d+)?|INF|NAN)"


def shown_value(text):
    """(value, unit of the last digit shown) of a number's text."""
    t = text.strip()
    m = re.fullmatch(r"(-?)(\d+)\.(\d+)(?:E([+-]\d+))?", t)
    if not m:
        raise ValueError("not a number form: %r" % text)
    sign, ip, fp, ex = m.groups()
    e = int(ex) if ex else 0
    v = F(int(ip + fp), 10 ** len(fp)) * F(10) ** e
    unit = F(1, 10 ** len(fp)) * F(10) ** e
    return (-v if sign else v), unit, t


def sig_digits(t):
    mant = re.sub(r"E.*", "", t).lstrip("-").replace(".", "").lstrip("0")
    return len(mant)


def num(x):
    """A short text of an exact value of any size."""
    return format(to_dec(x), ".6E")


def check_number(text, true, slack, what, errs):
    """The text must show `true` to its digits (plus `slack`)."""
    # 10 characters, except where a sign and a four-digit exponent leave no
    # room for three significant digits
    if len(text) > 10 and not re.fullmatch(r"-\d\.\d\dE[+-]\d{4}", text.strip()):
        errs.append("%s: %r longer than 10 characters" % (what, text))
    try:
        v, unit, t = shown_value(text)
    except ValueError as e:
        errs.append("%s: %s" % (what, e))
        return
    true = F(true) if not isinstance(true, D) else F(true)
    err = abs(v - true)
    if err > unit / 2 * (1 + F(1, 10**9)) + slack:
        errs.append("%s: %r shows %s, true %s" % (what, text, num(v), num(true)))
    if v == 0 and abs(true) > slack:
        errs.append("%s: %r shows zero for %s" % (what, text, num(true)))
    if abs(true) <= slack:
        return                 # a point's coordinate known only to within slack
    if true != 0 and sig_digits(t) < 3:
        whole = abs(true) >= 1 and abs(v - true) <= abs(true) * F(1, 10**17)
        if not whole:
            errs.append("%s: %r shows fewer than 3 significant digits of %s"
                        % (what, text, num(true)))


def fmt_in(s):
    return s if isinstance(s, str) else repr(s)


# ---------------------------------------------------------------- fit

def fit(c1, c2):
    xlo = min(c1[0] - c1[2], c2[0] - c2[2])
    xhi = max(c1[0] + c1[2], c2[0] + c2[2])
    ylo = min(c1[1] - c1[2], c2[1] - c2[2])
    yhi = max(c1[1] + c1[2], c2[1] + c2[2])
    bw, bh = xhi - xlo, yhi - ylo
    cands = []
    for k in range(40, -41, -1):
        for m in (5, 2, 1):
            cands.append(rnd(F(m) * F(10) ** k))
    for s in cands:
        w = world(s, F(0), F(0))
        if bw <= F(9, 10) * w["width"] and bh <= F(9, 10) * w["height"]:
            return s, (xlo + xhi) / 2, (ylo + yhi) / 2
    return None, None, None


# ---------------------------------------------------------------- one scene

def run(binary, args, plot, extra=(), screen="trace:-"):
    p = subprocess.run([binary, "--screen=" + screen, "--plot=" + plot] + list(extra) + args,
                       stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def parse_circle(s):
    return tuple(rnd(F(v)) for v in s.split(","))


DIALECTS = ("PCL", "HPGL2", "HPGL")


def check_scene(binary, args, workdir, demo_size, number=0):
    errs = []
    opts = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "") for a in args)
    c1s = opts.get("circle1", ",".join(DEMO[0]))
    c2s = opts.get("circle2", ",".join(DEMO[1]))
    c1, c2 = parse_circle(c1s), parse_circle(c2s)
    portrait = "portrait" in opts
    plot = os.path.join(workdir, "job.plt")
    svg = os.path.join(workdir, "page.svg")
    pdf = os.path.join(workdir, "page.pdf")
    picture = os.path.join(workdir, "screen.png")
    for f in (svg, pdf, picture):
        if os.path.exists(f):
            os.remove(f)
    # the job in each dialect in turn, and both documents of the page
    extra = ["--export=" + svg, "--export=" + pdf]
    dialect = opts.get("plot-dialect", DIALECTS[number % len(DIALECTS)])
    if "plot-dialect" not in opts:
        extra.append("--plot-dialect=" + dialect)
    rc, out, err = run(binary, args, plot, extra)
    if rc == 64:  # a usage error: refused before it runs
        return "refused", refusal_errors(opts, c1, c2)
    if rc != 0:
        return "failed", ["exit %d: %s" % (rc, err.strip()[-300:])]
    lines = [re.fullmatch(r'OutTextXY \d+ \d+ "(.*)"', l).group(1)
             for l in out.splitlines() if l.startswith("OutTextXY")]
    for l in lines:
        if len(l) > 80:
            errs.append("report line longer than 80: %r" % l)
    text = " ".join(lines)

    # scale and window
    if "fit" in opts:
        scale, cx, cy = fit(c1, c2)
        m = re.search(r"1 Einheit entspricht (" + NUM + r")  cm", text)
        shown = shown_value(m.group(1))[0] if m else None
        if scale is None:
            return "refused", []
        exact_scale = scale
        if shown is None or abs(shown - scale) > scale * F(1, 10**6):
            # smaller scales are tried when the window would lie too far out
            if shown is not None and shown < scale:
                exact_scale = rnd(shown)
            else:
                errs.append("--fit chose scale %s, expected %s" % (m and m.group(1), float(scale)))
                return "checked", errs
        scale = exact_scale
        w0 = world(scale, F(0), F(0))
        xmin = rnd(cx - w0["width"] / 2)
        ymin = rnd(cy - w0["height"] / 2)
    else:
        scale = rnd(F(opts.get("scale", "1")))
        o = opts.get("origin", "-15,-10").split(",")
        xmin, ymin = rnd(F(o[0])), rnd(F(o[1]))
    w = world(scale, xmin, ymin)
    fitted = "fit" in opts
    if window_fits(scale, xmin, ymin) is False:
        errs.append("a window beyond the mappings' limit was accepted")
    mp = mapping(w, 639, 479, True)

    # report line 1
    m = re.search(r"Schnitt zweier Kreise: M1\((" + NUM + ")/(" + NUM + r")\) R1 (" + NUM +
                  r")\s+M2\((" + NUM + ")/(" + NUM + r")\) R2 (" + NUM + ")", text)
    if not m:
        errs.append("circles line not found: %r" % lines[:2])
    else:
        for g, v, n in zip(m.groups(), c1 + c2, ("M1.x", "M1.y", "R1", "M2.x", "M2.y", "R2")):
            check_number(g, v, 0, n, errs)
    # intersection
    count, pts, ambiguous, size = intersection(c1, c2)
    promised = F(size) * POINT_SHARE
    if count == "identical":
        if "Die Kreise sind identisch" not in text:
            errs.append("identical circles not reported as such")
    elif not ambiguous:
        got = None
        if "Kreise schneiden nicht" in text:
            got = 0
        mt = re.search(r"Die Kreise beruehren einander im Punkt: \((" + NUM + ")/(" + NUM + r")\)", text)
        if mt:
            got = 1
            shown = [mt.groups()]
        m2 = re.search(r"2 Schnittpunkte:  Punkt1:\((" + NUM + ")/(" + NUM +
                       r")\)\s+Punkt2:\((" + NUM + ")/(" + NUM + r")\)", text)
        if m2:
            got = 2
            g = m2.groups()
            shown = [g[0:2], g[2:4]]
        if got != count:
            errs.append("count %s, expected %s" % (got, count))
        elif count:
            def ok(order):
                e = []
                for (tx, ty), (px, py) in zip(order, shown):
                    for text_, true_, name_ in ((px, F(tx), "point.x"), (py, F(ty), "point.y")):
                        check_number(text_, true_, promised, name_, e)
                        # a zero, or as good as, in the line's own form
                        try:
                            shown_zero = shown_value(text_)[0] == 0
                        except ValueError:
                            shown_zero = False
                        if (abs(true_) <= promised * F(1, 10**13) or shown_zero) and text_.strip() != "0.000":
                            e.append("%s: %r for %s, not 0.000" % (name_, text_, num(true_)))
                return e
            e1 = ok(pts)
            e2 = ok(pts[::-1]) if count == 2 else e1
            if e1 and e2:
                errs += e1
    # window limits and scale
    m = re.search(r"Weltgrenzen: X von (" + NUM + ") bis (" + NUM + r")\s+Y von (" + NUM +
                  ") bis (" + NUM + ")", text)
    if not m:
        errs.append("limits line not found")
    else:
        slack = (abs(w["xmax"]) + abs(w["ymax"])) * F(1, 10**15) if fitted else 0
        for g, v, n in zip(m.groups(), (w["xmin"], w["xmax"], w["ymin"], w["ymax"]),
                           ("xmin", "xmax", "ymin", "ymax")):
            check_number(g, v, slack, n, errs)
    m = re.search(r"1 Einheit entspricht (" + NUM + ")  cm", text)
    if not m:
        errs.append("scale line not found")
    else:
        check_number(m.group(1), scale, 0, "scale", errs)

    # the screen trace
    tr = out.splitlines()
    pts_all = []
    ticks, green, color, pending = [], [], None, None
    chords, texts = [], False
    drawn_colours = []  # the colours in the order of their first line
    for l in tr:
        f = l.split()
        if f and f[0] == "OutTextXY":
            texts = True
        if not f or f[0] == "OutTextXY":
            continue
        nums = [int(v) for v in f[1:]] if f[0] in ("MoveTo", "LineTo", "Line") else []
        pts_all += list(zip(nums[0::2], nums[1::2]))
        if f[0] in ("Line", "LineTo") and color not in (None, 0) and color not in drawn_colours:
            drawn_colours.append(color)
        if f[0] == "SetColor":
            color = int(f[1])
        elif f[0] == "MoveTo":
            pending = tuple(nums)
        elif f[0] == "LineTo" and color == 7:
            ticks.append((pending, tuple(nums)))
        elif f[0] == "Line" and color == 2:
            green.append(((nums[0], nums[1]), (nums[2], nums[3])))
        elif f[0] == "Line" and color == 15 and not texts:
            chords.append(((nums[0], nums[1]), (nums[2], nums[3])))
    for x, y in pts_all:
        if not (0 <= x <= 639 and 0 <= y <= 479):
            errs.append("screen point (%d, %d) off the screen" % (x, y))
            break
    # frame on the device: corners of the window
    fx0, fy0 = to_screen(w, mp, w["xmin"], w["ymin"])
    fx1, fy1 = to_screen(w, mp, w["xmax"], w["ymax"])
    pw, ph = (7910, 10860) if portrait else (10860, 7910)
    pmp = mapping(w, pw, ph, False)
    job = open(plot, "rb").read().decode("latin-1")
    if dialect.upper() == "HPGL":
        # plain HP-GL draws the colours with the plotter's pens, given in the
        # order of their first line (a line is drawn on the plotter when it
        # is on the screen): back to the colours
        pens = int(opts.get("pens", "6"))
        colour_of = {}
        for i, c in enumerate(drawn_colours):
            colour_of.setdefault(i % pens + 1, c)
        job = re.sub(r"SP(\d+);PD", lambda m: "SP%d;PD" % colour_of.get(int(m.group(1)), int(m.group(1))), job)
    pticks = [((int(a), int(b)), (int(c), int(d))) for a, b, c, d in
              re.findall(r"PA(-?\d+),(-?\d+);SP7;PD;PA(-?\d+),(-?\d+)", job)]
    pgreen = [((int(a), int(b)), (int(c), int(d))) for a, b, c, d in
              re.findall(r"PA(-?\d+),(-?\d+);SP2;PD;PA(-?\d+),(-?\d+)", job)]
    exp = expected_ticks(w, scale)
    # the same window exactly, unless --fit chose its corner
    tolpx = 1 if fitted else 0
    if exp is None:
        errs.append("more than 5000 ticks expected")
    else:
        for name, got, dev in (
                ("screen", ticks, lambda p: to_screen(w, mp, *p)),
                ("plotter", pticks, lambda p: to_plotter(w, pmp, *p, pw, ph))):
            if len(exp) != len(got):
                errs.append("%d ticks drawn on the %s, expected %d" % (len(got), name, len(exp)))
                continue
            for i, (e, g) in enumerate(zip(exp, got)):
                e = (dev(e[0]), dev(e[1]))
                if any(abs(a - b) > tolpx for pe, pg in zip(e, g) for a, b in zip(pe, pg)):
                    errs.append("tick %d on the %s at %s, expected %s" % (i, name, g, e))
                    break
    # the circles, on every output
    tolerance = 2 if fitted else 1
    pieces = expected_pieces(w, c1, c2)
    on_screen, on_plotter = {}, {}

    def screen_point(p):
        if p not in on_screen:
            on_screen[p] = to_screen(w, mp, *p)
        return on_screen[p]

    def plotter_point(p):
        if p not in on_plotter:
            on_plotter[p] = to_plotter(w, pmp, *p, pw, ph)
        return on_plotter[p]
    screen_pieces = [(req, (screen_point(a), screen_point(b))) for req, (a, b) in pieces]
    plotter_pieces = [(req, (plotter_point(a), plotter_point(b))) for req, (a, b) in pieces]
    pchords = [((int(a), int(b)), (int(c), int(d))) for a, b, c, d in
               re.findall(r"PA(-?\d+),(-?\d+);SP15;PD;PA(-?\d+),(-?\d+)", job)]
    errs += match_pieces(screen_pieces, chords, tolerance, "screen")
    errs += match_pieces(plotter_pieces, pchords, tolerance, "plot job")
    page_h = (10860 if portrait else 7910) * PLOTTER_MM
    for name, path, reader in (("SVG", svg, svg_black_segments), ("PDF", pdf, pdf_black_segments)):
        if not os.path.exists(path):
            errs.append("no %s document written" % name)
            continue
        with open(path, "rb") as f:
            errs += match_pieces(plotter_pieces, reader(f.read(), page_h), tolerance + 0.1, name)
    rc, _, err = run(binary, args, plot, screen="png:" + picture)
    if rc != 0 or not os.path.exists(picture):
        errs.append("the picture's run: exit %d: %s" % (rc, err.strip()[-300:]))
    else:
        with open(picture, "rb") as f:
            errs += check_picture(png_indices(f.read()), [seg for _, seg in screen_pieces],
                                  text_boxes(out), tolerance)
    # radical line
    demo_circles = (c1s.split(",") == list(DEMO[0]) and c2s.split(",") == list(DEMO[1])) or \
        (c1, c2) == (parse_circle(",".join(DEMO[0])), parse_circle(",".join(DEMO[1])))
    if count != "identical" and not demo_circles and not (c1[0] == c2[0] and c1[1] == c2[1]):
        check_green(w, mp, c1, c2, green, (fx0, fy1, fx1, fy0), True, errs)
        px0, py0 = to_plotter(w, pmp, w["xmin"], w["ymin"], pw, ph)
        px1, py1 = to_plotter(w, pmp, w["xmax"], w["ymax"], pw, ph)
        check_green(w, pmp, c1, c2, pgreen, (px0, py0, px1, py1), False, errs)
    elif count == "identical" or (c1[0] == c2[0] and c1[1] == c2[1]):
        if green:
            errs.append("a radical line drawn for concentric circles")

    # plot job
    for mm in re.finditer(r"PA(-?\d+),(-?\d+)", job):
        x, y = int(mm.group(1)), int(mm.group(2))
        if not (0 <= x < pw and 0 <= y < ph):
            errs.append("plotter point (%d, %d) off the page" % (x, y))
            break
    if demo_size and len(job) > 3 * demo_size:
        errs.append("plot job of %d bytes, demonstration %d" % (len(job), demo_size))
    return "checked", errs


def window_fits(scale, xmin, ymin):
    """True or False by the 2^30 rule; None when too near the boundary."""
    w = world(scale, xmin, ymin)
    units = max(F(639) / w["width"], F(479) / w["height"],
                F(7910) / w["height"], F(7910) / w["width"])
    far = max(abs(w[k]) for k in ("xmin", "xmax", "ymin", "ymax")) * units
    if far <= F(2) ** 30 * (1 - F(1, 10**6)):
        return True
    if far > F(2) ** 30 * (1 + F(1, 10**6)):
        return False
    return None


def refusal_errors(opts, c1, c2):
    """A refusal is right when no window of the rules fits."""
    if any(abs(v) > 10**900 for v in c1 + c2):
        return []
    if "fit" in opts:
        scale, cx, cy = fit(c1, c2)
        if scale is None or scale < F(1, 10**35):
            return []
        for k in range(40, -36, -1):
            for m in (5, 2, 1):
                s = rnd(F(m) * F(10) ** k)
                if s > scale:
                    continue
                w0 = world(s, F(0), F(0))
                if window_fits(s, rnd(cx - w0["width"] / 2), rnd(cy - w0["height"] / 2)):
                    return ["--fit refused though scale %s fits" % float(s)]
        return []
    scale = rnd(F(opts.get("scale", "1")))
    if not F(1, 10**36) <= scale <= 10**36:
        return []
    o = opts.get("origin", "-15,-10").split(",")
    if window_fits(scale, rnd(F(o[0])), rnd(F(o[1]))):
        return ["refused though the window fits"]
    return []


# ---------------------------------------------------------------- the circles

END_ANGLE = rnd(F("6.283185307180586477"))   # 1e-12 beyond 2 pi
CHORDS = 80
PLOTTER_MM = F(1, 40)                       # one plotter unit on the page
_CIRCLE_ANGLES = []


def cos_sin(t):
    """cos t and sin t of a rational t, to 45 digits, as Fractions."""
    with decimal.localcontext() as ctx:
        ctx.prec = 60
        x = to_dec(t)
        c, s_, term, n = D(0), D(0), D(1), 0
        while n < 8 or abs(term) > D(10) ** -50:
            if n % 4 == 0:
                c += term
            elif n % 4 == 1:
                s_ += term
            elif n % 4 == 2:
                c -= term
            else:
                s_ -= term
            n += 1
            term = term * x / n
    return F(c), F(s_)


def circle_angles():
    """The cosines and sines of an arc's 81 angles i h + 0, h = end / 80, each
    the extended real nearest to the true value."""
    if not _CIRCLE_ANGLES:
        step = rnd(END_ANGLE / CHORDS)
        for i in range(CHORDS + 1):
            _CIRCLE_ANGLES.append(tuple(rnd(v) for v in cos_sin(rnd(i * step))))
    return _CIRCLE_ANGLES


def circle_chords(c):
    """The chords of a circle as drawn: (from, to) in world values, from the
    start point to itself first, then each from the vertex before it."""
    mx, my, r = c
    v = [(rnd(mx + rnd(r * co)), rnd(my + rnd(r * si))) for co, si in circle_angles()]
    return [(v[0], v[0])] + [(v[i - 1], v[i]) for i in range(1, CHORDS + 1)]


def clip_exact(p, q, box):
    """The part of the segment p-q in the closed box, exactly, or None."""
    xmin, ymin, xmax, ymax = box
    t0, t1 = F(0), F(1)
    dx, dy = q[0] - p[0], q[1] - p[1]
    for pk, qk in ((-dx, p[0] - xmin), (dx, xmax - p[0]), (-dy, p[1] - ymin), (dy, ymax - p[1])):
        if pk == 0:
            if qk < 0:
                return None
        elif pk < 0:
            t0 = max(t0, qk / pk)
        else:
            t1 = min(t1, qk / pk)
        if t0 > t1:
            return None
    return (p[0] + t0 * dx, p[1] + t0 * dy), (p[0] + t1 * dx, p[1] + t1 * dy)


def expected_pieces(w, c1, c2):
    """The circles' pieces in the window, in the order drawn: (required,
    (a, b)) in world values. A chord that holds a piece of the window shrunk
    by a hair is required; one that only the window grown by that hair holds
    may be drawn or not (the program's clipping rounds)."""
    far = max(abs(w[k]) for k in ("xmin", "xmax", "ymin", "ymax"))
    hair = (w["width"] + w["height"]) * F(1, 10**9) + far * F(1, 10**15)
    box = (w["xmin"], w["ymin"], w["xmax"], w["ymax"])
    inner = (box[0] + hair, box[1] + hair, box[2] - hair, box[3] - hair)
    outer = (box[0] - hair, box[1] - hair, box[2] + hair, box[3] + hair)
    pieces = []

    def beyond(p, q, b):        # both ends beyond one edge of b
        return ((p[0] < b[0] and q[0] < b[0]) or (p[1] < b[1] and q[1] < b[1]) or
                (p[0] > b[2] and q[0] > b[2]) or (p[1] > b[3] and q[1] > b[3]))

    def within(p, b):
        return b[0] <= p[0] <= b[2] and b[1] <= p[1] <= b[3]
    for c in (c1, c2):
        for p, q in circle_chords(c):
            if within(p, inner) and within(q, inner):
                pieces.append((True, (p, q)))
                continue
            if beyond(p, q, outer):
                continue
            piece = clip_exact(p, q, box)
            if piece is None:
                piece = clip_exact(p, q, outer)
                if piece is not None:
                    pieces.append((False, piece))
                continue
            pieces.append((clip_exact(p, q, inner) is not None, piece))
    return pieces


def match_pieces(expected, got, tolerance, where):
    """Each drawn piece (device segments, in order) must be the next expected
    one within `tolerance` device units at both ends; an optional one may be
    missing; every required one must be there."""
    def close(e, g):
        return all(abs(a - b) <= tolerance for pe, pg in zip(e, g) for a, b in zip(pe, pg))

    def show(seg):
        return "(%s)" % ", ".join("%g" % v for pt in seg for v in pt)
    i = 0
    for k, g in enumerate(got):
        start = i
        while i < len(expected) and not close(expected[i][1], g):
            if expected[i][0]:
                break
            i += 1
        if i == len(expected) or not close(expected[i][1], g):
            nxt = expected[start][1] if start < len(expected) else None
            return ["%s: circle piece %d %s lies on no chord of the circles' polylines "
                    "(the next chord there: %s)" % (where, k, show(g), nxt and show(nxt))]
        i += 1
    missing = [e for req, e in expected[i:] if req]
    if missing:
        return ["%s: %d chords inside the window not drawn, the first %s"
                % (where, len(missing), show(missing[0]))]
    return []


def svg_black_segments(data, page_h):
    """The black strokes of an SVG page (pen 15), as plotter units."""
    segs = []
    text = data.decode("utf-8", "replace")
    for m in re.finditer(r'<path style="fill:none;[^"]*stroke:rgb\(0%,0%,0%\)[^"]*" d="([^"]*)"', text):
        toks = m.group(1).split()
        cur, i = None, 0
        while i < len(toks):
            if toks[i] in ("M", "L"):
                x, y = F(toks[i + 1]), F(toks[i + 2])
                pt = (float(x / PLOTTER_MM), float((page_h - y) / PLOTTER_MM))
                if toks[i] == "L":
                    segs.append((cur, pt))
                cur = pt
                i += 3
            else:
                i += 1
    return segs


def pdf_black_segments(data, page_h):
    """The black strokes of a PDF page (pen 15), as plotter units: the page's
    content streams, where cairo draws in points from the top left."""
    pt_per_mm = F(72) / F("25.4")
    segs = []
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            toks = zlib.decompress(m.group(1)).decode("latin-1").split()
        except zlib.error:
            continue
        operands, black, path, cur = [], False, [], None
        for tok in toks:
            if re.fullmatch(r"-?\d*\.?\d+", tok):
                operands.append(tok)
                continue
            if tok == "RG" and len(operands) >= 3:
                black = all(F(v) == 0 for v in operands[-3:])
            elif tok in ("m", "l") and len(operands) >= 2:
                x, y = F(operands[-2]), F(operands[-1])
                pt = (float(x / pt_per_mm / PLOTTER_MM), float((page_h - y / pt_per_mm) / PLOTTER_MM))
                if tok == "l":
                    path.append((cur, pt))
                cur = pt
            elif tok == "S":
                if black:
                    segs += path
                path = []
            elif tok in ("f", "f*", "F", "B", "B*", "b", "b*", "n", "s"):
                path = []
            operands = []
    return segs


def png_indices(data):
    """(width, height, bits per pixel, rows) of a palette PNG, each row the
    bytes of its indices, unfiltered."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return 0, 0, 0, []
    i, idat = 8, b""
    width = height = depth = 0
    while i + 8 <= len(data):
        n, = struct.unpack(">I", data[i:i + 4])
        kind, body = data[i + 4:i + 8], data[i + 8:i + 8 + n]
        if kind == b"IHDR":
            width, height, depth = struct.unpack(">IIB", body[:9])
        elif kind == b"IDAT":
            idat += body
        i += 12 + n
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind:
            for x in range(stride):
                a = line[x - 1] if x else 0
                b = prev[x]
                c = prev[x - 1] if x else 0
                if kind == 1:
                    line[x] = (line[x] + a) & 255
                elif kind == 2:
                    line[x] = (line[x] + b) & 255
                elif kind == 3:
                    line[x] = (line[x] + (a + b) // 2) & 255
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(line))
    return width, height, depth, rows


def text_boxes(trace):
    """The screen's text: (x, y, characters) of each OutTextXY, 8 x 8 each."""
    boxes = []
    for m in re.finditer(r'^OutTextXY (\d+) (\d+) "(.*)"$', trace, re.M):
        n = len(re.sub(r"\\x[0-9A-F]{2}|\\.", "c", m.group(3)))
        boxes.append((int(m.group(1)), int(m.group(2)), n))
    return boxes


def white_pixels(picture):
    """The pixels of index 15 (white, the circles' pen) of a 4-bit picture."""
    width, height, depth, rows = picture
    has_white = bytes(1 if (b >> 4) == 15 or (b & 15) == 15 else 0 for b in range(256))
    found = []
    for y, row in enumerate(rows):
        marks = row.translate(has_white)
        at = marks.find(1)
        while at >= 0:
            byte = row[at]
            if byte >> 4 == 15:
                found.append((2 * at, y))
            if byte & 15 == 15:
                found.append((2 * at + 1, y))
            at = marks.find(1, at + 1)
    return found


def check_picture(picture, segments, boxes, tolerance):
    """Every white pixel of the picture (the circles' pen, 15) lies on a chord
    of the circles' polylines, but for the report's text."""
    if picture[:3] != (640, 480, 4):
        return ["the picture is not 640 x 480 in 4-bit colours"]
    allowed = set()
    reach = range(-tolerance, tolerance + 1)
    for (ax, ay), (bx, by) in segments:
        n = 2 * max(abs(bx - ax), abs(by - ay), 1)
        for k in range(n + 1):
            x = round(ax + (bx - ax) * k / n)
            y = round(ay + (by - ay) * k / n)
            for ex in reach:
                for ey in reach:
                    allowed.add((x + ex, y + ey))
    texts = set()
    for tx, ty, n in boxes:
        for y in range(ty, ty + 8):
            for x in range(tx, tx + 8 * n):
                texts.add((x, y))
    stray = [p for p in white_pixels(picture) if p not in allowed and p not in texts]
    if stray:
        return ["picture: %d white pixels on no chord of the circles, the first at %s"
                % (len(stray), stray[0])]
    return []


def check_green(w, mp, c1, c2, green, frame, screen, errs):
    """The green line: on the true radical line, from border to border."""
    (x1, y1, r1), (x2, y2, r2) = c1, c2
    # radical line: 2(M2 - M1) . p = |M2|^2 - |M1|^2 + R1^2 - R2^2
    ax, ay = 2 * (x2 - x1), 2 * (y2 - y1)
    c = x2 * x2 + y2 * y2 - x1 * x1 - y1 * y1 + r1 * r1 - r2 * r2
    offx, offy, sx, sy = (to_dec(v) for v in mp)
    dax, day, dc = to_dec(ax), to_dec(ay), to_dec(c)
    # in device units: X = offx + sx x, Y = offy -+ sy y
    ysign = 1 if screen else -1
    where = "screen" if screen else "plotter"
    g = ((dax / sx) ** 2 + (day / sy) ** 2).sqrt()

    def dist(px, py):  # device distance of a device point from the line
        x = (D(px) - offx) / sx
        y = ysign * (offy - D(py)) / sy
        return float(abs(dax * x + day * y - dc) / g)
    left, top, right, bottom = frame
    # does the line cross the window?  signed values at the corners
    corners = [(w["xmin"], w["ymin"]), (w["xmax"], w["ymin"]),
               (w["xmin"], w["ymax"]), (w["xmax"], w["ymax"])]
    vals = [to_dec(ax * x + ay * y - c) for x, y in corners]
    gw = (dax ** 2 + day ** 2).sqrt()
    margin = 2 / sx                           # two device units in world units
    crosses = min(vals) < -margin * gw and max(vals) > margin * gw
    misses = min(vals) > margin * gw or max(vals) < -margin * gw
    if crosses and not green:
        errs.append("no radical line drawn on the %s though it crosses the window" % where)
        return
    if misses and green:
        errs.append("a radical line drawn on the %s though it misses the window" % where)
        return
    if len(green) > 1:
        errs.append("%d green lines" % len(green))
    for a, b in green:
        for px, py in (a, b):
            # the plotter truncates: a unit stands for [p, p + 1)
            off = dist(px, py) if screen else dist(px + 0.5, py + 0.5)
            if off > (1.5 if screen else 2.0):
                errs.append("green end (%d, %d) on the %s %.2f units off the radical line"
                            % (px, py, where, off))
            on_border = min(abs(px - left), abs(px - right),
                            abs(py - top), abs(py - bottom)) <= 1
            if crosses and not on_border:
                errs.append("green end (%d, %d) on the %s not on the frame %s"
                            % (px, py, where, frame))


# ---------------------------------------------------------------- random scenes

def dec(rng, lo_exp, hi_exp, signed=True):
    v = 10 ** rng.uniform(lo_exp, hi_exp)
    digits = rng.choice([3, 6, 12, 17])
    s = "%.*g" % (digits, v)
    if signed and rng.random() < 0.5:
        s = "-" + s
    return s


def random_scene(rng):
    e = rng.uniform(-6, 9)
    r1 = 10 ** e * rng.uniform(0.1, 1)
    kind = rng.choice(["random", "touch", "touch_in", "identical", "concentric",
                       "tinyB", "near", "boundary"])
    cx = rng.choice([0.0, rng.uniform(-10, 10) * 10 ** rng.uniform(-6, 9)])
    cy = rng.choice([0.0, rng.uniform(-10, 10) * 10 ** rng.uniform(-6, 9)])
    r2 = r1 * 10 ** rng.uniform(-1, 1)
    ang = rng.uniform(0, 6.283)
    import math
    if kind == "random":
        d = (r1 + r2) * rng.uniform(0, 1.5)
    elif kind == "touch":
        d = (r1 + r2) * (1 + rng.choice([-1, 1]) * 10 ** rng.uniform(-12, -7))
    elif kind == "touch_in":
        d = abs(r1 - r2) * (1 + rng.choice([-1, 1]) * 10 ** rng.uniform(-12, -6))
    elif kind == "identical":
        r2, d = r1, 0.0
    elif kind == "concentric":
        d = 0.0
    elif kind == "boundary":
        # a gap of exactly 1e-9 (R1 + R2) in the decimals, on either side, or none
        r1 = float("%.3g" % r1)
        r2 = float("%.3g" % r2)
        from decimal import Decimal as Dd
        a1, a2 = Dd(repr(r1)), Dd(repr(r2))
        base = a1 + a2 if rng.random() < 0.5 else abs(a1 - a2)
        gap = (a1 + a2) * Dd("1e-9") * rng.choice([-1, 1, 0])   # or tangent in decimals
        dd = base + gap
        if dd <= 0:
            dd = base + abs(gap)
        x0, y0 = Dd(repr(float("%.3g" % cx))), Dd(repr(float("%.3g" % cy)))
        axis = rng.choice([(1, 0), (0, 1), (Dd("0.6"), Dd("0.8")), (Dd("-0.8"), Dd("0.6"))])
        c1 = "%s,%s,%s" % (x0, y0, a1)
        c2 = "%s,%s,%s" % (x0 + dd * axis[0], y0 + dd * axis[1], a2)
        return ["--circle1=" + c1, "--circle2=" + c2, "--fit"]
    elif kind == "tinyB":
        ang = rng.choice([0, math.pi / 2]) + rng.choice([-1, 1]) * 10 ** rng.uniform(-12, -5)
        d = (r1 + r2) * rng.uniform(0.3, 1.2)
    else:
        r2 = r1 * (1 + 10 ** rng.uniform(-12, -8))
        d = r1 * 10 ** rng.uniform(-12, -8)
    digits = rng.choice([6, 12, 17])
    g = lambda v: "%.*g" % (digits, v)
    x2 = cx + d * math.cos(ang)
    y2 = cy + d * math.sin(ang)
    args = ["--circle1=%s,%s,%s" % (g(cx), g(cy), g(r1)),
            "--circle2=%s,%s,%s" % (g(x2), g(y2), g(r2))]
    if kind in ("identical", "concentric"):
        args[1] = "--circle2=%s,%s,%s" % (g(cx), g(cy), g(r2))
    mode = rng.random()
    if mode < 0.4:
        args.append("--fit")
    elif mode < 0.55:
        # a window far out, up to the mappings' limit, the circles in it
        s = float("%.3g" % (10 ** rng.uniform(-30, 30)))
        lim = 2 ** 30 * 19.7 / (7910 * s) * rng.uniform(0.5, 0.99)
        ox = rng.choice([-1, 1]) * lim * rng.uniform(0, 1) - 13.5 / s
        oy = rng.choice([-1, 1]) * lim * rng.uniform(0, 1) - 9.85 / s
        r = rng.uniform(0.5, 5) / s
        x1, y1 = ox + 13.5 / s + rng.uniform(-5, 5) / s, oy + 9.85 / s + rng.uniform(-5, 5) / s
        args = ["--circle1=%s,%s,%s" % (g(x1), g(y1), g(r)),
                "--circle2=%s,%s,%s" % (g(x1 + rng.uniform(-2, 2) * r), g(y1 + rng.uniform(-2, 2) * r),
                                       g(r * rng.uniform(0.3, 2)))]
        args += ["--scale=%s" % s, "--origin=%s,%s" % (g(ox), g(oy))]
    else:
        # a scale about right for the circles, or any of the accepted range
        size = max(r1, r2, d)
        if rng.random() < 0.7:
            s = 10 / size * 10 ** rng.uniform(-1.5, 1.5)
        else:
            s = 10 ** rng.uniform(-36, 36)
        s = float("%.4g" % s)
        args.append("--scale=%s" % ("%.4g" % s))
        wide = 27 / s
        if rng.random() < 0.6:
            ox, oy = cx - wide * rng.uniform(0, 1), cy - wide * 0.7 * rng.uniform(0, 1)
        else:
            far = 10 ** rng.uniform(-3, 6.4) / s
            ox, oy = rng.uniform(-far, far), rng.uniform(-far, far)
        args.append("--origin=%s,%s" % ("%.6g" % ox, "%.6g" % oy))
    if rng.random() < 0.2:
        args.append("--portrait")
    return args


# Scenes that were drawn or reported wrongly once: circles the window cuts,
# nearly coincident and nearly tangent ones, coordinates that are zero.
KNOWN_SCENES = [
    ["--scale=2", "--origin=-7,-5"],
    ["--circle1=0,0,11", "--circle2=3,0,5"],
    ["--circle1=0,0,5", "--circle2=3,1,4", "--scale=10", "--origin=-1,-1"],
    ["--circle1=0,0,5", "--circle2=3,1,4", "--scale=10", "--origin=-1,-1", "--portrait"],
    ["--circle1=-14,9,3", "--circle2=12,-10,4"],
    ["--circle1=0,0,1", "--circle2=1e-10,0,1"],
    ["--circle1=0,0,5", "--circle2=0,2e-9,5.000000001"],
    ["--circle1=0,0,1000000", "--circle2=1.000001,0,999999", "--fit"],
    ["--circle1=0,0,2", "--circle2=1e-20,1e-20,2.000000000000000001"],
    ["--circle1=0,0,0.7", "--circle2=1.3,0,0.6", "--scale=5", "--origin=-1,-1"],
    ["--circle1=0,0,1.3", "--circle2=0.6,0,0.7", "--fit"],
    ["--circle1=0,0,1", "--circle2=1,1,1"],
    ["--circle1=0,0,0.1", "--circle2=0.1,0.1,0.1", "--fit"],
    ["--circle1=0,0,1e-3", "--circle2=1.5e-3,0,1e-3", "--fit"],
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("scene", nargs="*")
    a = ap.parse_args()
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        rc, _, _ = run(a.binary, [], os.path.join(tmp, "demo.plt"))
        demo_size = os.path.getsize(os.path.join(tmp, "demo.plt"))
        scenes = [a.scene] if a.scene else []
        if a.random:
            scenes += KNOWN_SCENES
        rng = random.Random(a.seed)
        scenes += [random_scene(rng) for _ in range(a.random)]
        stats = {}
        for number, args in enumerate(scenes):
            status, errs = check_scene(a.binary, args, tmp, demo_size, number)
            stats[status] = stats.get(status, 0) + 1
            if errs:
                bad += 1
                print(" ".join(args))
                for e in errs[:6]:
                    print("    " + e)
        print("scenes: %s, with disagreements: %d" % (stats, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
