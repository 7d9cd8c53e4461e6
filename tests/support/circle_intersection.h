#pragma once

// IntersectCircles for the tests that look at its answer as a whole: its
// out-parameters in one value.
//
// Header only: the geometry tests link no test support library.

#include <cstdint>

#include "geometry/geometry.h"

namespace testsupport {

// What IntersectCircles gives back through its out-parameters.
struct CircleIntersection {
  bool intersect = false;
  geometry::Point S1{};
  geometry::Point S2{};
  std::int16_t count = -1;
};

// IntersectCircles(C1, C2) on out-parameters that hold `before`: what the
// call must set, or leave as it is where it finds no point.
inline CircleIntersection IntersectedCircles(const geometry::Circle& C1, const geometry::Circle& C2,
                                             CircleIntersection before = {}) {
  geometry::IntersectCircles(C1, C2, before.intersect, before.S1, before.S2, before.count);
  return before;
}

}  // namespace testsupport
