// The text panel on the screen (through the trace of the drawing calls) and as
// plotter labels.
#include <gtest/gtest.h>

#include <string>

#include "support/plot_session.h"

namespace {

// Every line gets its own number, counted from 1, so the traces and labels below show which lines
// were written and in what order.
plot::TextPanelLines Lines() {
  plot::TextPanelLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = "Zeile " + std::to_string(i + 1);
  return lines;
}

using TextPanel = testsupport::PlotSession;

TEST_F(TextPanel, FourLinesOnTheScreenTenPixelsApart) {
  plot::WriteTextPanel(Lines(), 4);
  EXPECT_EQ(Trace(),
            "SetColor 15\n"
            "OutTextXY 1 0 \"Zeile 1\"\n"
            "OutTextXY 1 10 \"Zeile 2\"\n"
            "OutTextXY 1 20 \"Zeile 3\"\n"
            "OutTextXY 1 30 \"Zeile 4\"\n");
  EXPECT_EQ(Stream(), "");
}

// Label n goes 140 plotter units times n below the plot's height. In landscape that is 7910 - 140
// = 7770 for the first line, in portrait 10860 - 140 = 10720.
TEST_F(TextPanel, LabelsFromTheTopLeftOfThePlotInBothOrientations) {
  struct Case {
    std::uint8_t orientation;
    const char* stream;
  } cases[] = {
      {0,
       "SI,0.09,0.2"
       "PU;PA20,7770;LBZeile 1\x03;"
       "PU;PA20,7630;LBZeile 2\x03;"
       "PU;PA20,7490;LBZeile 3\x03;"
       "PU;PA20,7350;LBZeile 4\x03;"},
      {1,
       "SI,0.09,0.2"
       "PU;PA20,10720;LBZeile 1\x03;"
       "PU;PA20,10580;LBZeile 2\x03;"
       "PU;PA20,10440;LBZeile 3\x03;"
       "PU;PA20,10300;LBZeile 4\x03;"},
  };
  for (const Case& c : cases) {
    // The fixture has already set up a session, so it is ended before a new one starts. The exact
    // comparisons need output from one orientation only.
    TearDown();
    SetUp();
    StartPlotting(c.orientation);
    plot::WriteTextPanel(Lines(), 4);
    // The cast makes a failure print the orientation as a number; a std::uint8_t would be streamed
    // as a character.
    EXPECT_EQ(Stream(), c.stream) << int{c.orientation};
    // The screen is the same as with plotting off.
    EXPECT_EQ(Trace(),
              "SetColor 15\n"
              "OutTextXY 1 0 \"Zeile 1\"\n"
              "OutTextXY 1 10 \"Zeile 2\"\n"
              "OutTextXY 1 20 \"Zeile 3\"\n"
              "OutTextXY 1 30 \"Zeile 4\"\n");
  }
}

// Each call still sends its own colour and SI command, so two calls leave two of each.
TEST_F(TextPanel, ACountBelowOneWritesNoTextButSetsColourAndSize) {
  StartPlotting(0);
  plot::WriteTextPanel(Lines(), 0);
  plot::WriteTextPanel(Lines(), -3);
  EXPECT_EQ(Trace(), "SetColor 15\nSetColor 15\n");
  EXPECT_EQ(Stream(), "SI,0.09,0.2SI,0.09,0.2");
}

TEST_F(TextPanel, ACountAboveTenWritesTheTenLines) {
  StartPlotting(0);
  plot::WriteTextPanel(Lines(), 32767);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("OutTextXY 1 90 \"Zeile 10\"\n"), std::string::npos);
  EXPECT_EQ(trace.find("OutTextXY 1 100 "), std::string::npos);
  const std::string stream = Stream();
  // The tenth label is 25 bytes long and must end the stream, so an eleventh would fail here. Its
  // height is 7910 - 10 * 140 = 6510.
  EXPECT_EQ(stream.substr(stream.size() - 25), "PU;PA20,6510;LBZeile 10\x03;");
}

TEST_F(TextPanel, EmptyLongAndOddLines) {
  StartPlotting(0);
  // lines[0] stays empty and still gets its drawing call and label.
  plot::TextPanelLines lines;
  lines[1] = std::string(100, 'x');  // cut to 80
  // The literal is split because \x03d would be read as a single hex escape.
  lines[2] = std::string(
      "a\"b\\c;\x03"
      "d\xe4",
      9);  // unchanged in the label
  plot::WriteTextPanel(lines, 3);
  EXPECT_EQ(Trace(),
            "SetColor 15\n"
            "OutTextXY 1 0 \"\"\n"
            "OutTextXY 1 10 \"" +
                std::string(80, 'x') +
                "\"\n"
                "OutTextXY 1 20 \"a\\\"b\\\\c;\\x03d\\xE4\"\n");
  EXPECT_EQ(Stream(),
            "SI,0.09,0.2"
            "PU;PA20,7770;LB\x03;"
            "PU;PA20,7630;LB" +
                std::string(80, 'x') +
                "\x03;"
                "PU;PA20,7490;LBa\"b\\c;\x03"
                "d\xe4\x03;");
}

TEST_F(TextPanel, WithoutInitPlotterTheLabelsCountDownFromZero) {
  // Plotting switched on without InitPlotter: the height is still 0.
  plot::PlotEnabled = true;
  plot::WriteTextPanel(Lines(), 2);
  // Counted from height 0, the labels land at -140 and -280, sent as negative coordinates without
  // clamping.
  EXPECT_EQ(Stream(), "SI,0.09,0.2PU;PA20,-140;LBZeile 1\x03;PU;PA20,-280;LBZeile 2\x03;");
}

}  // namespace
