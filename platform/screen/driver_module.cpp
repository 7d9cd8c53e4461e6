// Loading the window and terminal drivers from their modules, so that the
// program itself links neither SDL2 nor chafa.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen/drivers.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

#ifndef CIRCLES_MODULE_INSTALL_DIR
#define CIRCLES_MODULE_INSTALL_DIR ""
#endif

namespace platform {
namespace {

std::string ExecutableDir() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string dir(path, static_cast<std::size_t>(n));
  const auto slash = dir.rfind('/');
  return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

std::vector<std::string> SearchDirs() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("CIRCLES_MODULE_DIR"); env != nullptr && *env != '\0') dirs.emplace_back(env);
  const std::string exe = ExecutableDir();
  if (!exe.empty()) {
    dirs.push_back(exe);
    dirs.push_back(exe + "/../platform");
    dirs.push_back(exe + "/../lib/circles");
  }
  if (*CIRCLES_MODULE_INSTALL_DIR != '\0') dirs.emplace_back(CIRCLES_MODULE_INSTALL_DIR);
  return dirs;
}

}  // namespace

std::unique_ptr<ScreenDriver> LoadDriverModule(std::string_view name, bool quiet) {
  const std::string file = "circles-screen-" + std::string(name) + ".so";
  std::string lastError = "not found";
  for (const std::string& dir : SearchDirs()) {
    const std::string path = dir + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* handle = nullptr;
    {
      // Library constructors run here and may raise floating-point flags.
      FpMaskGuard masked;
      handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
      const char* why = ::dlerror();
      lastError = why != nullptr ? why : "cannot be loaded";
      continue;
    }
    auto create = reinterpret_cast<ScreenModuleCreate>(::dlsym(handle, kScreenModuleSymbol));
    ScreenDriver* driver = create != nullptr ? create(kScreenModuleAbi) : nullptr;
    if (driver != nullptr) return std::unique_ptr<ScreenDriver>(driver);
    lastError = path + " is not a screen driver of this version";
    // The handle stays loaded: unloading libraries with threads of their own
    // is not safe, and the program ends soon anyway.
  }
  if (!quiet) Say("the " + std::string(name) + " screen driver (" + file + ") is missing: " + lastError);
  return nullptr;
}

}  // namespace platform
