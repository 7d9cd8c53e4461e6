// The plotter line of a serial device: its mode read, the line set up
// before the first byte, watched while the job goes out, put back at the end.

#include "platform/io/serial_line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/io/byte_channel.h"
#include "platform/io/text_and_time.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr const char* kModeForm = "write BAUD,PARITY,DATA,STOP[,FLOW], for example 9600,N,8,1,X";
// How often the drain looks at the device's queue.
constexpr int kDrainLookMs = 20;
// The longest pause between two buffer queries to a plotter that is full.
constexpr int kMostQueryPauseMs = 160;

// What the line set-up switches off: output processing (the job's bytes
// go out as they are), echo and every interpretation of the input (a
// plotter's answer must neither come back to it nor raise a signal), and
// XON/XOFF with the rest of the input flags until the flow control asks for
// it again.
constexpr tcflag_t kOutputOff = OPOST;
constexpr tcflag_t kLocalOff = ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kInputOff =
    BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXANY | IXOFF | IMAXBEL | IXON;
constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

struct Speed {
  unsigned long baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

speed_t SpeedCode(unsigned long baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.code;
  }
  return B0;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One letter of `allowed`, in any case, or 0.
char Letter(std::string_view field, std::string_view allowed) {
  if (field.size() != 1) return 0;
  const char c = AsciiUpper(field[0]);
  return allowed.find(c) != std::string_view::npos ? c : 0;
}

// A line put together without the heap or stdio, for signal handlers.
class LineText {
 public:
  void Add(std::string_view s) noexcept {
    const std::size_t n = s.size() < sizeof data_ - size_ ? s.size() : sizeof data_ - size_;
    std::memcpy(data_ + size_, s.data(), n);
    size_ += n;
  }
  void AddNumber(unsigned long long value) noexcept {
    char digits[20];
    Add(std::string_view(digits, WriteDecimal(digits, value)));
  }
  void AddSpaces(std::size_t n) noexcept {
    for (; n > 0; --n) Add(" ");
  }
  void Cut(std::size_t size) noexcept {
    if (size < size_) size_ = size;
  }
  std::size_t Size() const noexcept { return size_; }
  void WriteTo(int fd) const noexcept { WriteAll(fd, std::string_view(data_, size_)); }

 private:
  char data_[512];
  std::size_t size_ = 0;
};

// The start of the program's own line about the device shown as `device`.
LineText DeviceLine(std::string_view device) noexcept {
  LineText line;
  line.Add("circles: ");
  line.Add(device);
  return line;
}

// The user's own terminal - the controlling one, or where standard input,
// output or error go - is a screen, not a plotter line.
bool IsUsersTerminal(int fd) {
  if (::tcgetsid(fd) >= 0) return true;
  struct stat device {};
  if (::fstat(fd, &device) != 0) return false;
  for (int standard = 0; standard < 3; ++standard) {
    struct stat st {};
    if (::isatty(standard) != 0 && ::fstat(standard, &st) == 0 && st.st_rdev == device.st_rdev) return true;
  }
  return false;
}

// A status line belongs on a terminal that is in its ordinary mode; one in
// raw mode is showing a full-screen picture (the terminal screen driver).
bool StderrTakesStatusLine() noexcept {
  termios t{};
  return ::tcgetattr(STDERR_FILENO, &t) == 0 && (t.c_lflag & ICANON) != 0;
}

std::size_t StderrColumns() noexcept {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

int SystemQueue(int fd) noexcept {
  int queued = 0;
  return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

}  // namespace

ParsedSerialMode ParseSerialMode(std::string_view text) {
  ParsedSerialMode result;
  std::string_view fields[6];
  std::size_t count = 0;
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    if (count < 6) fields[count] = Trimmed(rest.substr(0, comma));
    ++count;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count < 4 || count > 5) {
    result.complaint = "it has " + std::to_string(count) + (count == 1 ? " field" : " fields") + ", not 4 or 5";
    return result;
  }
  SerialMode& mode = result.mode;
  const std::string_view baud = fields[0];
  mode.baud = 0;
  bool digits = !baud.empty() && baud.size() <= 9;
  for (char c : baud) digits = digits && c >= '0' && c <= '9';
  if (digits) mode.baud = std::strtoul(std::string(baud).c_str(), nullptr, 10);
  if (!digits || SpeedCode(mode.baud) == B0) {
    result.complaint = "the speed \"" + Shown(baud) + "\" is not one the system can set (50 to 4000000 baud)";
    return result;
  }
  mode.parity = Letter(fields[1], "NEO");
  if (mode.parity == 0) {
    result.complaint = "the parity \"" + Shown(fields[1]) + "\" is not N, E or O";
    return result;
  }
  if (fields[2] != "7" && fields[2] != "8") {
    result.complaint = "the data bits \"" + Shown(fields[2]) + "\" are not 7 or 8";
    return result;
  }
  mode.dataBits = fields[2][0] - '0';
  if (fields[3] != "1" && fields[3] != "2") {
    result.complaint = "the stop bits \"" + Shown(fields[3]) + "\" are not 1 or 2";
    return result;
  }
  mode.stopBits = fields[3][0] - '0';
  mode.flow = count == 5 ? Letter(fields[4], "XHNQ") : 'X';
  if (mode.flow == 0) {
    result.complaint = "the flow control \"" + Shown(fields[4]) + "\" is not X, H, N or Q";
    return result;
  }
  result.ok = true;
  return result;
}

std::string SerialModeVariable(std::string_view devicePath) {
  const std::string path(devicePath);
  struct stat device {};
  const bool known = ::stat(path.c_str(), &device) == 0 && S_ISCHR(device.st_mode);
  for (char n = '1'; n <= '4'; ++n) {
    const std::string port = std::string("COM") + n;
    const std::string portPath = ResolveChannelName(port).path;
    bool same = portPath == path;
    if (!same && known) {
      struct stat st {};
      same = ::stat(portPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev;
    }
    if (same) return "CIRCLES_" + port + "_MODE";
  }
  return {};
}

termios PlotterLineSettings(const termios& line, const SerialMode* mode) {
  termios t = line;
  t.c_oflag &= ~kOutputOff;
  t.c_lflag &= ~kLocalOff;
  t.c_iflag &= ~kInputOff;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = kXon;
  t.c_cc[VSTOP] = kXoff;
  char flow = 'X';
  if (mode != nullptr) {
    const speed_t speed = SpeedCode(mode->baud);
    ::cfsetospeed(&t, speed);
    ::cfsetispeed(&t, speed);
    t.c_cflag &= ~kFraming;
    t.c_cflag |= mode->dataBits == 7 ? CS7 : CS8;
    if (mode->parity != 'N') t.c_cflag |= PARENB;
    if (mode->parity == 'O') t.c_cflag |= PARODD;
    if (mode->stopBits == 2) t.c_cflag |= CSTOPB;
    flow = mode->flow;
  }
  if (flow == 'X') t.c_iflag |= IXON;
  if (flow == 'H') t.c_cflag |= CRTSCTS;
  return t;
}

bool LineTakesSettings(const termios& wanted, const termios& got) {
  tcflag_t control = CSIZE | PARENB | CMSPAR | CSTOPB | CRTSCTS | CREAD;
  if ((wanted.c_cflag & PARENB) != 0) control |= PARODD;
  const tcflag_t input = kInputOff;
  return (wanted.c_oflag & kOutputOff) == (got.c_oflag & kOutputOff) &&
         (wanted.c_lflag & kLocalOff) == (got.c_lflag & kLocalOff) &&
         (wanted.c_iflag & input) == (got.c_iflag & input) && (wanted.c_cflag & control) == (got.c_cflag & control) &&
         ::cfgetospeed(&wanted) == ::cfgetospeed(&got);
}

int SerialLine::Prepare(const std::string& path) {
  hasMode_ = false;
  modeText_.clear();
  waitingSaid_ = false;
  saidWhy_ = false;
  statusWidth_ = 0;
  Name(Shown(path));
  modeVariable_ = SerialModeVariable(path);
  if (modeVariable_.empty()) return 0;
  const char* value = std::getenv(modeVariable_.c_str());
  if (value == nullptr || *value == '\0') return 0;
  modeText_ = value;
  const ParsedSerialMode parsed = ParseSerialMode(modeText_);
  if (!parsed.ok) {
    Say(modeVariable_ + " \"" + Shown(modeText_) + "\" is not a line mode: " + parsed.complaint + " (" + kModeForm +
        ")");
    saidWhy_ = true;
    return EINVAL;
  }
  hasMode_ = true;
  mode_ = parsed.mode;
  return 0;
}

void SerialLine::Name(const std::string& shown) noexcept {
  shownLength_ = shown.size() < sizeof shown_ ? shown.size() : sizeof shown_;
  std::memcpy(shown_, shown.data(), shownLength_);
}

void SerialLine::WatchSocket(int fd, const std::string& shown) {
  // Its status as an upload's of a size not known, and the line watched.
  WatchUpload(shown, 0);
  saidWhy_ = false;
  failed_ = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = fd;
}

void SerialLine::WatchUpload(const std::string& shown, std::size_t total) {
  Name(shown);
  hasMode_ = false;
  waitingSaid_ = false;
  statusWidth_ = 0;
  query_ = false;
  socket_ = true;
  total_ = total;
  startMs_ = statusDrawnMs_ = MonotonicMs();
  statusWaiting_ = false;
}

int SerialLine::SetUp(int fd) {
  if (::isatty(fd) == 0 || IsUsersTerminal(fd)) return 0;
  const std::string device(shown_, shownLength_);
  const std::string mode = hasMode_ ? " " + modeVariable_ + " \"" + Shown(modeText_) + "\"" : std::string();
  termios line{};
  if (::tcgetattr(fd, &line) != 0) {
    const int err = errno;
    Say("cannot set up the line " + device + ": " + std::strerror(err));
    saidWhy_ = true;
    return err;
  }
  const termios wanted = PlotterLineSettings(line, hasMode_ ? &mode_ : nullptr);
  // Kept before the line changes, so that a signal from here on puts it
  // back.
  saved_ = line;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int err = 0;
  termios got{};
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0 || ::tcgetattr(fd, &got) != 0) err = errno;
  if (err == 0 && LineTakesSettings(wanted, got)) {
    startMs_ = statusDrawnMs_ = MonotonicMs();
    statusWaiting_ = false;
    socket_ = false;
    failed_ = false;
    total_ = 0;
    query_ = NeedsInput();
    allowance_ = 0;
    mostRoom_ = 0;
    return 0;
  }
  Release();
  const std::string reason = err != 0 ? std::string(": ") + std::strerror(err) : std::string();
  if (hasMode_) {
    Say(device + " refuses the line mode" + mode + reason);
  } else {
    Say("cannot set up the line " + device + (err != 0 ? reason : ": it refuses raw output with XON/XOFF"));
  }
  saidWhy_ = true;
  return err != 0 ? err : EINVAL;
}

int SerialLine::Queued() const noexcept { return probe_ != nullptr ? probe_(fd_) : SystemQueue(fd_); }

std::size_t SerialLine::Sent(std::size_t written) const noexcept {
  const int queued = Queued();
  const std::size_t held = queued > 0 ? static_cast<std::size_t>(queued) : 0;
  return written > held ? written - held : 0;
}

std::size_t SerialLine::WaitForDevice(std::size_t written, int patienceMs, bool watch) noexcept {
  int queued = Queued();
  if (queued <= 0) return 0;  // empty, or a device that cannot say
  long long progressAt = MonotonicMs();
  for (;;) {
    ::poll(nullptr, 0, kDrainLookMs);
    const int now = Queued();
    if (now <= 0) return 0;
    if (socket_) {
      // A connection that was reset takes nothing more; the caller finds
      // out why.
      pollfd p{fd_, 0, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) return 0;
    }
    const long long at = MonotonicMs();
    if (now < queued) progressAt = at;
    queued = now;
    const long long idle = at - progressAt;
    if (watch) Report(written, idle >= FdWriter::kStallMs);
    if (idle >= patienceMs) return static_cast<std::size_t>(queued);
  }
}

int SerialLine::Drain(std::size_t written) noexcept {
  if (fd_ < 0) return 0;
  const std::size_t left = WaitForDevice(written, kDrainPatienceMs, true);
  ClearStatus();
  if (left == 0) return 0;
  GiveUp(left, kDrainPatienceMs);
  return ETIMEDOUT;
}

void SerialLine::Release() noexcept {
  const int fd = fd_;
  if (fd < 0) return;
  if (socket_) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fd_ = -1;
    return;
  }
  // What the device has not taken by now will not go: dropped, so that
  // neither this nor the close waits for it.
  if (Queued() != 0) ::tcflush(fd, TCOFLUSH);
  // Once the last byte has left the wire: a new speed would garble it.
  if (::tcsetattr(fd, TCSADRAIN, &saved_) != 0) ::tcsetattr(fd, TCSANOW, &saved_);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = -1;
}

void SerialLine::FinishFromSignal(std::size_t written, std::size_t unwritten, int patienceMs) noexcept {
  if (fd_ < 0) return;
  if (failed_) {
    // Said already; nothing more will go.
    ClearStatus();
    Release();
    return;
  }
  std::size_t left = unwritten;
  if (left == 0) {
    left = WaitForDevice(written, patienceMs, false);
  } else if (const int queued = Queued(); queued > 0) {
    // The device took nothing for the whole patience already.
    left += static_cast<std::size_t>(queued);
  }
  ClearStatus();
  if (left > 0) GiveUp(left, patienceMs);
  Release();
}

int SerialLine::FatalPatienceMs() noexcept {
  return TerminatingSignal() != 0 ? FdWriter::kFatalFlushPatienceMs : kDrainPatienceMs;
}

void SerialLine::GiveUp(std::size_t left, int patienceMs) noexcept {
  LineText line = DeviceLine(std::string_view(shown_, shownLength_));
  line.Add(" took nothing for ");
  line.AddNumber(static_cast<unsigned long long>(patienceMs / 1000));
  line.Add(" s: gave up with ");
  line.AddNumber(left);
  line.Add(left == 1 ? " byte still waiting\n" : " bytes still waiting\n");
  line.WriteTo(STDERR_FILENO);
  saidWhy_ = true;
  if (fd_ >= 0 && !socket_) ::tcflush(fd_, TCOFLUSH);
}

std::size_t SerialLine::Room(std::size_t wanted, int patienceMs, int& err) noexcept {
  err = 0;
  if (!query_ || fd_ < 0) return wanted;
  if (failed_) {
    err = EIO;
    return 0;
  }
  // The room said last is used while it takes the whole piece; the
  // plotter is asked again only between pieces (a write operation is a
  // piece unless it is longer than the device's chunk), so that the query
  // comes between instructions.
  const long long start = MonotonicMs();
  int pauseMs = kDrainLookMs;
  while (allowance_ < wanted) {
    const int answerMs =
        patienceMs >= 0 && patienceMs < kAnswerPatienceMs ? patienceMs : kAnswerPatienceMs;
    const long long room = AskForRoom(answerMs);
    if (room < 0) {
      // Said here; a fatal end's own line follows from what is left.
      if (patienceMs < 0) {
        ClearStatus();
        LineText line = DeviceLine(std::string_view(shown_, shownLength_));
        line.Add(" did not answer the buffer query (ESC . B) within ");
        line.AddNumber(static_cast<unsigned long long>(kAnswerPatienceMs / 1000));
        line.Add(" s\n");
        line.WriteTo(STDERR_FILENO);
        saidWhy_ = true;
      }
      err = ETIMEDOUT;
      return 0;
    }
    const std::size_t free = static_cast<std::size_t>(room);
    if (free > mostRoom_) mostRoom_ = free;
    allowance_ = free;
    // A little room is left to grow while the plotter works off a quarter
    // of its buffer, so that the line is not spent on questions. A piece
    // larger than the buffer has ever been goes in parts.
    const bool enough = free >= wanted || wanted > mostRoom_;
    if (free > 0 && enough && free >= mostRoom_ / 4) break;
    allowance_ = 0;
    const long long waited = MonotonicMs() - start;
    if (patienceMs >= 0 && waited >= patienceMs) {
      err = ETIMEDOUT;
      return 0;
    }
    Report(lastWritten_, waited >= FdWriter::kStallMs);
    // Asked again after a pause that grows while the plotter stays full,
    // so that the questions take little of a slow line.
    ::poll(nullptr, 0, pauseMs);
    pauseMs = pauseMs * 2 < kMostQueryPauseMs ? pauseMs * 2 : kMostQueryPauseMs;
  }
  // Counted as handed on before the write: a write that takes fewer bytes
  // only leaves room unused.
  const std::size_t n = wanted < allowance_ ? wanted : allowance_;
  allowance_ -= n;
  return n;
}

long long SerialLine::AskForRoom(int patienceMs) noexcept {
  char byte[64];
  // Whatever came in before (a late answer, XON/XOFF, a greeting) is no
  // answer to this question.
  while (::read(fd_, byte, sizeof byte) > 0) {
  }
  static constexpr char kQuery[] = {0x1b, '.', 'B'};
  std::size_t sent = 0;
  const long long deadline = MonotonicMs() + patienceMs;
  while (sent < sizeof kQuery) {
    const ssize_t n = ::write(fd_, kQuery + sent, sizeof kQuery - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return -1;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  long long value = 0;
  int digits = 0;
  for (;;) {
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return -1;
    if (c >= '0' && c <= '9') {
      // More digits than any buffer has are taken as its end.
      if (digits < 9) value = value * 10 + (c - '0');
      ++digits;
    } else if (c == '\r' && digits > 0) {
      return value;
    }
    // XON, XOFF and anything else between answers are passed over.
  }
}

void SerialLine::Taken(std::size_t written) noexcept {
  lastWritten_ = written;
  Report(written, false);
}

void SerialLine::Waiting(std::size_t written, bool stalled) noexcept { Report(written, stalled); }

void SerialLine::Report(std::size_t written, bool stalled) noexcept {
  const long long now = MonotonicMs();
  if (stalled == statusWaiting_ && now - statusDrawnMs_ < kStatusIntervalMs) return;
  statusDrawnMs_ = now;
  statusWaiting_ = stalled;
  if (StderrTakesStatusLine()) {
    // A quick job shows nothing; a long one is shown from kProgressAfterMs
    // on, drawn again only when it would say something new.
    if (now - startMs_ < kProgressAfterMs) return;
    const std::size_t sent = Sent(written);
    if (statusWidth_ != 0 && sent == statusSent_ && stalled == statusShownWaiting_) return;
    statusSent_ = sent;
    statusShownWaiting_ = stalled;
    DrawStatus(sent, written, stalled);
    return;
  }
  if (!stalled || waitingSaid_) return;
  waitingSaid_ = true;
  LineText line;
  line.Add("circles: waiting for ");
  line.Add(std::string_view(shown_, shownLength_));
  line.Add(" (");
  line.AddNumber(Sent(written));
  line.Add(" bytes sent)\n");
  line.WriteTo(STDERR_FILENO);
}

void SerialLine::DrawStatus(std::size_t sent, std::size_t written, bool waiting) noexcept {
  LineText line;
  line.Add("\r");
  line.Add("circles: ");
  line.Add(std::string_view(shown_, shownLength_));
  line.Add(": ");
  if (total_ > written) written = total_;
  line.AddNumber(sent);
  line.Add(" of ");
  line.AddNumber(written);
  line.Add(" bytes sent (");
  line.AddNumber(written > 0 ? static_cast<unsigned long long>(sent) * 100 / written : 0);
  line.Add("%), ");
  const long long elapsed = MonotonicMs() - startMs_;
  if (waiting) {
    line.Add("waiting");
  } else if (sent == 0 || sent >= written || elapsed <= 0) {
    line.Add("sending");
  } else {
    // At the rate since the start, rounded up to the next second.
    const unsigned long long left = written - sent;
    const unsigned long long ms = left * static_cast<unsigned long long>(elapsed) / sent;
    const unsigned long long seconds = (ms + 999) / 1000;
    const unsigned long long hours = seconds / 3600;
    if (hours > 0) {
      line.AddNumber(hours);
      line.Add(":");
      if (seconds / 60 % 60 < 10) line.Add("0");
    }
    line.AddNumber(seconds / 60 % 60);
    line.Add(":");
    if (seconds % 60 < 10) line.Add("0");
    line.AddNumber(seconds % 60);
    line.Add(" left");
  }
  // One line that never wraps, so that the carriage return finds its start.
  const std::size_t columns = StderrColumns();
  if (line.Size() > columns) line.Cut(columns);
  const std::size_t width = line.Size() - 1;
  if (width < statusWidth_) line.AddSpaces(statusWidth_ - width);
  line.WriteTo(STDERR_FILENO);
  if (width > statusWidth_) statusWidth_ = width;
}

void SerialLine::ClearStatus() noexcept {
  if (statusWidth_ == 0) return;
  LineText line;
  line.Add("\r");
  line.AddSpaces(statusWidth_);
  line.Add("\r");
  line.WriteTo(STDERR_FILENO);
  statusWidth_ = 0;
}

}  // namespace platform
