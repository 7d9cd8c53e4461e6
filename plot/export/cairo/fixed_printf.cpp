// cairo prints every number of a document through snprintf with "%f",
// "%.18f" or "%.*f". Linked into the module, its calls come here first
// (the linker's --wrap): those three forms are written by FormatFixed, with
// the same bytes; every other call goes on to the C library unchanged.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "plot/export/cairo/fixed_format.h"

namespace {

// Whether format is one of cairo's number forms, written into s; ap is
// left as it was when it is not.
bool NumberCall(char* s, std::size_t maxlen, const char* format, va_list ap, int& length) {
  if (format[0] != '%') return false;
  va_list args;
  va_copy(args, ap);
  bool done = false;
  if (std::strcmp(format, "%f") == 0) {
    done = plot::modules::FormatFixed(s, maxlen, va_arg(args, double), 6, length);
  } else if (std::strcmp(format, "%.18f") == 0) {
    done = plot::modules::FormatFixed(s, maxlen, va_arg(args, double), 18, length);
  } else if (std::strcmp(format, "%.*f") == 0) {
    const int precision = va_arg(args, int);
    done = plot::modules::FormatFixed(s, maxlen, va_arg(args, double), precision, length);
  }
  va_end(args);
  return done;
}

}  // namespace

extern "C" {

int __wrap_snprintf(char* s, std::size_t maxlen, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int length = 0;
  if (!NumberCall(s, maxlen, format, ap, length)) length = std::vsnprintf(s, maxlen, format, ap);
  va_end(ap);
  return length;
}

// The checked form a fortified build calls: a buffer smaller than it says
// goes to the C library, which ends the program as it always would.
int __wrap___snprintf_chk(char* s, std::size_t maxlen, int flag, std::size_t slen, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int length = 0;
  if (slen < maxlen || !NumberCall(s, maxlen, format, ap, length)) {
    length = __builtin___vsnprintf_chk(s, maxlen, flag, slen, format, ap);
  }
  va_end(ap);
  return length;
}

}  // extern "C"
