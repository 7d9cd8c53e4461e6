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

// The device of port (COM1, LPT2, ...): its variable's, or the default.
std::string PortDevice(const std::string& port, const char* fallback, std::string& defaultOf) {
  const std::string variable = "CIRCLES_" + port;
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return value;
  defaultOf = port;
  return fallback;
}

// A network plotter's job goes out in pieces of this size: a few packets
// each, and the whole job before the program waits for its key.
constexpr std::size_t kNetworkPiece = 4096;

// The ports whose default device has been said (one bit each, COM1 to
// COM4, then LPT1 to LPT3).
unsigned g_defaultsSaid = 0;

// The device a reserved name stands for, or empty; `defaultOf` names the
// port when the device is its default.
std::string ReservedDevice(std::string_view name, std::string& defaultOf) {
  defaultOf.clear();
  std::string n;
  for (char c : name) n.push_back(AsciiUpper(c));
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n == "PRN") n = "LPT1";
  if (n == "AUX") n = "COM1";
  if (n == "NUL") return "/dev/null";
  if (n == "CON") return "/dev/tty";
  if (n.size() == 4 && n.compare(0, 3, "COM") == 0 && n[3] >= '1' && n[3] <= '4') {
    static const char* const kDefault[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    return PortDevice(n, kDefault[n[3] - '1'], defaultOf);
  }
  if (n.size() == 4 && n.compare(0, 3, "LPT") == 0 && n[3] >= '1' && n[3] <= '3') {
    static const char* const kDefault[] = {"/dev/lp0", "/dev/lp1", "/dev/lp2"};
    return PortDevice(n, kDefault[n[3] - '1'], defaultOf);
  }
  return {};
}

// Says once which device a port stands for when it is the default one.
void SayDefaultDevice(const std::string& port, const std::string& device) {
  const unsigned bit = 1u << ((port[0] == 'C' ? 0 : 4) + (port[3] - '1'));
  if ((g_defaultsSaid & bit) != 0) return;
  g_defaultsSaid |= bit;
  Say(port + " is " + Shown(device) + " (CIRCLES_" + port + " names another device)");
}

}  // namespace

ChannelTarget ResolveChannelName(std::string_view name) {
  if (name.empty() || name == "-") return {ChannelKind::StandardOutput, {}, {}};
  if (IsSocketName(name)) return {ChannelKind::Socket, std::string(name), {}};
  if (IsCupsName(name)) return {ChannelKind::Cups, std::string(name), {}};
  std::string defaultOf;
  if (std::string device = ReservedDevice(name, defaultOf); !device.empty()) {
    return {ChannelKind::Device, device, defaultOf};
  }
  std::string path(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return {ChannelKind::Device, path, {}};
  return {ChannelKind::File, path, {}};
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
    case ChannelKind::Socket:
      path_ = target.path;
      if (const int err = OpenSocket(); err != 0) {
        path_.clear();
        return err;
      }
      break;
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
  defaultOf_ = std::move(target.defaultOf);
  return 0;
}

int ByteChannel::OpenSocket() {
  SocketAddress address;
  std::string complaint;
  if (!ParseSocketName(path_, address, complaint)) {
    Say(complaint);
    saidWhy_ = true;
    return EINVAL;
  }
  if (const int err = line_.PrepareSocket(ShownSocketAddress(address)); err != 0) return err;
  const int fd = ConnectToPlotter(address);
  if (fd < 0) {
    saidWhy_ = true;
    return -fd;
  }
  socket_ = fd;
  writer_.Attach(fd, true, false);
  writer_.GatherUpTo(kNetworkPiece);
  line_.WatchSocket(fd);
  writer_.Watch(&line_);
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
  if (!defaultOf_.empty()) SayDefaultDevice(defaultOf_, path_);
  if (const int err = line_.Prepare(path_); err != 0) return err;
  // Never created: a missing device is an error, not a new file in /dev.
  // Non-blocking for the open, so that a serial port without carrier does
  // not hang it. A plotter asked for its buffer space is read as well.
  const int access = line_.NeedsInput() ? O_RDWR : O_WRONLY | O_APPEND;
  const int fd = ::open(path_.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (const int err = line_.SetUp(fd); err != 0) {
    ::close(fd);
    return err;
  }
  // A plotter line stays non-blocking: a write that the plotter's XOFF (or
  // CTS) stops halfway would otherwise hold the program with the interrupts
  // blocked; the writer waits for room in poll, where they get through.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && !line_.Active()) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  writer_.Attach(fd, true, true);
  if (line_.Active()) writer_.Watch(&line_);
  return 0;
}

int ByteChannel::Close() {
  int err = line_.Active() || kind_ == ChannelKind::Cups ? Flush() : 0;
  cups_.Close();
  if (socket_ >= 0) {
    if (err == 0) err = EndPlotterConnection(socket_);
    socket_ = -1;
  }
  line_.Release();
  if (const int closed = writer_.Close(); err == 0) err = closed;
  if (err == 0) {
    err = file_.Close();
  } else {
    file_.Abandon();
  }
  kind_ = ChannelKind::None;
  path_.clear();
  defaultOf_.clear();
  return err;
}

void ByteChannel::Abandon() {
  cups_.Close();
  socket_ = -1;
  line_.Release();
  writer_.Discard();
  writer_.Close();
  file_.Abandon();
  kind_ = ChannelKind::None;
  path_.clear();
  defaultOf_.clear();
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
  jobCutOff_ = true;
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
  if (err == 0 && line_.Active()) err = line_.Drain(writer_.BytesWritten());
  if (err == 0 && socket_ >= 0) err = SocketJobError();
  if (err == 0) jobCutOff_ = false;
  return err;
}

int ByteChannel::SocketJobError() {
  // A plotter that reset the connection after its kernel had taken the
  // bytes but before it acknowledged them all has not taken the job; one
  // that acknowledged every byte has it.
  const int err = PlotterConnectionError(socket_);
  return err != 0 && UnacknowledgedBytes(socket_) != 0 ? err : 0;
}

void ByteChannel::FlushCommittedFromSignal() noexcept {
  if (file_.Pending()) {
    // A file not yet complete is dropped whole: its earlier bytes stay.
    writer_.Discard();
    return;
  }
  if (!line_.Active()) {
    writer_.FlushCommittedFromSignal();
    return;
  }
  // The write-out and the drain share the end's patience.
  line_.BeginEnd(writer_.BytesWritten());
  std::size_t unwritten = 0;
  if (socket_ >= 0) {
    // A network plotter prints what the connection brought when it ends:
    // the rest of a job cut off is not sent on (a run that ends before the
    // drawing sends nothing at all); what it has when the job was cut off
    // ends with a reset, so that it is not printed as a whole drawing.
    writer_.Discard();
  } else {
    unwritten = writer_.FlushCommittedFromSignal();
  }
  line_.FinishFromSignal(writer_.BytesWritten(), unwritten, socket_ >= 0 && jobCutOff_);
}

}  // namespace platform
