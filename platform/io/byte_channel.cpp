// A channel opened by name: reserved device names resolved, a disk file
// opened to replace it whole, standard output, network plotters and CUPS
// queues, all written through an FdWriter.

#include "platform/io/byte_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/io/socket_plotter.h"
#include "platform/io/text_and_time.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

std::string EnvironmentOr(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// The device a reserved name stands for, or empty.
std::string ReservedDevice(std::string_view name) {
  std::string n;
  for (char c : name) n.push_back(AsciiUpper(c));
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n == "PRN") n = "LPT1";
  if (n == "AUX") n = "COM1";
  if (n == "NUL") return "/dev/null";
  if (n == "CON") return "/dev/tty";
  if (n.size() == 4 && n.compare(0, 3, "COM") == 0 && n[3] >= '1' && n[3] <= '4') {
    static const char* const kDefault[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    const std::string variable = "CIRCLES_" + n;
    return EnvironmentOr(variable.c_str(), kDefault[n[3] - '1']);
  }
  if (n.size() == 4 && n.compare(0, 3, "LPT") == 0 && n[3] >= '1' && n[3] <= '3') {
    static const char* const kDefault[] = {"/dev/lp0", "/dev/lp1", "/dev/lp2"};
    const std::string variable = "CIRCLES_" + n;
    return EnvironmentOr(variable.c_str(), kDefault[n[3] - '1']);
  }
  return {};
}

}  // namespace

ChannelTarget ResolveChannelName(std::string_view name) {
  if (name.empty() || name == "-") return {ChannelKind::StandardOutput, {}};
  if (IsSocketName(name)) return {ChannelKind::Socket, std::string(name)};
  if (IsCupsName(name)) return {ChannelKind::Cups, std::string(name)};
  if (std::string device = ReservedDevice(name); !device.empty()) return {ChannelKind::Device, device};
  std::string path(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return {ChannelKind::Device, path};
  return {ChannelKind::File, path};
}

int ByteChannel::Open(std::string_view name) {
  const int closeError = Close();
  if (closeError != 0) return closeError;
  // The system takes names up to their first NUL byte, so a name with one
  // would open something other than what was typed ("COM1\0x" the file
  // COM1): refused, as the system refuses such a path.
  if (name.find('\0') != std::string_view::npos) return EINVAL;
  ChannelTarget target = ResolveChannelName(name);
  saidWhy_ = false;
  switch (target.kind) {
    case ChannelKind::Socket: {
      SocketAddress address;
      std::string complaint;
      if (!ParseSocketName(target.path, address, complaint)) {
        Say(complaint);
        saidWhy_ = true;
        return EINVAL;
      }
      const int fd = ConnectToPlotter(address);
      if (fd < 0) {
        saidWhy_ = true;
        return -fd;
      }
      socket_ = fd;
      writer_.Attach(fd, true, true);
      serial_.WatchSocket(fd, ShownSocketAddress(address));
      writer_.Watch(&serial_);
      break;
    }
    case ChannelKind::Cups:
      if (const int err = cups_.Open(CupsQueueOf(target.path)); err != 0) {
        saidWhy_ = true;
        return err;
      }
      break;
    case ChannelKind::StandardOutput: {
      // A terminal or other device shows each operation at once; a file or
      // pipe is buffered.
      struct stat st {};
      const bool device = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
      writer_.Attach(STDOUT_FILENO, false, device);
      break;
    }
    case ChannelKind::File: {
      if (const int err = file_.Open(target.path); err != 0) return err;
      writer_.Attach(file_.Fd(), false, false);
      break;
    }
    case ChannelKind::Device:
    case ChannelKind::None:
      break;  // opened at the first write
  }
  kind_ = target.kind;
  path_ = std::move(target.path);
  return 0;
}

int ByteChannel::EnsureOpen() {
  if (writer_.IsOpen()) return 0;
  if (kind_ == ChannelKind::Cups && cups_.IsOpen()) return 0;
  if (kind_ != ChannelKind::Device) return EBADF;
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A device variable that names a regular file: the job replaces the
    // file, as a file named as the channel would.
    if (const int err = file_.Open(path_); err != 0) return err;
    writer_.Attach(file_.Fd(), false, false);
    return 0;
  }
  if (const int err = serial_.Prepare(path_); err != 0) return err;
  // Never created: a missing device is an error, not a new file in /dev.
  // Non-blocking for the open, so that a serial port without carrier does
  // not hang it. A plotter asked for its buffer space is read as well.
  const int access = serial_.NeedsInput() ? O_RDWR : O_WRONLY | O_APPEND;
  const int fd = ::open(path_.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (const int err = serial_.SetUp(fd); err != 0) {
    ::close(fd);
    return err;
  }
  // A plotter line stays non-blocking: a write that the plotter's XOFF (or
  // CTS) stops halfway would otherwise hold the program with the interrupts
  // blocked; the writer waits for room in poll, where they get through.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && !serial_.Active()) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  writer_.Attach(fd, true, true);
  if (serial_.Active()) writer_.Watch(&serial_);
  return 0;
}

int ByteChannel::Close() {
  int err = serial_.Active() || kind_ == ChannelKind::Cups ? Flush() : 0;
  cups_.Close();
  if (socket_ >= 0) {
    if (err == 0) err = EndPlotterConnection(socket_);
    socket_ = -1;
  }
  serial_.Release();
  if (const int closed = writer_.Close(); err == 0) err = closed;
  if (err == 0) {
    err = file_.Close();
  } else {
    file_.Abandon();
  }
  kind_ = ChannelKind::None;
  path_.clear();
  return err;
}

void ByteChannel::Abandon() {
  cups_.Close();
  socket_ = -1;
  serial_.Release();
  writer_.Discard();
  writer_.Close();
  file_.Abandon();
  kind_ = ChannelKind::None;
  path_.clear();
}

int ByteChannel::Append(std::string_view bytes) {
  if (const int err = EnsureOpen(); err != 0) return err;
  if (kind_ == ChannelKind::Cups) {
    cups_.Append(bytes);
    return 0;
  }
  return writer_.Append(bytes);
}

int ByteChannel::Commit() {
  if (const int err = EnsureOpen(); err != 0) return err;
  if (kind_ == ChannelKind::Cups) return 0;
  return writer_.Commit();
}

int ByteChannel::Flush() {
  if (kind_ == ChannelKind::Cups) {
    const int err = cups_.Send();
    if (err != 0) saidWhy_ = true;
    return err;
  }
  int err = writer_.Flush();
  if (err == 0 && file_.Pending()) return file_.Commit();
  if (err == 0 && serial_.Active()) err = serial_.Drain(writer_.BytesWritten());
  // A plotter that reset the connection after its kernel had taken the
  // bytes has not taken the job.
  if (err == 0 && socket_ >= 0) err = PlotterConnectionError(socket_);
  return err;
}

void ByteChannel::FlushCommittedFromSignal() noexcept {
  if (file_.Pending()) {
    // A file not yet complete is dropped whole: its earlier bytes stay.
    writer_.Discard();
    return;
  }
  if (!serial_.Active()) {
    writer_.FlushCommittedFromSignal();
    return;
  }
  // The flush and the drain share one patience.
  const int patience = SerialLine::FatalPatienceMs();
  const std::size_t unwritten = writer_.FlushCommittedFromSignal(patience);
  serial_.FinishFromSignal(writer_.BytesWritten(), unwritten, patience);
}

}  // namespace platform
