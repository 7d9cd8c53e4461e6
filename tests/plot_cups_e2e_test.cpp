// The built program sending its job to a CUPS queue of a private server
// (support/cups_server: cupsd of the test's own, a raw queue whose backend
// writes each job to a file): the job byte for byte, the job id said only
// when the server took the job, a queue the server does not have and a
// server that does not answer. libcups is loaded only for such a queue.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/cups_server.h"
#include "support/fake_cups_server.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::CupsServer;
using testsupport::RunProgram;
using testsupport::JobInAFile;
using testsupport::RunSpec;
using testsupport::SaidCupsJob;

RunSpec Spec(const std::string& server, std::vector<std::string> args) {
  RunSpec spec = testsupport::Headless({"--screen=trace:/dev/null"});
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env.push_back({"CUPS_SERVER", server});
  // Neither the user's own client.conf nor lpoptions.
  spec.env.push_back({"HOME", testsupport::MakeTempDir()});
  spec.input = " ";
  return spec;
}

class CupsQueue : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = server_.Start();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  CupsServer server_;
};

TEST_F(CupsQueue, TheJobArrivesRawByteForByteAndItsIdIsSaid) {
  struct Case {
    std::vector<std::string> args;
    std::string typed;
  };
  for (const Case& c : {Case{{"--plot=cups:plotter"}, ""}, Case{{"--plot"}, "cups:plotter\n"},
                        Case{{"--plot=CUPS:plotter", "--plot-dialect=HPGL", "--portrait"}, ""}}) {
    SCOPED_TRACE(c.args.front() + " " + c.typed);
    RunSpec spec = Spec(server_.Socket(), c.args);
    if (!c.typed.empty()) spec.input = c.typed + " ";
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const int id = SaidCupsJob(r.err);
    ASSERT_GT(id, 0) << r.err;
    std::string job;
    ASSERT_TRUE(server_.WaitForJob(id, 20, job)) << server_.JobFiles() << "\n" << server_.Log();
    std::vector<std::string> languageAndOrientation(c.args.begin() + 1, c.args.end());
    const std::string expected = JobInAFile(languageAndOrientation);
    EXPECT_EQ(job.size(), expected.size());
    EXPECT_TRUE(job == expected);
  }
}

TEST_F(CupsQueue, TheDefaultJobIsTheGoldenOne) {
  const auto r = RunProgram(CirclesBinary(), Spec(server_.Socket(), {"--plot=cups:plotter"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string job;
  ASSERT_TRUE(server_.WaitForJob(SaidCupsJob(r.err), 20, job)) << r.err;
  EXPECT_TRUE(job == testsupport::Golden("demo-landscape.plt"));
}

TEST_F(CupsQueue, AnUnknownQueueEndsTheRunNamingItAndSendsNothing) {
  const auto r = RunProgram(CirclesBinary(), Spec(server_.Socket(), {"--plot=cups:nosuch"}));
  EXPECT_EQ(r.exitCode, ENOENT);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err,
      "cannot send the plot job to the CUPS queue \"nosuch\": the CUPS server " + server_.Socket() +
          " has no such queue",
      ENOENT))
      << r.err;
  EXPECT_EQ(r.err.find("sent to plotter"), std::string::npos);
  EXPECT_EQ(server_.JobFiles(), "");
}

// A queue that takes no jobs: the server refuses the job, and the line
// gives its reason.
TEST_F(CupsQueue, AJobTheServerRefusesEndsTheRunNamingTheQueue) {
  const auto r = RunProgram(CirclesBinary(), Spec(server_.Socket(), {"--plot=cups:closed"}));
  EXPECT_EQ(r.exitCode, EBUSY) << r.err;
  const std::string said = "circles: cannot send the plot job to the CUPS queue \"closed\": the server refused the job: ";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("accepting jobs"), std::string::npos) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), EBUSY)) << r.err;
  EXPECT_EQ(r.err.find("sent to plotter"), std::string::npos);
  EXPECT_EQ(server_.JobFiles(), "");
}

TEST(CupsServerGone, AServerThatDoesNotAnswerEndsTheRunNamingTheQueue) {
  const std::string socket = testsupport::MakeTempDir() + "/cups.sock";
  const auto r = RunProgram(CirclesBinary(), Spec(socket, {"--plot=cups:plotter"}));
  EXPECT_EQ(r.exitCode, ECONNREFUSED) << r.err;
  const std::string said = "circles: cannot send the plot job to the CUPS queue \"plotter\": the CUPS server " +
                           socket + " does not answer (";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), ECONNREFUSED)) << r.err;
}

// libcups is no library the program needs to start: it is loaded when a
// queue is chosen.
TEST(CupsServerGone, TheProgramIsNotLinkedWithLibcups) {
  // The libraries the loader maps at the start: libcups is not one.
  RunSpec loader;
  loader.args = {"LD_TRACE_LOADED_OBJECTS=1", CirclesBinary()};
  const auto r = RunProgram("/usr/bin/env", loader);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("libcups"), std::string::npos) << r.out;
}

}  // namespace

namespace {

using testsupport::FakeCupsServer;

// A server that is no good CUPS server: each failure named for what it is,
// with an error number of its own, every request within the patience.
TEST(CupsServerFault, EachFailureIsNamedForWhatItIsWithItsOwnNumber) {
  struct Case {
    FakeCupsServer::Kind kind;
    int status;
    std::string said;  // after "cannot send the plot job to the CUPS queue "plotter": "
  } cases[] = {
      {FakeCupsServer::Kind::Silent, ETIMEDOUT,
       "the CUPS server 127.0.0.1 did not answer about the queue within 0.5 s"},
      {FakeCupsServer::Kind::Garbage, EPROTO, "127.0.0.1 is not a CUPS server (it gave no IPP answer)"},
      {FakeCupsServer::Kind::ServerError, EPROTO,
       "127.0.0.1 is not a CUPS server (it gave no IPP answer: HTTP 500 Internal Server Error)"},
      {FakeCupsServer::Kind::Closes, EPROTO, "127.0.0.1 is not a CUPS server (it gave no IPP answer)"},
      {FakeCupsServer::Kind::SilentAfterTheQueue, ETIMEDOUT,
       "the CUPS server 127.0.0.1 did not answer about the job within 0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    FakeCupsServer server(c.kind);
    RunSpec spec = Spec(server.Address(), {"--plot=cups:plotter"});
    spec.env.push_back({"CIRCLES_PLOT_PATIENCE", "0.5"});
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunProgram(CirclesBinary(), spec);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
        r.err, "cannot send the plot job to the CUPS queue \"plotter\": " + c.said, c.status))
        << r.err;
    EXPECT_LT(took, 5.0);
    if (c.kind != FakeCupsServer::Kind::Closes) {
      EXPECT_GE(server.Requests(), 1);
    }
  }
}

TEST(CupsServerFault, AServerNameThatDoesNotResolveIsAnUnknownHost) {
  const auto r = RunProgram(CirclesBinary(), Spec("no-such-host.invalid", {"--plot=cups:plotter"}));
  EXPECT_EQ(r.exitCode, ENXIO) << r.err;
  const std::string said =
      "circles: cannot send the plot job to the CUPS queue \"plotter\": the CUPS server no-such-host.invalid is "
      "unknown (";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), ENXIO)) << r.err;
}

}  // namespace
