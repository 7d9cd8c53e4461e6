#!/usr/bin/env python3
"""Whole-scene check of the circles program against the rules of a scene.

Runs the built program on a scene (--circle1/--circle2/--scale/--origin/
--fit, optionally --portrait) with a screen trace and a plot job, and checks
what it drew and reported against this file's own computation of the rules:

- the intersection: the count from the exact geometry of the values as read
  (each decimal is the 80-bit extended real nearest to it), with circles
  touching while |d - (R1 + R2)| or |d - |R1 - R2|| <= 1e-9 (R1 + R2);
  identical circles; concentric circles of different radii meet nowhere.
  The points (the foot of the radical line on the centre line, plus and
  minus the half chord) are computed with 120 decimal digits;
- the report: every number shown must be the true value to the digits it
  shows (the intersection points within 1e-9 (R1 + R2) more), show at least
  three significant digits (a value of 1 or more shown whole is enough),
  never be zero unless the value is, fit 10 characters; no line is longer
  than 80 characters;
- the ticks: step = the smallest 1, 2, 5 x 10^k (each the extended real
  nearest to it) with step x scale >= 1 in extended arithmetic, half-length
  0.05 / scale; the ticks of every run, those left outside the window
  squeezed onto the frame once per run, compared on the screen with the
  program's within one pixel, in order;
- the green radical line: both ends on the window's border and on the true
  line (within a pixel), present exactly when the line crosses the window;
- the circles' chords: every end on one of the circles or on the frame;
- every screen point within 0..639 x 0..479, every plotter point on the page
  (landscape 0..10859 x 0..7909, portrait 0..7909 x 0..10859), the plot
  job no larger than three times the demonstration's.

The window's mapping is redone here in exact rationals rounded to extended
(and, for the ticks' parameters, to 40-bit significands).

  python3 tools/scene_check.py BINARY --random N [--seed S]
  python3 tools/scene_check.py BINARY -- --circle1=0,0,5 --circle2=8,0.000001,5
Exit status 0 when every scene agrees; each disagreement is printed.
"""

import argparse
import decimal
import os
import random
import re
import subprocess
import sys
import tempfile
from fractions import Fraction as F

decimal.getcontext().prec = 120
D = decimal.Decimal

EXT = 64      # significand bits of the extended reals
REAL48 = 40   # significand bits of the ticks' 48-bit reals
TOUCH = F(1, 10**9)
DEMO = ("1.6", "0.4", "7.2"), ("-4.8", "-0.7", "5.5")


# ---------------------------------------------------------------- rounding

def rnd(x, bits=EXT):
    """The real of `bits` significand bits nearest to x, ties to even."""
    x = F(x)
    if x == 0:
        return F(0)
    sign = 1 if x > 0 else -1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if F(2) ** e > x:
        e -= 1
    if F(2) ** (e + 1) <= x:
        e += 1
    unit = F(2) ** (e - bits + 1)
    q = x / unit
    n = q.numerator // q.denominator
    rest = q - n
    if rest > F(1, 2) or (rest == F(1, 2) and n % 2):
        n += 1
    return sign * n * unit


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
    """('identical'|0|1|2, points as Decimals) of the exact circles."""
    (x1, y1, r1), (x2, y2, r2) = c1, c2
    dx, dy = x2 - x1, y2 - y1
    d2 = dx * dx + dy * dy
    if d2 == 0:
        return ("identical" if r1 == r2 else 0), [], False
    tol = TOUCH * (r1 + r2)

    def within(target):   # |d - target| <= tol, exactly
        lo = target - tol
        hi = target + tol
        return (lo <= 0 or lo * lo <= d2) and d2 <= hi * hi

    def near(target):     # exactly on the rule's boundary: either count will do
        for edge in (target - tol, target + tol):
            if edge > 0 and d2 == edge * edge:
                return True
        return False

    ambiguous = near(r1 + r2) or near(abs(r1 - r2))
    d = to_dec(d2).sqrt()
    a = (to_dec(d2) + to_dec(r1 * r1 - r2 * r2)) / (2 * d)
    ux, uy = to_dec(dx) / d, to_dec(dy) / d
    fx, fy = to_dec(x1) + a * ux, to_dec(y1) + a * uy
    if within(r1 + r2) or within(abs(r1 - r2)):
        return 1, [(fx, fy)], ambiguous
    if abs(r1 - r2) ** 2 < d2 < (r1 + r2) ** 2:
        h = (to_dec(r1 * r1) - a * a).sqrt()
        return 2, [(fx + h * uy, fy - h * ux), (fx - h * uy, fy + h * ux)], ambiguous
    return 0, [], ambiguous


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

def run(binary, args, plot):
    p = subprocess.run([binary, "--screen=trace:-", "--plot=" + plot] + args,
                       stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def parse_circle(s):
    return tuple(rnd(F(v)) for v in s.split(","))


def check_scene(binary, args, workdir, demo_size):
    errs = []
    opts = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "") for a in args)
    c1s = opts.get("circle1", ",".join(DEMO[0]))
    c2s = opts.get("circle2", ",".join(DEMO[1]))
    c1, c2 = parse_circle(c1s), parse_circle(c2s)
    portrait = "portrait" in opts
    plot = os.path.join(workdir, "job.plt")
    rc, out, err = run(binary, args, plot)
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
    count, pts, ambiguous = intersection(c1, c2)
    tol = TOUCH * (c1[2] + c2[2])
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
                    check_number(px, F(tx), tol, "point.x", e)
                    check_number(py, F(ty), tol, "point.y", e)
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
    for l in tr:
        f = l.split()
        if f and f[0] == "OutTextXY":
            texts = True
        if not f or f[0] == "OutTextXY":
            continue
        nums = [int(v) for v in f[1:]] if f[0] in ("MoveTo", "LineTo", "Line") else []
        pts_all += list(zip(nums[0::2], nums[1::2]))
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
    check_chords(mp, c1, c2, chords, (fx0, fy1, fx1, fy0), errs)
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


def check_chords(mp, c1, c2, chords, frame, errs):
    """Each end of a circle's chord on one of the circles or on the frame."""
    offx, offy, sx, sy = (to_dec(v) for v in mp)
    left, top, right, bottom = frame
    circles = [(offx + sx * to_dec(c[0]), offy - sy * to_dec(c[1]), sx * to_dec(c[2]))
               for c in (c1, c2)]
    for a, b in chords:
        for px, py in (a, b):
            if min(abs(px - left), abs(px - right), abs(py - top), abs(py - bottom)) <= 1:
                continue
            off = min(abs(((D(px) - cx) ** 2 + (D(py) - cy) ** 2).sqrt() - r)
                      for cx, cy, r in circles)
            if off > D("1.5"):
                errs.append("circle point (%d, %d) %.2f pixels off both circles"
                            % (px, py, off))
                return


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
        # a gap of exactly 1e-9 (R1 + R2) in the decimals, on either side
        r1 = float("%.3g" % r1)
        r2 = float("%.3g" % r2)
        from decimal import Decimal as Dd
        a1, a2 = Dd(repr(r1)), Dd(repr(r2))
        base = a1 + a2 if rng.random() < 0.5 else abs(a1 - a2)
        gap = (a1 + a2) * Dd("1e-9") * rng.choice([-1, 1])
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
        rng = random.Random(a.seed)
        scenes += [random_scene(rng) for _ in range(a.random)]
        stats = {}
        for args in scenes:
            status, errs = check_scene(a.binary, args, tmp, demo_size)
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
