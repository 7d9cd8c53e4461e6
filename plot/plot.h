#pragma once

// circles' plot library: drawing in world coordinates
// =====================================================
//
// WHAT IT DRAWS AND WHERE
//
// A client draws in world coordinates: reals (80-bit extended, evaluated in
// the order the library's formulas are written, so every pixel and every
// plotter byte is the same on every run) inside a world window whose size
// follows from a scale in centimetres per world unit. Every drawing call goes
// to two devices at once:
//
//   - the screen: 640 x 480 pixels of the 16 palette colours, presented by
//     the screen driver the program chose (a window, the terminal, a PNG
//     file, a trace of the calls, or none);
//   - while PlotEnabled is set, the plot channel: an HP-GL/2 job inside PCL
//     (ESC E, ESC %0B, "IN;IP;IW;VS20;SP1", "RO90" in landscape, the
//     drawing, "SP0;" ESC E) on a serial port, a printer port, a file or
//     standard output. Pens are the screen's colour numbers. A serial line
//     is set up for the plotter before its first byte (raw, no echo, the
//     mode of $CIRCLES_COMn_MODE or XON/XOFF) and put back when the
//     channel closes or the program ends.
//
// Moves and lines are clipped to the world window; every point is clamped
// into it on its way to a device, so nothing lands outside the frame, and the
// device point is kept on the device's drawing area (screen 0..639 x 0..479,
// plotter 0..PlotterWidth-1 x 0..PlotterHeight-1), which a window right of
// or above the origin would otherwise leave by one unit at its far edge.
//
// TICK MARKS (plot/coords.h)
//
// DrawTicks(halfLength, minorStep, majorStep) draws eight runs of ticks, each
// from position 0 outwards by repeated addition of its step while the
// position is short of its bound, as its comment in plot/coords.h says. The
// library's squeezing rule: a tick whose position lies outside the window is
// clamped onto the window's edge, and all such ticks of one run are the same
// one, so each run draws it once (the first time) and goes on from the first
// position inside the window, at the value the repeated addition has there,
// without walking there (a window a million units from the origin costs no
// more than one at it). Every tick at a position inside the window is drawn,
// with no limit on their number: choose steps that suit the window (the
// program takes the step of 1, 2 or 5 x 10^k world units that is at least
// 1 cm on paper). A run whose position no longer changes by adding its step
// ends after that tick; a step of 0 or less draws none.
//
// The library is for one thread: its state is the module state below, and
// every call is made from the thread that started it.
//
// THE CALLING ORDER
//
//   1. platform::SelectScreenDriver("png:out.png")  the screen driver
//                                   ("auto", "window", "terminal",
//                                   "png:FILE", "trace:FILE", "none")
//      platform::InstallFaultHandling()  floating-point faults unmasked,
//                                   signals that put the screen back
//   2. InitPlotLibrary()            the library's own start: the printer
//                                   port as channel, plotting off,
//                                   landscape, CurrentPoint (0, 0)
//   3. the channel:                 SelectPlotChannel(kChannelCom1 |
//                                   kChannelLpt1 | kChannelAsk) or
//                                   SelectPlotChannelNamed("job.plt")
//      the switch and the window's corner: PlotEnabled, PlotOrientation
//                                   (kLandscape | kPortrait), ScaleCmPerUnit,
//                                   WorldWindow.xmin, WorldWindow.ymin
//      documents of the page:       ExportDrawing("page.svg"),
//                                   ExportDrawing("page.pdf") (optional;
//                                   needs PlotEnabled, see THE PAGE AS A
//                                   DOCUMENT)
//   4. StartPlotter()               preamble and plotter initialisation
//                                   (only while PlotEnabled); fixes
//                                   PlotterWidth and PlotterHeight
//   5. StartGraphics("")            graphics on, screen cleared, the device
//                                   facts recorded (AspectRatio, ...)
//   6. SetWorldFromScale(ScaleCmPerUnit)  xmax, ymax, ClipWindow
//   7. SetScreenViewport(); SetPlotterViewport()
//   8. ComputeMappings()            world to screen, and to the plotter
//                                   while plotting
//   9. drawing: DrawFrame, DrawAxes, DrawTicks; WorldMoveTo, WorldLine
//      (polylines from CurrentPoint), WorldRectangle; WriteTextPanel
//  10. FinishPlot()                 the plotter's end sequence (while
//                                   plotting), the documents asked for
//                                   written, the end marker, one key,
//                                   graphics closed
//  11. EndPlotJob()                 the client's last call, the end of the
//                                   job: what is still buffered handed on
//                                   with the same check as every write (a
//                                   file takes its name; a serial line
//                                   waits until its device has taken the
//                                   job, 10 s without progress: given up,
//                                   ETIMEDOUT), and a network plotter's
//                                   connection ended cleanly: no more bytes
//                                   from this side, then what the plotter
//                                   still sends read until it closes its
//                                   side (2 s at most), so that it sees the
//                                   job end, not a connection cut short
//
// Steps 4 to 8 read what step 3 set: StartPlotter needs the switch and the
// orientation, ComputeMappings the aspect ratio of StartGraphics.
//
// FlushPlotChannel() is the first half of EndPlotJob: it hands the job on
// as far as it is written (a file takes its name, a serial line is
// drained) and leaves the channel open. WaitForKey, and so FinishPlot,
// calls it before it waits, so whoever looks at the job while the program
// waits finds all of it. A client that ends with FlushPlotChannel instead
// of EndPlotJob leaves a network plotter's connection to be cut when the
// program exits.
//
// THE MODULE STATE (plot/state.h)
//
// All of it is zero when the program starts.
//
//   set by the client:  PlotEnabled, PlotOrientation, ScaleCmPerUnit,
//                       WorldWindow.xmin and .ymin; CurrentPoint and
//                       CurrentPen when it draws polylines of its own
//   read by the client: WorldWindow (xmax, ymax, width, height after
//                       SetWorldFromScale), CurrentPoint (where the last
//                       move or line ended, after clipping), CurrentPen (the
//                       pen the coordinate system left: kPenAfterTicks),
//                       SegmentVisible (whether the last move or line lay in
//                       the window), ScreenMaxX, ScreenMaxY, AspectRatio,
//                       PlotterWidth, PlotterHeight, PlotFileName (the name
//                       typed at the prompt)
//   the library's own:  ScreenViewport, ScreenArea, ScreenMapping,
//                       PlotterViewport, PlotterArea, PlotterMapping,
//                       ClipWindow, GraphDriver, GraphMode, DriverPath
//
// THE PAGE AS A DOCUMENT (plot/export/export.h)
//
// ExportDrawing(path), called before StartPlotter, asks for the plotter's
// page as an SVG (path ending in .svg) or PDF (.pdf) document, in any case
// of the extension; call it once for each document. The library then reads
// its own plot job as it writes it, and FinishPlot (or FinishExport, for a
// client that does not call FinishPlot) draws what the plotter drew into
// every document asked for:
//
//   - the page is the plotter's drawing area in its orientation, 10860 x
//     7910 units of 0.025 mm (271.5 x 197.75 mm landscape, 197.75 x 271.5
//     mm portrait), at the job's scale; every line of the job is a line of
//     the page, point for point, with round ends and the width PW gave it
//     (PW0.1 0.1 mm, PW alone and the start 0.35 mm);
//   - labels stand where the job puts them, at the size SI gives
//     (capitals as high as its height, characters 1.5 widths apart), in
//     DejaVu Sans Mono;
//   - each pen draws in an ink for a white page, PenInk(pen): the screen's
//     colour where it shows on white, darker where it would be faint:
//
//       pen  ink                     pen  ink
//        0   none: draws nothing      8   #555555 dark grey
//        1   #0000AA blue             9   #5555FF light blue
//        2   #008A00 green           10   #4CA300 light green
//        3   #008B8B cyan            11   #0097A7 light cyan
//        4   #AA0000 red             12   #E04040 light red
//        5   #AA00AA magenta         13   #D040D0 light magenta
//        6   #AA5500 brown           14   #A68000 dark yellow (yellow)
//        7   #767676 mid grey        15   #000000 black (white)
//            (light grey)            above 15, below 0: black
//
// The plotter side runs only while PlotEnabled is set: a client that wants
// a document without a plot job sets DiscardPlotJob too (the plot channel
// then gets no byte). The documents do not depend on the time or the run.
// The work is done by our document module (circles-export.so, built on
// cairo and found where the screen driver modules are, or in
// CIRCLES_MODULE_DIR), loaded only at the first ExportDrawing.
//
// HOW A CALL CAN END THE PROGRAM
//
// No call returns an error. A failure ends the program with the line
// "Runtime error N at 0xOFFSET." on standard error (after the screen is put
// back, every completed write has gone to a device or pipe, and a file not
// yet complete is dropped, its earlier version left as it was) and exit
// status N:
//
//   - every call that writes to the plot channel (SelectPlotChannel and
//     SelectPlotChannelNamed, StartPlotter, and while plotting every
//     drawing call, WriteTextPanel, FinishPlot, FlushPlotChannel,
//     EndPlotJob): the system's error number (2 no such file or folder, 13
//     permission denied, 21 a folder, 32 a closed pipe, ...), and 101 for a
//     full disk or an exceeded file-size limit, after a line that names the
//     channel and the reason; kChannelAsk also for its console prompt, and
//     36 for an answer longer than 79 characters (nothing is opened);
//   - arithmetic: 200 division by zero (a scale of 0), 205 overflow (a scale
//     so small that the window overflows; DrawTicks with a value beyond the
//     48-bit range), 207 invalid operation (a coordinate that is not a
//     number, a window so far from the origin that a device coordinate
//     leaves the 32-bit range, ComputeMappings while plotting before
//     StartPlotter gave the plotter its size, a segment from an infinite
//     point);
//   - ExportDrawing: a name of another kind, 22 (EINVAL); a document that
//     cannot be created, the system's error number; without the document
//     module, 79. FinishPlot and FinishExport: a document that cannot be
//     written, its error number (101 for a full disk). A line before the
//     runtime error says which document and why;
//   - a drawing call while graphics are not open (StartGraphics not called,
//     or the driver "none", or no screen): the line
//     "BGI Error: Graphics not initialized (use InitGraph)" and exit status
//     1; StartGraphics itself ends so when graphics cannot start.
//
// SIGINT, SIGTERM and SIGHUP put the screen back and write out the trace
// and the plot job up to the last completed operation; then the program
// ends as the signal would have ended it. WaitForKey (and so FinishPlot)
// hands the whole job to the channel before it waits.
//
// A COMPLETE MINIMAL CLIENT
//
// A square in world coordinates, on the screen as a PNG, as an HP-GL/2 job
// in square.plt and as the plotter's page in square.svg (the test suite
// builds and runs this very text; it is also examples/minimal/square.cpp):
//
// >>> minimal client
// #include "plot/plot.h"
//
// int main() {
//   platform::SelectScreenDriver("png:square.png");  // or "window", "trace:-", ...
//   platform::InstallFaultHandling();
//   plot::InitPlotLibrary();
//   plot::SelectPlotChannelNamed("square.plt");
//   plot::PlotEnabled = true;
//   plot::ScaleCmPerUnit = 1.0L;
//   plot::WorldWindow.xmin = -13.5L;
//   plot::WorldWindow.ymin = -9.85L;
//   plot::ExportDrawing("square.svg");  // or .pdf; written by FinishPlot
//   plot::StartPlotter();
//   plot::StartGraphics("");
//   plot::SetWorldFromScale(plot::ScaleCmPerUnit);
//   plot::SetScreenViewport();
//   plot::SetPlotterViewport();
//   plot::ComputeMappings();
//   plot::DrawFrame();
//   plot::DrawAxes();
//   plot::WorldMoveTo({-5.0L, -5.0L});
//   for (plot::Point p : {plot::Point{5.0L, -5.0L}, {5.0L, 5.0L}, {-5.0L, 5.0L}, {-5.0L, -5.0L}}) {
//     plot::WorldLine(plot::CurrentPoint, p, platform::kRed);
//   }
//   plot::FinishPlot();  // end sequence, the document, end marker, one key, graphics closed
//   plot::EndPlotJob();  // the end of the job, on every kind of channel
// }
// <<<
//
// Built against the installed package: find_package(circles) and
// target_link_libraries(app PRIVATE circles::plot), or pkg-config circles.
// The library's guide in the source tree, docs/library.md, shows both with
// the files of examples/minimal.

#include "platform/runtime/fault.h"
#include "platform/screen/graphics.h"
#include "plot/clip.h"
#include "plot/coords.h"
#include "plot/export/export.h"
#include "plot/plotter/plotter.h"
#include "plot/primitives.h"
#include "plot/session.h"
#include "plot/state.h"
#include "plot/text_panel.h"
#include "plot/types.h"
#include "plot/world.h"
