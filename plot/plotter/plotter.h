#pragma once

// The plot channel and the HP-GL/2 commands that mirror the drawing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io/byte_channel.h"
#include "plot/types.h"

namespace plot {

// The plot channel and the HP-GL/2 byte stream (inside a PCL job) that
// mirrors the library's drawing. Every operation below that writes is one
// or more write operations: each ends with an I/O check, and a failure ends
// the program with "Runtime error N at 0xOFFSET." and exit status N.

// The kinds of channel SelectPlotChannel opens. Any other kind opens the
// channel named last once more (a file is emptied again).
inline constexpr std::int16_t kChannelCom1 = 0;  // the first serial port, "COM1"
inline constexpr std::int16_t kChannelLpt1 = 1;  // the first printer port, "Lpt1"
inline constexpr std::int16_t kChannelAsk = 2;   // a name asked for at the console

// Names the channel by kind and opens it.
void SelectPlotChannel(std::int16_t kind);
// Selects the channel `name` as if it had been typed at the kind 2 prompt,
// but takes the whole name: the prompt's answer is refused when longer than
// 79 characters (runtime error 36), a name given here is opened as it is.
// A disk file is replaced whole: the job goes into a file of its own beside
// it, which takes the name when FlushPlotChannel runs (WaitForKey and
// EndPlotJob call it), so that a run that ends before then leaves the
// earlier file as it was. A channel that fails says which it was and why on
// standard error, before the runtime-error line.
void SelectPlotChannelNamed(std::string_view name);

// The language the job is written in. Pcl (the default) is the HP-GL/2 job
// inside PCL, byte for byte as it has always been. Hpgl2 is the same HP-GL/2
// instructions without the PCL reset and the switch into HP-GL/2, for
// plotters that take HP-GL/2 but no PCL. Hpgl is plain HP-GL as classic pen
// plotters take it: only their instructions (no PW, PE, RO or PCL escape),
// each ended by its ";", labels ended by ETX alone (the plotter's label
// terminator after IN), the same coordinates (a classic plotter's own
// coordinate system is the landscape one that RO90 gives an HP-GL/2
// printer) and so the same drawing at the same size. A label's bytes that
// would end the label early (ETX) or start a device-control sequence (ESC)
// are left out of a plain HP-GL label. The document export reads the job
// as it is written and so shows the same drawing in every language; pen
// widths, which a classic plotter takes from its pens, stay on its page as
// the drawing asks for them.
enum class PlotDialect { Pcl, Hpgl2, Hpgl };
void SetPlotDialect(PlotDialect dialect);
PlotDialect CurrentPlotDialect();
// PCL, HPGL2 or HPGL, in any case; nothing for another name.
std::optional<PlotDialect> PlotDialectNamed(std::string_view name);

// The program's check of a name typed at the kind 2 prompt, called with
// the name before the channel opens (after the library's own: at most 79
// characters): for example that no other output of the run writes into that
// file. It returns to let the name through; a program that refuses it ends
// the run itself. An empty check lets every name through.
using TypedNameCheck = std::function<void(const std::string& name)>;
void SetTypedNameCheck(TypedNameCheck check);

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

// Hands every buffered byte of the channel on, with the I/O check; a disk
// file then takes its name, over the earlier one. The channel stays open.
// WaitForKey calls it before it waits.
void FlushPlotChannel();
// The end of the run's job, a client's last call: FlushPlotChannel, and a
// network plotter's connection is ended cleanly (the plotter has
// acknowledged every byte and closed its side, or it keeps the connection
// open), with the same check.
void EndPlotJob();
namespace detail {
// Closes the channel without writing anything more and forgets its name;
// part of ResetForTest.
void ForgetPlotChannel();
}  // namespace detail

// What the channel is now (for tests): its kind and path.
platform::ChannelKind PlotChannelKind();
const std::string& PlotChannelPath();

}  // namespace plot
