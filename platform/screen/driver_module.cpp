// Loading the window and terminal drivers from their modules, so that the
// program itself links neither SDL2 nor chafa.
#include <string>

#include "platform/runtime/message.h"
#include "platform/runtime/module.h"
#include "platform/screen/drivers.h"

namespace platform {

std::unique_ptr<ScreenDriver> LoadDriverModule(std::string_view name, bool quiet) {
  const std::string file = "circles-screen-" + std::string(name) + ".so";
  ScreenDriver* driver = nullptr;
  std::string why;
  const bool loaded = LoadModule(
      file, kScreenModuleSymbol,
      [&](void* address) {
        driver = reinterpret_cast<ScreenModuleCreate>(address)(kScreenModuleAbi);
        return driver != nullptr;
      },
      why);
  if (loaded) return std::unique_ptr<ScreenDriver>(driver);
  if (!quiet) Say("the " + std::string(name) + " screen driver (" + file + ") is missing: " + why);
  return nullptr;
}

}  // namespace platform
