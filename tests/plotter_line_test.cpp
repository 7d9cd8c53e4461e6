// Plotter lines on their own, on a pseudo-terminal whose output queue the
// tests count for it: the set-up and release, the patience read from the
// environment, progress by what the device has taken, the drain and the
// give-up, the end of a fatal run; and the writer on a line that stops.
#include "platform/io/plotter_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
#include "platform/io/text_and_time.h"
#include "support/pty_plotter.h"

namespace {

using platform::PlotterLine;

TEST(PlotPatience, ReadsSecondsWithOrWithoutAFraction) {
  struct Case {
    const char* text;
    int ms;
  } cases[] = {
      {"120", 120000}, {"0", 0},      {"0.5", 500},     {" 1.25\t", 1250},       {".5", 500},
      {"007", 7000},   {"0.0001", 1}, {"2.0009", 2001}, {"2000000", 2000000000}, {"1.000", 1000},
  };
  for (const Case& c : cases) {
    const platform::PlotPatience p = platform::ParsePlotPatience(c.text);
    EXPECT_TRUE(p.ok) << c.text << ": " << p.complaint;
    EXPECT_EQ(p.ms, c.ms) << c.text;
  }
  for (const char* text : {"", " ", "abc", "-1", "+1", "1e3", "1.", "1,5", "1 2", "0x10", "1.2.3", "inf"}) {
    const platform::PlotPatience p = platform::ParsePlotPatience(text);
    EXPECT_FALSE(p.ok) << text;
    EXPECT_EQ(p.complaint, "it is not a number of seconds") << text;
  }
  for (const char* text : {"2000000.001", "2000001", "99999999999999999999"}) {
    const platform::PlotPatience p = platform::ParsePlotPatience(text);
    EXPECT_FALSE(p.ok) << text;
    EXPECT_EQ(p.complaint, "it is more than 2000000 seconds") << text;
  }
}

// Standard error into a file for the length of a test.
class CapturedStderr {
 public:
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

class PlotterLineOnAPty : public testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("CIRCLES_COM1_MODE");
    ::unsetenv(platform::kPatienceVariable);
    ::setenv("CIRCLES_COM1", plotter_.Path().c_str(), 1);
    fd_ = ::open(plotter_.Path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    ::close(fd_);
    ::unsetenv("CIRCLES_COM1");
    ::unsetenv("CIRCLES_COM1_MODE");
    ::unsetenv(platform::kPatienceVariable);
  }
  // The line set up with the patience (seconds as the variable writes
  // them) and the queue counted by probe.
  void Start(PlotterLine& line, const char* patience, PlotterLine::QueueProbe probe) {
    if (patience != nullptr) ::setenv(platform::kPatienceVariable, patience, 1);
    ASSERT_EQ(line.Prepare(plotter_.Path()), 0);
    ASSERT_EQ(line.SetUp(fd_), 0);
    line.SetQueueProbeForTest(probe);
  }

  testsupport::PtyPlotter plotter_{testsupport::PlotterSettings{}};
  int fd_ = -1;
};

TEST_F(PlotterLineOnAPty, SetUpAndReleasePutTheLineBack) {
  const termios before = plotter_.Line();
  PlotterLine line;
  ASSERT_EQ(line.Prepare(plotter_.Path()), 0);
  EXPECT_EQ(line.PatienceMs(), platform::kDefaultPatienceMs);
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

TEST_F(PlotterLineOnAPty, ABadModeOrPatienceIsRefusedBeforeTheLineIsTouched) {
  struct Case {
    const char* variable;
    const char* value;
    std::string said;
  } cases[] = {
      {"CIRCLES_COM1_MODE", "9600,N,8",
       "circles: CIRCLES_COM1_MODE \"9600,N,8\" is not a line mode: it has 3 fields, not 4 or 5 (write "
       "BAUD,PARITY,DATA,STOP[,FLOW], for example 9600,N,8,1,X)\n"},
      {"CIRCLES_PLOT_PATIENCE", "soon",
       "circles: CIRCLES_PLOT_PATIENCE \"soon\" is not a patience: it is not a number of seconds (write SECONDS, for "
       "example 120 or 0.5, or 0 to wait for ever)\n"},
      {"CIRCLES_PLOT_PATIENCE", "-3\x1b",
       "circles: CIRCLES_PLOT_PATIENCE \"-3\\x1B\" is not a patience: it is not a number of seconds (write "
       "SECONDS, for example 120 or 0.5, or 0 to wait for ever)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv(c.variable, c.value, 1);
    const termios before = plotter_.Line();
    PlotterLine line;
    CapturedStderr err;
    EXPECT_EQ(line.Prepare(plotter_.Path()), EINVAL);
    EXPECT_EQ(err.Text(), c.said);
    EXPECT_TRUE(line.SaidWhy());
    EXPECT_FALSE(line.Active());
    EXPECT_TRUE(testsupport::SameLineSettings(before, plotter_.Line()));
    ::unsetenv(c.variable);
  }
}

// Device queues as the tests count them: one that empties by 100 bytes at
// each look, one that never moves, one that takes a byte every 40 ms, and
// one that takes nothing until 300 ms have passed and then everything.
int g_queued = 0;
long long g_since = 0;
int EmptyingQueue(int) noexcept {
  g_queued = g_queued > 100 ? g_queued - 100 : 0;
  return g_queued;
}
int StuckQueue(int) noexcept { return 300; }
int SlowQueue(int) noexcept {
  const long long taken = (platform::MonotonicMs() - g_since) / 40;
  return taken >= 30 ? 0 : static_cast<int>(30 - taken);
}
int AllAtTheLastMoment(int) noexcept { return platform::MonotonicMs() - g_since >= 300 ? 0 : 300; }

// The drain waits until the device has taken everything, without a word:
// a device that empties its queue by 100 bytes at a look; one that takes a
// byte every 40 ms, 1.2 s for the 30 bytes, far longer than the patience of
// 0.2 s, and never a pause as long; and one that takes everything just as
// the patience runs out (the job is the device's, no give-up).
TEST_F(PlotterLineOnAPty, DrainWaitsUntilTheDeviceHasTakenEverything) {
  struct Case {
    const char* name;
    const char* patience;  // nullptr: the default
    PlotterLine::QueueProbe probe;
    int queued;           // what EmptyingQueue starts from
    long long atLeastMs;  // how long the device takes for it all
  } cases[] = {
      {"emptying", nullptr, EmptyingQueue, 1000, 0},
      {"slow", "0.2", SlowQueue, 0, 1200},
      {"all at the last moment", "0.3", AllAtTheLastMoment, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlotterLine line;
    Start(line, c.patience, c.probe);
    g_queued = c.queued;
    g_since = platform::MonotonicMs();
    CapturedStderr err;
    EXPECT_EQ(line.Drain(1000), 0);
    EXPECT_EQ(g_queued, 0);
    EXPECT_GE(platform::MonotonicMs() - g_since, c.atLeastMs);
    EXPECT_EQ(err.Text(), "");
    line.Release();
    ::unsetenv(platform::kPatienceVariable);
  }
}

// Given up once the device has taken nothing for the patience: its queue
// is dropped, one line says how much was waiting, and the line comes back.
// The waiting line comes first when the patience is longer than 2 s; it
// counts what the device has taken, not what was handed to it.
TEST_F(PlotterLineOnAPty, DrainGivesUpOnADeviceThatTakesNothingForThePatience) {
  struct Case {
    const char* patience;
    std::string waiting;
    std::string seconds;
  } cases[] = {
      {"0.3", "", "0.3"},
      {"2.2", "circles: waiting for %s (700 bytes sent)\n", "2.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patience);
    const termios before = plotter_.Line();
    PlotterLine line;
    Start(line, c.patience, StuckQueue);
    CapturedStderr err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line.Drain(1000), ETIMEDOUT);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The patience counts from the set-up, on a clock of whole milliseconds.
    EXPECT_GE(took, std::stod(c.patience) - 0.002);
    EXPECT_TRUE(line.SaidWhy());
    std::string waiting = c.waiting;
    if (const std::size_t at = waiting.find("%s"); at != std::string::npos) waiting.replace(at, 2, plotter_.Path());
    EXPECT_EQ(err.Text(), waiting + "circles: " + plotter_.Path() + " took nothing for " + c.seconds +
                              " s: gave up with 300 bytes still waiting\n");
    // Given up is given up: the end of the run does not wait again, nor
    // say it twice.
    line.BeginEnd(1000);
    line.FinishFromSignal(1000, 0);
    EXPECT_EQ(err.Text().find("took nothing", err.Text().find("took nothing") + 1), std::string::npos) << err.Text();
    EXPECT_FALSE(line.Active());
    EXPECT_TRUE(testsupport::SameLineSettings(before, plotter_.Line()));
  }
}

// While the writer waits to hand on more, the patience counts from the
// last byte the device took; the bytes still waiting are the device's and
// the writer's.
TEST_F(PlotterLineOnAPty, AWriterThatWaitsGivesUpOnceThePatienceHasPassed) {
  PlotterLine line;
  Start(line, "0.25", StuckQueue);
  CapturedStderr err;
  line.Taken(1000, 500);
  int result = 0;
  const auto start = std::chrono::steady_clock::now();
  while ((result = line.Waiting(1000, 500)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(result, ETIMEDOUT);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.24);
  EXPECT_EQ(err.Text(),
            "circles: " + plotter_.Path() + " took nothing for 0.25 s: gave up with 800 bytes still waiting\n");
  EXPECT_EQ(line.Waiting(1000, 500), ETIMEDOUT);
  int roomErr = 0;
  EXPECT_EQ(line.Room(100, 1000, 500, roomErr), 0u) << "nothing more goes to a device given up";
  EXPECT_NE(roomErr, 0);
  line.Release();
}

// An ending signal that comes while the end of a run waits for a device
// (after a runtime error, with a patience of for ever) leaves it 2 s more.
TEST_F(PlotterLineOnAPty, AnEndingSignalDuringTheEndLeavesTheDeviceTwoSeconds) {
  PlotterLine line;
  Start(line, "0", StuckQueue);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t saved;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &saved), 0);
  CapturedStderr err;
  line.BeginEnd(1000);
  ::pthread_kill(::pthread_self(), SIGTERM);  // held back, as the end holds it
  const auto start = std::chrono::steady_clock::now();
  line.FinishFromSignal(1000, 0);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The signal taken back before it is let through again.
  int sig = 0;
  ASSERT_EQ(::sigwait(&term, &sig), 0);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  EXPECT_GE(took, 1.9);
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(err.Text(),
            "circles: " + plotter_.Path() + " took nothing for 2 s: gave up with 300 bytes still waiting\n");
  EXPECT_FALSE(line.Active());
}

}  // namespace

namespace {

TEST(PlotterLineWriter, AStopBetweenItsWaitAndItsWriteIsWaitedForNotAnError) {
  // A plotter line on a pseudo-terminal whose plotter says XOFF and XON in
  // quick turns: now and then the line stops between the writer's wait for
  // room and its write, and the non-blocking write is refused (EAGAIN).
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int line = ::open(::ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(line, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(line, &raw), 0);
  ::cfmakeraw(&raw);
  raw.c_iflag |= IXON;
  ASSERT_EQ(::tcsetattr(line, TCSANOW, &raw), 0);
  constexpr std::size_t kOperations = 20000, kSize = 50;
  std::string received;
  std::atomic<bool> done{false};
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
    const char xon = 0x11;
    (void)!::write(master, &xon, 1);
  });
  platform::FdWriter writer;
  writer.Attach(line, true, true);
  std::string sent;
  int err = 0;
  for (std::size_t op = 0; op < kOperations && err == 0; ++op) {
    const std::string bytes(kSize, static_cast<char>('a' + op % 26));
    err = writer.Append(bytes);
    if (err == 0) err = writer.Commit();
    sent += bytes;
  }
  EXPECT_EQ(err, 0) << std::strerror(err);
  done = true;
  plotter.join();
  EXPECT_EQ(writer.Close(), 0);
  reader.join();
  ::close(master);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

}  // namespace
