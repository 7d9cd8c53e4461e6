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
  RunSpec spec = testsupport::Headless({"--screen=trace:/dev/null", "--plot=COM1"});
  spec.args.insert(spec.args.end(), args.begin(), args.end());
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

namespace {

// An answer that is no number is said as such (not as no answer); a
// negative one is no room: nothing of the job goes, and the plotter is
// given up after the patience.
TEST(BufferQueryFault, AnAnswerThatIsNoNumberOrNoRoom) {
  struct Case {
    const char* answer;
    int status;
    std::string said;  // %s: the plotter's path
  } cases[] = {
      {"xyz\r", EPROTO, "%s answered the buffer query (ESC . B) with \"xyz\", which is not a number"},
      {"12 34\r", EPROTO, "%s answered the buffer query (ESC . B) with \"12 34\", which is not a number"},
      {"\x01\r", EPROTO, "%s answered the buffer query (ESC . B) with \"\\x01\", which is not a number"},
      {"-5\r", ETIMEDOUT, "%s took nothing for 0.5 s: gave up with "},
      {"0\r", ETIMEDOUT, "%s took nothing for 0.5 s: gave up with "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    PlotterSettings settings;
    settings.baud = 200000;
    settings.answersBufferQuery = true;
    settings.queryAnswer = c.answer;
    PtyPlotter plotter(settings);
    RunSpec spec = Spec(plotter, {});
    spec.env.push_back({"CIRCLES_PLOT_PATIENCE", "0.5"});
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    std::string said = c.said;
    said.replace(said.find("%s"), 2, plotter.Path());
    EXPECT_EQ(r.err.rfind("circles: " + said, 0), 0u) << r.err;
    const std::vector<std::string> lines = testsupport::SplitLines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_TRUE(testsupport::IsRuntimeErrorLine(lines[1] + "\n", c.status)) << r.err;
    // Questions only, none of the job.
    plotter.WaitForQuiet(0.2, 2);
    EXPECT_EQ(plotter.Received(), "");
    EXPECT_GE(plotter.QueriesAnswered(), 1u);
  }
}

}  // namespace
