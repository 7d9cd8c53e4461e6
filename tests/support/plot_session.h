#pragma once

// A plot library session for tests: graphics open on the trace driver, the
// plot channel on a file of its own, and the demonstration's world window at
// hand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files.h"
#include "platform/screen/graphics.h"
#include "plot/plot.h"
#include "temp_path.h"
#include "world_setup.h"

namespace testsupport {

class PlotSession : public testing::Test {
 protected:
  void SetUp() override {
    plot::ResetForTest();
    tracePath_ = TempPath("session.trace");
    plotPath_ = TempPath("session.plt");
    ASSERT_TRUE(platform::SelectScreenDriver("trace:" + tracePath_));
    ASSERT_LE(plotPath_.size(), 79u) << "set TEST_TMPDIR to a shorter folder";
    plot::SelectPlotChannelNamed(plotPath_);
    plot::StartGraphics("");
  }

  void TearDown() override {
    plot::ResetForTest();
    ::unlink(tracePath_.c_str());
    ::unlink(plotPath_.c_str());
  }

  // The demonstration's set-up: scale 1 cm per unit, lower left corner
  // (-15, -10), both viewports and the mappings.
  static void SetUpDemoWindow() { SetUpDemoWorld(); }

  // Plotting on in the orientation, the plotter initialised (which fixes
  // its drawing area), and the channel emptied again so that Stream() holds
  // only what follows.
  void StartPlotting(std::uint8_t orientation) {
    plot::PlotEnabled = true;
    plot::PlotOrientation = orientation;
    plot::InitPlotter();
    plot::SelectPlotChannel(7);  // the same file, emptied
  }

  // The drawing calls since graphics opened. Graphics are closed by this.
  std::string Trace() {
    platform::CloseGraph();
    std::string all = ReadFile(tracePath_);
    const std::string head = "InitGraph\nClearDevice\n";
    const std::string tail = "CloseGraph\n";
    if (all.size() < head.size() + tail.size() || all.compare(0, head.size(), head) != 0 ||
        all.compare(all.size() - tail.size(), tail.size(), tail) != 0) {
      ADD_FAILURE() << "not a trace of one graphics session:\n" << all;
      return all;
    }
    return all.substr(head.size(), all.size() - head.size() - tail.size());
  }

  // Everything written to the plot channel so far.
  std::string Stream() {
    plot::FlushPlotChannel();
    return ReadFile(plotPath_);
  }

  std::string tracePath_;
  std::string plotPath_;
};

}  // namespace testsupport
