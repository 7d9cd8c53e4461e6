#pragma once

// This header moved to platform/io/console.h in 0.2; this forwarding copy goes in 0.3.
#include "platform/io/console.h"
