#pragma once

// JobReader, the plot job read back into the plotter's page.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

// Reads a plot job (HP-GL/2 inside PCL) as a plotter reads it, byte by byte
// as it is written, and keeps what the plotter draws on its page: the lines
// and labels, each with the pen it was drawn in and the pen width or the
// character size it had then. The export draws from this, so that export
// and job agree point for point.
//
// What is read: ESC E (reset; after anything was drawn it ends the page and
// the rest is not read), ESC %nB and ESC %nA (into and out of HP-GL/2), and
// of HP-GL/2: IN and DF (defaults), PU, PD, PA, PR (with or without
// coordinates), SP, PW, SI and LB (up to its ETX). Every other command is
// passed over with its parameters. Outside HP-GL/2 nothing is read. A job
// without the PCL wrapper (HP-GL/2 alone, or plain HP-GL, whose
// instructions are the same ones ended by ";") is read from its first
// byte; a classic plotter's device-control sequences (ESC . and a letter,
// some with parameters up to ":") draw nothing and are passed over.
class JobReader {
 public:
  // Widths and sizes as the plotter has them after IN.
  static constexpr double kDefaultPenWidth = static_cast<double>(35) / 100;     // millimetres ("PW" alone)
  static constexpr double kDefaultCharWidth = static_cast<double>(187) / 1000;  // centimetres ("SI" alone)
  static constexpr double kDefaultCharHeight = static_cast<double>(269) / 1000;
  // HP-GL/2's range of numbers; larger values are taken as its ends.
  static constexpr double kNumberLimit = 1073741823;

  struct Drawn {
    enum class Kind { Line, Label } kind;
    std::int32_t pen;
    double x1, y1, x2, y2;  // plotter units; a label runs from (x1, y1) to (x2, y2)
    double penWidth;        // a line's, millimetres
    double charWidth;       // a label's, centimetres (its characters stand 1.5 widths apart)
    double charHeight;      // a label's, centimetres
    std::string text;       // a label's bytes, the printable ones only
  };

  JobReader() { Initialise(); }

  // The job's next bytes.
  void Feed(std::string_view bytes);
  // The job has ended: a command still waiting for its terminator is
  // carried out.
  void Finish();

  const std::vector<Drawn>& Drawing() const { return drawing_; }
  bool PageEnded() const { return pageEnded_; }

 private:
  enum class State { Idle, Mnemonic, Parameters, Label, Escape, EscapePercent, DeviceControl, DeviceParameters };

  void Take(unsigned char c);
  void Reset();       // ESC E: the printer's state after a reset
  void Initialise();  // IN
  void EndCommand();  // the command read so far is complete
  void Run(std::string_view mnemonic, const std::vector<double>& numbers);
  void PlotTo(double x, double y);
  void LabelByte(unsigned char c);
  void EndLabelRun();
  double WidthOfPen(std::int32_t pen) const;

  State state_ = State::Idle;
  bool hpgl_ = true;  // in HP-GL/2 (a reader started inside a job is there already)
  bool pageEnded_ = false;
  char mnemonic_[2] = {};
  std::string parameters_;
  std::string escapeValue_;

  // The plotter.
  bool penDown_ = false;
  bool absolute_ = true;
  double x_ = 0, y_ = 0;
  std::int32_t pen_ = 0;  // no pen until one is selected
  double penWidth_ = kDefaultPenWidth;
  std::vector<std::pair<std::int32_t, double>> penWidths_;  // PW w,n for single pens
  double charWidth_ = kDefaultCharWidth;
  double charHeight_ = kDefaultCharHeight;
  double labelStartX_ = 0;  // where a carriage return goes back to
  Drawn run_{};             // the label's text since its start or its last move

  std::vector<Drawn> drawing_;
};

}  // namespace plot
