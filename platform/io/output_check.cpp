// The checks of the outputs before a run: closed standard descriptors held,
// two outputs in one file found, every file tried for writing.

#include "platform/io/output_check.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/io/file_replacement.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF; }

// The file a name writes into: the device and inode of what exists, or of
// the folder it would be created in with the name there. Nothing for a
// device, or for a name that leads nowhere (its opening fails anyway).
struct FileKey {
  dev_t dev;
  ino_t ino;
  std::string leaf;  // empty when the file exists
  bool operator==(const FileKey&) const = default;
};

std::optional<FileKey> KeyOf(const std::string& name) {
  struct stat st {};
  if (name == "-") {
    if (::fstat(STDOUT_FILENO, &st) != 0 || S_ISCHR(st.st_mode)) return std::nullopt;
    return FileKey{st.st_dev, st.st_ino, {}};
  }
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) return std::nullopt;
    return FileKey{st.st_dev, st.st_ino, {}};
  }
  const std::string path = FileBehindName(name);
  if (::stat(FolderOf(path).c_str(), &st) != 0) return std::nullopt;
  return FileKey{st.st_dev, st.st_ino, LeafOf(path)};
}

// The device number of the controlling terminal (tty_nr, the seventh field
// of /proc/self/stat), or nothing.
std::optional<dev_t> ControllingTerminalDevice() {
  std::FILE* f = std::fopen("/proc/self/stat", "re");
  if (f == nullptr) return std::nullopt;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The name in parentheses may hold blanks and parentheses: the fields
  // start after the last ')'.
  const std::string_view stat(buf, n);
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  int ppid = 0, group = 0, session = 0;
  unsigned long long ttyNumber = 0;
  char state = 0;
  if (std::sscanf(buf + close + 1, " %c %d %d %d %llu", &state, &ppid, &group, &session, &ttyNumber) != 5) {
    return std::nullopt;
  }
  if (ttyNumber == 0) return std::nullopt;
  // The kernel's encoding: minor in bits 0-7 and 20-31, major in 8-19.
  const unsigned major = static_cast<unsigned>((ttyNumber >> 8) & 0xFFFu);
  const unsigned minor = static_cast<unsigned>((ttyNumber & 0xFFu) | ((ttyNumber >> 12) & 0xFFF00u));
  return makedev(major, minor);
}

}  // namespace

bool IsControllingTerminal(std::string_view name) {
  const std::optional<dev_t> terminal = ControllingTerminalDevice();
  if (!terminal) return false;
  struct stat st {};
  if (name == "-") {
    if (::fstat(STDOUT_FILENO, &st) != 0) return false;
  } else {
    const std::string path(name);
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
    // /dev/tty is the controlling terminal whichever it is.
    if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0)) return true;
  }
  return S_ISCHR(st.st_mode) && st.st_rdev == *terminal;
}

void HoldClosedStandardDescriptors() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd)) continue;
    // A path-only descriptor: it can be looked at, but every read, write
    // and poll of it fails as on a closed one.
    const int stand = ::open("/dev/null", O_PATH | O_CLOEXEC);
    if (stand < 0) continue;
    if (stand != fd) {
      ::dup3(stand, fd, O_CLOEXEC);
      ::close(stand);
    }
  }
}

std::optional<std::pair<std::size_t, std::size_t>> FindSharedFile(const std::vector<NamedOutput>& outputs) {
  std::vector<std::optional<FileKey>> keys;
  keys.reserve(outputs.size());
  for (const NamedOutput& o : outputs) keys.push_back(KeyOf(o.name));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      // Standard output twice is one stream for two outputs, wherever it
      // leads.
      const bool bothStandard = outputs[i].name == "-" && outputs[j].name == "-";
      if (bothStandard || (keys[i] && keys[j] && *keys[i] == *keys[j])) return std::make_pair(i, j);
    }
  }
  return std::nullopt;
}

std::string SharedFileComplaint(const NamedOutput& a, const NamedOutput& b) {
  const auto shown = [](const NamedOutput& o) {
    return o.name == "-" ? std::string("standard output") : "'" + Shown(o.name) + "'";
  };
  std::string line = a.what + " (" + shown(a) + ") and " + b.what + " (" + shown(b) + ") would go to the same file";
  return line + "; give each its own";
}

int CheckWritable(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return EINVAL;
  if (name.empty()) return ENOENT;
  const std::string path(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  // A name ending in "/" can only be a folder, and none is created.
  if (path.back() == '/') return EISDIR;
  const std::string target = FileBehindName(path);
  const std::string folder = FolderOf(target);
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (LeafOf(target).size() > NAME_MAX) return ENAMETOOLONG;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace platform
