// The plot job read back byte by byte as a plotter would read it, into the
// lines and labels of the page.

#include "plot/export/job_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/io/text_and_time.h"

namespace plot {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kEndOfText = 0x03;  // ends a label
// A plotter unit is 0.025 mm, and SI gives character sizes in centimetres, so sizes are multiplied
// by this before they move the pen.
constexpr double kUnitsPerCentimetre = 400;
// A character cell is 1.5 character widths wide and 2 heights high.
constexpr double kCellWidths = static_cast<double>(3) / 2;
constexpr double kCellHeights = 2;

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes 0x7F to 0x9F count as control codes, so a label neither keeps them nor advances for them.
bool IsPrintable(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

// The numbers of a parameter list: separated by commas or blanks, each
// taken within HP-GL/2's range. Text that is no number counts as none.
std::vector<double> Numbers(std::string_view text) {
  std::vector<double> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    // With no separator left, find_first_of gives npos and min turns it into the text's end.
    // Neighbouring separators give an empty item, which is skipped: "10,,20" yields two numbers.
    const std::size_t end = std::min(text.find_first_of(", ", at), text.size());
    std::string_view item = text.substr(at, end - at);
    // from_chars accepts a leading minus but not a plus.
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    if (!item.empty()) {
      double value = 0;
      const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
      if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when out of range, so the sign has to come from the
        // text.
        value = item.front() == '-' ? -JobReader::kNumberLimit : JobReader::kNumberLimit;
        numbers.push_back(value);
      } else if (ec == std::errc() && ptr == item.data() + item.size()) {
        numbers.push_back(std::clamp(value, -JobReader::kNumberLimit, JobReader::kNumberLimit));
      }
    }
    at = end + 1;
  }
  return numbers;
}

// Halves round away from zero. Numbers has already limited the value to 1073741823 either way, so
// it fits in 32 bits.
std::int32_t NearestInt32(double value) { return static_cast<std::int32_t>(std::lround(value)); }

}  // namespace

void JobReader::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (pageEnded_) return;
    Take(static_cast<unsigned char>(c));
  }
}

void JobReader::Finish() {
  if (pageEnded_) return;
  // A label without its end byte is still drawn. EndCommand alone would drop it, since it runs
  // only a command in the Parameters state.
  if (state_ == State::Label) {
    EndLabelRun();
    state_ = State::Idle;
  }
  EndCommand();
}

void JobReader::Reset() {
  hpgl_ = false;
  pen_ = 0;
  Initialise();
}

// The selected pen and the HP-GL/2 mode are left alone, so IN keeps both; Reset changes them
// itself.
void JobReader::Initialise() {
  penDown_ = false;
  absolute_ = true;
  x_ = 0;
  y_ = 0;
  penWidth_ = kDefaultPenWidth;
  penWidths_.clear();
  charWidth_ = kDefaultCharWidth;
  charHeight_ = kDefaultCharHeight;
}

// A case that returns has consumed the byte; one that breaks passes it on to the command reading
// below. Inside a label, letters, ";" and ESC therefore never start or end a command.
void JobReader::Take(unsigned char c) {
  switch (state_) {
    case State::Label:
      if (c == kEndOfText) {
        EndLabelRun();
        state_ = State::Idle;
      } else {
        LabelByte(c);
      }
      return;
    case State::Escape:
      state_ = State::Idle;
      if (c == 'E') {
        // A reset after a drawing ends its page.
        if (!drawing_.empty()) {
          pageEnded_ = true;
          return;
        }
        Reset();
      } else if (c == '%') {
        escapeValue_.clear();
        state_ = State::EscapePercent;
      } else if (c == '.') {
        state_ = State::DeviceControl;
      }
      return;
    case State::DeviceControl:
      // The sequences with parameters run up to ":"; the others end with
      // their letter.
      state_ = c == '@' || c == 'H' || c == 'I' || c == 'M' || c == 'N' || c == 'T' ? State::DeviceParameters
                                                                                      : State::Idle;
      return;
    case State::DeviceParameters:
      if ((c >= '0' && c <= '9') || c == ';' || c == ' ' || c == ',' || c == '-' || c == '+' || c == '.') return;
      // Idle is set before the break so that in ESC .@IN the "I" can start a new mnemonic.
      state_ = State::Idle;
      if (c == ':') return;
      break;  // no terminator: the byte is the job's
    case State::EscapePercent:
      if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
        escapeValue_.push_back(static_cast<char>(c));
        return;
      }
      state_ = State::Idle;
      if (c == 'B') hpgl_ = true;
      if (c == 'A') hpgl_ = false;
      return;
    default:
      break;
  }
  if (c == kEscape) {
    // ESC also terminates a command: in "SP0" followed by ESC E, the pen change is carried out
    // first. EndCommand leaves Idle, so the Escape state must be set after it.
    EndCommand();
    state_ = State::Escape;
    return;
  }
  // Tested after ESC, otherwise the sequence that enters HP-GL/2 could not be seen from outside
  // it.
  if (!hpgl_) return;
  if (IsLetter(c)) {
    if (state_ == State::Mnemonic) {
      mnemonic_[1] = platform::AsciiUpper(static_cast<char>(c));
      parameters_.clear();
      state_ = State::Parameters;
      if (mnemonic_[0] == 'L' && mnemonic_[1] == 'B') {
        labelStartX_ = x_;
        // Pen and size are copied once, as no command can change them before the label ends.
        run_ = Drawn{Drawn::Kind::Label, pen_, x_, y_, x_, y_, 0, charWidth_, charHeight_, {}};
        state_ = State::Label;
      }
      return;
    }
    // A letter after parameters starts the next command and ends the last, so "PU10,20PD30,40"
    // needs no ";".
    EndCommand();
    mnemonic_[0] = platform::AsciiUpper(static_cast<char>(c));
    state_ = State::Mnemonic;
    return;
  }
  if (c == ';') {
    EndCommand();
    return;
  }
  if (state_ == State::Parameters) parameters_.push_back(static_cast<char>(c));
}

// Callers may use this at any boundary: a lone letter or an idle reader runs nothing.
void JobReader::EndCommand() {
  const bool complete = state_ == State::Parameters;
  state_ = State::Idle;
  if (!complete) return;
  Run(std::string_view(mnemonic_, 2), Numbers(parameters_));
  parameters_.clear();
}

void JobReader::Run(std::string_view mnemonic, const std::vector<double>& n) {
  const auto plotPairs = [&] {
    // An odd last number is ignored: PD1,2,3 plots only to (1, 2).
    for (std::size_t i = 0; i + 1 < n.size(); i += 2) PlotTo(n[i], n[i + 1]);
  };
  if (mnemonic == "IN") {
    Initialise();
  } else if (mnemonic == "DF") {
    absolute_ = true;
    charWidth_ = kDefaultCharWidth;
    charHeight_ = kDefaultCharHeight;
  } else if (mnemonic == "PA" || mnemonic == "PR") {
    absolute_ = mnemonic == "PA";
    plotPairs();
  } else if (mnemonic == "PU" || mnemonic == "PD") {
    // Set before the pairs are plotted, so PD draws to its own coordinates and PU only moves.
    penDown_ = mnemonic == "PD";
    plotPairs();
  } else if (mnemonic == "SP") {
    pen_ = n.empty() ? 0 : NearestInt32(n[0]);
  } else if (mnemonic == "PW") {
    if (n.size() >= 2) {
      const std::int32_t pen = NearestInt32(n[1]);
      // Keeps one entry per pen, so WidthOfPen finds the latest width.
      std::erase_if(penWidths_, [pen](const auto& w) { return w.first == pen; });
      penWidths_.emplace_back(pen, n[0]);
    } else {
      penWidth_ = n.empty() ? kDefaultPenWidth : n[0];
      // A width without a pen number applies to every pen: after PW0.5,2 and PW0.1, pen 2 draws at
      // 0.1 mm.
      penWidths_.clear();
    }
  } else if (mnemonic == "SI") {
    if (n.empty()) {
      charWidth_ = kDefaultCharWidth;
      charHeight_ = kDefaultCharHeight;
    } else if (n.size() >= 2) {
      charWidth_ = n[0];
      charHeight_ = n[1];
    }
  }
}

double JobReader::WidthOfPen(std::int32_t pen) const {
  for (const auto& [p, width] : penWidths_) {
    if (p == pen) return width;
  }
  return penWidth_;
}

// In relative mode each pair starts from the previous one's end: from (0, 0), PD10,0,10,0 ends at
// (20, 0).
void JobReader::PlotTo(double x, double y) {
  const double toX = absolute_ ? x : x_ + x;
  const double toY = absolute_ ? y : y_ + y;
  if (penDown_) drawing_.push_back({Drawn::Kind::Line, pen_, x_, y_, toX, toY, WidthOfPen(pen_), 0, 0, {}});
  x_ = toX;
  y_ = toY;
}

void JobReader::LabelByte(unsigned char c) {
  // At the default width this is 1.5 x 0.187 x 400 = 112.2 units per character.
  const double cell = kCellWidths * charWidth_ * kUnitsPerCentimetre;
  if (IsPrintable(c)) {
    run_.text.push_back(static_cast<char>(c));
    x_ += cell;
    return;
  }
  // Carriage return, line feed and backspace move the pen; the text goes on
  // from there. Other control codes draw nothing and take no room.
  if (c != '\r' && c != '\n' && c != '\b') return;
  // The run is closed before the pen moves, so it ends where its text did. "AB", CR, LF, "C" gives
  // two labels, the second two character heights below the start of the first.
  EndLabelRun();
  if (c == '\r') x_ = labelStartX_;
  if (c == '\n') y_ -= kCellHeights * charHeight_ * kUnitsPerCentimetre;
  if (c == '\b') x_ -= cell;
  run_.x1 = run_.x2 = x_;
  run_.y1 = run_.y2 = y_;
}

void JobReader::EndLabelRun() {
  run_.x2 = x_;
  run_.y2 = y_;
  // Moves in a row, such as CR then LF, leave no empty labels. The pen and size stay in run_ for
  // the text that follows.
  if (!run_.text.empty()) drawing_.push_back(run_);
  run_.text.clear();
}

}  // namespace plot
