#pragma once

// The set-up of a serial plotter line: the line mode a plotter's manual
// writes (BAUD,PARITY,DATA,STOP[,FLOW]), the settings the line gets for the
// job, and the line's own settings kept and given back.

#include <termios.h>

#include <string>
#include <string_view>

namespace platform {

// A line mode as a plotter's manual writes it: BAUD,PARITY,DATA,STOP[,FLOW],
// for example 9600,N,8,1,X.
struct SerialMode {
  unsigned long baud = 9600;
  char parity = 'N';  // N none, E even, O odd
  int dataBits = 8;   // 7 or 8
  int stopBits = 1;   // 1 or 2
  // X XON/XOFF, H RTS/CTS, N none, Q the plotter's buffer query: before
  // each block the plotter is asked for its free buffer space (ESC . B,
  // answered in decimal and ended by CR) and never sent more; XON and XOFF
  // from it are ignored.
  char flow = 'X';
};

struct ParsedSerialMode {
  bool ok = false;
  SerialMode mode;
  std::string complaint;  // what is wrong, when not ok
};

// Letters in any case, blanks around a field allowed; the flow defaults to
// X. The speed is one the system can set (50 ... 4000000).
ParsedSerialMode ParseSerialMode(std::string_view text);

// The environment variable with the mode for a device: CIRCLES_COMn_MODE
// when the device is COMn's ($CIRCLES_COMn, by the same path or as the same
// device under another name), else empty.
std::string SerialModeVariable(std::string_view devicePath);

// The settings a plotter line gets, from the line's own: raw output, no
// echo, input taken uninterpreted except XON/XOFF, the receiver on (the
// plotter's XOFF has to be heard). With a mode, its speed, framing and flow
// control; without, the line keeps its speed and framing and gets XON/XOFF.
termios PlotterLineSettings(const termios& line, const SerialMode* mode);

// Whether a line read back after setting `wanted` has everything that was
// asked (a device may quietly keep what it cannot do: a pseudo-terminal
// has no parity and always 8 data bits).
bool LineTakesSettings(const termios& wanted, const termios& got);

// Whether fd is a terminal device to set up as a plotter line. A terminal
// that is the program's own (its controlling terminal, or its standard
// input, output or error) is the user's screen, not a plotter line.
bool IsPlotterLine(int fd);

// The set-up of one plotter line: the mode meant for its device, read
// before the device is opened, and the line's own settings, kept while the
// job goes out and given back at the end, however the program ends.
class SerialSetUp {
 public:
  // Reads and checks the mode meant for the device at `path`, so that a bad
  // one ends the run before the device is touched. Returns 0 or EINVAL,
  // after a line on standard error naming the variable.
  int ReadMode(const std::string& path);
  // Whether the device must be opened for reading as well (the buffer query
  // reads the plotter's answers).
  bool NeedsInput() const noexcept { return hasMode_ && mode_.flow == 'Q'; }

  // Keeps the line's own settings; 0 or an errno, said on standard error
  // with the device as `shown` names it.
  int Keep(int fd, const std::string& shown);
  // Sets the kept line up for the plotter: 0, or an errno (said) after which
  // the line has its own settings back.
  int Apply(int fd, const std::string& shown);
  // The line's own settings back, once the last byte has left the wire
  // (what is still queued is dropped first). Async-signal-safe.
  void Restore(int fd) const noexcept;

 private:
  bool hasMode_ = false;
  SerialMode mode_;
  std::string variable_;
  std::string text_;
  termios saved_{};
};

}  // namespace platform
