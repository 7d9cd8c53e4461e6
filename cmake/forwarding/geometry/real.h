#pragma once

// This header moved to platform/runtime/real.h in 0.2; this forwarding copy goes in 0.3.
#include "platform/runtime/real.h"

namespace geometry {
using platform::Real;
}  // namespace geometry
