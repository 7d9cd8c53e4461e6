// The minimal client of the library's manual, as plot/plot.h writes it.
#include <gtest/gtest.h>

#include <cstdio>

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
  // The page: the landscape plotter area, the square's sides in red ink
  // (#AA0000), 10 units of 1 cm long at the job's scale (10.04 mm to the
  // unit), one line a piece.
  const std::string svg = testsupport::ReadFile(dir + "/square.svg");
  EXPECT_NE(svg.find("width=\"271.5mm\" height=\"197.75mm\""), std::string::npos) << svg.substr(0, 300);
  const std::size_t red = svg.find("stroke:rgb(66.666667%,0%,0%)");
  ASSERT_NE(red, std::string::npos);
  const std::size_t d = svg.find(" d=\"", red);
  const std::string path = svg.substr(d + 4, svg.find('"', d + 4) - d - 4);
  double x[5], y[5];
  ASSERT_EQ(std::sscanf(path.c_str(), "M %lf %lf L %lf %lf M %*f %*f L %lf %lf M %*f %*f L %lf %lf M %*f %*f L %lf %lf",
                        &x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3], &x[4], &y[4]),
            10)
      << path;
  EXPECT_NEAR(x[1] - x[0], 100.0, 0.5);
  EXPECT_NEAR(y[0] - y[2], 100.0, 0.5);
  EXPECT_NEAR(x[4], x[0], 0.01);
  EXPECT_NEAR(y[4], y[0], 0.01);
}

}  // namespace
