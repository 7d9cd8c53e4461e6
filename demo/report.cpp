// The report: the circles, the result, the world window and the scale put
// into lines of German text and handed to the text panel.

#include <string>

#include "demo/demo.h"
#include "demo/format.h"
#include "plot/state.h"
#include "plot/text_panel.h"

namespace demo {
namespace {

std::string CutToLine(std::string text) {
  if (text.size() > plot::kTextPanelLineLength) text.resize(plot::kTextPanelLineLength);
  return text;
}

// The two number forms of the report: world limits with one decimal,
// everything else with three.
std::string WorldLimitText(Real v) { return ReportNumber(v, 1); }
std::string ValueText(Real v) { return ReportNumber(v, 3); }

std::string PointText(Point p) { return "(" + ValueText(p.x) + "/" + ValueText(p.y) + ")"; }

// A line made of two halves: as one line while it fits the panel's 80
// characters, else as two, the second half on a line of its own, so that no
// value is cut. (With the numbers of the fixed-point form no half comes near
// 80 characters.)
void AddLine(plot::TextPanelLines& lines, std::size_t& count, const std::string& first, const std::string& second) {
  if (first.size() + second.size() <= plot::kTextPanelLineLength) {
    lines[count++] = first + second;
  } else {
    lines[count++] = CutToLine(first);
    lines[count++] = CutToLine(second);
  }
}

}  // namespace

plot::TextPanelLines ReportLines() {
  plot::TextPanelLines lines;
  std::size_t count = 0;
  AddLine(lines, count,
          "Schnitt zweier Kreise: M1(" + ValueText(Circle1.M.x) + "/" + ValueText(Circle1.M.y) + ") R1 " +
              ValueText(Circle1.R),
          "   M2(" + ValueText(Circle2.M.x) + "/" + ValueText(Circle2.M.y) + ") R2 " + ValueText(Circle2.R));
  if (geometry::CirclesCoincide(Circle1, Circle2)) {
    lines[count++] = "Die Kreise sind identisch";
  } else {
    switch (IntersectionCount) {
      case 0:
        lines[count++] = "Kreise schneiden nicht";
        break;
      case 1:
        lines[count++] = CutToLine("Die Kreise beruehren einander im Punkt: " + PointText(Intersection1));
        break;
      case 2:
        AddLine(lines, count, "2 Schnittpunkte:  Punkt1:" + PointText(Intersection1),
                "    Punkt2:" + PointText(Intersection2));
        break;
      default:
        lines[count++] = "";  // the geometry gives no other count
        break;
    }
  }
  AddLine(lines, count,
          "Weltgrenzen: X von " + WorldLimitText(plot::WorldWindow.xmin) + " bis " +
              WorldLimitText(plot::WorldWindow.xmax),
          "   Y von " + WorldLimitText(plot::WorldWindow.ymin) + " bis " + WorldLimitText(plot::WorldWindow.ymax));
  lines[count++] = CutToLine("1 Einheit entspricht " + ValueText(plot::ScaleCmPerUnit) + "  cm");
  return lines;
}

std::size_t ReportLineCount(const plot::TextPanelLines& lines) {
  std::size_t count = 0;
  // Only the line of an unknown count can be empty, and never the last.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) count = i + 1;
  }
  return count;
}

void WriteReport() {
  const plot::TextPanelLines lines = ReportLines();
  plot::WriteTextPanel(lines, static_cast<std::int16_t>(ReportLineCount(lines)));
}

}  // namespace demo
