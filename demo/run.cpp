#include "demo/run.h"

#include "plot/graphics.h"
#include "plot/state.h"

namespace demo {

void SetUpPlot() {
  plot::StartGraphics("");
}

void RunDemo(const RunOptions& /*options*/) {
  SetUpPlot();
  plot::FinishPlot();
}

}  // namespace demo
