// The terminal driver's files that have logic of their own, checked without
// a terminal: the sixel encoder, the query and the cell grid, the raw mode
// and the way back, the layout of picture and text.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/terminal/sixel.h"
#include "platform/screen/terminal/terminal_layout.h"
#include "platform/screen/terminal/terminal_query.h"
#include "platform/screen/terminal/terminal_tty.h"

namespace {

using namespace platform::modules;

// ------------------------------------------------------------------ sixels

// The screen's sixteen colours.
constexpr platform::Rgb kColours[16] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// The sixteen registers as every picture sets them: the palette's levels
// 00, 55, AA, FF in percent, rounded.
constexpr const char kRegisters[] =
    "#0;2;0;0;0#1;2;0;0;67#2;2;0;67;0#3;2;0;67;67#4;2;67;0;0#5;2;67;0;67#6;2;67;33;0#7;2;67;67;67"
    "#8;2;33;33;33#9;2;33;33;100#10;2;33;100;33#11;2;33;100;100#12;2;100;33;33#13;2;100;33;100"
    "#14;2;100;100;33#15;2;100;100;100";

TEST(Sixel, BandsOfSixRowsOnePassPerColourRunsShortened) {
  constexpr std::uint8_t o = 255;  // left as it is
  // 6 x 7: a band of six rows and one of a single row.
  const std::vector<std::uint8_t> pixels = {
      1, 1, 2, 2, o, o,  //
      1, o, o, 2, o, o,  //
      o, o, o, o, o, o,  //
      o, o, o, o, o, o,  //
      o, o, o, o, o, o,  //
      o, o, o, o, o, 9,  //
      4, 4, 4, 4, 4, 4,  //
  };
  std::string out;
  AppendSixels(out, pixels, 6, 7, kColours);
  // Colour 1: bits 1+2, 1; colour 2: 0, 0, 1, 1+2; colour 9: bit 32 at the
  // end. Trailing empty sixels are left out; four and more equal ones are
  // a repeat.
  const std::string expected = std::string("\x1bP0;1;0q\"1;1;6;7") + kRegisters +
                               "#1B@"
                               "$#2??@B"
                               "$#9!5?_"
                               "-"
                               "#4!6@"
                               "-"
                               "\x1b\\";
  EXPECT_EQ(out, expected);
}

TEST(Sixel, APictureOfNothingButUnpaintedPixelsHasBandsWithoutColours) {
  std::string out;
  AppendSixels(out, std::vector<std::uint8_t>(4 * 8, 255), 4, 8, kColours);
  EXPECT_EQ(out, std::string("\x1bP0;1;0q\"1;1;4;8") + kRegisters + "--\x1b\\");
}

// ------------------------------------------------------------------- query

TEST(TerminalQuery, TheGridComesFromTheSystemFirstThenTheCellThenTheTextArea) {
  TerminalAnswers cell;
  cell.cellWidth = 9;
  cell.cellHeight = 18;
  TerminalAnswers area;
  area.windowWidth = 1000;
  area.windowHeight = 600;
  TerminalAnswers none;
  struct Case {
    winsize size;
    const TerminalAnswers* answers;
    TerminalGrid grid;
  };
  const Case cases[] = {
      {{30, 100, 1000, 600}, &cell, {100, 30, 10, 20, true, ""}},
      {{30, 100, 0, 0}, &cell, {100, 30, 9, 18, true, ""}},
      {{30, 100, 1000, 0}, &area, {100, 30, 10, 20, true, ""}},
      {{24, 80, 0, 0}, &none, {80, 24, kDefaultCellWidth, kDefaultCellHeight, false, ""}},
      // The system says nothing at all: 80 x 24.
      {{0, 0, 0, 0}, &none, {80, 24, kDefaultCellWidth, kDefaultCellHeight, false, ""}},
      // A text area smaller than its cells: one pixel at least.
      {{50, 200, 0, 0}, &area, {200, 50, 5, 12, true, ""}},
      {{3000, 3000, 0, 0}, &area, {3000, 3000, 1, 1, true, ""}},
  };
  for (const Case& c : cases) {
    const TerminalGrid g = MeasureTerminal(c.size, *c.answers);
    SCOPED_TRACE(std::to_string(c.size.ws_col) + "x" + std::to_string(c.size.ws_row));
    EXPECT_EQ(g.columns, c.grid.columns);
    EXPECT_EQ(g.rows, c.grid.rows);
    EXPECT_EQ(g.cellWidth, c.grid.cellWidth);
    EXPECT_EQ(g.cellHeight, c.grid.cellHeight);
    EXPECT_EQ(g.cellPixelsKnown, c.grid.cellPixelsKnown);
  }
}

// Sizes from outside are bounded before anything is made from them: a cell
// beyond any picture's is passed over, the next source used, and what was
// passed over named.
TEST(TerminalQuery, ACellLargerThanAnyPictureIsNotUsed) {
  const auto answers = [](int cellWidth, int cellHeight, int windowWidth, int windowHeight) {
    TerminalAnswers a;
    a.cellWidth = cellWidth;
    a.cellHeight = cellHeight;
    a.windowWidth = windowWidth;
    a.windowHeight = windowHeight;
    return a;
  };
  struct Case {
    winsize size;
    TerminalAnswers answers;
    int cellWidth, cellHeight;
    bool known;
    std::string ignored;
  };
  const Case cases[] = {
      // ESC [ 6 ; 40000 ; 40000 t: the default cell.
      {{30, 100, 0, 0}, answers(40000, 40000, 0, 0), kDefaultCellWidth, kDefaultCellHeight, false,
       "the terminal's answer of a cell of 40000 x 40000 pixels"},
      // ESC [ 4 ; 999999999 ; 999999999 t, read as far as it goes.
      {{30, 100, 0, 0}, answers(0, 0, 999999, 999999), kDefaultCellWidth, kDefaultCellHeight, false,
       "the terminal's window size of a cell of 9999 x 33333 pixels"},
      // The system's window size of one cell in 65535 x 65535 pixels; then
      // the terminal's own cell, which is one.
      {{1, 1, 65535, 65535}, answers(9, 18, 0, 0), 9, 18, true,
       "the system's window size of a cell of 65535 x 65535 pixels"},
      // A cell of the largest size still is one, and so is one of 1 x 1.
      {{30, 100, 0, 0}, answers(kMaxCellPixels, kMaxCellPixels, 0, 0), kMaxCellPixels, kMaxCellPixels, true, ""},
      {{30, 100, 0, 0}, answers(kMaxCellPixels + 1, 20, 0, 0), kDefaultCellWidth, kDefaultCellHeight, false,
       "the terminal's answer of a cell of 513 x 20 pixels"},
      {{65535, 65535, 0, 0}, answers(1, 1, 0, 0), 1, 1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignored);
    const TerminalGrid g = MeasureTerminal(c.size, c.answers);
    EXPECT_EQ(g.cellWidth, c.cellWidth);
    EXPECT_EQ(g.cellHeight, c.cellHeight);
    EXPECT_EQ(g.cellPixelsKnown, c.known);
    EXPECT_EQ(g.ignored, c.ignored);
  }
}

std::string ReadAvailable(int fd) {
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  return got;
}

TEST(TerminalQuery, TheQuestionsGoOutAndTheAnswersComeInWithoutBecomingKeys) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // A key typed before the answers, the cell size, then the attributes.
  const std::string said = "a\x1b[6;18;9t\x1b[?62;4c";
  ASSERT_EQ(::write(pair[1], said.data(), said.size()), static_cast<ssize_t>(said.size()));
  TerminalKeys keys;
  AskTerminal(pair[0], keys, [&] {
    char buf[64];
    const ssize_t n = ::read(pair[0], buf, sizeof buf);
    if (n > 0) keys.Feed(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(ReadAvailable(pair[1]), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c");
  EXPECT_TRUE(keys.answers().deviceAttributes);
  EXPECT_TRUE(keys.answers().sixel);
  EXPECT_EQ(keys.answers().cellWidth, 9);
  EXPECT_EQ(keys.answers().cellHeight, 18);
  ASSERT_TRUE(keys.HasKey());
  EXPECT_EQ(keys.TakeKey(), 'a');
  EXPECT_FALSE(keys.HasKey());
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(TerminalQuery, ATerminalThatSaysNothingIsGivenUpOn) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  TerminalKeys keys;
  int reads = 0;
  AskTerminal(pair[0], keys, [&] { ++reads; });
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(keys.answers().deviceAttributes);
  EXPECT_FALSE(keys.HasKey());
  ::close(pair[0]);
  ::close(pair[1]);
}

// -------------------------------------------------------------- tty mode

TEST(TerminalTty, RawModeTakesKeysOneByOneWithoutEchoOrSignalsAndKeepsOutputAsItIs) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | BRKINT | ISTRIP | IUTF8 | IMAXBEL;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_cflag = CS8 | CREAD;
  cooked.c_lflag = ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN;
  cooked.c_cc[VMIN] = 0;
  cooked.c_cc[VTIME] = 5;
  cooked.c_cc[VINTR] = 3;
  const termios raw = RawMode(cooked);
  EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(IUTF8 | IMAXBEL));
  EXPECT_EQ(raw.c_oflag, cooked.c_oflag);
  EXPECT_EQ(raw.c_cflag, cooked.c_cflag);
  EXPECT_EQ(raw.c_lflag, static_cast<tcflag_t>(ECHOE | ECHOK));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(raw.c_cc[VINTR], 3);
}

TEST(TerminalTty, TheWayBackEndsACutSequenceShowsTheCursorAndLeavesTheAlternateScreen) {
  EXPECT_EQ(RestoreSequence(false), "\x1b\\\x1b[0m\x1b[?25h\x1b[?1049l");
  EXPECT_EQ(RestoreSequence(true), "\x1b\\\x1b[0m\x1b_Ga=d\x1b\\\x1b[?25h\x1b[?1049l");
}

// ------------------------------------------------------------------ layout

TEST(TerminalLayout, CharactersFillTheRowsAtTheCellsAspectInTheMiddle) {
  struct Case {
    int columns, rows;
    int width, height, left, top;
  };
  for (const Case& c : {Case{100, 30, 80, 30, 11, 1}, Case{80, 24, 64, 24, 9, 1}, Case{160, 50, 133, 50, 14, 1},
                        Case{60, 40, 60, 22, 1, 10}}) {
    TerminalGrid grid;
    grid.columns = c.columns;
    grid.rows = c.rows;
    const Layout l = LayOut(grid, TerminalPicture::Symbols, TerminalAnswers{});
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
    EXPECT_TRUE(l.textAsText);
    EXPECT_EQ(l.imageWidth, c.width * grid.cellWidth);
    EXPECT_EQ(l.imageHeight, c.height * grid.cellHeight);
  }
}

TEST(TerminalLayout, PixelsAtTheLargestWholeMultipleWithinTheSixelLimitAboveTheBottomRow) {
  TerminalGrid grid;
  grid.columns = 200;
  grid.rows = 60;
  grid.cellWidth = 10;
  grid.cellHeight = 20;
  TerminalAnswers limit;
  // 1290 x 1000 at most: twice the screen fits, within whole cells.
  const Layout big = LayOut(grid, TerminalPicture::Sixel, TerminalAnswers{});
  EXPECT_EQ(big.factor, 2);
  EXPECT_EQ(big.width, 128);
  EXPECT_EQ(big.height, 48);
  EXPECT_EQ(big.left, 37);
  EXPECT_EQ(big.top, 6);
  EXPECT_FALSE(big.textAsText);
  limit.sixelWidth = 1000;
  limit.sixelHeight = 1000;
  const Layout limited = LayOut(grid, TerminalPicture::Sixel, limit);
  EXPECT_EQ(limited.factor, 1);
  EXPECT_EQ(limited.width, 64);
  EXPECT_EQ(limited.height, 24);
  // The limit is the sixel terminal's only.
  EXPECT_EQ(LayOut(grid, TerminalPicture::Kitty, limit).factor, 2);
}

// A terminal larger than any picture can use (stty rows 65535 cols 65535,
// cells of 512 pixels) gets the largest picture there is, in its middle:
// in characters a cell for every pixel of the screen, in pixels four times
// the screen. What is made from the layout stays within that.
TEST(TerminalLayout, AHugeTerminalGetsTheLargestPictureThereIsInItsMiddle) {
  TerminalGrid grid;
  grid.columns = 65535;
  grid.rows = 65535;
  const Layout characters = LayOut(grid, TerminalPicture::Symbols, TerminalAnswers{});
  EXPECT_LE(characters.width, kMaxSymbolColumns);
  EXPECT_LE(characters.height, kMaxSymbolRows);
  // As large as it may be, at the cells' aspect (1:2 by default).
  EXPECT_EQ(characters.width, kMaxSymbolColumns);
  EXPECT_EQ(characters.height, kMaxSymbolColumns * 3 / 4 / 2);
  EXPECT_EQ(characters.left, (65535 - characters.width) / 2 + 1);
  EXPECT_EQ(characters.top, (65535 - characters.height) / 2 + 1);
  int width = 0, height = 0;
  const std::vector<std::uint8_t> screen(platform::kScreenWidth * platform::kScreenHeight, 0);
  EXPECT_LE(SymbolPixels(screen.data(), characters.width, characters.height, width, height).size(),
            static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight);
  for (const TerminalPicture picture : {TerminalPicture::Sixel, TerminalPicture::Kitty, TerminalPicture::Iterm2}) {
    for (const int cell : {1, 20, kMaxCellPixels}) {
      grid.cellWidth = grid.cellHeight = cell;
      TerminalAnswers huge;
      huge.sixelWidth = huge.sixelHeight = 999999;
      const Layout l = LayOut(grid, picture, huge);
      SCOPED_TRACE(std::to_string(cell));
      EXPECT_EQ(l.factor, kMaxPictureFactor);
      EXPECT_EQ(l.imageWidth, kMaxPictureFactor * platform::kScreenWidth);
      EXPECT_EQ(l.imageHeight, kMaxPictureFactor * platform::kScreenHeight);
      // The picture's pixels, whole cells of it: at most a cell more each way.
      EXPECT_LE(static_cast<long>(l.width) * l.cellWidth, l.imageWidth + cell);
      EXPECT_LE(static_cast<long>(l.height) * l.cellHeight, l.imageHeight + cell);
    }
  }
}

TEST(TerminalLayout, TextsTakeTheNearestCellAndRowsOfTheirOwnInTheirOrder) {
  TerminalGrid grid;
  grid.columns = 80;
  grid.rows = 24;
  const Layout l = LayOut(grid, TerminalPicture::Symbols, TerminalAnswers{});
  std::deque<ShownText> texts = {{8, 20, 15, "second"},
                                 {8, 10, 14, "first"},
                                 {300, 10, 14, "beside"},
                                 {-16, 460, 15, "cut at the left"},
                                 {8, 480, 15, "below"}};
  const std::vector<TextRun> runs = TextRuns(l, texts);
  ASSERT_EQ(runs.size(), 4u);
  // 10 pixels are half a row here; the lines still keep rows of their own.
  EXPECT_EQ(runs[0].text->text, "first");
  EXPECT_EQ(runs[0].row, 1);
  EXPECT_EQ(runs[0].column, 1);
  EXPECT_EQ(runs[1].text->text, "beside");
  EXPECT_EQ(runs[1].row, 1);
  EXPECT_EQ(runs[1].column, 30);
  EXPECT_EQ(runs[2].text->text, "second");
  EXPECT_EQ(runs[2].row, 2);
  EXPECT_EQ(runs[3].text->text, "cut at the left");
  EXPECT_EQ(runs[3].row, 23);
  EXPECT_EQ(runs[3].column, 0);
  EXPECT_EQ(runs[3].first, 1);
  EXPECT_EQ(runs[3].length, 14);
}

TEST(TerminalLayout, TextsRunOnPastThePictureAndMoveLeftToShowWhole) {
  TerminalGrid grid;
  grid.columns = 80;
  grid.rows = 24;
  const Layout l = LayOut(grid, TerminalPicture::Symbols, TerminalAnswers{});
  ASSERT_EQ(l.left, 9);  // 64 columns of picture, 8 free on either side
  const std::string fits(72, 'a'), longer(79, 'b'), tooLong(100, 'c');
  const std::deque<ShownText> texts = {{8, 0, 15, fits},
                                       {8, 40, 15, longer},
                                       {8, 80, 15, tooLong},
                                       {320, 120, 15, "from the middle, 40 columns of text.."}};
  const std::vector<TextRun> runs = TextRuns(l, texts);
  ASSERT_EQ(runs.size(), 4u);
  struct Expected {
    int column, first, length;
  };
  // Columns from the picture's left edge: 72 from column 1 move one to the
  // left to end at the terminal's edge; 79 move 7 to the left; more than 80 are cut at both edges; one
  // from the middle moves left only as far as it must.
  const Expected expected[] = {{0, 0, 72}, {-7, 0, 79}, {-8, 0, 80}, {32, 0, 37}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].column, expected[i].column);
    EXPECT_EQ(runs[i].first, expected[i].first);
    EXPECT_EQ(runs[i].length, expected[i].length);
  }
}

TEST(TerminalLayout, ForTheSymbolsEveryOnePixelLineIsAQuarterOfACellThick) {
  std::vector<std::uint8_t> screen(640 * 480, 0);
  for (int x = 0; x < 640; ++x) screen[8 * 640 + x] = 7;     // a row
  for (int y = 0; y < 480; ++y) screen[y * 640 + 354] = 12;  // a column
  int width = 0, height = 0;
  const std::vector<std::uint8_t> thick = SymbolPixels(screen.data(), 80, 30, width, height);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 120);
  // Cells of 8 x 16 screen pixels, 4 x 4 here: y 8 is the third row of
  // the top cells, x 354 the second column of cell 44.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t want = x == 44 * 4 + 1 ? 12 : y == 2 ? 7 : 0;
      ASSERT_EQ(thick[static_cast<std::size_t>(y) * width + x], want) << x << "," << y;
    }
  }
  // More cells than the screen has pixels for four each: fewer per cell.
  SymbolPixels(screen.data(), 200, 160, width, height);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 480);
  SymbolPixels(screen.data(), 1000, 500, width, height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

}  // namespace
