#pragma once

#include <cstdint>
#include <string_view>

#include "platform/byte_channel.h"
#include "plot/types.h"

namespace plot {

// The plot channel and the HP-GL/2 byte stream (inside a PCL job) that
// mirrors the library's drawing. Every operation below that writes is one
// or more write operations: each ends with an I/O check, and a failure ends
// the program with "Runtime error N at 0xOFFSET." and exit status N.

// Runs once when the library comes up: selects channel kind 1, switches
// plotting off, orientation 0, CurrentPoint (0, 0).
void InitPlotLibrary();

// Names the channel by kind (0 "COM1", 1 "Lpt1", 2 a name asked for at the
// console, anything else the name used last) and opens it.
void SelectPlotChannel(std::int16_t kind);
// Selects the channel `name` as if it had been typed at the kind 2 prompt.
void SelectPlotChannelNamed(std::string_view name);

// Preamble and initialisation, only when PlotEnabled.
void StartPlotter();
void SendPrinterPreamble();
void InitPlotter();

void PlotterMoveTo(DevicePoint p);
void PlotterLineTo(DevicePoint p, std::int16_t pen);
void PlotterRectangle(DeviceRect r, std::int16_t pen);

// One write operation of a fixed command string ("PW0.1", "PW", "SP0;", ...).
void PlotterWrite(std::string_view command);
// "LB", the text unchanged, ETX, ";" as one write operation.
void PlotterLabel(std::string_view text);

inline constexpr std::string_view kThinPen = "PW0.1";
inline constexpr std::string_view kDefaultPenWidth = "PW";
inline constexpr std::string_view kCharacterSize = "SI,0.09,0.2";
inline constexpr std::string_view kPenAway = "SP0;";
inline constexpr std::string_view kPrinterReset = "\x1b" "E";

// Hands every buffered byte of the channel on, with the I/O check; the
// program calls it before it exits normally.
void FlushPlotChannel();
// Closes the channel without writing anything more and forgets its name
// (for tests).
void ResetPlotChannel();

// What the channel is now (for tests): its kind and path.
platform::ChannelKind PlotChannelKind();
const std::string& PlotChannelPath();

}  // namespace plot
