#pragma once

// This header moved to platform/runtime/fault.h in 0.2; this forwarding copy goes in 0.3.
#include "platform/runtime/fault.h"
