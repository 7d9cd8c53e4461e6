#pragma once

// The text panel: WriteTextPanel.

#include <cstdint>

#include "plot/types.h"

namespace plot {

// Writes lines 1 to count at the top left of the screen in colour 15, 10
// pixels apart, and while plotting as labels from the top left of the plot,
// 140 plotter units apart. A count below 1 writes no text; one above 10
// writes the ten lines there are. A line longer than 80 characters is cut.
void WriteTextPanel(const TextPanelLines& lines, std::int16_t count);

}  // namespace plot
