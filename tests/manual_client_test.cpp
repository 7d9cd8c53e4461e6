// The minimal client of the library's manual, as plot/plot.h writes it.
#include <gtest/gtest.h>

#include "support/run_binary.h"

namespace {

TEST(ManualClient, DrawsItsSquareOnTheScreenAndAsAPlotJob) {
  const std::string dir = testsupport::MakeTempDir();
  testsupport::RunSpec spec = testsupport::Headless({});
  spec.workDir = dir;
  const auto r = testsupport::RunProgram(CIRCLES_MANUAL_CLIENT, spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string job = testsupport::ReadFile(dir + "/square.plt");
  EXPECT_EQ(job.rfind("\x1b" "E\x1b%0BIN;IP;IW;VS20;SP1RO90PW0.1", 0), 0u) << job.substr(0, 40);
  EXPECT_EQ(job.substr(job.size() - 6), "SP0;\x1b" "E");
  // The square's four sides in the red pen, each a move and a line.
  std::size_t sides = 0;
  for (std::size_t at = job.find("SP4;PD;PA"); at != std::string::npos; at = job.find("SP4;PD;PA", at + 1)) ++sides;
  EXPECT_EQ(sides, 4u);
  const std::string png = testsupport::ReadFile(dir + "/square.png");
  EXPECT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
}

}  // namespace
