// The one search for our modules (screen drivers, the document module) and
// their loading, with a plain reason when one cannot be loaded.

#include "platform/runtime/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/runtime/fp_mask.h"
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

// Library constructors run in dlopen and may raise floating-point flags.
void* Open(const std::string& path) {
  FpMaskGuard masked;
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

constexpr const char* kNotOfThisVersion = "it is not a module of this version";

}  // namespace

std::string ModuleFailure::Said() const { return path.empty() ? reason : Shown(path) + ": " + reason; }

bool LoadModule(std::string_view file, const char* symbol, const std::function<bool(void* address)>& accept,
                ModuleFailure& failure) {
  failure = ModuleFailure{{}, "not found"};
  for (const SearchDir& dir : SearchDirs()) {
    const std::string path = dir.path + "/" + std::string(file);
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* handle = Open(path);
    std::string reason;
    if (handle == nullptr) {
      const char* error = ::dlerror();
      reason = error != nullptr ? error : "cannot be loaded";
      // The loader names the file itself first.
      if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    } else {
      void* address = ::dlsym(handle, symbol);
      if (address != nullptr && accept(address)) return true;
      reason = kNotOfThisVersion;
    }
    failure = ModuleFailure{path, Shown(reason), dir.chosen, OutOfMemory(reason)};
    if (failure.chosen || failure.outOfMemory) return false;
  }
  // Last, by its name alone: the loader looks in the executable's run path,
  // where a client of the installed package has the package's module folder
  // wherever the package was installed (its link options put it there).
  // Found nowhere there either, the failure above stands.
  void* handle = Open(std::string(file));
  if (handle == nullptr) {
    ::dlerror();
    return false;
  }
  void* address = ::dlsym(handle, symbol);
  if (address != nullptr && accept(address)) return true;
  failure = ModuleFailure{std::string(file), Shown(kNotOfThisVersion), false, false};
  return false;
}

}  // namespace platform
