// The reader of plot jobs that the export draws from: any bytes, handed
// over in any pieces, are read to the end without a fault of memory, and the
// page does not depend on where the pieces were cut (the library hands over
// one write operation at a time). Every point read is finite.
//
// The first byte chooses the pieces' length for the second reading (1 to
// 256 bytes); the rest is the job.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "plot/export/job_reader.h"

namespace {

bool Same(const plot::JobReader::Drawn& a, const plot::JobReader::Drawn& b) {
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.kind == b.kind && a.pen == b.pen && same(a.x1, b.x1) && same(a.y1, b.y1) && same(a.x2, b.x2) &&
         same(a.y2, b.y2) && same(a.penWidth, b.penWidth) && same(a.charWidth, b.charWidth) &&
         same(a.charHeight, b.charHeight) && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzzing::StartMasked();
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  const std::string_view job(reinterpret_cast<const char*>(data + 1), size - 1);

  plot::JobReader whole;
  whole.Feed(job);
  whole.Finish();

  plot::JobReader pieces;
  for (std::size_t at = 0; at < job.size(); at += piece) pieces.Feed(job.substr(at, piece));
  pieces.Finish();

  fuzzing::Check(whole.Drawing().size() == pieces.Drawing().size(), "the pieces give another number of items");
  fuzzing::Check(whole.PageEnded() == pieces.PageEnded(), "the pieces end the page elsewhere");
  for (std::size_t i = 0; i < whole.Drawing().size(); ++i) {
    const plot::JobReader::Drawn& d = whole.Drawing()[i];
    fuzzing::Check(Same(d, pieces.Drawing()[i]), "the pieces give another item");
    fuzzing::Check(std::isfinite(d.x1) && std::isfinite(d.y1) && std::isfinite(d.x2) && std::isfinite(d.y2),
                   "a point that is not finite");
  }
  return 0;
}
