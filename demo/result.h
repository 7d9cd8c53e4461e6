#pragma once

// The result in words for scripts and for people, on standard output after
// the drawing (--report): the report's lines as drawn, or one JSON object.

#include <string>

#include "geometry/geometry.h"

namespace demo {

// The report's lines as the text panel shows them, each with a line end.
std::string ReportText();

// The result as one JSON object, as the manual page describes it: the two
// circles, the count (0, 1, 2 or "identical"), the points the count calls
// for, the world window, the scale in centimetres per world unit and the
// plot's orientation. Read after the run, from the same variables as the
// report, so that both say the same.
std::string ReportJson(bool portrait);

// The shortest decimal that reads back (strtold, to nearest) as exactly v,
// every digit that takes and no more (up to 21 significant ones for an
// extended real), in JSON's number form: "1.6", "-0.7", "1e+1000"; "null"
// for infinities and NaN, which JSON has no number for.
std::string ShortestDecimal(geometry::Real v);

}  // namespace demo
