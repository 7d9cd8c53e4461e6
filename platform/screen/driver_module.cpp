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

// Where modules are looked for, in order; the folder of CIRCLES_MODULE_DIR
// first when it is set.
struct SearchDir {
  std::string path;
  bool chosen;  // named by CIRCLES_MODULE_DIR
};

std::vector<SearchDir> SearchDirs() {
  std::vector<SearchDir> dirs;
  if (const char* env = std::getenv("CIRCLES_MODULE_DIR"); env != nullptr && *env != '\0') dirs.push_back({env, true});
  const std::string exe = ExecutableDir();
  if (!exe.empty()) {
    dirs.push_back({exe, false});
    dirs.push_back({exe + "/../platform", false});
    dirs.push_back({exe + "/../lib/circles", false});
  }
  if (*CIRCLES_MODULE_INSTALL_DIR != '\0') dirs.push_back({CIRCLES_MODULE_INSTALL_DIR, false});
  return dirs;
}

// The loader's words for a mapping that the address-space limit refused.
bool OutOfMemory(const std::string& why) {
  return why.find("failed to map segment") != std::string::npos ||
         why.find("Cannot allocate memory") != std::string::npos;
}

}  // namespace

std::unique_ptr<ScreenDriver> LoadDriverModule(std::string_view name, bool quiet) {
  const std::string file = "circles-screen-" + std::string(name) + ".so";
  const std::string driver = "the " + std::string(name) + " screen driver";
  std::string lastError = "not found";
  for (const SearchDir& dir : SearchDirs()) {
    const std::string path = dir.path + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* handle = nullptr;
    {
      // Library constructors run here and may raise floating-point flags.
      FpMaskGuard masked;
      handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    std::string failure;
    if (handle == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : "cannot be loaded";
    } else {
      auto create = reinterpret_cast<ScreenModuleCreate>(::dlsym(handle, kScreenModuleSymbol));
      ScreenDriver* made = create != nullptr ? create(kScreenModuleAbi) : nullptr;
      if (made != nullptr) return std::unique_ptr<ScreenDriver>(made);
      failure = "it is not a screen driver of this version";
      // The handle stays loaded: unloading libraries with threads of their
      // own is not safe, and the program ends soon anyway.
    }
    // The loader names the file itself first.
    if (failure.rfind(path + ": ", 0) == 0) failure.erase(0, path.size() + 2);
    failure = Shown(failure);
    // Short of memory, or a module the user pointed at that does not work:
    // said even while "auto" tries quietly, and no other copy stands in.
    if (OutOfMemory(failure)) {
      Say("not enough memory to load " + driver + " (" + Shown(path) + "): " + failure);
      return nullptr;
    }
    if (dir.chosen) {
      Say(driver + " in CIRCLES_MODULE_DIR (" + Shown(path) + ") cannot be loaded: " + failure);
      return nullptr;
    }
    lastError = path + ": " + failure;
  }
  if (!quiet) Say(driver + " (" + file + ") is missing: " + Shown(lastError));
  return nullptr;
}

}  // namespace platform
