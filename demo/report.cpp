#include <string>

#include "demo/demo.h"
#include "demo/format.h"
#include "plot/state.h"
#include "plot/text_panel.h"

namespace demo {
namespace {

std::string Cut(std::string text) {
  if (text.size() > plot::kTextPanelLineLength) text.resize(plot::kTextPanelLineLength);
  return text;
}

std::string F1(Real v) { return FormatReal(v, 5, 1); }
std::string F3(Real v) { return FormatReal(v, 5, 3); }

std::string PointText(Point p) { return "(" + F3(p.x) + "/" + F3(p.y) + ")"; }

}  // namespace

plot::TextPanelLines ReportLines() {
  plot::TextPanelLines lines;
  // Lines 1 to 3 are made of two halves, each itself at most a line long.
  lines[0] = Cut(Cut("Schnitt zweier Kreise: M1(" + F3(Circle1.M.x) + "/" + F3(Circle1.M.y) + ") R1 " + F3(Circle1.R)) +
                 Cut("   M2(" + F3(Circle2.M.x) + "/" + F3(Circle2.M.y) + ") R2 " + F3(Circle2.R)));
  switch (IntersectionCount) {
    case 0:
      lines[1] = "Kreise schneiden nicht";
      break;
    case 1:
      lines[1] = Cut("Die Kreise beruehren einander im Punkt: " + PointText(Intersection1));
      break;
    case 2:
      lines[1] = Cut(Cut("2 Schnittpunkte:  Punkt1:" + PointText(Intersection1)) +
                     Cut("    Punkt2:" + PointText(Intersection2)));
      break;
    default:
      break;  // the geometry gives no other count; the line stays empty
  }
  lines[2] = Cut(Cut("Weltgrenzen: X von " + F1(plot::WorldWindow.xmin) + " bis " + F1(plot::WorldWindow.xmax)) +
                 Cut("   Y von " + F1(plot::WorldWindow.ymin) + " bis " + F1(plot::WorldWindow.ymax)));
  lines[3] = Cut("1 Einheit entspricht " + F3(plot::ScaleCmPerUnit) + "  cm");
  return lines;
}

void WriteReport() { plot::WriteTextPanel(ReportLines(), 4); }

}  // namespace demo
