// A process that loads one shared library and ends: the document module's
// loading alone, lazily bound as the program loads its modules or with
// every symbol bound at once, beside the empty program (same compiler and
// flags).
//
//   circles_bench_load FILE lazy|now
//
// Status 0 when the library was loaded, 1 when not, 2 for other arguments.
#include <dlfcn.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int binding = 0;
  if (std::strcmp(argv[2], "lazy") == 0) {
    binding = RTLD_LAZY;
  } else if (std::strcmp(argv[2], "now") == 0) {
    binding = RTLD_NOW;
  } else {
    return 2;
  }
  return ::dlopen(argv[1], binding | RTLD_LOCAL) != nullptr ? 0 : 1;
}
