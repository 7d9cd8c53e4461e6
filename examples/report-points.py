#!/usr/bin/env python3
"""The common points of two circles, read from circles' JSON report.

    circles --batch --report=json --circle1=0,0,2 --circle2=3,0,2 | examples/report-points.py

Prints one line per point: its x and y with every digit the report gives,
then how far the point lies from each circle. The numbers are read as
decimals, not as floats: a float (a double) would round the program's
80-bit values to 16 or 17 digits, and a value beyond 1e308 to infinity.

Exit status: 0 with one point or two, 1 when the circles have none in
common, 2 when they are one and the same circle, 3 for input that is no
report.
"""

import decimal
import json
import sys

# Enough digits that the distances below are exact to well beyond the
# report's 21.
decimal.getcontext().prec = 60


def distance_from_circle(point, circle):
    """|distance from the centre - radius|: 0 for a point on the circle."""
    dx = point["x"] - circle["x"]
    dy = point["y"] - circle["y"]
    return abs((dx * dx + dy * dy).sqrt() - circle["r"])


def main():
    try:
        report = json.load(sys.stdin, parse_float=decimal.Decimal, parse_int=decimal.Decimal)
        circles = report["circles"]
        count = report["count"]
        points = report["points"]
    except (ValueError, KeyError, TypeError) as e:
        print("report-points: not a report of circles --report=json: %s" % e, file=sys.stderr)
        return 3
    if count == "identical":
        print("the circles are one and the same: every point of one is on the other", file=sys.stderr)
        return 2
    if not points:
        print("the circles have no point in common", file=sys.stderr)
        return 1
    for p in points:
        off = [distance_from_circle(p, c) for c in circles]
        print("%s %s  (off the circles by %.1E and %.1E)" % (p["x"], p["y"], off[0], off[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
