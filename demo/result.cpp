// The result in words: the report's text, and the same result as JSON with
// every number at the full precision of the extended reals.

#include "demo/result.h"

#include <charconv>
#include <cmath>

#include "demo/demo.h"
#include "platform/runtime/fp_mask.h"
#include "plot/state.h"

namespace demo {

std::string ReportText() {
  const plot::TextPanelLines lines = ReportLines();
  const std::size_t count = ReportLineCount(lines);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += lines[i];
    text += '\n';
  }
  return text;
}

std::string ShortestDecimal(Real v) {
  if (!std::isfinite(v)) return "null";
  // Shortest round trip of the value as it is, fixed or exponent form
  // whichever is shorter (libstdc++ does it exactly for the 80-bit format;
  // tests read every form back). Masked: other people's arithmetic.
  char digits[64];
  std::to_chars_result r{};
  {
    platform::FpMaskGuard masked;
    r = std::to_chars(digits, digits + sizeof digits, v);
  }
  if (r.ec != std::errc()) return "null";
  return std::string(digits, r.ptr);
}

namespace {

std::string PointMembers(Point p) { return "\"x\": " + ShortestDecimal(p.x) + ", \"y\": " + ShortestDecimal(p.y); }

std::string CircleObject(Circle c) { return "{" + PointMembers(c.M) + ", \"r\": " + ShortestDecimal(c.R) + "}"; }

}  // namespace

std::string ReportJson(bool portrait) {
  std::string count;
  std::string points;
  const auto addPoint = [&points](Point p) {
    points += points.empty() ? "\n    " : ",\n    ";
    points += "{" + PointMembers(p) + "}";
  };
  if (geometry::CirclesCoincide(Circle1, Circle2)) {
    count = "\"identical\"";
  } else {
    count = std::to_string(IntersectionCount);
    if (IntersectionCount >= 1) addPoint(Intersection1);
    if (IntersectionCount >= 2) addPoint(Intersection2);
  }
  const auto& w = plot::WorldWindow;
  std::string json = "{\n";
  json += "  \"circles\": [\n    " + CircleObject(Circle1) + ",\n    " + CircleObject(Circle2) + "\n  ],\n";
  json += "  \"count\": " + count + ",\n";
  json += "  \"points\": [" + points + (points.empty() ? "],\n" : "\n  ],\n");
  json += "  \"window\": {\"xmin\": " + ShortestDecimal(w.xmin) + ", \"ymin\": " + ShortestDecimal(w.ymin) +
          ",\n             \"xmax\": " + ShortestDecimal(w.xmax) + ", \"ymax\": " + ShortestDecimal(w.ymax) + "},\n";
  json += "  \"scale\": " + ShortestDecimal(plot::ScaleCmPerUnit) + ",\n";
  json += std::string("  \"orientation\": \"") + (portrait ? "portrait" : "landscape") + "\"\n";
  json += "}\n";
  return json;
}

}  // namespace demo
