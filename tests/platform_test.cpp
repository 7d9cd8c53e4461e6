// The platform layer: numeric helpers, runtime errors, the framebuffer, the
// screen drivers and keys from standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/byte_channel.h"
#include "platform/io/fd_writer.h"
#include "platform/io/file_replacement.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/numeric.h"
#include "platform/runtime/signal_safe.h"
#include "platform/screen/framebuffer.h"
#include "platform/screen/graphics.h"
#include "support/png_decode.h"
#include "support/run_binary.h"
#include "support/temp_path.h"

namespace {

using platform::Real;

// ---------------------------------------------------------------- numbers

TEST(Round48, HoldsTheValuesOfTheTickParameters) {
  // 0.05, the tick margin 0.001 and one third at 48-bit precision.
  EXPECT_EQ(platform::Round48(0.05L), 0x1.999999999ap-5L);
  // The tenth hex digit holds the last three fraction bits and a zero. For 0.001 the digits go on
  // 1a9f..., the bits after the kept ones start with 0, so the value is cut down to ...1a.
  EXPECT_EQ(platform::Round48(0.001L), 0x1.0624dd2f1ap-10L);
  // One third goes the other way: the tenth digit 5 is 0101, the kept bits are 010, and the rest
  // starts with 1 followed by more ones, over half, so 010 becomes 011 and the digit reads 6.
  EXPECT_EQ(platform::Round48(1.0L / 3.0L), 0x1.5555555556p-2L);
}

// Neighbours just above 1.0 are 2^-39 apart, so 2^-40 is exactly half a step; the cases below sit
// on that half step or a hair beside it.
TEST(Round48, RoundsToNearestEvenAndKeepsSignAndExactValues) {
  EXPECT_EQ(platform::Round48(1.0L), 1.0L);
  EXPECT_EQ(platform::Round48(-2.5L), -2.5L);
  EXPECT_EQ(platform::Round48(0.0L), 0.0L);
  // Halfway between two 40-bit neighbours: ties go to the even one.
  EXPECT_EQ(platform::Round48(1.0L + 0x1p-40L), 1.0L);
  // Three half steps lie between one step (odd) and two steps (even); the even one, two steps of
  // 2^-39, is 2^-38. Rounding halves down would give one step here.
  EXPECT_EQ(platform::Round48(1.0L + 0x3p-40L), 1.0L + 0x1p-38L);
  // The extra 2^-60 puts the value past the half, so it is no tie any more and goes away from
  // zero, to one whole step, with the sign kept.
  EXPECT_EQ(platform::Round48(-(1.0L + 0x1p-40L + 0x1p-60L)), -(1.0L + 0x1p-39L));
  // Largest and smallest magnitudes; below the smallest is zero.
  EXPECT_EQ(platform::Round48(platform::kReal48Max), platform::kReal48Max);
  EXPECT_EQ(platform::Round48(platform::kReal48Min), platform::kReal48Min);
  EXPECT_EQ(platform::Round48(0x1p-140L), 0.0L);
}

TEST(TruncInt32, TruncatesTowardZeroAcrossTheWholeRange) {
  EXPECT_EQ(platform::TruncInt32(6.79L), 6);
  EXPECT_EQ(platform::TruncInt32(-6.79L), -6);
  EXPECT_EQ(platform::TruncInt32(2147483647.9L), 2147483647);
  // -2147483648.9 is still in range because its fraction is dropped before the range matters. The
  // expected value is written as a difference so that it stays an int.
  EXPECT_EQ(platform::TruncInt32(-2147483648.9L), -2147483647 - 1);
}

// A conversion in the processor's current rounding mode would pass many inputs and fail on others:
// just below 3 it gives 3 to nearest and 2 when truncating. The cast is the yardstick because C++
// defines it to drop the fraction in any mode.
TEST(TruncInt32, AgreesWithTheLanguagesTruncationInEveryRoundingMode) {
  // Next to integers, on halves (where rounding to nearest goes either way),
  // at both ends of the range and at zero.
  const Real cases[] = {0.0L,
                        -0.0L,
                        0.5L,
                        -0.5L,
                        1.5L,
                        -1.5L,
                        2.5L,
                        -2.5L,
                        std::nextafter(3.0L, 0.0L),
                        std::nextafter(-3.0L, 0.0L),
                        std::nextafter(3.0L, 4.0L),
                        0x1p-70L,
                        -0x1p-70L,
                        2147483647.0L,
                        2147483647.5L,
                        std::nextafter(2147483648.0L, 0.0L),
                        -2147483648.0L,
                        -2147483648.5L,
                        std::nextafter(-2147483649.0L, 0.0L),
                        1234567.875L,
                        -7654321.125L};
  const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  // The rounding mode belongs to the thread, not to the test, so it is put back after the loop;
  // otherwise later tests would calculate while rounding toward zero.
  const int saved = std::fegetround();
  for (const int mode : modes) {
    std::fesetround(mode);
    for (const Real v : cases) {
      // 2147483647.5 is the telling case at the top: rounded to nearest or upward it would leave
      // the int32 range, truncated it is 2147483647.
      EXPECT_EQ(platform::TruncInt32(v), static_cast<std::int32_t>(v)) << std::hexfloat << v << " mode " << mode;
    }
  }
  std::fesetround(saved);
}

TEST(Narrow16, KeepsTheLowSixteenBits) {
  EXPECT_EQ(platform::Narrow16(10859), 10859);
  EXPECT_EQ(platform::Narrow16(-5), -5);
  // 32768 is 0x8000, whose top bit becomes the sign. 70000 is 0x11170; without its seventeenth bit
  // 0x1170 is left, which is 4464.
  EXPECT_EQ(platform::Narrow16(32768), -32768);
  EXPECT_EQ(platform::Narrow16(70000), 70000 - 65536);
}

// ------------------------------------------------------- runtime errors

const char* const kRuntimeLine = "^Runtime error %d at 0x[0-9A-F]+\\.\n$";

// Puts the error number into the pattern above. The result is a regular expression for
// EXPECT_EXIT, not the literal line, since the address differs between runs.
std::string RuntimeLine(int code) {
  char buf[80];
  std::snprintf(buf, sizeof buf, kRuntimeLine, code);
  return buf;
}

// Runs in the child of a death test and should not return from the division. The operands are
// volatile so that the division happens at run time, after the handler is in place, and is not
// folded by the compiler.
void DivideByZero() {
  platform::InstallFaultHandling();
  volatile Real one = 1.0L, zero = 0.0L;
  volatile Real r = one / zero;
  (void)r;
}

void Overflow() {
  platform::InstallFaultHandling();
  // 1e4000 is itself a valid extended value, but its square, 1e8000, is beyond the format's limit
  // of about 1.2e4932, so the fault comes from the multiplication and not from the constant.
  volatile Real big = 1e4000L;
  volatile Real r = big * big;
  (void)r;
}

void InvalidOperation() {
  platform::InstallFaultHandling();
  volatile Real minusOne = -1.0L;
  // The cast reads the volatile once and gives std::sqrt a plain Real, so the long double overload
  // is chosen and the root is taken at run time.
  volatile Real r = std::sqrt(static_cast<Real>(minusOne));
  (void)r;
}

TEST(RuntimeErrorDeathTest, FloatingPointFaultsEndTheProgramWithTheirNumbers) {
  // In this style the child starts the test program afresh and runs this test up to the statement.
  // The handlers and unmasked faults it installs stay in the child, and the parent only checks
  // exit status and standard error.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DivideByZero(), testing::ExitedWithCode(200), RuntimeLine(200));
  EXPECT_EXIT(Overflow(), testing::ExitedWithCode(205), RuntimeLine(205));
  EXPECT_EXIT(InvalidOperation(), testing::ExitedWithCode(207), RuntimeLine(207));
}

TEST(RuntimeErrorDeathTest, OutOfRangeTruncationAndRound48AreFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 2147483648.0 is the first value above the range: there is no fraction to drop that would bring
  // it back to 2147483647.
  EXPECT_EXIT(
      {
        platform::InstallFaultHandling();
        (void)platform::TruncInt32(2147483648.0L);
      },
      testing::ExitedWithCode(207), RuntimeLine(207));
  EXPECT_EXIT(
      {
        platform::InstallFaultHandling();
        (void)platform::TruncInt32(std::nanl(""));
      },
      testing::ExitedWithCode(207), RuntimeLine(207));
  // Too large a magnitude is an overflow, 205, and not the invalid operation, 207, that an
  // impossible integer conversion gives.
  EXPECT_EXIT(
      {
        platform::InstallFaultHandling();
        (void)platform::Round48(1e39L);
      },
      testing::ExitedWithCode(205), RuntimeLine(205));
}

TEST(RuntimeError, MaskedFaultsOnlyGiveTheIndefiniteValues) {
  // This test runs in the test program itself, so the faults must be masked first; with them
  // unmasked the conversions below would end the whole program with 207.
  platform::DisableFpFaults();
  // INT32_MIN is also the true result for -2147483648.0, so a caller with masked faults cannot
  // tell from the value alone that the input was out of range.
  EXPECT_EQ(platform::TruncInt32(1e12L), INT32_MIN);
  EXPECT_EQ(platform::TruncInt32(-std::numeric_limits<Real>::infinity()), INT32_MIN);
}

// Tells its result by exit status: 3 if the guard did not unmask the faults again, 0 if the later
// division went through, and 207 if a fault got out.
void RaiseInsideTheGuardThenComputeOutside() {
  platform::InstallFaultHandling();
  {
    platform::FpMaskGuard masked;
    volatile Real zero = 0.0L;
    volatile Real r = zero / zero;  // would be 207 unmasked
    (void)r;
  }
  if (!platform::FpFaultsEnabled()) std::exit(3);
  volatile Real one = 1.0L, three = 3.0L;
  // One third is inexact but not an error. It gives an invalid-operation flag left behind by the
  // guard a chance to trap late, at the next floating-point instruction.
  volatile Real fine = one / three;  // no pending flag is left to trap here
  (void)fine;
  // The exit is explicit because EXPECT_EXIT counts a statement that returns as a failure.
  std::exit(0);
}

TEST(RuntimeErrorDeathTest, MaskGuardLetsThirdPartyCodeRaiseFlags) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern matches whatever is on standard error, so the exit status alone decides
  // here.
  EXPECT_EXIT(RaiseInsideTheGuardThenComputeOutside(), testing::ExitedWithCode(0), "");
}

// Inside the guard the faults are masked and no flag is set; after it the
// caller has its own environment back: the faults it had unmasked, its
// rounding, and the flags it had raised itself, but none raised inside.
TEST(FpMaskGuard, GivesTheCallerBackItsOwnEnvironment) {
  platform::DisableFpFaults();
  // One fault unmasked and the rest masked, with a rounding mode that is not the default: a guard
  // that restored fixed settings instead of the caller's own would be noticed.
  feenableexcept(FE_DIVBYZERO);
  std::fesetround(FE_UPWARD);
  volatile Real one = 1.0L, three = 3.0L, zero = 0.0L;
  volatile Real third = one / three;  // the caller's own flag: inexact
  (void)third;
  // -1 is no valid set of exception bits, so a value that was not filled in inside the guard
  // cannot pass for the expected 0.
  int masksInside = -1;
  int flagsInside = -1;
  {
    platform::FpMaskGuard masked;
    masksInside = fegetexcept();
    flagsInside = std::fetestexcept(FE_ALL_EXCEPT);
    volatile Real infinite = one / zero;  // masked: no fault, a flag
    (void)infinite;
    std::fesetround(FE_TOWARDZERO);  // code that changes the rounding and leaves it so
  }
  // All results are read into variables first and checked only after the ordinary environment is
  // back. The check macros would otherwise run with upward rounding and an unmasked fault, and
  // could change the flags they are to report.
  const int masksAfter = fegetexcept();
  const int roundingAfter = std::fegetround();
  const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  platform::DisableFpFaults();
  // fegetexcept returns the exceptions that are enabled to trap, so 0 means that all are masked,
  // and FE_DIVBYZERO below means that this one traps again.
  EXPECT_EQ(masksInside, 0);
  EXPECT_EQ(flagsInside, 0);
  EXPECT_EQ(masksAfter, FE_DIVBYZERO);
  EXPECT_EQ(roundingAfter, FE_UPWARD);
  // The division by zero inside the guard must leave no FE_DIVBYZERO here; the caller's own
  // inexact flag from one third must still be there.
  EXPECT_EQ(flagsAfter, FE_INEXACT);
}

// The output hook below is a lambda without captures, so it reaches the writer through this
// global; it must be set before the hook can run.
platform::FdWriter* g_hookWriter = nullptr;

// Leaves the writer with one committed operation and one begun, then ends the program with a
// runtime error. What reaches the file shows which of the two the output hook writes.
void FailWithBufferedOutput(const std::string& path) {
  platform::InstallFaultHandling();
  static platform::FdWriter w;
  g_hookWriter = &w;
  std::FILE* f = std::fopen(path.c_str(), "w");
  w.Attach(fileno(f), false, false);
  (void)w.Append("complete;");
  (void)w.Commit();
  (void)w.Append("partial");
  // The length 16 counts the 15 characters of the text and the newline. The hook calls write
  // directly because code that runs on a fatal path cannot rely on stdio.
  platform::SetFatalHook(platform::FatalHook::Screen, []() noexcept { (void)!::write(2, "screen restored\n", 16); });
  platform::SetFatalHook(platform::FatalHook::Output, []() noexcept { g_hookWriter->FlushCommittedFromSignal(); });
  platform::RuntimeError(101);
}

TEST(RuntimeErrorDeathTest, HooksRunBeforeTheLineAndOutputOfCompleteOperationsSurvives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child works this path out again for itself when it runs the test from the start, so the
  // name must come out the same in both processes; the parent reads the file the child wrote.
  const std::string path = testsupport::TempPath("hooks.out");
  EXPECT_EXIT(FailWithBufferedOutput(path), testing::ExitedWithCode(101),
              "^screen restored\nRuntime error 101 at 0x[0-9A-F]+\\.\n$");
  // The 9 committed bytes are there and "partial" is not: an operation without its Commit must not
  // reach a file or device half done.
  EXPECT_EQ(testsupport::ReadFile(path), "complete;");
}

// Every byte arrives, in order, though a signal keeps interrupting the
// writes (each then takes only part of the bytes, or none); a descriptor
// that takes nothing more says why.
void OnAlarm(int) {}

TEST(WriteAll, WritesEveryByteThroughInterruptionsOrSaysWhyNot) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // 4 MiB is far more than a pipe holds, so the writer has to block many times and the timer can
  // catch it in the middle of a write.
  std::string bytes(1 << 22, '\0');
  // The pattern repeats after 251 bytes, a prime, so it does not line up with the 4096-byte reads
  // or the pipe's pages; a lost, doubled or swapped piece shifts it and shows in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  std::string got;
  std::thread reader([&] {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
      // The timer's signal goes to the process, so it may interrupt this thread's read as well;
      // that is a reason to try again, not the end of the data.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
      // Pauses about once per 64 KiB, whenever the total has just passed a multiple of 65536 by
      // less than one chunk. This lets the pipe fill up, so that the writer really blocks.
      if (got.size() % (1 << 16) < sizeof chunk) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  struct sigaction alarm {};
  alarm.sa_handler = OnAlarm;  // no SA_RESTART: a blocked write comes back early
  struct sigaction saved {};
  ::sigaction(SIGALRM, &alarm, &saved);
  // First fires after 500 microseconds and then at the same interval, for as long as the write
  // lasts.
  const itimerval every{{0, 500}, {0, 500}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  const int result = platform::WriteAll(fds[1], bytes);
  // A zero interval stops the timer. That has to come before the old handler is put back, because
  // a late SIGALRM with the default action would end the test program.
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  ::close(fds[1]);
  // The reader stops at end of file, which comes only once the write end is closed, so the close
  // must stay ahead of this join. After it, got may be read without a lock.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(result, 0);
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not 4 MiB of bytes.
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes, or not in order";

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(platform::WriteAll(full, "PU;"), ENOSPC);
  ::close(full);
  // Relies on the descriptor number not being used again between the close and this call; the
  // reader thread is already gone by now.
  EXPECT_EQ(platform::WriteAll(full, "PU;"), EBADF);  // closed now
  EXPECT_EQ(platform::WriteAll(full, ""), 0);         // nothing to write: no call at all
}

// The three ways of running out of room, full disk, size limit and quota, share one number; ENOENT
// stands for errors whose errno is passed on as it is.
TEST(ErrorNumber, FullDiskAndFileSizeLimitAre101) {
  EXPECT_EQ(platform::ErrorNumberFor(ENOSPC), 101);
  EXPECT_EQ(platform::ErrorNumberFor(EFBIG), 101);
  EXPECT_EQ(platform::ErrorNumberFor(EDQUOT), 101);
  EXPECT_EQ(platform::ErrorNumberFor(ENOENT), ENOENT);
}

// ------------------------------------------------------------ framebuffer

// The set pixels of a framebuffer as "x,y" strings, for readable failures.
std::vector<std::string> SetPixels(const platform::Framebuffer& fb) {
  std::vector<std::string> out;
  for (int y = 0; y < platform::kScreenHeight; ++y)
    for (int x = 0; x < platform::kScreenWidth; ++x)
      if (fb.At(x, y) != 0) out.push_back(std::to_string(x) + "," + std::to_string(y));
  return out;
}

TEST(Framebuffer, LinesDrawBothEndPointsInEveryDirection) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::string> pixels;
  } cases[] = {
      {5, 5, 5, 5, {"5,5"}},                                     // a single point
      {2, 3, 6, 3, {"2,3", "3,3", "4,3", "5,3", "6,3"}},         // horizontal
      {6, 3, 2, 3, {"2,3", "3,3", "4,3", "5,3", "6,3"}},         // horizontal, leftwards
      {4, 1, 4, 4, {"4,1", "4,2", "4,3", "4,4"}},                // vertical
      {0, 0, 5, 2, {"0,0", "1,0", "2,1", "3,1", "4,2", "5,2"}},  // shallow: nearest pixel per column
      {5, 2, 0, 0, {"0,0", "1,0", "2,1", "3,1", "4,2", "5,2"}},  // the same, drawn backwards
      {0, 0, 2, 5, {"0,0", "0,1", "1,2", "1,3", "2,4", "2,5"}},  // steep: nearest pixel per row
      {3, 0, 0, 3, {"3,0", "2,1", "1,2", "0,3"}},                // diagonal
  };
  for (const Case& c : cases) {
    platform::Framebuffer fb;
    // For the shallow case the exact heights at columns 0 to 5 are 0, 0.4, 0.8, 1.2, 1.6 and 2,
    // which round to rows 0, 0, 1, 1, 2, 2. The backwards case must give the same set.
    fb.DrawLine(c.x1, c.y1, c.x2, c.y2, 15);
    auto got = SetPixels(fb);
    auto want = c.pixels;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(Framebuffer, SteepLineHasOnePixelPerRowAndStaysOnScreen) {
  platform::Framebuffer fb;
  fb.DrawLine(354, 473, 354, 8, 8);
  // Both ends count: 473 - 8 + 1 = 466.
  EXPECT_EQ(SetPixels(fb).size(), 466u);
  // Without this the vertical line would stay and the next count would be 640 + 466 - 1 = 1105, as
  // the two lines cross in one pixel.
  fb.Clear();
  fb.DrawLine(-100, 240, 10000, 240, 2);  // off both sides: clipped to the row
  EXPECT_EQ(SetPixels(fb).size(), 640u);
  EXPECT_EQ(fb.At(0, 240), 2);
  EXPECT_EQ(fb.At(639, 240), 2);
}

// The line's pixels as the textbook (error-term) algorithm finds them, on the
// screen or not.
std::vector<std::string> ReferenceLine(int x1, int y1, int x2, int y2) {
  std::vector<std::string> out;
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // From (0,0) to (5,2) dx is 5, dy is -2 and err starts at 3. Twice that, 6, steps x alone to
  // (1,0) with err 1; then 2 steps both to (2,1) with err 4, and so on to (5,2).
  int err = dx + dy;
  for (int x = x1, y = y1;;) {
    if (x >= 0 && y >= 0 && x < platform::kScreenWidth && y < platform::kScreenHeight)
      out.push_back(std::to_string(x) + "," + std::to_string(y));
    // Tested after noting the pixel and before stepping, so the end point is included and a line
    // of one point ends after one round.
    if (x == x2 && y == y2) break;
    // Taken once for both tests below: the x step changes err, and the y step must still be
    // decided on the value from before it.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Framebuffer, LinesOnAndOffTheScreenKeepTheSamePath) {
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {
      {0, 0, 639, 479},    {639, 0, 0, 479},   {300, 200, 313, 207},  {313, 207, 300, 200},  // on the screen
      {-40, -30, 100, 70}, {600, 400, 700, 530}, {100, -5, 103, 500}, {-3, 240, 20, 236},   // partly off
      {17, -10, 17, 500},  {17, 470, 17, 490},  {-5, -5, -1, -20},    {700, 10, 650, 20},   // columns; all off
  };
  for (const Case& c : cases) {
    platform::Framebuffer fb;
    // Clipping that moved an end to the edge and started the error term anew from there would
    // shift some steps by a pixel; the partly visible cases would then differ from the reference.
    fb.DrawLine(c.x1, c.y1, c.x2, c.y2, 9);
    auto got = SetPixels(fb);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, ReferenceLine(c.x1, c.y1, c.x2, c.y2)) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(Framebuffer, TextSetsOnlyItsGlyphsPixelsAndIsCutAtTheEdges) {
  const auto& glyph = platform::Glyph('W');
  struct Case {
    int x, y;
  } cases[] = {{100, 100}, {-3, 50}, {636, 50}, {200, -5}, {200, 476}, {-7, -7}, {-8, 0}, {640, 472}};
  for (const Case& c : cases) {
    // A grey background: the glyph's blank bits must leave it alone.
    platform::Framebuffer fb;
    fb.Clear(7);
    // At x = -3 columns 3 to 7 of the glyph remain, at x = 636 columns 0 to 3, at y = -5 rows 5 to
    // 7. At (-7,-7) a single corner pixel of the cell is on the screen, and at x = -8 or 640 none
    // is.
    fb.DrawText(c.x, c.y, "W", 12);
    for (int y = 0; y < platform::kScreenHeight; ++y) {
      for (int x = 0; x < platform::kScreenWidth; ++x) {
        const int row = y - c.y, col = x - c.x;
        // The leftmost pixel of a glyph row is its highest bit, 0x80. The range checks come first,
        // so glyph is not indexed and the shift is not made with a row or column outside the cell.
        const bool inGlyph = row >= 0 && row < 8 && col >= 0 && col < 8 && (glyph[row] & (0x80 >> col)) != 0;
        // An ASSERT, to stop at the first wrong pixel: the loops look at 307200 pixels per case.
        ASSERT_EQ(fb.At(x, y), inGlyph ? 12 : 7) << "text at " << c.x << "," << c.y << ", pixel " << x << "," << y;
      }
    }
  }
}

TEST(Framebuffer, TextIsPlacedByItsTopLeftCornerEightPixelsApart) {
  platform::Framebuffer fb;
  fb.DrawText(1, 10, "H", 15);
  // Every set pixel lies in the 8 x 8 cell whose corner is (1, 10).
  const auto pixels = SetPixels(fb);
  // Without this the loop below would pass on an empty screen.
  ASSERT_FALSE(pixels.empty());
  for (const auto& p : pixels) {
    const int x = std::stoi(p.substr(0, p.find(',')));
    const int y = std::stoi(p.substr(p.find(',') + 1));
    EXPECT_GE(x, 1);
    EXPECT_LT(x, 9);
    EXPECT_GE(y, 10);
    EXPECT_LT(y, 18);
    EXPECT_EQ(fb.At(x, y), 15);
  }
  // The glyph is the font's, shifted by the corner.
  const auto& glyph = platform::Glyph('H');
  // Compares unset pixels too, so extra pixels in the cell fail as well as absent ones.
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(fb.At(1 + col, 10 + row) != 0, (glyph[row] & (0x80 >> col)) != 0);
  // The second character starts 8 pixels to the right; a blank draws nothing.
  platform::Framebuffer two;
  two.DrawText(0, 0, " H", 15);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      EXPECT_EQ(two.At(col, row), 0);
      EXPECT_EQ(two.At(8 + col, row) != 0, (glyph[row] & (0x80 >> col)) != 0);
    }
}

TEST(Framebuffer, FontHasPrintableGlyphsAndBlankControlCodes) {
  for (unsigned char c : std::string("AZaz09()/:.-")) {
    const auto& g = platform::Glyph(c);
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t row) { return row != 0; })) << c;
  }
  for (unsigned char c : {0x00, 0x03, 0x1F, 0x7F}) {
    const auto& g = platform::Glyph(c);
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](std::uint8_t row) { return row == 0; })) << int(c);
  }
}

// Whichever font the build has: every printable ASCII character but the
// space has a glyph of its own, unlike any other's.
TEST(Framebuffer, EveryPrintableAsciiCharacterHasItsOwnGlyph) {
  for (int a = 0x21; a < 0x7F; ++a) {
    const auto& g = platform::Glyph(static_cast<unsigned char>(a));
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t row) { return row != 0; })) << char(a);
    // Starting at a + 1 compares each pair once, and no glyph with itself: 94 characters make 4371
    // pairs.
    for (int b = a + 1; b < 0x7F; ++b) {
      EXPECT_NE(g, platform::Glyph(static_cast<unsigned char>(b))) << char(a) << " and " << char(b);
    }
  }
  const auto& space = platform::Glyph(' ');
  EXPECT_TRUE(std::all_of(space.begin(), space.end(), [](std::uint8_t row) { return row == 0; }));
  // The printable Latin-1 characters are not blank either.
  for (int c = 0xA1; c <= 0xFF; ++c) {
    // The loop counter is an int and is narrowed only here; an unsigned char would wrap from 0xFF
    // to 0 and the loop would not end.
    const auto& g = platform::Glyph(static_cast<unsigned char>(c));
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t row) { return row != 0; })) << c;
  }
}

// --------------------------------------------------------------- drivers

class Drivers : public testing::Test {
 protected:
  void SetUp() override {
    // The chosen driver and the graphics state belong to the process, not to an object, so they
    // are reset before each of these tests and again after it, for tests outside this fixture.
    platform::ResetForTest();
    dir_ = testsupport::TempPath("dir");
    ::mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override { platform::ResetForTest(); }
  std::string dir_;
};

TEST_F(Drivers, SelectionAcceptsTheKnownNamesOnly) {
  EXPECT_TRUE(platform::SelectScreenDriver("none"));
  EXPECT_TRUE(platform::SelectScreenDriver("trace:-"));
  EXPECT_TRUE(platform::SelectScreenDriver("png:x.png"));
  // The window and terminal only where their modules are built.
  EXPECT_EQ(platform::ScreenModulesBuilt(), CIRCLES_SCREEN_MODULES_BUILT != 0);
  EXPECT_EQ(platform::SelectScreenDriver("window"), platform::ScreenModulesBuilt());
  EXPECT_EQ(platform::SelectScreenDriver("terminal"), platform::ScreenModulesBuilt());
  EXPECT_TRUE(platform::SelectScreenDriver("auto"));
  // A refused name must leave the earlier choice alone: after this and the unknown name, "auto" is
  // still the selected driver.
  EXPECT_FALSE(platform::SelectScreenDriver("trace:"));
  EXPECT_FALSE(platform::SelectScreenDriver("vga"));
  EXPECT_EQ(platform::SelectedScreenDriver(), "auto");
}

TEST_F(Drivers, TraceWritesOneLineForEveryCallWithEscapedText) {
  const std::string path = dir_ + "/calls.trace";
  ASSERT_TRUE(platform::SelectScreenDriver("trace:" + path));
  std::int16_t driver = 0, mode = 0;
  // Fills in driver and mode for InitGraph. Neither this call nor the size and aspect queries
  // below leave a line in the trace, as the expected text shows.
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, "");
  ASSERT_TRUE(platform::GraphicsOpen());
  EXPECT_EQ(platform::GetMaxX(), 639);
  EXPECT_EQ(platform::GetMaxY(), 479);
  std::uint16_t xasp = 0, yasp = 0;
  platform::GetAspectRatio(xasp, yasp);
  EXPECT_EQ(xasp, yasp);
  platform::ClearDevice();
  platform::SetColor(8);
  platform::MoveTo(-3, 4);
  platform::LineTo(10, 20);
  platform::Line(629, 469, 629, 449);
  // The length 12 counts the bytes after the compiler has read the escapes. In the trace the quote
  // and backslash get a backslash, the bytes 0x03 and 0xE9 become \x and two hex digits, and the
  // tilde, the last printable ASCII character, stays.
  platform::OutTextXY(1, 0, std::string("say \"a\\b\"\x03\xE9~", 12));
  platform::CloseGraph();
  EXPECT_EQ(testsupport::ReadFile(path),
            "InitGraph\n"
            "ClearDevice\n"
            "SetColor 8\n"
            "MoveTo -3 4\n"
            "LineTo 10 20\n"
            "Line 629 469 629 449\n"
            "OutTextXY 1 0 \"say \\\"a\\\\b\\\"\\x03\\xE9~\"\n"
            "CloseGraph\n");
}

TEST_F(Drivers, GraphicsStateFollowsTheCalls) {
  ASSERT_TRUE(platform::SelectScreenDriver("trace:/dev/null"));
  std::int16_t driver = 0, mode = 0;
  platform::InitGraph(driver, mode, "");
  platform::SetColor(2);
  platform::MoveTo(10, 10);
  // Draws from the current position (10,10) and leaves it at the line's end, (12,10); the pixel
  // checked later, (11,10), lies between the two.
  platform::LineTo(12, 10);
  std::int16_t x = 0, y = 0;
  platform::GetCurrentPosition(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 10);
  platform::Line(0, 0, 0, 1);  // does not move the position
  platform::GetCurrentPosition(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(platform::Screen().At(11, 10), 2);
  EXPECT_EQ(platform::Screen().At(0, 1), 2);
  // Clears the pixels and also takes the current position back to the corner, so a LineTo right
  // after it would start at (0,0).
  platform::ClearDevice();
  platform::GetCurrentPosition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(platform::Screen().At(11, 10), 0);
}

// Text, Line and LineTo each draw once before the screen is blanked. Clearing that is skipped on a
// screen believed black would have to learn of drawing from all three, and the first ClearDevice,
// with nothing drawn, is the case that invites such a skip.
TEST_F(Drivers, EveryClearAfterDrawingBlanksTheScreen) {
  ASSERT_TRUE(platform::SelectScreenDriver("trace:/dev/null"));
  std::int16_t driver = 0, mode = 0;
  platform::InitGraph(driver, mode, "");
  platform::ClearDevice();  // on a screen that is still black
  platform::OutTextXY(20, 20, "x");
  platform::ClearDevice();
  EXPECT_TRUE(SetPixels(platform::Screen()).empty());
  platform::Line(5, 5, 9, 9);
  platform::InitGraph(driver, mode, "");  // opening again starts black as well
  EXPECT_TRUE(SetPixels(platform::Screen()).empty());
  platform::MoveTo(1, 1);
  platform::LineTo(3, 1);
  platform::ClearDevice();
  EXPECT_TRUE(SetPixels(platform::Screen()).empty());
}

TEST_F(Drivers, PngHoldsTheScreenWithThePalette) {
  const std::string path = dir_ + "/screen.png";
  ASSERT_TRUE(platform::SelectScreenDriver("png:" + path));
  std::int16_t driver = 0, mode = 0;
  platform::InitGraph(driver, mode, "");
  platform::ClearDevice();
  platform::SetColor(8);
  platform::Line(609, 469, 629, 449);
  platform::SetColor(13);
  platform::Line(0, 0, 3, 0);
  platform::CloseGraph();
  std::string palette;
  const auto pixels = testsupport::DecodePng(testsupport::ReadFile(path), &palette);
  // 16 colours of 3 bytes each; entry n starts at byte 3 * n, in the order red, green, blue.
  ASSERT_EQ(palette.size(), 48u);
  EXPECT_EQ(palette.substr(8 * 3, 3), "\x55\x55\x55");
  // The length is given because the last byte is zero: as a plain literal the string would end
  // after two bytes.
  EXPECT_EQ(palette.substr(6 * 3, 3), std::string("\xAA\x55\x00", 3));
  EXPECT_EQ(palette.substr(15 * 3, 3), "\xFF\xFF\xFF");
  // The decoded pixels are palette indexes, row after row, and so compare directly with the
  // framebuffer's colours. The framebuffer must keep its content after CloseGraph for this.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(pixels[y * 640 + x], platform::Screen().At(x, y)) << x << "," << y;
  EXPECT_EQ(pixels[0], 13);
  EXPECT_EQ(pixels[469 * 640 + 609], 8);
}

TEST_F(Drivers, NoneNeverStartsGraphics) {
  ASSERT_TRUE(platform::SelectScreenDriver("none"));
  std::int16_t driver = 0, mode = 0;
  // Detection reports the lack of a screen in driver itself; InitGraph is then called with that
  // value and must leave graphics closed without ending the program.
  platform::DetectGraph(driver, mode);
  EXPECT_EQ(driver, platform::kGraphNotDetected);
  platform::InitGraph(driver, mode, "");
  EXPECT_FALSE(platform::GraphicsOpen());
  std::uint16_t xasp = 0, yasp = 0;
  platform::GetAspectRatio(xasp, yasp);
  // Without graphics the ratio is still 1 to 1 and not 0 to 0, so a caller may divide by either
  // number.
  EXPECT_EQ(xasp, 1);
  EXPECT_EQ(yasp, 1);
}

TEST(DriversDeathTest, DrawingWithoutGraphicsIsTheGraphicsError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No InitGraph comes before this call, so the drawing call itself prints the line and exits with
  // 1. The parentheses are escaped because the text is a regular expression.
  EXPECT_EXIT(platform::ClearDevice(), testing::ExitedWithCode(1),
              "^BGI Error: Graphics not initialized \\(use InitGraph\\)\n$");
  EXPECT_EXIT(platform::Line(0, 0, 1, 1), testing::ExitedWithCode(1), "BGI Error");
}

TEST_F(Drivers, TraceFileThatCannotBeCreatedStopsGraphics) {
  // Selecting only looks at the form of the name; the path is tried when graphics start, so the
  // failure belongs to InitGraph.
  ASSERT_TRUE(platform::SelectScreenDriver("trace:/nonexistent-dir/x.trace"));
  std::int16_t driver = 0, mode = 0;
  testing::internal::CaptureStderr();
  platform::InitGraph(driver, mode, "");
  const std::string err = testing::internal::GetCapturedStderr();
  // The failure does not end the program here: InitGraph returns, with the path named on standard
  // error, and the caller finds out by asking whether graphics are open.
  EXPECT_FALSE(platform::GraphicsOpen());
  EXPECT_NE(err.find("/nonexistent-dir/x.trace"), std::string::npos);
}

// ------------------------------------------------------------------ keys

TEST(FdWriter, WritesCommittedOperationsAndKeepsTheRestForFlush) {
  const std::string path = testsupport::TempPath("writer.out");
  std::FILE* f = std::fopen(path.c_str(), "w");
  {
    // The inner block ends the writer's life before fclose closes the descriptor it writes to.
    platform::FdWriter w;
    w.Attach(fileno(f), false, false);
    EXPECT_EQ(w.Append("abc"), 0);
    EXPECT_EQ(w.Commit(), 0);
    EXPECT_EQ(w.BytesWritten(), 0u);  // buffered
    // More than the buffer holds goes out in pieces, complete operations first.
    const std::string big(100000, 'x');
    EXPECT_EQ(w.Append(big), 0);
    EXPECT_EQ(w.Commit(), 0);
    EXPECT_EQ(w.Flush(), 0);
    // 3 bytes from the first operation and 100000 from the second. The count is of bytes handed to
    // the descriptor, so it was 0 while "abc" was still buffered.
    EXPECT_EQ(w.BytesWritten(), 100003u);
  }
  std::fclose(f);
  const std::string written = testsupport::ReadFile(path);
  EXPECT_EQ(written.size(), 100003u);
  EXPECT_EQ(written.substr(0, 4), "abcx");
}

// A network plotter's job goes out in pieces: nothing until a few
// kilobytes of complete operations are buffered, then all of them in one
// write; the rest on Flush. Byte for byte what was committed.
TEST(FdWriter, AGatheringWriterHandsOnPiecesOfCompleteOperations) {
  int pair[2];
  // The test writes everything before it reads anything, all in one thread, so the socket's own
  // buffer has to hold the whole job, some 14 KB.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
  platform::FdWriter w;
  w.Attach(pair[0], true, false);
  w.GatherUpTo(4096);
  std::string sent;
  std::vector<std::size_t> pieces;  // BytesWritten after each operation, where it changed
  for (int op = 0; op < 1000; ++op) {
    const std::string bytes = "PD;PA" + std::to_string(op) + ",1234;";
    // One operation is handed over in two parts, "PD;" and the rest, to show that a piece ends at
    // a Commit and not at an Append.
    ASSERT_EQ(w.Append(bytes.substr(0, 3)), 0);
    ASSERT_EQ(w.Append(bytes.substr(3)), 0);
    ASSERT_EQ(w.Commit(), 0);
    sent += bytes;
    // Until the first piece goes out the list is empty and the count is compared with 0; after
    // that, with the total at the last piece.
    if (pieces.empty() ? w.BytesWritten() != 0 : w.BytesWritten() != pieces.back()) {
      pieces.push_back(w.BytesWritten());
      // A piece is every complete operation so far, at least 4096 bytes of
      // them, and not one operation more.
      EXPECT_EQ(w.BytesWritten(), sent.size());
      EXPECT_GE(w.BytesWritten() - (pieces.size() > 1 ? pieces[pieces.size() - 2] : 0), 4096u);
      // Before this operation less than 4096 bytes were waiting, or they would have gone out
      // already, so a piece exceeds 4096 by less than the operation that filled it.
      EXPECT_LT(w.BytesWritten() - (pieces.size() > 1 ? pieces[pieces.size() - 2] : 0), 4096u + bytes.size());
    }
  }
  // 1000 operations of 12 to 15 bytes: three pieces, the rest at the flush.
  EXPECT_EQ(pieces.size(), 3u) << sent.size();
  EXPECT_LT(w.BytesWritten(), sent.size());
  EXPECT_EQ(w.Flush(), 0);
  EXPECT_EQ(w.BytesWritten(), sent.size());
  // One byte more than was sent, so that a surplus byte would show in the count that read returns.
  std::string received(sent.size() + 1, '\0');
  EXPECT_EQ(::read(pair[1], received.data(), received.size()), static_cast<ssize_t>(sent.size()));
  received.resize(sent.size());
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(w.Close(), 0);
  ::close(pair[1]);
}

// A port's default device is said once, when the device is opened, however
// often the channel opens it; never when its variable names the device.
TEST(ByteChannel, APortsDefaultDeviceIsSaidOnceWhenOpened) {
  ::unsetenv("CIRCLES_LPT2");
  // The name is taken in small letters and with a colon at the end. Ports count from 1 and the
  // devices from 0, so LPT2 is /dev/lp1.
  const platform::ChannelTarget target = platform::ResolveChannelName("lpt2:");
  EXPECT_EQ(target.path, "/dev/lp1");
  EXPECT_EQ(target.defaultOf, "LPT2");
  testing::internal::CaptureStderr();
  for (const char* name : {"LPT2", "lpt2:", "LPT2"}) {
    // A new channel in each round: what keeps the line from being said again has to be remembered
    // outside the channel.
    platform::ByteChannel channel;
    ASSERT_EQ(channel.Open(name), 0);  // opened at the first write
    // Expects a machine without /dev/lp1. The missing device shows here and not at Open, because
    // nothing is opened before there are bytes to write.
    EXPECT_EQ(channel.Append("PU;"), ENOENT) << name;
    channel.Abandon();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "circles: LPT2 is /dev/lp1 (CIRCLES_LPT2 names another device)\n");
  ::setenv("CIRCLES_LPT2", "/dev/lp1", 1);
  // The variable holds the very path that is the default, yet defaultOf is empty: what counts is
  // that the variable is set, not where it leads.
  EXPECT_EQ(platform::ResolveChannelName("LPT2").defaultOf, "");
  ::unsetenv("CIRCLES_LPT2");
}

TEST(FdWriter, ReportsAFullDevice) {
  std::FILE* f = std::fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  platform::FdWriter w;
  w.Attach(fileno(f), false, true);  // write-through, as for a device
  EXPECT_EQ(w.Append("PU;"), 0);
  // Append only gathers the bytes and reports nothing; with write-through the Commit writes them
  // at once, so the full device is reported for the operation it stopped.
  EXPECT_EQ(w.Commit(), ENOSPC);
  std::fclose(f);
}

}  // namespace

namespace {

using testsupport::Exists;
using testsupport::ReadFile;

// Writes straight to the replacement's descriptor. A failing ASSERT here leaves only this
// function, not the test that called it.
void Put(const platform::FileReplacement& f, const std::string& text) {
  ASSERT_EQ(::write(f.Fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

}  // namespace

TEST(FileReplacement, TheOldFileStaysUntilCommitAndANewOneAppearsOnlyThen) {
  const std::string path = testsupport::TempPath("replaced.txt");
  ::unlink(path.c_str());
  {
    platform::FileReplacement f;
    ASSERT_EQ(f.Open(path), 0);
    // Pending means that the bytes so far are not yet at the path itself, so they can still be
    // dropped.
    EXPECT_TRUE(f.Pending());
    Put(f, "first");
    EXPECT_FALSE(Exists(path));
    f.Abandon();
  }
  EXPECT_FALSE(Exists(path));  // abandoned: never there
  {
    platform::FileReplacement f;
    ASSERT_EQ(f.Open(path), 0);
    Put(f, "new");
    EXPECT_FALSE(Exists(path));
    ASSERT_EQ(f.Commit(), 0);
    EXPECT_EQ(ReadFile(path), "new");
    Put(f, " and more");  // after Commit the bytes go on into the file
    ASSERT_EQ(f.Close(), 0);
  }
  EXPECT_EQ(ReadFile(path), "new and more");
  {
    platform::FileReplacement f;
    ASSERT_EQ(f.Open(path), 0);
    Put(f, "other");
    // A reader of the path sees the old content whole while a replacement is being written.
    EXPECT_EQ(ReadFile(path), "new and more");
  }  // destroyed without Commit: dropped
  EXPECT_EQ(ReadFile(path), "new and more");
  ::unlink(path.c_str());
}

TEST(FileReplacement, OpensWithTheErrorsOfOpeningTheFileItself) {
  const std::string dir = testsupport::TempPath("replacement-errors");
  ::mkdir(dir.c_str(), 0755);
  struct Case {
    std::string name;
    int err;
  } cases[] = {
      {dir + "/missing/x.txt", ENOENT},
      {dir, EISDIR},
      {dir + "/new-folder/", EISDIR},
      {dir + "/" + std::string(300, 'n'), ENAMETOOLONG},
      {std::string("a\0b", 3), EINVAL},
      {"", ENOENT},
  };
  // The folder name with a slash at its end counts as a folder though it does not exist, 300
  // letters are over the usual limit of 255 for a name, and the name with a zero byte is refused,
  // where a C string would silently have become "a".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FileReplacement f;
    EXPECT_EQ(f.Open(c.name), c.err);
    EXPECT_EQ(f.Fd(), -1);
  }
  ::rmdir(dir.c_str());
}

TEST(FileReplacement, ADeviceOrFifoIsWrittenAsItIs) {
  platform::FileReplacement f;
  ASSERT_EQ(f.Open("/dev/null"), 0);
  EXPECT_FALSE(f.Pending());
  EXPECT_EQ(f.Close(), 0);
  const std::string fifo = testsupport::TempPath("replacement.fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is opened first, without blocking, since opening a fifo for writing waits for
  // a reader, and this test has one thread.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(f.Open(fifo), 0);
  EXPECT_FALSE(f.Pending());
  Put(f, "at once");
  char buf[16] = {};
  // All 7 bytes can be read before Close: a fifo has no earlier content to protect, so nothing is
  // held back for a Commit.
  EXPECT_EQ(::read(reader, buf, sizeof buf), 7);
  EXPECT_EQ(f.Close(), 0);
  ::close(reader);
  ::unlink(fifo.c_str());
}

TEST(FileReplacement, ALinkKeepsPointingAtTheReplacedFileWithItsPermissionBits) {
  const std::string target = testsupport::TempPath("replacement-target.txt");
  const std::string link = testsupport::TempPath("replacement-link.txt");
  ::unlink(target.c_str());
  ::unlink(link.c_str());
  testsupport::WriteFile(target, "old");
  // 0604 is a mode that a newly created file would hardly get by itself, so finding it afterwards
  // shows that the bits were carried over.
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  platform::FileReplacement f;
  ASSERT_EQ(f.Open(link), 0);
  Put(f, "new");
  // No Commit came before this: Close puts a pending replacement in place by itself. Only Abandon,
  // or destruction without either call, drops the new bytes.
  ASSERT_EQ(f.Close(), 0);
  struct stat st {};
  // lstat looks at the link itself and stat at the file behind it. Renaming a new file over the
  // link's own path would leave a regular file here and the target still holding "old".
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFile(target), "new");
  ::unlink(link.c_str());
  ::unlink(target.c_str());
}
