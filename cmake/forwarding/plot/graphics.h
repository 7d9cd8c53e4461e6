#pragma once

// This header moved to plot/session.h in 0.2; this forwarding copy goes in 0.3.
#include "plot/session.h"
