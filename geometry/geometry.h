#pragma once

#include "geometry/real.h"

namespace geometry {

struct Point {
  Real x;
  Real y;
};

}  // namespace geometry
