// The built program sending its job to a classic pen plotter without flow
// control, played by a pseudo-terminal (support/pty_plotter) that answers
// the buffer query: the flow letter Q in the line mode. The plotter has a
// small buffer worked off slowly and counts every byte that comes while
// it is full; it still sends XOFF, which the program ignores in this mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/pty_plotter.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::PlotterSettings;
using testsupport::PtyPlotter;
using testsupport::RunProgram;
using testsupport::JobInAFile;
using testsupport::RunSpec;

RunSpec Spec(const PtyPlotter& plotter, std::vector<std::string> args) {
  RunSpec spec;
  spec.args = {"--screen=trace:/dev/null", "--plot=COM1"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "CIRCLES_SCREEN"};
  spec.env = {{"CIRCLES_COM1", plotter.Path()}, {"CIRCLES_COM1_MODE", "9600,N,8,1,Q"}};
  spec.input = " ";
  return spec;
}

class BufferQuery : public testing::TestWithParam<const char*> {};

// A plotter that sends XOFF once and never XON would stop a program that
// listened to it; one asked for its room gets the whole job, never more
// than it has room for, in every language.
TEST_P(BufferQuery, TheJobArrivesWholeWithoutAnOverrunAndXoffIsIgnored) {
  PlotterSettings settings;
  settings.baud = 200000;  // 20000 bytes a second: half a second for the job
  settings.bufferSize = 256;
  settings.neverXon = true;
  settings.answersBufferQuery = true;
  PtyPlotter plotter(settings);
  const std::vector<std::string> dialect = {std::string("--plot-dialect=") + GetParam()};
  const std::string expected = JobInAFile(dialect);
  ASSERT_FALSE(expected.empty());
  const auto r = RunProgram(CirclesBinary(), Spec(plotter, dialect));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(plotter.WaitForJob(expected.size(), 20)) << plotter.ReceivedSize() << " of " << expected.size();
  plotter.WaitForQuiet(0.2, 2);
  EXPECT_TRUE(plotter.Received() == expected);
  EXPECT_EQ(plotter.Overrun(), 0u);
  EXPECT_GE(plotter.XoffsSent(), 1u) << "the plotter never said XOFF";
  // Far fewer questions than write operations: the room said is used up
  // before the plotter is asked again.
  EXPECT_GT(plotter.QueriesAnswered(), expected.size() / 256);
  EXPECT_LT(plotter.QueriesAnswered(), expected.size() / 8);
  // Between instructions: in plain HP-GL every one ends with ";" or, for a
  // label, ETX.
  if (std::string(GetParam()) == "HPGL") {
    for (const std::size_t at : plotter.QueryOffsets()) {
      ASSERT_LE(at, expected.size());
      EXPECT_TRUE(at == 0 || expected[at - 1] == ';' || expected[at - 1] == '\x03')
          << "a query inside an instruction at " << at << ": " << expected.substr(at > 10 ? at - 10 : 0, 20);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, BufferQuery, testing::Values("PCL", "HPGL2", "HPGL"));

// The same plotter without the query (one that does not understand it):
// no answer within 2 s ends the run.
TEST(BufferQueryFault, APlotterThatDoesNotAnswerEndsTheRunAfterTwoSeconds) {
  PlotterSettings settings;
  settings.baud = 200000;
  PtyPlotter plotter(settings);
  const auto r = RunProgram(CirclesBinary(), Spec(plotter, {}));
  EXPECT_EQ(r.exitCode, ETIMEDOUT);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, plotter.Path() + " did not answer the buffer query (ESC . B) within 2 s", ETIMEDOUT))
      << r.err;
  // It got the question and nothing of the job.
  plotter.WaitForQuiet(0.2, 2);
  EXPECT_EQ(plotter.Received(), "\x1b.B");
}

}  // namespace
