// Output files replaced whole or not at all: written without a name (or
// under a temporary one) beside the old file, renamed over it when complete.
#include "platform/io/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

// The temporary names in use, for the fatal hook. A slot is free (0),
// being filled (1) or holds a name to remove on an early end (2). Zero at
// start without any code running (a run that never needs a slot never
// touches these pages).
constexpr int kPendingSlots = 32;
constinit std::atomic<int> g_pendingState[kPendingSlots];
char g_pendingPath[kPendingSlots][PATH_MAX];

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    int expected = 0;
    if (!g_pendingState[i].compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_pendingPath[i], path.c_str(), path.size() + 1);
    g_pendingState[i].store(2);
    return i;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) g_pendingState[slot].store(0);
  slot = -1;
}

// A temporary name beside `target` that nobody else uses just now: the
// leaf's own name hidden, with the process and a counter in it.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const unsigned long long mix = (static_cast<unsigned long long>(::getpid()) << 32) ^
                                 static_cast<unsigned long long>(now.tv_nsec) ^ (counter.fetch_add(1) * 2654435761u);
  char digits[24];
  const std::size_t n = WriteDecimal(digits, mix % 1000000000ULL);
  std::string leaf = LeafOf(target).substr(0, 200);
  return FolderOf(target) + "/." + leaf + "." + std::string(digits, n) + ".tmp";
}

// Opens a new file under a temporary name nobody else has: the descriptor
// or -errno.
int CreateNamed(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileBehindName(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) break;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept { *this = std::move(other); }

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    Abandon();
    fd_ = other.fd_;
    pending_ = other.pending_;
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    slot_ = other.slot_;
    other.fd_ = -1;
    other.pending_ = false;
    other.slot_ = -1;
  }
  return *this;
}

int FileReplacement::Open(std::string_view name, bool truncate) {
  Abandon();
  if (name.find('\0') != std::string_view::npos) return EINVAL;
  if (name.empty()) return ENOENT;
  const std::string given(name);
  struct stat st {};
  // What the name leads to, as the system follows it (a descriptor's name
  // under /proc leads to a pipe that has no path).
  bool exists = ::stat(given.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (!exists || S_ISREG(st.st_mode)) {
    target_ = FileBehindName(given);
    exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a folder: written (or refused) as it is.
    const int fd = ::open(given.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0666);
    if (fd < 0) return errno;
    fd_ = fd;
    return 0;
  }
  if (exists && ::access(target_.c_str(), W_OK) != 0) return errno;
  if (!exists) {
    // A name ending in "/" can only be a folder, and none is created.
    if (given.back() == '/') return EISDIR;
    if (LeafOf(target_).size() > NAME_MAX) return ENAMETOOLONG;
  }
  const std::string folder = FolderOf(target_);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  int err = fd < 0 ? errno : 0;
  if (fd < 0 && (err == EOPNOTSUPP || err == EISDIR || err == EINVAL)) {
    // A file system without nameless files: a temporary name, removed
    // again on every early end.
    SetFatalHook(FatalHook::Files, RemovePendingFilesFromSignal);
    fd = CreateNamed(target_, temp_);
    if (fd >= 0) {
      slot_ = Register(temp_);
      err = 0;
    } else {
      err = -fd;
      temp_.clear();
    }
  }
  if (fd < 0) {
    if (exists && (err == EACCES || err == EPERM)) {
      // The folder takes no new file, the file itself may be written: in
      // place, as the bytes come.
      fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) return errno;
      fd_ = fd;
      return 0;
    }
    return err;
  }
  if (exists) {
    // The earlier file's owner (where we may give it) and permission bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd, st.st_uid, st.st_gid);
    (void)::fchmod(fd, st.st_mode & 07777);
  }
  fd_ = fd;
  pending_ = true;
  return 0;
}

int FileReplacement::Commit() {
  if (!pending_) return 0;
  if (temp_.empty()) {
    // The nameless file gets a temporary name first, then takes the real
    // one over the earlier file in one step.
    SetFatalHook(FatalHook::Files, RemovePendingFilesFromSignal);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      temp_ = TemporaryName(target_);
      slot_ = Register(temp_);
      err = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
      if (err == ENOENT) {
        // No /proc: by the descriptor itself, where that is allowed.
        err = ::linkat(fd_, "", AT_FDCWD, temp_.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
      }
      if (err != 0) Unregister(slot_);
    }
    if (err != 0) {
      temp_.clear();
      return err;
    }
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    Unregister(slot_);
    temp_.clear();
    pending_ = false;
    return err;
  }
  Unregister(slot_);
  temp_.clear();
  pending_ = false;
  return 0;
}

int FileReplacement::Close() {
  if (fd_ < 0) return 0;
  int err = Commit();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) Abandon();
  return err;
}

void FileReplacement::Abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pending_ && !temp_.empty()) ::unlink(temp_.c_str());
  Unregister(slot_);
  temp_.clear();
  pending_ = false;
}

void RemovePendingFilesFromSignal() noexcept {
  for (int i = 0; i < kPendingSlots; ++i) {
    if (g_pendingState[i].load() == 2) ::unlink(g_pendingPath[i]);
  }
}

}  // namespace platform
