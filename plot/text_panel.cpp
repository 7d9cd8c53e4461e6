// The text panel: lines at the top left of the screen and, while plotting,
// as labels on the plot.

#include "plot/text_panel.h"

#include <algorithm>
#include <string_view>

#include "platform/runtime/numeric.h"
#include "plot/device.h"
#include "plot/plotter/plotter.h"
#include "plot/state.h"

namespace plot {
namespace {

constexpr std::int16_t kTextColour = platform::kWhite;

}  // namespace

void WriteTextPanel(const TextPanelLines& lines, std::int16_t count) {
  const int height = PlotterHeight;
  if (PlotEnabled) PlotterWrite(kCharacterSize);
  device::SetColor(kTextColour);
  const int last = std::min<int>(count, static_cast<int>(kTextPanelLineCount));
  for (int i = 1; i <= last; ++i) {
    const std::string_view text =
        std::string_view(lines[static_cast<std::size_t>(i - 1)]).substr(0, kTextPanelLineLength);
    device::OutTextXY(1, platform::Narrow16(10 * (i - 1)), text);
    if (PlotEnabled) {
      PlotterMoveTo({20, platform::Narrow16(height - 140 * i)});
      PlotterLabel(text);
    }
  }
}

}  // namespace plot
