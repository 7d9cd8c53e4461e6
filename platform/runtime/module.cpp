#include "platform/runtime/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/runtime/fp_mask.h"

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

bool LoadModule(std::string_view file, const char* symbol, const std::function<bool(void* address)>& accept,
                std::string& why) {
  why = "not found";
  for (const std::string& dir : SearchDirs()) {
    const std::string path = dir + "/" + std::string(file);
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* handle = nullptr;
    {
      // Library constructors run here and may raise floating-point flags.
      FpMaskGuard masked;
      handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
      const char* error = ::dlerror();
      why = error != nullptr ? error : "cannot be loaded";
      continue;
    }
    void* address = ::dlsym(handle, symbol);
    if (address != nullptr && accept(address)) return true;
    why = path + " is not a module of this version";
  }
  return false;
}

}  // namespace platform
