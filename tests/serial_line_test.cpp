// Plotter lines on their own: the mode text, the settings a line gets, and
// a line's set-up, drain and release on a pseudo-terminal.
#include "platform/io/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/io/fd_writer.h"
#include "support/pty_plotter.h"

namespace {

using platform::ParsedSerialMode;
using platform::ParseSerialMode;
using platform::PlotterLineSettings;
using platform::SerialLine;
using platform::SerialMode;

// The cases fix what the parser forgives: lower-case letters come back as capitals, blanks and
// tabs around a field are dropped, and a missing fifth field means XON/XOFF, so "9600,N,8,1" gives
// flow 'X'. The speeds 50 and 4000000 are the two ends of the accepted range.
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
    ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.complaint;
    EXPECT_EQ(parsed.mode.baud, c.baud) << c.text;
    EXPECT_EQ(parsed.mode.parity, c.parity) << c.text;
    EXPECT_EQ(parsed.mode.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(parsed.mode.stopBits, c.stopBits) << c.text;
    EXPECT_EQ(parsed.mode.flow, c.flow) << c.text;
  }
}

// Each complaint is compared whole, so its wording is part of the contract. The field count is
// judged first: ",,," has four empty fields, passes that check and is refused for its speed. A
// trailing comma makes an empty fifth field, which is an error and not the default flow.
TEST(SerialMode, SaysWhatIsWrong) {
  struct Case {
    // A std::string lets the last case give its length: 11 characters up to the final comma, then
    // the byte 0x01 and an X, 13 in all. The complaint must show that byte as the four characters
    // \x01.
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
  for (const Case& c : cases) {
    const ParsedSerialMode parsed = ParseSerialMode(c.text);
    EXPECT_FALSE(parsed.ok) << c.text;
    EXPECT_EQ(parsed.complaint, c.complaint) << c.text;
  }
}

// A line in interactive use, with the echo, editing and translation flags on, so the tests can see
// them being cleared. Control characters other than VMIN stay zero, so the start and stop
// characters expected later can only come from PlotterLineSettings.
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
  // CSIZE is a field of several bits and has to be emptied before CS7 goes in; CS7 merely or-ed
  // onto CS8 would still read as CS8.
  line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
  const termios t = PlotterLineSettings(line, nullptr);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_oflag & ONLCR, static_cast<tcflag_t>(ONLCR)) << "inert without OPOST, and kept";
  EXPECT_EQ(t.c_lflag & (ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN), 0u);
  // Equality with IXON alone also shows that ICRNL, IXANY, IMAXBEL and BRKINT are gone. With IXANY
  // left on, any byte from the plotter would restart output that XOFF had stopped.
  EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IXON));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS7 | PARENB | CSTOPB));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "without a mode the flow control is XON/XOFF alone";
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_NE(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
  // One byte at least and no timer: a blocking read returns as soon as something has arrived.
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
  // The starting line has odd parity, two stop bits and RTS/CTS, so a mode must clear bits as well
  // as set them. For 'E', PARODD has to go, or the parity would stay odd.
  line.c_cflag |= PARENB | PARODD | CSTOPB | CRTSCTS;
  for (const Case& c : cases) {
    const termios t = PlotterLineSettings(line, &c.mode);
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.mode.baud;
    EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.mode.baud;
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.framing) << c.mode.baud;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon) << c.mode.baud;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts) << c.mode.baud;
    // IXOFF would have the terminal driver send its own XOFF and XON towards the plotter when
    // input piles up; no mode turns it on.
    EXPECT_EQ(t.c_iflag & IXOFF, 0u) << c.mode.baud;
    EXPECT_TRUE(platform::LineTakesSettings(t, t));
  }
}

// tcsetattr reports success when it could make any one of the changes, so the settings have to be
// read back and compared. Each check starts again from the wanted settings, so that a single
// difference (framing, echo or speed) is enough for a refusal.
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

// Standard error into a file for the length of a test.
class CapturedStderr {
 public:
  // Anything still buffered is flushed to the real standard error first. The swap is made on the
  // descriptor, so it catches output written through stdio and output written straight to
  // descriptor 2 alike.
  CapturedStderr() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  // Returns everything caught since construction, not just what is new. Descriptor 2 and file_
  // share one file offset: the rewind moves both to the start, and reading to the end puts both
  // back where later output is appended.
  std::string Text() {
    std::fflush(stderr);
    std::string text;
    std::rewind(file_);
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

class SerialLineOnAPty : public testing::Test {
 protected:
  // The mode variable is cleared first, so a value from the surrounding environment cannot change
  // the settings under test. O_NOCTTY keeps the pseudo-terminal from becoming the test's
  // controlling terminal.
  void SetUp() override {
    ::unsetenv("CIRCLES_COM1_MODE");
    ::setenv("CIRCLES_COM1", plotter_.Path().c_str(), 1);
    fd_ = ::open(plotter_.Path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  // Runs after the test body's own SerialLine has been destroyed, so the descriptor stays open for
  // as long as that object lives.
  void TearDown() override {
    ::close(fd_);
    ::unsetenv("CIRCLES_COM1");
    ::unsetenv("CIRCLES_COM1_MODE");
  }

  testsupport::PtyPlotter plotter_{testsupport::PlotterSettings{}};
  int fd_ = -1;
};

TEST_F(SerialLineOnAPty, SetUpAndReleasePutTheLineBack) {
  const termios before = plotter_.Line();
  SerialLine line;
  ASSERT_EQ(line.Prepare(plotter_.Path()), 0);
  ASSERT_EQ(line.SetUp(fd_), 0);
  EXPECT_TRUE(line.Active());
  const termios during = plotter_.Line();
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_NE(during.c_iflag & IXON, 0u);
  line.Release();
  EXPECT_FALSE(line.Active());
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter_.Line()));
}

TEST_F(SerialLineOnAPty, ABadModeIsRefusedBeforeTheLineIsTouched) {
  ::setenv("CIRCLES_COM1_MODE", "9600,N,8", 1);
  const termios before = plotter_.Line();
  SerialLine line;
  // The capture has to be in place before Prepare, which is where the complaint is written.
  CapturedStderr err;
  EXPECT_EQ(line.Prepare(plotter_.Path()), EINVAL);
  EXPECT_EQ(err.Text(),
            "circles: CIRCLES_COM1_MODE \"9600,N,8\" is not a line mode: it has 3 fields, not 4 or 5 (write "
            "BAUD,PARITY,DATA,STOP[,FLOW], for example 9600,N,8,1,X)\n");
  EXPECT_FALSE(line.Active());
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter_.Line()));
}

// A device queue that empties by 100 bytes at each look.
int g_queued = 0;
// Stops at zero and never goes below it: from 1000 the looks return 900, 800 and so on, and the
// tenth returns 0.
int EmptyingQueue(int) noexcept {
  g_queued = g_queued > 100 ? g_queued - 100 : 0;
  return g_queued;
}
int StuckQueue(int) noexcept { return 300; }

TEST_F(SerialLineOnAPty, DrainWaitsUntilTheDeviceHasTakenEverything) {
  SerialLine line;
  ASSERT_EQ(line.Prepare(plotter_.Path()), 0);
  ASSERT_EQ(line.SetUp(fd_), 0);
  g_queued = 1000;
  line.SetQueueProbeForTest(EmptyingQueue);
  CapturedStderr err;
  // The count reaches zero only if Drain keeps asking until the probe reports an empty queue,
  // which takes ten looks here. A drain that finishes this way prints nothing.
  EXPECT_EQ(line.Drain(1000), 0);
  EXPECT_EQ(g_queued, 0);
  EXPECT_EQ(err.Text(), "");
  line.Release();
}

TEST_F(SerialLineOnAPty, DrainGivesUpOnADeviceThatTakesNothingForTenSeconds) {
  const termios before = plotter_.Line();
  SerialLine line;
  ASSERT_EQ(line.Prepare(plotter_.Path()), 0);
  ASSERT_EQ(line.SetUp(fd_), 0);
  line.SetQueueProbeForTest(StuckQueue);
  CapturedStderr err;
  // Drain is given the total number of bytes written and subtracts what is still queued: 1000 less
  // 300 is the 700 reported as sent. The timeout comes back as an error number, and Release must
  // still restore the line afterwards.
  EXPECT_EQ(line.Drain(1000), ETIMEDOUT);
  EXPECT_EQ(err.Text(), "circles: waiting for " + plotter_.Path() + " (700 bytes sent)\n" + "circles: " +
                            plotter_.Path() + " took nothing for 10 s: gave up with 300 bytes still waiting\n");
  line.SetQueueProbeForTest(nullptr);
  line.Release();
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter_.Line()));
}

// The variable is found by looking for the port whose value leads to the same device, then adding
// _MODE to that port's name. The symbolic link has a different path text, so comparing strings
// would not be enough.
TEST(SerialModeVariable, NamesThePortsVariableForItsDeviceUnderAnyName) {
  testsupport::PtyPlotter plotter{testsupport::PlotterSettings{}};
  ::setenv("CIRCLES_COM3", plotter.Path().c_str(), 1);
  EXPECT_EQ(platform::SerialModeVariable(plotter.Path()), "CIRCLES_COM3_MODE");
  // The same device through another name.
  char link[] = "/tmp/circles-serial-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so link must be a writable array. The new
  // directory is empty, so the link's name cannot already be taken.
  ASSERT_NE(::mkdtemp(link), nullptr);
  const std::string other = std::string(link) + "/plotter";
  ASSERT_EQ(::symlink(plotter.Path().c_str(), other.c_str()), 0);
  EXPECT_EQ(platform::SerialModeVariable(other), "CIRCLES_COM3_MODE");
  ::unlink(other.c_str());
  ::rmdir(link);
  ::unsetenv("CIRCLES_COM3");
  // The device still exists, but no port variable points to it any more, so the answer is an empty
  // string.
  EXPECT_EQ(platform::SerialModeVariable(plotter.Path()), "");
}

}  // namespace

namespace {

TEST(PlotterLineWriter, AStopBetweenItsWaitAndItsWriteIsWaitedForNotAnError) {
  // A plotter line on a pseudo-terminal whose plotter says XOFF and XON in
  // quick turns: now and then the line stops between the writer's wait for
  // room and its write, and the non-blocking write is refused (EAGAIN).
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The other side of the pseudo-terminal cannot be opened until it has been granted and unlocked.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int line = ::open(::ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(line, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(line, &raw), 0);
  ::cfmakeraw(&raw);
  // cfmakeraw clears IXON, so it is set again afterwards. Without it the plotter's 0x13 and 0x11
  // would be ordinary input and the line would never stop.
  raw.c_iflag |= IXON;
  ASSERT_EQ(::tcsetattr(line, TCSANOW, &raw), 0);
  constexpr std::size_t kOperations = 20000, kSize = 50;
  std::string received;
  std::atomic<bool> done{false};
  // The line holds only a limited amount, so something must keep reading or the writer would wait
  // for room for good. The loop ends at 20000 × 50 = 1,000,000 bytes, or when the read fails. Only
  // this thread touches received until it is joined.
  std::thread reader([&] {
    char buf[4096];
    while (received.size() < kOperations * kSize) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<std::size_t>(n));
    }
  });
  std::thread plotter([&] {
    for (bool stop = true; !done.load(); stop = !stop) {
      const char c = stop ? 0x13 : 0x11;
      (void)!::write(master, &c, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(stop ? 50 : 20));
    }
    // The loop may end just after an XOFF. This last XON lets the line run again, so the remaining
    // bytes can reach the reader.
    const char xon = 0x11;
    (void)!::write(master, &xon, 1);
  });
  platform::FdWriter writer;
  writer.Attach(line, true, true);
  std::string sent;
  int err = 0;
  for (std::size_t op = 0; op < kOperations && err == 0; ++op) {
    // The letter changes with each operation and comes round again after 26, so a block lost,
    // repeated or out of place shows in the final comparison.
    const std::string bytes(kSize, static_cast<char>('a' + op % 26));
    err = writer.Append(bytes);
    if (err == 0) err = writer.Commit();
    sent += bytes;
  }
  EXPECT_EQ(err, 0) << std::strerror(err);
  // The plotter thread is finished before Close, so its closing XON has been sent and no further
  // XOFF can hold up the last bytes.
  done = true;
  plotter.join();
  EXPECT_EQ(writer.Close(), 0);
  reader.join();
  ::close(master);
  EXPECT_EQ(received.size(), sent.size());
  // Compared as a plain truth value, so a failure does not print two strings of a million bytes.
  EXPECT_TRUE(received == sent);
}

}  // namespace
