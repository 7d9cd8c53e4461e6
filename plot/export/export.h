#pragma once

// The drawing as a document: the plotter's page, as the plotter draws it,
// written as SVG or PDF.
//
// ExportDrawing(path) asks for the document before the plotter starts; the
// library then reads its own plot job as it writes it, and FinishExport
// (which FinishPlot calls) writes the page to every document asked for.
// The page is the plotter's drawing area in its orientation (10860 x 7910
// plotter units of 0.025 mm, 271.5 x 197.75 mm, in landscape; 197.75 x
// 271.5 mm in portrait) at true scale, so one world unit is
// ScaleCmPerUnit centimetres on it. Lines are drawn with round ends in the
// ink of their pen (PenInk) and the width PW gave them (PW0.1 is 0.1 mm,
// PW alone and the start 0.35 mm); labels stand where the job puts them,
// at the size SI gives (capitals as high as its height, one character per
// 1.5 widths), in DejaVu Sans Mono.
//
// The plotter side runs only while PlotEnabled is set, so set it for an
// export; with DiscardPlotJob set as well there is a document but no plot
// job. The documents do not depend on the time or the run: the same
// drawing gives the same bytes.
//
// A document that cannot be created (ExportDrawing) or written
// (FinishExport) ends the program with a line saying why and
// "Runtime error N at 0xOFFSET.", N the system's error number (101 for a
// full disk). Without the document module (circles-export.so, found as the
// screen driver modules are) ExportDrawing ends it with runtime error 79.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/export/document_writer.h"

namespace plot {

// The kind of document a file name asks for, from its extension: .svg or
// .pdf, in any case. Nothing for any other name.
std::optional<DocumentKind> ExportKindFor(std::string_view path);

// Asks for the drawing as a document in the file `path` (created now if
// it is not there, emptied only when FinishExport writes it, so that an
// earlier document stays whole if the program ends before then), of the
// kind its extension names; call it before
// StartPlotter. Every document asked for before FinishExport gets the same
// page: what the plotter draws from the first request on, up to the end of
// its page (the reset that ends the job, or FinishExport).
void ExportDrawing(std::string_view path);

// Writes the page to every document asked for and closes them; nothing
// when none was asked for. FinishPlot calls it after the plotter's end
// sequence; a client that does not call FinishPlot calls it itself.
void FinishExport();

// The ink a pen draws in on the white page: the screen's colour of the same
// number where it shows on white, a darker one where it would be faint
// (white becomes black, light grey mid grey, yellow dark yellow, ...).
// Pen 0 is no pen and draws nothing, as on the plotter; a pen above 15 (or
// below 0) draws in black.
std::optional<Ink> PenInk(std::int16_t pen);

namespace detail {
// True while a document is asked for and not yet written: the plotter
// output hands every byte of the job to ExportReadJob.
bool ExportReading();
void ExportReadJob(std::string_view bytes);
// Forgets every document asked for, without writing; part of ResetForTest.
void ForgetExports();
}  // namespace detail

}  // namespace plot
