#pragma once

// The plot library: drawing in world coordinates on the graphics screen, with
// every drawing operation mirrored as HP-GL/2 on the plot channel while
// plotting is switched on.

#include "plot/clip.h"
#include "plot/coords.h"
#include "plot/session.h"
#include "plot/export/export.h"
#include "plot/plotter/plotter.h"
#include "plot/primitives.h"
#include "plot/state.h"
#include "plot/text_panel.h"
#include "plot/types.h"
#include "plot/world.h"
