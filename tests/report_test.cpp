// The result on standard output: the report's text, the same result as JSON
// with every number in full, and the command line around it (--report, a
// batch run's text, standard output holding one thing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/options.h"
#include "demo/result.h"
#include "plot/state.h"
#include "support/run_binary.h"
#include "support/screen_session.h"

namespace {

using demo::Real;
using testsupport::CirclesBinary;
using testsupport::Headless;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;

// The 80 bits of an extended real (the rest of its 16 bytes is padding).
bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

Real ReadBack(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

// The significant digits of a decimal ("-1.25e-05" has 3).
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (const char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

// "d.ddde±X" moved by one unit in its last digit, up or down.
std::string NextDecimal(const std::string& text, bool up) {
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const bool negative = mantissa[0] == '-';
  // Away from zero or towards it, digit by digit with the carry.
  const bool away = up != negative;
  int i = static_cast<int>(mantissa.size()) - 1;
  for (; i >= 0; --i) {
    char& c = mantissa[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') continue;
    if (away) {
      if (c != '9') {
        ++c;
        break;
      }
      c = '0';
    } else {
      if (c != '0') {
        --c;
        break;
      }
      c = '9';
    }
  }
  if (i < 0) return "";  // beyond the digits' range: no candidate there
  return mantissa + text.substr(e);
}

// Whether some decimal of `digits` significant digits reads back as v: the
// two nearest to v of that length, below and above (the gap to the next
// real may differ on either side of v), are the only candidates.
bool ShorterReadsBack(Real v, int digits) {
  if (digits < 1) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", digits - 1, v);
  const Real nearest = ReadBack(text);
  if (SameBits(nearest, v)) return true;
  const std::string other = NextDecimal(text, nearest < v);
  return !other.empty() && SameBits(ReadBack(other), v);
}

// Reads back exactly, and with no digit to spare.
void ExpectShortestRoundTrip(Real v) {
  const std::string text = demo::ShortestDecimal(v);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(SameBits(ReadBack(text), v)) << text;
  EXPECT_FALSE(ShorterReadsBack(v, SignificantDigits(text) - 1)) << text << " has a digit to spare";
  // JSON's number form: no "+" in front, no "inf", no leading zeros.
  EXPECT_NE(text[0], '+') << text;
  EXPECT_EQ(text.find_first_of("in"), std::string::npos) << text;
}

TEST(ShortestDecimal, ReadsBackAsTheSameExtendedRealWithNoDigitToSpare) {
  struct Case {
    Real value;
    const char* text;
  };
  const Case cases[] = {
      {1.6L, "1.6"},
      {-0.7L, "-0.7"},
      {7.2L, "7.2"},
      {5.5L, "5.5"},
      {0.0L, "0"},
      {-0.0L, "-0"},
      {1e1000L, "1e+1000"},
      {-15.0L, "-15"},
      // The world window's xmax of the demonstration, -15 + 19.7 / K.
      {0xc.0c0a18fc2e586b4p+0L, "12.047029077117572694"},
      // 21 digits where nothing less reads back.
      {0x1.0000000000000002p+0L, "1.0000000000000000001"},
      {0x1.fffffffffffffffep+0L, "1.9999999999999999999"},
      {std::numeric_limits<Real>::max(), "1.189731495357231765e+4932"},
      {std::numeric_limits<Real>::min(), "3.3621031431120935063e-4932"},
      {std::numeric_limits<Real>::denorm_min(), "4e-4951"},
      // Fixed where that is no longer than the exponent form, with the same
      // digits: trailing zeros, not the exact value's digits.
      {1234.0L, "1234"},
      {1e4L, "10000"},
      {1e5L, "1e+05"},
      {1e20L, "1e+20"},
      {0xf.385f3e98eaea0a8p+79L, "9200048384280228945500000"},
      {0.001L, "0.001"},
      {1.25e-5L, "1.25e-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(demo::ShortestDecimal(c.value), c.text);
    ExpectShortestRoundTrip(c.value);
  }
  // JSON has no number for these.
  EXPECT_EQ(demo::ShortestDecimal(std::numeric_limits<Real>::infinity()), "null");
  EXPECT_EQ(demo::ShortestDecimal(-std::numeric_limits<Real>::infinity()), "null");
  EXPECT_EQ(demo::ShortestDecimal(std::numeric_limits<Real>::quiet_NaN()), "null");
}

// Any bit pattern of a finite extended real: normal and subnormal, powers
// of two (where the gap below is half the gap above) and their neighbours.
TEST(ShortestDecimal, EveryExtendedRealReadsBackExactly) {
  std::mt19937_64 random(29);
  std::vector<Real> values;
  for (int i = 0; i < 20000; ++i) {
    unsigned char bits[sizeof(Real)] = {};
    const std::uint64_t significand = random();
    const unsigned exponent = static_cast<unsigned>(random() % 0x7FFF);
    std::memcpy(bits, &significand, 8);
    bits[7] = static_cast<unsigned char>(exponent == 0 ? bits[7] & 0x7F : bits[7] | 0x80);  // the explicit 1
    bits[8] = static_cast<unsigned char>(exponent & 0xFF);
    bits[9] = static_cast<unsigned char>(((exponent >> 8) & 0x7F) | ((random() & 1) << 7));
    Real v = 0;
    std::memcpy(&v, bits, 10);
    values.push_back(v);
  }
  for (int e = -16445; e <= 16383; e += 97) {
    const Real p = std::ldexp(1.0L, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0L), std::nextafter(p, 2 * p), -p});
  }
  int failures = 0;
  for (const Real v : values) {
    ASSERT_TRUE(std::isfinite(v));
    const std::string text = demo::ShortestDecimal(v);
    if (!SameBits(ReadBack(text), v) || ShorterReadsBack(v, SignificantDigits(text) - 1)) {
      if (++failures <= 5) ADD_FAILURE() << text;
    }
  }
  EXPECT_EQ(failures, 0);
}

// ------------------------------------------------------------ the JSON

// The demonstration's variables as a run leaves them, but for the values
// set here.
class ReportJson : public testing::Test {
 protected:
  void SetUp() override {
    demo::ResetForTest();
    demo::SetCircles();
    plot::ScaleCmPerUnit = 1.0L;
    plot::WorldWindow.xmin = -15.0L;
    plot::WorldWindow.ymin = -10.0L;
    plot::WorldWindow.xmax = 0xc.0c0a18fc2e586b4p+0L;
    plot::WorldWindow.ymax = 0x9.b33333333333334p+0L;  // as the run computes it
  }
  void TearDown() override { demo::ResetForTest(); }
};

TEST_F(ReportJson, GivesTheCirclesTheCountThePointsTheWindowTheScaleAndTheOrientation) {
  demo::IntersectionCount = 2;
  demo::Intersection1 = {-0x9.627b0dd0ff4c11ap-2L, 0x1.p-16000L};
  demo::Intersection2 = {1e-4000L, -0.0L};
  EXPECT_EQ(demo::ReportJson(false),
            "{\n"
            "  \"circles\": [\n"
            "    {\"x\": 1.6, \"y\": 0.4, \"r\": 7.2},\n"
            "    {\"x\": -4.8, \"y\": -0.7, \"r\": 5.5}\n"
            "  ],\n"
            "  \"count\": 2,\n"
            "  \"points\": [\n"
            "    {\"x\": " + demo::ShortestDecimal(-0x9.627b0dd0ff4c11ap-2L) +
                ", \"y\": " + demo::ShortestDecimal(0x1.p-16000L) + "},\n"
            "    {\"x\": 1e-4000, \"y\": -0}\n"
            "  ],\n"
            "  \"window\": {\"xmin\": -15, \"ymin\": -10,\n"
            "             \"xmax\": 12.047029077117572694, \"ymax\": 9.700000000000000001},\n"
            "  \"scale\": 1,\n"
            "  \"orientation\": \"landscape\"\n"
            "}\n");
  EXPECT_NE(demo::ReportJson(true).find("\n  \"orientation\": \"portrait\"\n"), std::string::npos);
}

TEST_F(ReportJson, CallsForAsManyPointsAsTheCountAndNoneForIdenticalCircles) {
  struct Case {
    std::int16_t count;
    bool identical;
    const char* countText;
    const char* points;
  };
  const Case cases[] = {
      {0, false, "0", "[]"},
      {1, false, "1", "[\n    {\"x\": 2, \"y\": 3}\n  ]"},
      {2, false, "2", "[\n    {\"x\": 2, \"y\": 3},\n    {\"x\": 4, \"y\": 5}\n  ]"},
      {0, true, "\"identical\"", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countText);
    demo::IntersectionCount = c.count;
    demo::Intersection1 = {2.0L, 3.0L};
    demo::Intersection2 = {4.0L, 5.0L};
    demo::Circle2 = c.identical ? demo::Circle1 : demo::Circle{{-4.8L, -0.7L}, 5.5L};
    const std::string json = demo::ReportJson(false);
    EXPECT_NE(json.find(std::string("\n  \"count\": ") + c.countText + ",\n"), std::string::npos) << json;
    EXPECT_NE(json.find(std::string("\n  \"points\": ") + c.points + ",\n"), std::string::npos) << json;
    // The text says the same.
    const std::string text = demo::ReportText();
    EXPECT_EQ(text.find("Die Kreise sind identisch") != std::string::npos, c.identical) << text;
  }
}

// ------------------------------------------------------------ the program

// What Python's json module makes of a report: one line per number,
// "path=value", the value as written (read as a decimal, not a double).
// Empty when it is no JSON.
std::string Flattened(const std::string& json) {
  const std::string dir = MakeTempDir();
  testsupport::WriteFile(dir + "/report.json", json);
  int status = -1;
  const std::string out = testsupport::RunTool(
      "/usr/bin/env",
      {"python3", "-c",
       "import json, sys, decimal\n"
       "def walk(p, v):\n"
       "    if isinstance(v, dict):\n"
       "        for k in v: walk(p + '.' + k, v[k])\n"
       "    elif isinstance(v, list):\n"
       "        for i, x in enumerate(v): walk(p + '.' + str(i), x)\n"
       "    else: print(p + '=' + str(v))\n"
       "walk('', json.load(open(sys.argv[1]), parse_float=decimal.Decimal))\n",
       dir + "/report.json"},
      {}, &status);
  return status == 0 ? out : "";
}

TEST(Report, TheJsonIsOneObjectThatReadsBackAsTheProgramsValues) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Real>> values;  // as strtold reads the JSON's decimals
    std::vector<std::string> lines;                     // more of the flattened object
  };
  const Case cases[] = {
      {{},
       {{".circles.0.x", 1.6L}, {".circles.0.r", 7.2L}, {".circles.1.y", -0.7L}, {".window.ymax", 0x9.b33333333333334p+0L}},
       {".count=2", ".scale=1", ".orientation=landscape", ".window.xmin=-15"}},
      {{"--circle1=0,0,1e1000", "--circle2=1e1000,0,1e1000", "--portrait"},
       {{".circles.0.r", 1e1000L}, {".circles.1.x", 1e1000L}, {".points.0.x", 5e999L}},
       {".count=2", ".orientation=portrait"}},
      {{"--circle1=0,0,1", "--circle2=2,0,1", "--fit"}, {}, {".count=1", ".points.0.x=1", ".points.0.y=0"}},
      {{"--circle1=0,0,1", "--circle2=5,0,1"}, {}, {".count=0"}},
      {{"--circle1=0,0,1", "--circle2=0,0,1"}, {}, {".count=identical"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--batch", "--report=json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = RunProgram(CirclesBinary(), Headless(args));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string flat = Flattened(r.out);
    ASSERT_NE(flat, "") << r.out;
    for (const auto& [path, value] : c.values) {
      const std::size_t at = flat.find(path + "=");
      ASSERT_NE(at, std::string::npos) << path << "\n" << flat;
      const std::string text = flat.substr(at + path.size() + 1, flat.find('\n', at) - at - path.size() - 1);
      EXPECT_TRUE(SameBits(ReadBack(text), value)) << path << " " << text;
    }
    for (const std::string& line : c.lines) EXPECT_NE(flat.find(line + "\n"), std::string::npos) << line << "\n" << flat;
    // The points the count calls for, no more.
    EXPECT_EQ(flat.find(".points.2."), std::string::npos);
  }
}

// The text is the report's lines as drawn, however many: the trace's texts.
TEST(Report, TheTextIsTheReportsLinesAsDrawn) {
  for (const std::vector<std::string>& circles :
       {std::vector<std::string>{}, {"--circle1=1234567,-1234567,1234567", "--circle2=-1234567,1234567,1234567"},
        {"--circle1=0,0,1", "--circle2=0,0,1"}}) {
    SCOPED_TRACE(testing::PrintToString(circles));
    const std::string dir = MakeTempDir();
    std::vector<std::string> args = {"--screen=trace:" + dir + "/t", "--report"};
    args.insert(args.end(), circles.begin(), circles.end());
    RunSpec spec = Headless(args);
    const RunResult r = RunProgram(CirclesBinary(), spec);  // the key: the end of standard input
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string texts;
    for (const std::string& t : testsupport::TextsOfTrace(ReadFile(dir + "/t"))) texts += t + "\n";
    EXPECT_EQ(r.out, texts);
    EXPECT_GE(testsupport::SplitLines(r.out).size(), 4u);
    // A batch run that writes nothing else gives the same text.
    std::vector<std::string> batch = {"--batch"};
    batch.insert(batch.end(), circles.begin(), circles.end());
    EXPECT_EQ(RunProgram(CirclesBinary(), Headless(batch)).out, texts);
  }
  // The demonstration's: four lines, as the report is written.
  EXPECT_EQ(RunProgram(CirclesBinary(), Headless({"--batch"})).out,
            "Schnitt zweier Kreise: M1(1.600/0.400) R1 7.200   M2(-4.800/-0.700) R2 5.500\n"
            "2 Schnittpunkte:  Punkt1:(-2.346/-5.622)    Punkt2:(-4.130/4.759)\n"
            "Weltgrenzen: X von -15.0 bis  12.0   Y von -10.0 bis   9.7\n"
            "1 Einheit entspricht 1.000  cm\n");
}

// A batch run that writes a picture, a trace, a plot job or a document says
// nothing on standard output, as before; --report adds the result to any.
TEST(Report, ABatchRunWithAnotherOutputWritesNoReportUnlessAsked) {
  const std::string dir = MakeTempDir();
  for (const std::string& output :
       {"--screen=png:" + dir + "/s.png", "--screen=trace:" + dir + "/s.trace", "--plot=" + dir + "/j.plt",
        "--export=" + dir + "/p.svg"}) {
    SCOPED_TRACE(output);
    RunResult r = RunProgram(CirclesBinary(), Headless({"--batch", output}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = RunProgram(CirclesBinary(), Headless({"--batch", output, "--report=json"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\n  \"circles\": [", 0), 0u) << r.out;
  }
  // A screen file that the environment names counts as well.
  RunSpec spec = Headless({"--batch"});
  spec.env = {{"CIRCLES_SCREEN", "trace:" + dir + "/env.trace"}};
  EXPECT_EQ(RunProgram(CirclesBinary(), spec).out, "");
}

// Standard output holds one thing: where it carries the trace, the picture
// or the plot job, --report is a usage error, before anything is written.
TEST(Report, WhereStandardOutputCarriesAnotherOutputItIsAUsageError) {
  const std::string dir = MakeTempDir();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string said;
  };
  const Case cases[] = {
      {{"--screen=trace:-", "--report"}, {},
       "--report writes to standard output, which carries the trace (--screen=trace:-): give that a file"},
      {{"--report=json", "--screen=png:-"}, {},
       "--report writes to standard output, which carries the picture (--screen=png:-): give that a file"},
      {{"--plot=-", "--report", "--screen=trace:" + dir + "/t"}, {},
       "--report writes to standard output, which carries the plot job (--plot=-): give that a file"},
      {{"--plot", "-", "--report", "--screen=trace:" + dir + "/t"}, {},
       "--report writes to standard output, which carries the plot job (--plot=-): give that a file"},
      {{"--report"}, {{"CIRCLES_SCREEN", "trace:-"}},
       "--report writes to standard output, which carries the trace (CIRCLES_SCREEN=trace:-): give that a file"},
      {{"--report=xml"}, {}, "--report=xml: the formats are text and json"},
      {{"--report", "--report=json"}, {}, "--report is given twice: give it once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunSpec spec = Headless(c.args);
    for (const auto& e : c.env) spec.env.push_back(e);
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
    EXPECT_TRUE(testsupport::IsUsageError(r.err, c.said)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::ifstream(dir + "/t").good()) << "the trace was written";
  // The same file by another name: the check of the outputs finds it.
  const RunResult r = RunProgram("/bin/sh", Headless({"-c", "exec \"$0\" --batch --report --plot=/dev/stdout >\"$1\"",
                                                      CirclesBinary(), dir + "/out"}));
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << r.err;
  EXPECT_TRUE(testsupport::IsUsageError(r.err, "the plot job ('/dev/stdout') and the report (standard output) would "
                                               "go to the same file; give each its own"))
      << r.err;
  EXPECT_EQ(ReadFile(dir + "/out"), "");
  // And a plot file's name typed at the prompt, empty for standard output.
  RunSpec spec = Headless({"--screen=trace:/dev/null", "--plot", "--report"});
  spec.input = "\n";
  const RunResult typed = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(typed.exitCode, testsupport::kUsageStatus);
  EXPECT_NE(typed.err.find("circles: the report (standard output) and the plot job (standard output) would go to "
                           "the same file; give each its own\n"),
            std::string::npos)
      << typed.err;
}

// A report that cannot be written is no success: the line says so, and the
// runtime error of the system's error number ends the run.
TEST(Report, AReportThatCannotBeWrittenEndsTheRunWithItsErrorNumber) {
  RunSpec spec = Headless({"--batch", "--report=json"});
  spec.stdoutClosed = true;  // a pipe nobody reads: EPIPE, SIGPIPE being ignored
  RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, EPIPE) << r.err;
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(r.err, "cannot write the report to standard output: Broken pipe",
                                                  EPIPE))
      << r.err;
  r = RunProgram("/bin/sh", Headless({"-c", "exec \"$0\" --batch >&-", CirclesBinary()}));
  EXPECT_EQ(r.exitCode, EBADF) << r.err;
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot write the report to standard output: Bad file descriptor", EBADF))
      << r.err;
  r = RunProgram("/bin/sh", Headless({"-c", "exec \"$0\" --batch >/dev/full", CirclesBinary()}));
  EXPECT_EQ(r.exitCode, 101) << r.err;
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot write the report to standard output: No space left on device", 101))
      << r.err;
}

// The example script reads the JSON as decimals and finds the points on
// both circles; its statuses tell none and identical circles apart.
TEST(Report, TheExampleScriptReadsThePoints) {
  const std::string script = std::string(CIRCLES_SOURCE_DIR) + "/examples/report-points.py";
  struct Case {
    std::vector<std::string> circles;
    int status;
    int points;
  };
  const Case cases[] = {
      {{}, 0, 2},
      {{"--circle1=0,0,1", "--circle2=2,0,1"}, 0, 1},
      {{"--circle1=0,0,1", "--circle2=5,0,1"}, 1, 0},
      {{"--circle1=0,0,1", "--circle2=0,0,1"}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.circles));
    std::string command = "\"$0\" --batch --report=json";
    for (const std::string& a : c.circles) command += " " + a;
    command += " | python3 \"$1\"";
    const RunResult r = RunProgram("/bin/sh", Headless({"-c", command, CirclesBinary(), script}));
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    const std::vector<std::string> lines = testsupport::SplitLines(r.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.points)) << r.out;
    const RunResult json = RunProgram(CirclesBinary(), Headless([&] {
                                        std::vector<std::string> a = {"--batch", "--report=json"};
                                        a.insert(a.end(), c.circles.begin(), c.circles.end());
                                        return a;
                                      }()));
    for (int i = 0; i < c.points; ++i) {
      // Its x and y as the report has them, to the last digit.
      const std::string& line = lines[static_cast<std::size_t>(i)];
      const std::string x = line.substr(0, line.find(' '));
      EXPECT_NE(json.out.find("{\"x\": " + x + ", \"y\": "), std::string::npos) << line << "\n" << json.out;
      EXPECT_NE(line.find("(off the circles by "), std::string::npos) << line;
    }
  }
}

// ------------------------------------------------------------ the command line

TEST(CommandLine, TwoDashesEndTheOptionsAndTheProgramTakesNoArguments) {
  demo::ParsedCommandLine p = demo::ParseCommandLine({"--batch", "--"}, nullptr);
  EXPECT_TRUE(p.ok) << p.complaint;
  EXPECT_TRUE(p.line.batch);
  p = demo::ParseCommandLine({"--", "--batch"}, nullptr);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.complaint, "unexpected argument '--batch'");
  // --plot takes no "--" for its FILE.
  p = demo::ParseCommandLine({"--plot", "--"}, nullptr);
  EXPECT_TRUE(p.ok) << p.complaint;
  EXPECT_FALSE(p.line.run.plotFile);
  p = demo::ParseCommandLine({"--", "--", "x"}, nullptr);
  EXPECT_EQ(p.complaint, "unexpected argument '--'");
}

// A second value would silently replace the first: refused. --export names
// a document more each time, and an option without a value says the same
// thing twice.
TEST(CommandLine, AnOptionWithAValueIsGivenOnceAtMost) {
  const std::vector<std::vector<std::string>> refused = {
      {"--plot=a.plt", "--plot=b.plt"}, {"--plot", "--plot=b.plt"},  {"--screen=none", "--screen", "none"},
      {"--scale=1", "--scale=2"},       {"--circle1=0,0,1", "--circle1=0,0,1"},
      {"--circle2=0,0,1", "--circle2=0,0,2"}, {"--origin=0,0", "--origin=1,1"},
      {"--plot-dialect=PCL", "--plot-dialect=HPGL"}, {"--report", "--report"},
  };
  for (const std::vector<std::string>& args : refused) {
    const demo::ParsedCommandLine p = demo::ParseCommandLine(args, nullptr);
    EXPECT_FALSE(p.ok) << args[0];
    const std::string name = args[0].substr(0, args[0].find('='));
    EXPECT_EQ(p.complaint, name + " is given twice: give it once");
  }
  const std::vector<std::vector<std::string>> accepted = {
      {"--export=a.svg", "--export=b.pdf"}, {"--batch", "--batch"}, {"--portrait", "--portrait"},
      {"--fit", "--fit"}, {"--help", "--help"}};
  for (const std::vector<std::string>& args : accepted) {
    const demo::ParsedCommandLine p = demo::ParseCommandLine(args, nullptr);
    EXPECT_TRUE(p.ok) << args[0] << ": " << p.complaint;
  }
  // The environment's screen is no repetition of --screen.
  EXPECT_TRUE(demo::ParseCommandLine({"--screen=none"}, "trace:-").ok);
  // Given twice on the command line of the program: a usage error.
  const RunResult r = RunProgram(CirclesBinary(), Headless({"--plot=a.plt", "--plot=b.plt"}));
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
  EXPECT_TRUE(testsupport::IsUsageError(r.err, "--plot is given twice: give it once")) << r.err;
}

TEST(CommandLine, TheReportIsTheOneAskedForOrABatchRunsText) {
  struct Case {
    std::vector<std::string> args;
    const char* screen;  // CIRCLES_SCREEN
    int expected;        // -1 none, else the format
  };
  const Case cases[] = {
      {{}, nullptr, -1},
      {{"--report"}, nullptr, static_cast<int>(demo::ReportFormat::Text)},
      {{"--report=json"}, nullptr, static_cast<int>(demo::ReportFormat::Json)},
      {{"--report", "json"}, nullptr, static_cast<int>(demo::ReportFormat::Json)},
      {{"--batch"}, nullptr, static_cast<int>(demo::ReportFormat::Text)},
      {{"--batch"}, "window", static_cast<int>(demo::ReportFormat::Text)},
      {{"--batch", "--screen=none"}, nullptr, static_cast<int>(demo::ReportFormat::Text)},
      {{"--batch"}, "png:x.png", -1},
      {{"--batch", "--plot=x.plt"}, nullptr, -1},
      {{"--batch", "--plot"}, nullptr, -1},
      {{"--batch", "--export=x.pdf"}, nullptr, -1},
      {{"--batch", "--export=x.pdf", "--report=json"}, nullptr, static_cast<int>(demo::ReportFormat::Json)},
  };
  for (const Case& c : cases) {
    const demo::ParsedCommandLine p = demo::ParseCommandLine(c.args, c.screen);
    ASSERT_TRUE(p.ok) << p.complaint;
    const auto report = demo::ReportOnStandardOutput(p.line);
    EXPECT_EQ(report ? static_cast<int>(*report) : -1, c.expected) << testing::PrintToString(c.args);
  }
}

}  // namespace
