// Loading the window and terminal drivers from their modules, so that the
// program itself links neither SDL2 nor chafa.
#include <string>

#include "platform/runtime/message.h"
#include "platform/runtime/module.h"
#include "platform/screen/drivers.h"

namespace platform {

std::unique_ptr<ScreenDriver> LoadDriverModule(std::string_view name, bool quiet) {
  const std::string file = "circles-screen-" + std::string(name) + ".so";
  const std::string driver = "the " + std::string(name) + " screen driver";
  ScreenDriver* made = nullptr;
  ModuleFailure failure;
  const bool loaded = LoadModule(
      file, kScreenModuleSymbol,
      [&made](void* address) {
        made = reinterpret_cast<ScreenModuleCreate>(address)(kScreenModuleAbi);
        return made != nullptr;
      },
      failure);
  if (loaded) return std::unique_ptr<ScreenDriver>(made);
  // Short of memory, or a module the user pointed at that does not work:
  // said even while "auto" tries quietly.
  if (!failure.Refusal().empty()) {
    // Damaged or of another kind: said even while "auto" tries quietly.
    Say(failure.Refusal());
  } else if (failure.outOfMemory) {
    Say("not enough memory to load " + driver + " (" + Shown(failure.path) + "): " + failure.reason);
  } else if (failure.chosen) {
    Say(driver + " in CIRCLES_MODULE_DIR (" + Shown(failure.path) + ") cannot be loaded: " + failure.reason);
  } else if (!quiet) {
    Say(driver + " (" + file + ") is missing: " + failure.Said());
  }
  return nullptr;
}

}  // namespace platform
