// The plot channel and the HP-GL/2 byte stream, through the library.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/runtime/fault.h"
#include "plot/plotter/plotter.h"
#include "plot/session.h"
#include "plot/state.h"
#include "support/files.h"
#include "support/temp_path.h"

namespace {

using testsupport::ReadFile;

// Plot state lives in the plot namespace, not in the fixture, so it is reset both before and after
// each test. What one test leaves behind, such as a width or a selected channel, would otherwise
// reach the next.
class Plotter : public testing::Test {
 protected:
  void SetUp() override {
    plot::ResetForTest();
    path_ = testsupport::TempPath("plotter_test.plt");
    plot::SelectPlotChannelNamed(path_);
    // Needed by the tests that call StartPlotter or InitPlotter, which send nothing while this is
    // false.
    plot::PlotEnabled = true;
  }
  void TearDown() override {
    plot::ResetForTest();
    ::unlink(path_.c_str());
  }
  // The bytes of the job so far. The flush has to come first: until then the file at path_ does
  // not hold what was written.
  std::string Stream() {
    plot::FlushPlotChannel();
    return ReadFile(path_);
  }
  std::string path_;
};

TEST_F(Plotter, StartInLandscapeIsTheTwentySevenBytes) {
  plot::PlotOrientation = 0;
  plot::StartPlotter();
  // ESC E and ESC %0B, then IN;IP;IW;VS20;SP1 and RO90. Neither SP1 nor RO90 ends with a
  // semicolon, so the next command follows directly.
  const unsigned char want[] = {0x1B, 0x45, 0x1B, 0x25, 0x30, 0x42, 0x49, 0x4E, 0x3B, 0x49, 0x50, 0x3B, 0x49, 0x57,
                                0x3B, 0x56, 0x53, 0x32, 0x30, 0x3B, 0x53, 0x50, 0x31, 0x52, 0x4F, 0x39, 0x30};
  // The array has no terminating zero, so its length is given explicitly.
  EXPECT_EQ(Stream(), std::string(reinterpret_cast<const char*>(want), sizeof want));
  EXPECT_EQ(plot::PlotterWidth, 10860);
  EXPECT_EQ(plot::PlotterHeight, 7910);
}

TEST_F(Plotter, PortraitSendsNoRotationAndTheNextCommandFollowsDirectly) {
  plot::PlotOrientation = 1;
  plot::StartPlotter();
  plot::PlotterWrite(plot::kThinPen);
  // The literal is split after \x1b because E is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(Stream(), "\x1b" "E\x1b%0BIN;IP;IW;VS20;SP1PW0.1");
  EXPECT_EQ(plot::PlotterWidth, 7910);
  EXPECT_EQ(plot::PlotterHeight, 10860);
}

// Only orientations 0 and 1 set the drawing area. With 2, the width keeps the 123 set here and the
// height the 0 left by the reset. InitPlotter alone also sends no escape sequences; those come
// from StartPlotter.
TEST_F(Plotter, OtherOrientationsLeaveTheDrawingAreaAlone) {
  plot::PlotOrientation = 2;
  plot::PlotterWidth = 123;
  plot::InitPlotter();
  EXPECT_EQ(Stream(), "IN;IP;IW;VS20;SP1");
  EXPECT_EQ(plot::PlotterWidth, 123);
  EXPECT_EQ(plot::PlotterHeight, 0);
}

TEST_F(Plotter, NothingIsSentWhilePlottingIsOff) {
  plot::PlotEnabled = false;
  plot::StartPlotter();
  plot::InitPlotter();
  EXPECT_EQ(Stream(), "");
  EXPECT_EQ(plot::PlotterWidth, 0);
}

TEST_F(Plotter, ItemsAreWrittenBackToBackInTheirNumberText) {
  // Lambdas without captures convert to plain function pointers, so each row can carry its own
  // call. The label row gives explicit lengths, 5 for the text and 9 for the result, and splits
  // its literals after \x03 because c is a hex digit.
  struct Case {
    void (*write)();
    std::string bytes;
  } cases[] = {
      {[] { plot::PlotterMoveTo({-5, 12}); }, "PU;PA-5,12;"},
      {[] { plot::PlotterMoveTo({-120, -7}); }, "PU;PA-120,-7;"},
      {[] { plot::PlotterMoveTo({-32768, 32767}); }, "PU;PA-32768,32767;"},
      {[] { plot::PlotterLineTo({0, 0}, 0); }, "SP0;PD;PA0,0;"},
      {[] { plot::PlotterLineTo({6423, 4035}, 7); }, "SP7;PD;PA6423,4035;"},
      {[] { plot::PlotterRectangle({5, 5, 5, 5}, 3); }, "PU;PA5,5;SP3;PD;PA5,5;SP3;PD;PA5,5;SP3;PD;PA5,5;SP3;PD;PA5,5;PU"},
      {[] { plot::PlotterLabel(std::string("a;b\x03" "c", 5)); }, std::string("LBa;b\x03" "c\x03;", 9)},
      {[] { plot::PlotterLabel(""); }, "LB\x03;"},
      {[] { plot::PlotterWrite(plot::kCharacterSize); }, "SI,0.09,0.2"},
  };
  for (const Case& c : cases) {
    // Each case needs a new job on the same path, or its bytes would follow those of the case
    // before.
    plot::ResetForTest();
    plot::SelectPlotChannelNamed(path_);
    c.write();
    EXPECT_EQ(Stream(), c.bytes);
  }
  // The 11 bytes of the move to (-5, 12).
  plot::ResetForTest();
  plot::SelectPlotChannelNamed(path_);
  plot::PlotterMoveTo({-5, 12});
  EXPECT_EQ(Stream(), "\x50\x55\x3B\x50\x41\x2D\x35\x2C\x31\x32\x3B");
}

TEST_F(Plotter, TheFrameEndsWithPuDirectlyFollowedByPw) {
  plot::PlotterWrite(plot::kThinPen);
  // The corners are the last units of the landscape area, 10860 - 1 and 7910 - 1. The rectangle's
  // closing PU has no semicolon, which is why the pen width command joins it as PUPW.
  plot::PlotterRectangle({0, 0, 10859, 7909}, 8);
  plot::PlotterWrite(plot::kDefaultPenWidth);
  EXPECT_EQ(Stream(),
            "PW0.1PU;PA0,0;SP8;PD;PA10859,0;SP8;PD;PA10859,7909;SP8;PD;PA0,7909;SP8;PD;PA0,0;PUPW");
}

TEST_F(Plotter, SelectingAgainHandsTheFirstFileOnBeforeTheSecondOpens) {
  plot::PlotterWrite("IN;");
  // TearDown removes only path_, so this file is removed by the test itself.
  const std::string second = path_ + ".second";
  plot::SelectPlotChannelNamed(second);
  EXPECT_EQ(ReadFile(path_), "IN;");  // no flush asked for: the reselection did it
  plot::PlotterWrite("SP1");
  plot::FlushPlotChannel();
  EXPECT_EQ(ReadFile(second), "SP1");
  ::unlink(second.c_str());
}

TEST_F(Plotter, AnotherKindReopensTheSameChannelForANewJobThatReplacesTheOldWhenFlushed) {
  plot::PlotterWrite("OLD");
  plot::FlushPlotChannel();
  EXPECT_EQ(ReadFile(path_), "OLD");
  plot::SelectPlotChannel(7);
  EXPECT_EQ(plot::PlotChannelPath(), path_);
  plot::PlotterWrite("NEW");
  EXPECT_EQ(ReadFile(path_), "OLD");  // until the new job is complete
  EXPECT_EQ(Stream(), "NEW");
}

TEST_F(Plotter, ANamedChannelIsOpenedUnderItsWholeName) {
  // Longer than the prompt's 79 characters and than PlotFileName's 255.
  const std::string folder = testsupport::TempPath(std::string(200, 'f'));
  ASSERT_TRUE(::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST);
  // The length is spread over a folder and a file because Linux file systems commonly limit one
  // path component to 255 bytes.
  const std::string name = folder + "/" + std::string(100, 'n') + ".plt";
  plot::SelectPlotChannelNamed(name);
  EXPECT_EQ(plot::PlotFileName, name.substr(0, 255));
  EXPECT_EQ(plot::PlotChannelPath(), name);
  plot::FlushPlotChannel();
  struct stat st {};
  // Found under the full name, so the 255 characters kept in PlotFileName are not what the file is
  // opened by.
  EXPECT_EQ(::stat(name.c_str(), &st), 0);
  plot::ResetForTest();
  ::unlink(name.c_str());
  ::rmdir(folder.c_str());
}

TEST(PlotChannelNames, ReservedNamesAreDevicesInAnyCase) {
  ::setenv("CIRCLES_LPT1", "/dev/printer-under-test", 1);
  ::unsetenv("CIRCLES_COM1");
  ::unsetenv("CIRCLES_COM2");
  // Case and a trailing colon make no difference, AUX resolves like COM1 and PRN like LPT1,
  // including the variable set above. A reserved name with an extension, or a number outside the
  // set such as LPT4, is an ordinary file.
  struct Case {
    const char* name;
    platform::ChannelKind kind;
    const char* path;
  } cases[] = {
      {"", platform::ChannelKind::StandardOutput, ""},
      {"-", platform::ChannelKind::StandardOutput, ""},
      {"COM1", platform::ChannelKind::Device, "/dev/ttyS0"},
      {"com2:", platform::ChannelKind::Device, "/dev/ttyS1"},
      {"AUX", platform::ChannelKind::Device, "/dev/ttyS0"},
      {"Lpt1", platform::ChannelKind::Device, "/dev/printer-under-test"},
      {"prn:", platform::ChannelKind::Device, "/dev/printer-under-test"},
      {"LPT3", platform::ChannelKind::Device, "/dev/lp2"},
      {"nul", platform::ChannelKind::Device, "/dev/null"},
      {"CON", platform::ChannelKind::Device, "/dev/tty"},
      {"/dev/null", platform::ChannelKind::Device, "/dev/null"},
      {"LPT4", platform::ChannelKind::File, "LPT4"},
      {"COM1.plt", platform::ChannelKind::File, "COM1.plt"},
      {"plot.dat", platform::ChannelKind::File, "plot.dat"},
      {"../up/plot.dat", platform::ChannelKind::File, "../up/plot.dat"},
  };
  for (const Case& c : cases) {
    const platform::ChannelTarget t = platform::ResolveChannelName(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    EXPECT_EQ(t.path, c.path) << c.name;
  }
  ::unsetenv("CIRCLES_LPT1");
}

TEST(PlotChannelDevice, IsOpenedAtItsFirstWriteOnly) {
  plot::ResetForTest();
  ::setenv("CIRCLES_LPT1", "/nonexistent/lp0", 1);
  plot::InitPlotLibrary();  // no port on this machine: fine, nothing is written
  plot::SelectPlotChannel(1);
  EXPECT_EQ(plot::PlotChannelKind(), platform::ChannelKind::Device);
  EXPECT_FALSE(plot::PlotEnabled);
  EXPECT_EQ(plot::PlotOrientation, 0);
  // With nothing written, the flush must not open the device either: the path does not exist, and
  // WriteToMissingDevice below shows that a write there ends the program.
  plot::FlushPlotChannel();
  plot::ResetForTest();
  ::unsetenv("CIRCLES_LPT1");
}

// --------------------------------------------------------------- failures

const char* const kLine = "^Runtime error %d at 0x[0-9A-F]+\\.\n$";
// The error line as a pattern: only the code is filled in, since the address may be any run of hex
// digits.
std::string Line(int code) {
  char buf[64];
  std::snprintf(buf, sizeof buf, kLine, code);
  return buf;
}
// A failing channel says which it is and why on the line before.
std::string ChannelLine(const std::string& channel, const std::string& reason, int code) {
  char buf[64];
  // Skips the leading ^ of kLine, because here the runtime error is the second line and the anchor
  // belongs before the first.
  std::snprintf(buf, sizeof buf, kLine + 1, code);
  return "^circles: cannot write the plot job to " + channel + ": " + reason + "\n" + buf;
}

// No channel is selected: after InitPlotLibrary the write goes to LPT1. Like the other bodies here
// it must end the process itself, as EXPECT_EXIT fails when its statement returns.
void WriteToMissingDevice() {
  platform::InstallFaultHandling();
  ::setenv("CIRCLES_LPT1", "/nonexistent/lp0", 1);
  plot::InitPlotLibrary();
  plot::PlotterWrite("IN;");
}

// /dev/full opens normally and refuses every write with ENOSPC. There is no flush, so PlotterWrite
// itself has to fail.
void WriteToFullDevice() {
  platform::InstallFaultHandling();
  plot::SelectPlotChannelNamed("/dev/full");
  plot::PlotterWrite("IN;");
}

// Unlike a device, a file channel already fails when it is selected, so no write is needed.
void OpenInMissingFolder() {
  platform::InstallFaultHandling();
  plot::SelectPlotChannelNamed("/nonexistent-folder/plot.plt");
}

void OpenAFolder() {
  platform::InstallFaultHandling();
  plot::SelectPlotChannelNamed("/tmp");
}

// A file-size limit of 1000 bytes: the first 1000 bytes reach the file, the
// flush that would pass the limit fails with 101.
void PassTheFileSizeLimit(const std::string& path) {
  platform::InstallFaultHandling();
  // The limit holds for standard error too, which the death test keeps in a
  // file: room for the two lines there.
  rlimit limit{1000, 1000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  plot::SelectPlotChannelNamed(path);
  for (int i = 0; i < 200; ++i) plot::PlotterMoveTo({1000, 1000});  // 200 x 15 bytes
  // The 3000 bytes cross the limit inside the 67th move, as 66 moves make 990. Passing it also
  // raises SIGXFSZ, which kills a process by default, so exit code 101 depends on that signal not
  // having its default action.
  plot::FlushPlotChannel();
  // Reached only if nothing failed; code 0 then makes the test fail.
  std::exit(0);
}

// A fault elsewhere: every complete write operation is in the file.
void FaultWithBufferedPlot(const std::string& path) {
  platform::InstallFaultHandling();
  plot::SelectPlotChannelNamed(path);
  // Neither operation is flushed here, so the job is still incomplete when the division faults.
  plot::PlotterMoveTo({1, 2});
  plot::PlotterLineTo({3, 4}, 5);
  // Volatile keeps the compiler from working out the division in advance. The fault must be
  // trapped at run time; untrapped, the result would be infinity and the function would return.
  volatile long double zero = 0.0L;
  volatile long double r = 1.0L / zero;
  (void)r;
}

TEST(PlotterDeathTest, ChannelFailuresEndTheProgramWithTheErrorNumber) {
  // In this style the child runs the test binary afresh, so it does not inherit plot state from
  // tests run earlier.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteToMissingDevice(), testing::ExitedWithCode(ENOENT),
              ChannelLine("/nonexistent/lp0", "No such file or directory", ENOENT));
  // A failed write exits with 101 whatever the system's reason, while a failed open exits with its
  // errno value.
  EXPECT_EXIT(WriteToFullDevice(), testing::ExitedWithCode(101),
              ChannelLine("/dev/full", "No space left on device", 101));
  EXPECT_EXIT(OpenInMissingFolder(), testing::ExitedWithCode(ENOENT),
              ChannelLine("/nonexistent-folder/plot.plt", "No such file or directory", ENOENT));
  EXPECT_EXIT(OpenAFolder(), testing::ExitedWithCode(EISDIR), ChannelLine("/tmp", "Is a directory", EISDIR));
}

// A job that does not end whole leaves the earlier file as it was: the
// file-size limit met while it is written, a fault with operations
// buffered.
TEST(PlotterDeathTest, FileSizeLimitIs101AndLeavesTheEarlierFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs the test body again from the top, so TempPath has to give it the same name as
  // the parent, whose pattern contains the path.
  const std::string path = testsupport::TempPath("limit.plt");
  testsupport::WriteFile(path, "an earlier job");
  EXPECT_EXIT(PassTheFileSizeLimit(path), testing::ExitedWithCode(101),
              ChannelLine(path, "File too large", 101));
  EXPECT_EQ(ReadFile(path), "an earlier job");
}

TEST(PlotterDeathTest, AFaultElsewhereLeavesTheEarlierFileOrNone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = testsupport::TempPath("fault.plt");
  testsupport::WriteFile(path, "an earlier job");
  EXPECT_EXIT(FaultWithBufferedPlot(path), testing::ExitedWithCode(200), Line(200));
  EXPECT_EQ(ReadFile(path), "an earlier job");
  ::unlink(path.c_str());
  // The child for this second check writes the earlier file again, skips the first EXPECT_EXIT and
  // unlinks the file before it faults, so it too starts with no file there.
  EXPECT_EXIT(FaultWithBufferedPlot(path), testing::ExitedWithCode(200), Line(200));
  struct stat st {};
  // With no earlier job to keep, not even a partial file may appear under the name.
  EXPECT_NE(::stat(path.c_str(), &st), 0);
}

}  // namespace
