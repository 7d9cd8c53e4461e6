#pragma once

// Floating-point faults masked for the lifetime of the object, for calls into
// third-party code (SDL2, Mesa, glib, chafa, zlib, stdio on extended reals):
// those libraries raise floating-point flags in their own arithmetic, and with
// the program's faults unmasked that would end the run as a runtime error.
//
// Inline and on the C library alone, so that the screen driver modules, which
// link nothing of the program, use this same guard.

#include <fenv.h>

namespace platform {

class FpMaskGuard {
 public:
  FpMaskGuard() noexcept : saved_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
  // The sticky flags are cleared before the faults are unmasked again: a
  // pending x87 exception would trap at the next x87 instruction.
  ~FpMaskGuard() {
    feclearexcept(FE_ALL_EXCEPT);
    if (saved_ > 0) feenableexcept(saved_);
  }
  FpMaskGuard(const FpMaskGuard&) = delete;
  FpMaskGuard& operator=(const FpMaskGuard&) = delete;

 private:
  int saved_;
};

}  // namespace platform
