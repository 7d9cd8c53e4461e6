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
void DrawArc(Circle c, Real t0, Real t1, std::int16_t n);
void DrawScene();

// The four report lines, and writing them to the text panel.
plot::TextPanelLines ReportLines();
void WriteReport();

}  // namespace demo
