#pragma once

// This header moved to platform/screen/framebuffer.h in 0.2; this forwarding copy goes in 0.3.
#include "platform/screen/framebuffer.h"
