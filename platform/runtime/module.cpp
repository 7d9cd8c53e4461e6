// The one search for our modules (screen drivers, the document module) and
// their loading, with a plain reason when one cannot be loaded.

#include "platform/runtime/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/fp_mask.h"
#include "platform/runtime/message.h"
#include "platform/runtime/module_name.h"

#ifndef CIRCLES_MODULE_INSTALL_DIR
#define CIRCLES_MODULE_INSTALL_DIR ""
#endif

namespace platform {
namespace {

std::string ExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string dir(path, static_cast<std::size_t>(n));
  const auto slash = dir.rfind('/');
  return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

// Where modules are looked for, in order; the folder of CIRCLES_MODULE_DIR
// first when it is set.
struct ModuleFolder {
  std::string path;
  bool chosen;  // named by CIRCLES_MODULE_DIR
};

std::vector<ModuleFolder> ModuleFolders() {
  std::vector<ModuleFolder> dirs;
  if (const char* env = std::getenv("CIRCLES_MODULE_DIR"); env != nullptr && *env != '\0') dirs.push_back({env, true});
  const std::string exe = ExecutableFolder();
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
// Lazy binding leaves each library as it was linked: our modules and most of
// the libraries they call (cairo, FreeType, SDL2, ...) are bound at once, and
// what is left, the functions of libraries that come along but are never
// called (cairo's X11 and xcb, for one), is not looked up at all.
void* Open(const std::string& path) {
  FpMaskGuard masked;
  return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

constexpr const char* kNotOfThisVersion = "it is not a module of this version";

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
constexpr int kMachine = -1;  // not checked
#endif

// Reads exactly size bytes at offset; false when the file has fewer.
bool ReadAt(int fd, void* out, std::size_t size, off_t offset) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

std::string ByteCountText(unsigned long long n) { return std::to_string(n) + " bytes"; }

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool RangeInFile(unsigned long long offset, unsigned long long size, unsigned long long fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// The name a loaded copy says it has (module_name.h), or nullptr when it
// carries none, and the name the file asked for should carry.
const char* NameOfLoaded(void* handle) { return static_cast<const char*>(::dlsym(handle, CIRCLES_MODULE_NAME_SYMBOL)); }
std::string_view NameOfFile(std::string_view file) {
  return file.ends_with(".so") ? file.substr(0, file.size() - 3) : file;
}

}  // namespace

std::string ModuleFileDamage(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};  // the loader says why
  struct stat st {};
  std::string damage;
  Elf64_Ehdr header{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    damage = "not a regular file";
  } else if (!ReadAt(fd, &header, sizeof header, 0)) {
    const bool elf = st.st_size >= SELFMAG && std::memcmp(&header, ELFMAG, SELFMAG) == 0;
    damage = elf ? "cut short: " + ByteCountText(static_cast<unsigned long long>(st.st_size)) + ", not even its header"
                 : "not a shared library";
  } else if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    damage = "not a shared library";
  } else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
             header.e_type != ET_DYN || (kMachine >= 0 && header.e_machine != kMachine)) {
    damage = "a library for another machine or of another kind";
  } else {
    const auto size = static_cast<unsigned long long>(st.st_size);
    unsigned long long needed = 0;
    const auto need = [&needed](unsigned long long end) { needed = end > needed ? end : needed; };
    const unsigned long long programHeaders = static_cast<unsigned long long>(header.e_phnum) * header.e_phentsize;
    const unsigned long long sectionHeaders = static_cast<unsigned long long>(header.e_shnum) * header.e_shentsize;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0) {
      damage = "its program headers are not those of a library";
    } else {
      need(header.e_phoff + programHeaders);
      if (header.e_shnum > 0) need(header.e_shoff + sectionHeaders);
      if (RangeInFile(header.e_phoff, programHeaders, size)) {
        for (unsigned i = 0; i < header.e_phnum; ++i) {
          Elf64_Phdr segment{};
          if (!ReadAt(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment))) break;
          if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) need(segment.p_offset + segment.p_filesz);
          // A program names its loader; a library does not.
          if (segment.p_type == PT_INTERP) damage = "a program, not a module";
        }
      }
      if (needed > size) damage = "cut short: " + ByteCountText(size) + " of at least " + ByteCountText(needed);
    }
  }
  ::close(fd);
  return damage;
}

std::string ModuleFailure::Refusal() const {
  if (damaged) return Shown(path) + " is damaged (" + reason + ")";
  if (otherKind) return Shown(path) + " is another module (" + reason + ")";
  return {};
}

std::string ModuleFailure::Said() const { return path.empty() ? reason : Shown(path) + ": " + reason; }

bool LoadModule(std::string_view file, const char* symbol, const std::function<bool(void* address)>& accept,
                ModuleFailure& failure) {
  failure = ModuleFailure{{}, "not found"};
  for (const ModuleFolder& dir : ModuleFolders()) {
    const std::string path = dir.path + "/" + std::string(file);
    if (::access(path.c_str(), R_OK) != 0) continue;
    if (std::string damage = ModuleFileDamage(path); !damage.empty()) {
      failure = ModuleFailure{path, Shown(damage), dir.chosen, false, true};
      return false;
    }
    void* handle = Open(path);
    std::string reason;
    if (handle == nullptr) {
      const char* error = ::dlerror();
      reason = error != nullptr ? error : "cannot be loaded";
      // The loader names the file itself first.
      if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    } else {
      // Ours, and the one asked for?
      const char* name = NameOfLoaded(handle);
      if (name == nullptr) {
        failure = ModuleFailure{path, Shown("not a module of this program"), dir.chosen, false, true};
        return false;
      }
      if (name != NameOfFile(file)) {
        failure = ModuleFailure{path, Shown("it is " + std::string(name) + ".so, not " + std::string(file)),
                                dir.chosen, false, false, true};
        return false;
      }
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
  const char* name = NameOfLoaded(handle);
  void* address = ::dlsym(handle, symbol);
  if (name != nullptr && name == NameOfFile(file) && address != nullptr && accept(address)) return true;
  failure = ModuleFailure{std::string(file), Shown(kNotOfThisVersion), false, false};
  return false;
}

}  // namespace platform
