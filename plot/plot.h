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
// into it on its way to a device, so nothing lands outside the frame.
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
//                                   plotting), the end marker, one key,
//                                   graphics closed
//  11. FlushPlotChannel()           the buffered end of a file job out, with
//                                   the same check as every write; a serial
//                                   line waits until its device has taken
//                                   the job (10 s without progress: given
//                                   up, ETIMEDOUT)
//
// Steps 4 to 8 read what step 3 set: StartPlotter needs the switch and the
// orientation, ComputeMappings the aspect ratio of StartGraphics.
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
// HOW A CALL CAN END THE PROGRAM
//
// No call returns an error. A failure ends the program with the line
// "Runtime error N at 0xOFFSET." on standard error (after the screen is put
// back and every completed write is on disk) and exit status N:
//
//   - every call that writes to the plot channel (SelectPlotChannel and
//     SelectPlotChannelNamed, StartPlotter, and while plotting every
//     drawing call, WriteTextPanel, FinishPlot, FlushPlotChannel): the
//     system's error number (2 no such file or folder, 13 permission
//     denied, 21 a folder, 32 a closed pipe, ...), and 101 for a full disk
//     or an exceeded file-size limit, 11 for a disk file that another run
//     holds (it is left as it is), after a line that names the channel and
//     the reason; kChannelAsk also for its console prompt, and 36 for an
//     answer longer than 79 characters (nothing is opened);
//   - arithmetic: 200 division by zero (a scale of 0), 205 overflow (a scale
//     so small that the window overflows; DrawTicks with a value beyond the
//     48-bit range), 207 invalid operation (a coordinate that is not a
//     number, a window so far from the origin that a device coordinate
//     leaves the 32-bit range, ComputeMappings while plotting before
//     StartPlotter gave the plotter its size, a segment from an infinite
//     point);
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
// A square in world coordinates, on the screen as a PNG and as an HP-GL/2
// job in square.plt (the test suite builds and runs this very text):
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
//   plot::FinishPlot();  // end sequence, end marker, one key, graphics closed
//   plot::FlushPlotChannel();
// }
// <<<
//
// Built against the installed package: find_package(circles) and
// target_link_libraries(app PRIVATE circles::plot), or pkg-config circles.

#include "platform/runtime/fault.h"
#include "platform/screen/graphics.h"
#include "plot/clip.h"
#include "plot/coords.h"
#include "plot/plotter/plotter.h"
#include "plot/primitives.h"
#include "plot/session.h"
#include "plot/state.h"
#include "plot/text_panel.h"
#include "plot/types.h"
#include "plot/world.h"
