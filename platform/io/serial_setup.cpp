// The serial set-up of a plotter line: its mode read and checked, the line
// set up before the first byte and given its own settings back at the end.

#include "platform/io/serial_setup.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/io/byte_channel.h"
#include "platform/io/text_and_time.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

// Turns a written line mode into termios settings, puts them on an open terminal device and gives
// the old ones back. ReadMode finds the variable for a device path and parses its value; Keep
// stores the line's current settings in saved_; Apply derives the plotter settings from saved_,
// sets them and reads them back to compare; Restore writes saved_ again. Keep has to succeed
// before Apply or Restore, since both work from saved_, which is all zeros until then. ReadMode
// belongs before Apply, because hasMode_ decides whether speed, framing and flow control come from
// the mode.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr const char* kModeForm = "write BAUD,PARITY,DATA,STOP[,FLOW], for example 9600,N,8,1,X";

// What the line set-up switches off: output processing (the job's bytes
// go out as they are), echo and every interpretation of the input (a
// plotter's answer must neither come back to it nor raise a signal), and
// XON/XOFF with the rest of the input flags until the flow control asks for
// it again.
constexpr tcflag_t kOutputOff = OPOST;
constexpr tcflag_t kLocalOff = ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG | IEXTEN;
// IXON is cleared with the rest, so a line that came with XON/XOFF on loses it unless the flow
// control sets it again. The same mask later picks the bits that are compared after reading back.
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

// B0 stands for "not in the table". On a real line B0 means hang up, so a speed that gives it must
// never reach cfsetospeed; ParseSerialMode refuses it.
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

// The user's own terminal - the controlling one, or where standard input,
// output or error go - is a screen, not a plotter line.
bool IsUsersTerminal(int fd) {
  // tcgetsid succeeds only on the controlling terminal of the calling process.
  if (::tcgetsid(fd) >= 0) return true;
  struct stat device {};
  if (::fstat(fd, &device) != 0) return false;
  for (int standard = 0; standard < 3; ++standard) {
    struct stat st {};
    // Device numbers are compared, not paths, so the same terminal opened under another name is
    // still recognised.
    if (::isatty(standard) != 0 && ::fstat(standard, &st) == 0 && st.st_rdev == device.st_rdev) return true;
  }
  return false;
}

}  // namespace

ParsedSerialMode ParseSerialMode(std::string_view text) {
  ParsedSerialMode result;
  // Fields past the sixth are counted but not stored, so the complaint can give the true number.
  // An empty text counts as one field, and "9600,N,8,1," as five, the last one empty and refused
  // as flow control.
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
  // Nine digits at most keep the value below 2^32, so strtoul cannot overflow. Checking each
  // character also refuses the signs that strtoul itself would accept; leading zeros pass, so
  // "09600" is 9600.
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
  // Set last: every earlier return leaves ok false, with mode perhaps half filled and not to be
  // used.
  result.ok = true;
  return result;
}

std::string SerialModeVariable(std::string_view devicePath) {
  const std::string path(devicePath);
  struct stat device {};
  // st_rdev identifies a device only for device files, hence the S_ISCHR test here and on the
  // port's path. Without a device to look at, only equal path text can match.
  const bool known = ::stat(path.c_str(), &device) == 0 && S_ISCHR(device.st_mode);
  for (char n = '1'; n <= '4'; ++n) {
    const std::string port = std::string("COM") + n;
    const std::string portPath = ResolveChannelName(port).path;
    bool same = portPath == path;
    if (!same && known) {
      struct stat st {};
      same = ::stat(portPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev;
    }
    // The lowest number wins: a device that is both COM2's and COM3's takes its mode from COM2.
    if (same) return "CIRCLES_" + port + "_MODE";
  }
  return {};
}

termios PlotterLineSettings(const termios& line, const SerialMode* mode) {
  termios t = line;
  t.c_oflag &= ~kOutputOff;
  t.c_lflag &= ~kLocalOff;
  t.c_iflag &= ~kInputOff;
  // Hardware flow control is cleared even without a mode, so that what the line had before cannot
  // remain beside XON/XOFF.
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t.c_cflag |= CREAD;
  // With ICANON off these two govern reading: a blocking read returns once one byte is there, with
  // no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = kXon;
  t.c_cc[VSTOP] = kXoff;
  char flow = 'X';
  if (mode != nullptr) {
    const speed_t speed = SpeedCode(mode->baud);
    ::cfsetospeed(&t, speed);
    ::cfsetispeed(&t, speed);
    // The old framing has to go first, because CSIZE is a field of several bits: CS7 set over a
    // remaining CS8 would still read as CS8. For 9600,E,7,1 the result is CS7 with PARENB; O would
    // add PARODD, and 2 stop bits CSTOPB.
    t.c_cflag &= ~kFraming;
    t.c_cflag |= mode->dataBits == 7 ? CS7 : CS8;
    if (mode->parity != 'N') t.c_cflag |= PARENB;
    if (mode->parity == 'O') t.c_cflag |= PARODD;
    if (mode->stopBits == 2) t.c_cflag |= CSTOPB;
    flow = mode->flow;
  }
  // N and Q match neither test and leave both kinds of flow control off, so under Q the XON and
  // XOFF bytes reach the reader as ordinary input.
  if (flow == 'X') t.c_iflag |= IXON;
  if (flow == 'H') t.c_cflag |= CRTSCTS;
  return t;
}

// tcsetattr reports success when it could make any of the changes, so only reading back shows
// whether all were made.
bool LineTakesSettings(const termios& wanted, const termios& got) {
  tcflag_t control = CSIZE | PARENB | CMSPAR | CSTOPB | CRTSCTS | CREAD;
  // Odd or even has no meaning while parity is off, so a difference in PARODD then does not count
  // as a refusal.
  if ((wanted.c_cflag & PARENB) != 0) control |= PARODD;
  const tcflag_t input = kInputOff;
  return (wanted.c_oflag & kOutputOff) == (got.c_oflag & kOutputOff) &&
         (wanted.c_lflag & kLocalOff) == (got.c_lflag & kLocalOff) &&
         (wanted.c_iflag & input) == (got.c_iflag & input) && (wanted.c_cflag & control) == (got.c_cflag & control) &&
         ::cfgetospeed(&wanted) == ::cfgetospeed(&got);
}

bool IsPlotterLine(int fd) { return ::isatty(fd) != 0 && !IsUsersTerminal(fd); }

int SerialSetUp::ReadMode(const std::string& path) {
  // Cleared first, so that a missing or bad mode leaves nothing from an earlier call. No variable,
  // or an empty one, is no error: the line then keeps its speed and framing.
  hasMode_ = false;
  text_.clear();
  variable_ = SerialModeVariable(path);
  if (variable_.empty()) return 0;
  const char* value = std::getenv(variable_.c_str());
  if (value == nullptr || *value == '\0') return 0;
  text_ = value;
  const ParsedSerialMode parsed = ParseSerialMode(text_);
  if (!parsed.ok) {
    Say(variable_ + " \"" + Shown(text_) + "\" is not a line mode: " + parsed.complaint + " (" + kModeForm + ")");
    return EINVAL;
  }
  hasMode_ = true;
  mode_ = parsed.mode;
  return 0;
}

int SerialSetUp::Keep(int fd, const std::string& shown) {
  termios line{};
  if (::tcgetattr(fd, &line) != 0) {
    // errno is copied before the message is built, since that work may change it. saved_ is
    // replaced only after a successful read.
    const int err = errno;
    Say("cannot set up the line " + shown + ": " + std::strerror(err));
    return err;
  }
  saved_ = line;
  return 0;
}

int SerialSetUp::Apply(int fd, const std::string& shown) {
  const termios wanted = PlotterLineSettings(saved_, hasMode_ ? &mode_ : nullptr);
  int err = 0;
  termios got{};
  // The read-back runs only if the setting succeeded, so errno belongs to whichever call failed
  // first.
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0 || ::tcgetattr(fd, &got) != 0) err = errno;
  if (err == 0 && LineTakesSettings(wanted, got)) return 0;
  // Also needed after a failed call, because some of the settings may already be on the line. err
  // was taken before, as Restore can overwrite errno.
  Restore(fd);
  const std::string reason = err != 0 ? std::string(": ") + std::strerror(err) : std::string();
  if (hasMode_) {
    Say(shown + " refuses the line mode " + variable_ + " \"" + Shown(text_) + "\"" + reason);
  } else {
    Say("cannot set up the line " + shown + (err != 0 ? reason : ": it refuses raw output with XON/XOFF"));
  }
  // EINVAL stands for a line that reported success but read back different settings.
  return err != 0 ? err : EINVAL;
}

void SerialSetUp::Restore(int fd) const noexcept {
  // What the device has not taken by now will not go: dropped, so that
  // neither this nor the close waits for it.
  int queued = 0;
  // A queue whose length cannot be read is treated as not empty and dropped too, since draining it
  // could block for as long as the plotter holds the line.
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued != 0) ::tcflush(fd, TCOFLUSH);
  // Once the last byte has left the wire: a new speed would garble it.
  if (::tcsetattr(fd, TCSADRAIN, &saved_) != 0) ::tcsetattr(fd, TCSANOW, &saved_);
}

}  // namespace platform
