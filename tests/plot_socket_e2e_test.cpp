// The built program sending its job to a network plotter on a loopback TCP
// port (support/tcp_plotter): the job byte for byte over one connection
// that ends cleanly, IPv4 and IPv6, the name typed at the prompt, a plotter
// that reads slowly or not at all for a while, one that resets the
// connection mid-job, a refused connection and one never answered.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/screen_session.h"
#include "support/tcp_plotter.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::RunProgram;
using testsupport::JobInAFile;
using testsupport::ReadErrorUntil;
using testsupport::RunSpec;
using testsupport::TcpPlotter;

RunSpec Spec(std::vector<std::string> args) {
  RunSpec spec = testsupport::Headless({"--screen=trace:/dev/null"});
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.input = " ";
  return spec;
}

// The demonstration run to `plotter`.
testsupport::RunResult RunTo(const TcpPlotter& plotter) {
  return RunProgram(CirclesBinary(), Spec({"--plot=" + plotter.Address()}));
}

struct JobCase {
  const char* name;
  bool ipv6;
  std::vector<std::string> args;  // besides the plot channel
  bool typed;                     // the address typed at the prompt
};

class SocketJob : public testing::TestWithParam<JobCase> {};

TEST_P(SocketJob, ArrivesByteForByteOverOneConnectionThatEndsCleanly) {
  const JobCase& c = GetParam();
  TcpPlotter plotter({.ipv6 = c.ipv6});
  std::vector<std::string> args = c.args;
  RunSpec spec = Spec(args);
  if (c.typed) {
    spec.args.push_back("--plot");
    spec.input = plotter.Address() + "\n ";
  } else {
    spec.args.push_back("--plot=" + plotter.Address());
  }
  const auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.EndedCleanly()) << "the connection was reset";
  const std::string expected = JobInAFile(c.args);
  ASSERT_FALSE(expected.empty());
  const std::string job = plotter.Received();
  EXPECT_EQ(job.size(), expected.size());
  EXPECT_TRUE(job == expected);
}

INSTANTIATE_TEST_SUITE_P(Channels, SocketJob,
                         testing::Values(JobCase{"Ipv4", false, {}, false},
                                         JobCase{"Ipv6Portrait", true, {"--portrait"}, false},
                                         JobCase{"TypedAtThePrompt", false, {}, true},
                                         JobCase{"PlainHpgl", false, {"--plot-dialect=HPGL"}, false},
                                         JobCase{"Hpgl2Alone", true, {"--plot-dialect=hpgl2"}, false}),
                         [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST(SocketJob, TheDefaultJobIsTheGoldenOne) {
  TcpPlotter plotter;
  const auto r = RunTo(plotter);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.Received() == testsupport::Golden("demo-landscape.plt"));
}

// A plotter that reads slowly through a small buffer holds every write up:
// the job still arrives whole, and the run ends only once the plotter's
// side has acknowledged its last byte.
TEST(SocketPlotterHold, ASlowReaderGetsTheWholeJob) {
  TcpPlotter plotter({.bytesPerSecond = 20000, .receiveBuffer = 2048});
  const auto r = RunTo(plotter);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.EndedCleanly());
  EXPECT_TRUE(plotter.Received() == testsupport::Golden("demo-landscape.plt"));
}

// A plotter that reads nothing for 3 s gets the serial plotter's one
// waiting line (no terminal here), and then the whole job.
TEST(SocketPlotterHold, APlotterThatStopsReadingGetsTheWaitingLine) {
  TcpPlotter plotter({.pauseSeconds = 3, .receiveBuffer = 2048});
  const auto r = RunTo(plotter);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string prefix = "circles: waiting for " + plotter.Address() + " (";
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(r.err.find(" bytes sent)\n"), std::string::npos) << r.err;
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.Received() == testsupport::Golden("demo-landscape.plt"));
}

// The status is the errno of the failed write: a reset, or a pipe broken
// by it.
TEST(SocketPlotterFault, AResetMidJobEndsTheRunNamingThePlotter) {
  TcpPlotter plotter({.resetAfter = 1000, .receiveBuffer = 2048});
  const auto r = RunTo(plotter);
  ASSERT_TRUE(r.exitCode == ECONNRESET || r.exitCode == EPIPE) << r.exitCode << " " << r.err;
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot write the plot job to " + plotter.Address() + ": " + std::strerror(r.exitCode), r.exitCode))
      << r.err;
  EXPECT_EQ(plotter.Received().size(), 1000u);
}

TEST(SocketPlotterFault, ARefusedConnectionEndsTheRunBeforeTheDrawing) {
  const std::string address = "socket://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
  const auto r = RunProgram(CirclesBinary(), Spec({"--plot=" + address}));
  EXPECT_EQ(r.exitCode, ECONNREFUSED);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot reach the plotter " + address + ": " + std::strerror(ECONNREFUSED), ECONNREFUSED))
      << r.err;
}

// A listener whose queue of connections is full answers no new one: the
// connection is given up after 10 s.
TEST(SocketPlotterFault, APlotterThatDoesNotAnswerIsGivenUpAfterTenSeconds) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string name = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  std::vector<int> queued;
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    queued.push_back(fd);
  }
  ::usleep(200000);
  RunSpec spec = Spec({"--plot=" + name});
  const auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, ETIMEDOUT);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(r.err, "cannot reach the plotter " + name + ": no answer within 10 s",
                                                  ETIMEDOUT))
      << r.err;
  for (const int fd : queued) ::close(fd);
  ::close(listener);
}

TEST(SocketPlotterFault, AnAddressThatIsNoneIsAUsageOfItsOwn) {
  struct Case {
    const char* name;
    const char* said;
  };
  for (const Case& c : {Case{"socket://", "the host is missing"},
                        Case{"socket://127.0.0.1:0", "the port \"0\" is not a number from 1 to 65535"},
                        Case{"socket://127.0.0.1:65536", "the port \"65536\""},
                        Case{"socket://127.0.0.1:", "the port \"\""},
                        Case{"socket://[::1", "no closing bracket"},
                        Case{"socket://::1:9100", "an IPv6 address goes in brackets"},
                        Case{"socket://[::1]9100", "only :PORT may follow"}}) {
    SCOPED_TRACE(c.name);
    const auto r = RunProgram(CirclesBinary(), Spec({std::string("--plot=") + c.name}));
    EXPECT_EQ(r.exitCode, EINVAL);
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind(std::string("circles: \"") + c.name + "\" is not a network plotter's address: ", 0), 0u)
        << r.err;
    EXPECT_NE(first.find(c.said), std::string::npos) << r.err;
    EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), EINVAL)) << r.err;
  }
}

}  // namespace

namespace {

// On a terminal (tmux here), a job that takes longer than 2 s shows one
// status line with the bytes sent of those handed on, the percentage and
// the time left; it is cleared once the plotter has the whole job.
TEST(SocketProgress, OnATerminalTheStatusLineShowsHowFarTheJobIsAndIsClearedAtTheEnd) {
  TcpPlotter plotter({.bytesPerSecond = 2500, .receiveBuffer = 2048});
  testsupport::Tmux tmux("env -u DISPLAY -u WAYLAND_DISPLAY -u CIRCLES_SCREEN " + CirclesBinary() +
                             " --screen=trace:/dev/null --plot=" + plotter.Address() + "; echo status $?; sleep 60",
                         120, 10);
  ASSERT_TRUE(tmux.ok()) << "tmux is missing (scripts/setup installs it)";
  const std::regex status("circles: " + plotter.Address() +
                          R"(: (\d+) of (\d+) bytes sent \((\d+)%\), (\d+:\d\d left|sending|waiting) *)");
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (plotter.Received().size() < golden.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::istringstream screen(tmux.Capture());
    for (std::string line; std::getline(screen, line);) {
      if (line.find("bytes sent") == std::string::npos) continue;
      if (seen.empty() || seen.back() != line) seen.push_back(line);
    }
  }
  ASSERT_FALSE(seen.empty()) << "no status line in 4 s of sending";
  bool timeLeft = false;
  for (const std::string& line : seen) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, status)) << line;
    const unsigned long sent = std::stoul(m[1]);
    const unsigned long total = std::stoul(m[2]);
    EXPECT_LE(sent, total) << line;
    EXPECT_LE(total, plotter.Received().size()) << line;
    EXPECT_EQ(std::stoul(m[3]), total > 0 ? sent * 100 / total : 0) << line;
    timeLeft = timeLeft || m[4].str().find("left") != std::string::npos;
  }
  EXPECT_TRUE(timeLeft) << seen.back();
  // The whole job is there; the line goes once the plotter has acknowledged
  // it, and the program waits for its key.
  std::string shown = tmux.Capture();
  for (int look = 0; look < 100 && shown.find("bytes sent") != std::string::npos; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = tmux.Capture();
  }
  EXPECT_EQ(shown.find("bytes sent"), std::string::npos) << "not cleared: " << shown;
  tmux.SendKeys({"x", "Enter"});
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.EndedCleanly());
  EXPECT_TRUE(plotter.Received() == golden);
  for (int look = 0; look < 100 && shown.find("status 0") == std::string::npos; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = tmux.Capture();
  }
  EXPECT_NE(shown.find("status 0"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("bytes sent"), std::string::npos) << shown;
}

}  // namespace

namespace {

// A plotter that has stopped reading keeps the program no longer than a
// serial plotter would: 2 s after the signal it is given up.
TEST(SocketPlotterHold, ASignalWhileThePlotterReadsNothingEndsTheRunWithinItsPatience) {
  TcpPlotter plotter({.pauseSeconds = 30, .receiveBuffer = 2048});
  RunSpec spec = Spec({"--plot=" + plotter.Address()});
  spec.input.clear();
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), spec);
  std::string err;
  const std::string waiting = "circles: waiting for " + plotter.Address() + " (";
  EXPECT_TRUE(ReadErrorUntil(child, err, " bytes sent)\n", 10)) << err;
  EXPECT_EQ(err.rfind(waiting, 0), 0u) << err;
  double took = 0;
  const auto r = testsupport::SignalAndFinish(child, SIGTERM, 10, took);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGTERM);
  err += r.err;
  const std::string gaveUp = "circles: " + plotter.Address() + " took nothing for 2 s: gave up with ";
  EXPECT_NE(err.find(gaveUp), std::string::npos) << err;
  EXPECT_LT(took, 5.0) << "the patience for an interrupt is 2 s";
}

}  // namespace

namespace {

// The demonstration run to `plotter` with the patience (seconds as the
// variable writes them).
RunSpec PatientSpec(const TcpPlotter& plotter, const std::string& patience, std::vector<std::string> args = {}) {
  RunSpec spec = Spec(args);
  spec.args.push_back("--plot=" + plotter.Address());
  spec.env.push_back({"CIRCLES_PLOT_PATIENCE", patience});
  return spec;
}

// The demonstration run to `plotter` with the patience, and how long it
// took in seconds.
testsupport::RunResult RunPatient(const TcpPlotter& plotter, const std::string& patience, double& took) {
  const auto start = std::chrono::steady_clock::now();
  testsupport::RunResult r = RunProgram(CirclesBinary(), PatientSpec(plotter, patience));
  took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// "circles: ADDRESS took nothing for P s: gave up with N bytes still
// waiting\n": N, or 0 when the text is not that line.
std::size_t GaveUpWith(const std::string& line, const std::string& address, const std::string& patience) {
  const std::string head = "circles: " + address + " took nothing for " + patience + " s: gave up with ";
  const std::string tail = " bytes still waiting\n";
  if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size()) return 0;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return 0;
  const std::string digits = line.substr(head.size(), line.size() - head.size() - tail.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoul(digits);
}

// A plotter that takes the job slowly through a small buffer, its
// acknowledgements coming in steps, is never given up, though the job
// takes far longer than the patience.
TEST(SocketPatience, APlotterThatTakesBytesSlowlyIsNeverGivenUp) {
  // About 3 s for the job, acknowledged a few hundred bytes at a time.
  TcpPlotter plotter({.bytesPerSecond = 3000, .receiveBuffer = 1024});
  double took = 0;
  const auto r = RunPatient(plotter, "1", took);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("gave up"), std::string::npos) << r.err;
  EXPECT_GT(took, 2.0) << "the job should take longer than twice the patience";
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.EndedCleanly());
  EXPECT_TRUE(plotter.Received() == testsupport::Golden("demo-landscape.plt"));
}

// One that takes nothing is given up after the patience, once: one line
// with the bytes it had not acknowledged, then the runtime error; the
// connection is reset, so that it does not get the rest later.
TEST(SocketPatience, APlotterThatTakesNothingIsGivenUpOnceAfterThePatience) {
  TcpPlotter plotter({.pauseSeconds = 3, .receiveBuffer = 2048});
  double took = 0;
  const auto r = RunPatient(plotter, "0.5", took);
  EXPECT_EQ(r.exitCode, ETIMEDOUT) << r.err;
  const std::vector<std::string> lines = testsupport::SplitLines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  const std::size_t left = GaveUpWith(lines[0] + "\n", plotter.Address(), "0.5");
  EXPECT_GT(left, 0u) << r.err;
  EXPECT_LT(left, testsupport::Golden("demo-landscape.plt").size());
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(lines[1] + "\n", ETIMEDOUT)) << r.err;
  EXPECT_LT(took, 2.5);
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_FALSE(plotter.EndedCleanly());
  EXPECT_LT(plotter.Received().size(), testsupport::Golden("demo-landscape.plt").size());
}

// The plotter takes nothing for 2.5 s - the waiting line comes - and then
// the whole job before the patience of 3 s is out: a success.
TEST(SocketPatience, AJobTakenWholeWhileTheTimersRunIsASuccess) {
  TcpPlotter plotter({.pauseSeconds = 2.5, .receiveBuffer = 2048});
  const auto r = RunProgram(CirclesBinary(), PatientSpec(plotter, "3"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.rfind("circles: waiting for " + plotter.Address() + " (", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.Received() == testsupport::Golden("demo-landscape.plt"));
}

// A plotter that has acknowledged every byte has the job, whatever it does
// with the connection then: resetting it is no failure.
TEST(SocketPatience, APlotterThatResetsAfterTheLastByteHasTheJob) {
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  for (const bool batch : {true, false}) {
    TcpPlotter plotter({.resetAfter = golden.size()});
    RunSpec spec = Spec({});
    spec.args.push_back("--plot=" + plotter.Address());
    // Without --batch the run waits for its key once the job is out: the
    // reset comes while it waits.
    if (batch) spec.args.push_back("--batch");
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(plotter.WaitForEnd(10));
    EXPECT_TRUE(plotter.Received() == golden);
  }
}

// Ctrl-C while a slow plotter takes the job: 2 s more, then the end - as on
// a serial line, however slowly the plotter goes on taking bytes.
TEST(SocketPatience, AnInterruptWhileASlowPlotterTakesTheJobEndsTheRunTwoSecondsLater) {
  TcpPlotter plotter({.bytesPerSecond = 1000, .receiveBuffer = 1024});
  RunSpec spec = Spec({"--plot=" + plotter.Address()});
  spec.input.clear();
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), spec);
  for (int look = 0; look < 500 && plotter.Received().empty(); ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(plotter.Received().empty());
  double took = 0;
  const auto r = testsupport::SignalAndFinish(child, SIGINT, 30, took);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_GE(took, 1.9);
  EXPECT_LT(took, 3.5) << "2 s more after the interrupt";
  // At most one line of the give-up (the plotter took some in the 2 s, or
  // nothing).
  const std::size_t gaveUp = r.err.find("s: gave up with ");
  EXPECT_NE(gaveUp, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("gave up", gaveUp + 16), std::string::npos) << r.err;
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_FALSE(plotter.EndedCleanly());
}

// A run that fails after pieces of its job went out leaves the plotter
// those pieces with a reset, not the clean end after which it would print
// them as a whole drawing (here the page's file meets its size limit after
// two pieces of the job); one interrupted in the key wait, once the whole
// job was handed over, ends the connection cleanly.
TEST(SocketPatience, AJobCutOffEndsWithAResetAWholeOneCleanly) {
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  {
    TcpPlotter plotter;
    const std::string dir = testsupport::MakeTempDir();
    RunSpec spec = testsupport::Headless({"-c", "ulimit -f 8; exec \"$0\" --batch --screen=trace:/dev/null "
                                                "--plot=\"$1\" --export=\"$2\"",
                                          CirclesBinary(), plotter.Address(), dir + "/page.pdf"});
    const auto r = RunProgram("/bin/bash", spec);
    EXPECT_EQ(r.exitCode, 101) << r.err;
    ASSERT_TRUE(plotter.WaitForEnd(10));
    const std::string got = plotter.Received();
    EXPECT_LT(got.size(), golden.size());
    EXPECT_EQ(golden.compare(0, got.size(), got), 0) << "a beginning of the job";
    EXPECT_FALSE(plotter.EndedCleanly());
  }
  {
    TcpPlotter plotter;
    RunSpec spec = Spec({"--plot=" + plotter.Address()});
    spec.input.clear();
    testsupport::Child child = testsupport::StartProgram(CirclesBinary(), spec);
    for (int look = 0; look < 500 && plotter.Received().size() < golden.size(); ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double took = 0;
    const auto r = testsupport::SignalAndFinish(child, SIGINT, 30, took);
    EXPECT_EQ(r.signal, SIGINT);
    ASSERT_TRUE(plotter.WaitForEnd(10));
    EXPECT_TRUE(plotter.Received() == golden);
    EXPECT_TRUE(plotter.EndedCleanly());
  }
}

// A run that ends before the drawing (no graphics) sends a network plotter
// nothing: not the job's start without its end.
TEST(SocketPatience, ARunThatEndsBeforeTheDrawingSendsNothing) {
  TcpPlotter plotter;
  RunSpec spec = testsupport::Headless({"--screen=none", "--plot=" + plotter.Address()});
  const auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(testsupport::LastLine(r.err), "BGI Error: Graphics not initialized (use InitGraph)\n");
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_EQ(plotter.Received(), "");
}

TEST(SocketPatience, ABadPatienceEndsTheRunBeforeTheConnection) {
  TcpPlotter plotter;
  const auto r = RunProgram(CirclesBinary(), PatientSpec(plotter, "a while"));
  EXPECT_EQ(r.exitCode, EINVAL);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err,
      "CIRCLES_PLOT_PATIENCE \"a while\" is not a patience: it is not a number of seconds (write SECONDS, for "
      "example 120 or 0.5, or 0 to wait for ever)",
      EINVAL))
      << r.err;
  EXPECT_FALSE(plotter.WaitForEnd(0.3)) << "connected all the same";
}

}  // namespace
