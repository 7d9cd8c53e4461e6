// The plot library's module state defined and set back to zero, both made
// from the one table in state.h; nothing else belongs here.

#include "plot/state.h"

namespace plot {

#define CIRCLES_PLOT_DEFINE_STATE(type, name) type name{};
CIRCLES_PLOT_MODULE_STATE(CIRCLES_PLOT_DEFINE_STATE)
#undef CIRCLES_PLOT_DEFINE_STATE

void detail::ResetModuleState() {
#define CIRCLES_PLOT_RESET_STATE(type, name) name = {};
  CIRCLES_PLOT_MODULE_STATE(CIRCLES_PLOT_RESET_STATE)
#undef CIRCLES_PLOT_RESET_STATE
}

}  // namespace plot
