// FormatFixed, which writes the document module's numbers for cairo,
// against the C library's snprintf("%.*f"): the same bytes and the same
// length for any double (from its 8 bytes), any precision it takes and any
// buffer size; where it declines (not finite, a precision past 60), printf
// writes the number as before.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "plot/export/cairo/fixed_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | in.Byte();
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  const int precision = static_cast<int>(in.Range(0, 64));
  const auto room = static_cast<std::size_t>(in.Range(0, 400));
  char expected[401];
  char actual[401];
  std::memset(actual, 'x', sizeof actual);
  const int want = std::snprintf(expected, room, "%.*f", precision, value);
  int got = -1;
  if (!plot::modules::FormatFixed(actual, room, value, precision, got)) {
    fuzzing::Check(!std::isfinite(value) || precision > 60, "declined a finite value at a precision it takes");
    return 0;
  }
  fuzzing::Check(got == want, "the length differs from snprintf's");
  if (room > 0) fuzzing::Check(std::strcmp(actual, expected) == 0, "the text differs from snprintf's");
  fuzzing::Check(actual[room] == 'x', "wrote past the buffer it was given");
  return 0;
}
