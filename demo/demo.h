#pragma once

// The demonstration's own state (the two circles, their radical line and
// intersections) and the steps of its scene and report.

#include <cstdint>

#include "geometry/geometry.h"
#include "plot/types.h"

namespace demo {

using geometry::Circle;
using geometry::ParamLine;
using geometry::Point;
using geometry::Real;

// The demonstration's variables: written once each during the run, zero
// before it.
extern Circle Circle1;
extern Circle Circle2;
extern ParamLine RadicalAxis;
extern bool CirclesIntersect;
extern Point Intersection1;
extern Point Intersection2;
extern std::int16_t IntersectionCount;

// For tests: the program as at its start. The variables above back to zero,
// and the plot library with everything below it (plot::ResetForTest).
void ResetForTest();

// Stores the two circles: ((1.6, 0.4), 7.2) and ((-4.8, -0.7), 5.5), each
// value the extended real nearest to the decimal.
void SetCircles();
// The same two circles into c1 and c2.
void DemonstrationCircles(Circle& c1, Circle& c2);

// The scene: the point of a circle at an angle, an arc as a polyline of n
// chords, and the whole picture (a piece of the radical line, both circles).
void PointOnCircle(Circle c, Real t, Real& x, Real& y);
// Pass i (0 to n) draws the chord from the point of pass i - 1 (the start
// point for pass 0, so that the first pass draws it as a dot) to the point at
// i h + t0, both as computed here, not from CurrentPoint, and clipped like
// every world line: a circle cut by the window shows only its arcs inside.
// CurrentPoint is left where the last WorldLine leaves it.
void DrawArc(Circle c, Real t0, Real t1, std::int16_t n);
// The result of Circle1 and Circle2 into CirclesIntersect, Intersection1,
// Intersection2 and IntersectionCount (geometry::IntersectCircles), each
// point's coordinate that lies closer to 0 than geometry::kPointShare (1e-12)
// of the scene's size (geometry::SceneSize, |M1| + |M2| + R1 + R2) stored as
// 0: no digit of it is promised, so every output of the points (the report
// shows "0.000") has zero there. Above that share a small value stays as it
// is.
void ComputeIntersection();
// The radical line of the piece DrawScene draws, into RadicalAxis:
// geometry::RadicalLine for the demonstration's circles (and for concentric
// ones, which have none to draw), else the line through the foot of the
// radical line on the centre line (geometry::IntersectInFrame).
void ComputeRadicalAxis();
// Whether c1 and c2 are the demonstration's circles, value for value.
bool AreTheDemonstrationsCircles(Circle c1, Circle c2);
// The piece of the radical line: for the demonstration's circles the line
// parameters 13 to 25, for any others the line across the whole window,
// clipped like every world line (none for concentric circles). Then both
// circles, 80 chords each, in CurrentPen.
void DrawScene();
// The piece of `line` inside the rectangle w, from where the line enters it
// to where it leaves (in the line's direction); false when it misses w.
bool LineAcrossWindow(ParamLine line, plot::WorldRect w, Point& a, Point& b);

// The report: the circles, the result, the world window and the scale, four
// lines (the demonstration's are exactly these). Every number in the form
// ReportNumber gives it; a line that would be longer than 80 characters is
// split into its two halves (the second circle, the second point, the Y
// limits on a line of their own), so up to seven lines. Identical circles
// have the result line "Die Kreise sind identisch".
plot::TextPanelLines ReportLines();
// The number of lines ReportLines filled.
std::size_t ReportLineCount(const plot::TextPanelLines& lines);
// The report on the text panel.
void WriteReport();

}  // namespace demo
