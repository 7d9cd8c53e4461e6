// The serial set-up of a plotter line on its own: the mode text, the
// settings a line gets, and which port's mode a device has.
#include "platform/io/serial_setup.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/pty_plotter.h"

namespace {

using platform::ParsedSerialMode;
using platform::ParseSerialMode;
using platform::PlotterLineSettings;
using platform::SerialMode;

// Checks the serial set-up functions from text to terminal settings. ParseSerialMode must turn a
// mode text into a SerialMode or an exact complaint, and PlotterLineSettings must apply such a
// mode, or none, to a termios. These cases work on values in memory: Cooked() supplies the
// starting termios and no line is opened. Only the last test needs a device and the environment,
// to find the mode variable that belongs to a port.
TEST(SerialMode, ReadsWhatAPlotterUserWrites) {
  struct Case {
    const char* text;
    unsigned long baud;
    char parity;
    int dataBits;
    int stopBits;
    char flow;
  } cases[] = {
      {"9600,N,8,1,X", 9600, 'N', 8, 1, 'X'},
      {"9600,N,8,1", 9600, 'N', 8, 1, 'X'},
      {"2400,e,7,2,h", 2400, 'E', 7, 2, 'H'},
      {"19200,O,7,1,N", 19200, 'O', 7, 1, 'N'},
      {" 115200 ,\tN , 8 , 1 ", 115200, 'N', 8, 1, 'X'},
      {"50,N,8,1,X", 50, 'N', 8, 1, 'X'},
      {"4000000,N,8,1,H", 4000000, 'N', 8, 1, 'H'},
      {"9600,N,8,1,q", 9600, 'N', 8, 1, 'Q'},
  };
  for (const Case& c : cases) {
    const ParsedSerialMode parsed = ParseSerialMode(c.text);
    // An assertion, not an expectation: after a refusal the mode's fields say nothing, so the test
    // ends here with the complaint.
    ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.complaint;
    EXPECT_EQ(parsed.mode.baud, c.baud) << c.text;
    EXPECT_EQ(parsed.mode.parity, c.parity) << c.text;
    EXPECT_EQ(parsed.mode.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(parsed.mode.stopBits, c.stopBits) << c.text;
    EXPECT_EQ(parsed.mode.flow, c.flow) << c.text;
  }
}

TEST(SerialMode, SaysWhatIsWrong) {
  struct Case {
    // A std::string because a text may hold control bytes: the last case gives its length, 13, and
    // its byte 1 must come out in the complaint as the four characters \x01.
    std::string text;
    std::string complaint;
  } cases[] = {
      {"", "it has 1 field, not 4 or 5"},
      {"9600,N,8,1,X,", "it has 6 fields, not 4 or 5"},
      {",,,", "the speed \"\" is not one the system can set (50 to 4000000 baud)"},
      {"9601,N,8,1", "the speed \"9601\" is not one the system can set (50 to 4000000 baud)"},
      {"+9600,N,8,1", "the speed \"+9600\" is not one the system can set (50 to 4000000 baud)"},
      {"0,N,8,1", "the speed \"0\" is not one the system can set (50 to 4000000 baud)"},
      {"4294977296,N,8,1", "the speed \"4294977296\" is not one the system can set (50 to 4000000 baud)"},
      {"9600,NN,8,1", "the parity \"NN\" is not N, E or O"},
      {"9600,S,8,1", "the parity \"S\" is not N, E or O"},
      {"9600,N,6,1", "the data bits \"6\" are not 7 or 8"},
      {"9600,N,08,1", "the data bits \"08\" are not 7 or 8"},
      {"9600,N,8,0", "the stop bits \"0\" are not 1 or 2"},
      {"9600,N,8,1,", "the flow control \"\" is not X, H, N or Q"},
      {"9600,N,8,1,R", "the flow control \"R\" is not X, H, N or Q"},
      {std::string("9600,N,8,1,\x01X", 13), "the flow control \"\\x01X\" is not X, H, N or Q"},
  };
  // The first wrong field is the one named: ",,," has four empty fields, which is a valid count,
  // so the complaint is about the empty speed. A comma at the end opens one more field, which
  // makes six of "9600,N,8,1,X,".
  for (const Case& c : cases) {
    const ParsedSerialMode parsed = ParseSerialMode(c.text);
    EXPECT_FALSE(parsed.ok) << c.text;
    EXPECT_EQ(parsed.complaint, c.complaint) << c.text;
  }
}

// A line as an interactive terminal has it, with echo, line editing and character translation on,
// so that the tests can see these go. Control characters not set here are zero.
termios Cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN;
  t.c_cc[VMIN] = 1;
  ::cfsetospeed(&t, B38400);
  ::cfsetispeed(&t, B38400);
  return t;
}

TEST(PlotterLineSettings, RawOutputNoEchoAndXonXoffKeepingSpeedAndFraming) {
  termios line = Cooked();
  // CSIZE is a mask of several bits and has to be cleared first: CS7 or-ed onto CS8 would still
  // read as CS8.
  line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
  const termios t = PlotterLineSettings(line, nullptr);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_oflag & ONLCR, static_cast<tcflag_t>(ONLCR)) << "inert without OPOST, and kept";
  EXPECT_EQ(t.c_lflag & (ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN), 0u);
  // Compares the whole word, so ICRNL, IXANY, IMAXBEL and BRKINT must all be gone, not just IXON
  // be present.
  EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IXON));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS7 | PARENB | CSTOPB));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "without a mode the flow control is XON/XOFF alone";
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_NE(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
  // Cooked() leaves both characters zero, so the function itself has to set XON (0x11) and XOFF
  // (0x13).
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
  // With VMIN 1 and VTIME 0 a blocking read waits for at least one byte, without a timer.
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(PlotterLineSettings, AModeSetsSpeedFramingAndFlow) {
  struct Case {
    SerialMode mode;
    speed_t speed;
    tcflag_t framing;  // CSIZE | PARENB | PARODD | CSTOPB
    bool ixon;
    bool rtscts;
  } cases[] = {
      {{9600, 'N', 8, 1, 'X'}, B9600, CS8, true, false},
      {{2400, 'E', 7, 2, 'H'}, B2400, CS7 | PARENB | CSTOPB, false, true},
      {{19200, 'O', 7, 1, 'N'}, B19200, CS7 | PARENB | PARODD, false, false},
      {{115200, 'O', 8, 2, 'X'}, B115200, CS8 | PARENB | PARODD | CSTOPB, true, false},
      // The buffer query: the plotter's XON and XOFF are only bytes to pass over.
      {{9600, 'N', 8, 1, 'Q'}, B9600, CS8, false, false},
  };
  termios line = Cooked();
  // Sets what the first case must clear: 9600,N,8,1,X has to end with CS8 alone and no CRTSCTS,
  // whatever the line had before.
  line.c_cflag |= PARENB | PARODD | CSTOPB | CRTSCTS;
  for (const Case& c : cases) {
    const termios t = PlotterLineSettings(line, &c.mode);
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.mode.baud;
    EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.mode.baud;
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.framing) << c.mode.baud;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon) << c.mode.baud;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts) << c.mode.baud;
    EXPECT_EQ(t.c_iflag & IXOFF, 0u) << c.mode.baud;
    // Settings must match themselves, or the refusals in the next test would prove nothing.
    EXPECT_TRUE(platform::LineTakesSettings(t, t));
  }
}

// tcsetattr reports success when it could make any of the changes, so what the line really holds
// has to be compared with what was wanted. Each step spoils one thing in a fresh copy: framing,
// echo, then speed.
TEST(PlotterLineSettings, ALineThatQuietlyKeepsSomethingDoesNotTakeThem) {
  const SerialMode mode{9600, 'E', 7, 1, 'X'};
  const termios wanted = PlotterLineSettings(Cooked(), &mode);
  termios got = wanted;
  got.c_cflag = (got.c_cflag & ~(CSIZE | PARENB)) | CS8;  // what a pseudo-terminal does
  EXPECT_FALSE(platform::LineTakesSettings(wanted, got));
  got = wanted;
  got.c_lflag |= ECHO;
  EXPECT_FALSE(platform::LineTakesSettings(wanted, got));
  got = wanted;
  ::cfsetospeed(&got, B4800);
  EXPECT_FALSE(platform::LineTakesSettings(wanted, got));
}

TEST(SerialModeVariable, NamesThePortsVariableForItsDeviceUnderAnyName) {
  testsupport::PtyPlotter plotter{testsupport::PlotterSettings{}};
  ::setenv("CIRCLES_COM3", plotter.Path().c_str(), 1);
  EXPECT_EQ(platform::SerialModeVariable(plotter.Path()), "CIRCLES_COM3_MODE");
  // The same device through another name.
  char link[] = "/tmp/circles-serial-XXXXXX";
  ASSERT_NE(::mkdtemp(link), nullptr);
  // The link's text differs from the plotter's path, so comparing names alone would not find the
  // port.
  const std::string other = std::string(link) + "/plotter";
  ASSERT_EQ(::symlink(plotter.Path().c_str(), other.c_str()), 0);
  EXPECT_EQ(platform::SerialModeVariable(other), "CIRCLES_COM3_MODE");
  ::unlink(other.c_str());
  ::rmdir(link);
  ::unsetenv("CIRCLES_COM3");
  // The answer follows the environment at each call: without CIRCLES_COM3 the same path belongs to
  // no port.
  EXPECT_EQ(platform::SerialModeVariable(plotter.Path()), "");
}

}  // namespace
