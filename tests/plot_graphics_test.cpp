// Graphics start and finish: device facts, the key wait, the end marker.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/screen/graphics.h"
#include "plot/session.h"
#include "plot/state.h"
#include "support/files.h"
#include "support/temp_path.h"

namespace {

// A keyboard driven by a script: each poll of KeyPressed takes the next step,
// which either delivers keys into the buffer or delivers nothing.
class ScriptedKeys : public platform::KeySource {
 public:
  explicit ScriptedKeys(std::deque<std::string> polls, std::string buffered = "")
      : polls_(std::move(polls)), buffer_(std::move(buffered)) {}

  bool KeyPressed() override {
    ++pollCount;
    if (buffer_.empty() && polls_.empty()) {
      // The script is over: a wait that goes on now would never end.
      ADD_FAILURE() << "the script ran out of polls";
      buffer_ = "\x1b";
    }
    if (buffer_.empty() && !polls_.empty()) {
      buffer_ += polls_.front();
      polls_.pop_front();
    }
    return !buffer_.empty();
  }
  char ReadKey() override {
    while (buffer_.empty()) {
      EXPECT_FALSE(polls_.empty()) << "ReadKey would wait for ever";
      if (polls_.empty()) return 0;
      buffer_ += polls_.front();
      polls_.pop_front();
    }
    const char c = buffer_.front();
    buffer_.erase(0, 1);
    read += c;
    return c;
  }

  std::string read;
  int pollCount = 0;
  std::string Left() const { return buffer_; }

 private:
  std::deque<std::string> polls_;
  std::string buffer_;
};

class GraphicsStartFinish : public testing::Test {
 protected:
  void SetUp() override {
    plot::ResetForTest();
  }
  void TearDown() override {
    platform::SetKeySource(nullptr);
    platform::ResetForTest();
  }
};

TEST_F(GraphicsStartFinish, WaitForKeyDropsTypedAheadKeysAndReturnsOnTheNextOne) {
  // "ab" typed before the wait (two of them as an extended key's two codes),
  // then three empty polls, then the key that ends the wait, then one more.
  ScriptedKeys keys({"", "", "", "x", "y"}, std::string("a\0b", 3));
  platform::SetKeySource(&keys);
  plot::WaitForKey();
  EXPECT_EQ(keys.read, std::string("a\0bx", 4));
  EXPECT_EQ(keys.Left(), "");
}

TEST_F(GraphicsStartFinish, WaitForKeyOnAnExtendedKeyLeavesItsSecondCode) {
  ScriptedKeys keys({"", std::string("\0H", 2)});
  platform::SetKeySource(&keys);
  plot::WaitForKey();
  EXPECT_EQ(keys.read, std::string("\0", 1));
  EXPECT_EQ(keys.Left(), "H");
}

TEST_F(GraphicsStartFinish, OpenGraphicsRecordsTheDetectedDeviceFacts) {
  ASSERT_TRUE(platform::SelectScreenDriver("trace:/dev/null"));
  plot::OpenGraphics(5, 3, std::string(300, 'p'));
  EXPECT_EQ(plot::GraphDriver, platform::kGraphFramebuffer);
  EXPECT_EQ(plot::GraphMode, platform::kGraphMode640x480);
  EXPECT_EQ(plot::DriverPath.size(), 255u);
  EXPECT_EQ(plot::ScreenMaxX, 639);
  EXPECT_EQ(plot::ScreenMaxY, 479);
  EXPECT_EQ(plot::AspectRatio, 1.0L);
  EXPECT_TRUE(platform::GraphicsOpen());
}

TEST_F(GraphicsStartFinish, FinishPlotDrawsTheEndMarkerWaitsAndCloses) {
  const std::string path = testsupport::TempPath("finish.trace");
  ASSERT_TRUE(platform::SelectScreenDriver("trace:" + path));
  plot::StartGraphics("");
  ScriptedKeys keys({"", "k"});
  platform::SetKeySource(&keys);
  plot::FinishPlot();
  EXPECT_FALSE(platform::GraphicsOpen());
  EXPECT_EQ(keys.read, "k");
  EXPECT_EQ(testsupport::ReadFile(path),
            "InitGraph\n"
            "ClearDevice\n"
            "SetColor 8\n"
            "Line 629 469 629 449\n"
            "Line 629 449 609 449\n"
            "Line 609 449 609 469\n"
            "Line 609 469 629 469\n"
            "Line 629 469 609 449\n"
            "Line 609 469 629 449\n"
            "CloseGraph\n");
}

TEST(GraphicsStartFinishDeathTest, FailedStartEndsAtTheFirstDrawingCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::SelectScreenDriver("none");
        plot::StartGraphics("");
      },
      testing::ExitedWithCode(1), "^BGI Error: Graphics not initialized \\(use InitGraph\\)\n$");
}

}  // namespace
