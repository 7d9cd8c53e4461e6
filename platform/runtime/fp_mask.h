#pragma once

// The one floating-point mask guard, for calls into other people's code and
// for checks that may overflow on purpose. Inline and on the C library alone:
// the screen driver modules, which link nothing of the program, use it too.

// Floating-point faults masked for the lifetime of the object: third-party
// libraries (SDL2, Mesa, glib, chafa, zlib, stdio on extended reals) raise
// floating-point flags in their own arithmetic, and with the program's faults
// unmasked that would end the run as a runtime error; our own checks of a
// value's range (demo/view) overflow on purpose and tell by the results.
//
// Inside, every fault is masked and the sticky flags start clear. After it,
// the caller's environment is back as it was: its masks, its rounding, and
// its own sticky flags; the flags raised inside are dropped, so no pending
// x87 exception is left to trap at the next x87 instruction once the faults
// are unmasked again, and a caller that reads its flags afterwards (a fuzz
// target running masked) finds the ones it raised itself, no more, no fewer.

#include <fenv.h>

namespace platform {

class FpMaskGuard {
 public:
  FpMaskGuard() noexcept { feholdexcept(&saved_); }
  ~FpMaskGuard() { fesetenv(&saved_); }
  FpMaskGuard(const FpMaskGuard&) = delete;
  FpMaskGuard& operator=(const FpMaskGuard&) = delete;

 private:
  fenv_t saved_;
};

}  // namespace platform
