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
  // The fewest significant digits that read back as v (libstdc++'s
  // scientific form is exactly that for the 80-bit format; the tests read
  // every form back). Masked: other people's arithmetic.
  char buffer[64];
  std::to_chars_result r{};
  {
    platform::FpMaskGuard masked;
    r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  }
  if (r.ec != std::errc()) return "null";
  const std::string_view scientific(buffer, static_cast<std::size_t>(r.ptr - buffer));
  // "-d.ddde+XX": the sign, the digits without the point, the exponent.
  const bool negative = scientific.front() == '-';
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                  exponent);
  // The same digits in fixed form, where that is no longer: 1.6, 1234,
  // 0.001, 1e+40 (not forty zeros), 1.2345e-05.
  const int n = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= n - 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent - (n - 1)), '0');
  } else if (exponent >= 0) {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  std::string shortest = fixed.size() <= scientific.size() - (negative ? 1 : 0) ? fixed
                                                                                  : std::string(scientific.substr(negative ? 1 : 0));
  return negative ? "-" + shortest : shortest;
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
