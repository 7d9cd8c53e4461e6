#pragma once

// Floating-point faults masked for the lifetime of the object. SDL2, Mesa,
// glib and chafa raise floating-point flags in their own arithmetic; with the
// program's faults unmasked those would end the run as runtime errors. A
// module cannot call the program's own guard, so it keeps this copy: save
// the enabled set, mask everything, and on the way out clear the sticky
// flags (a pending x87 exception would trap at the next x87 instruction)
// before enabling the saved set again.

#include <fenv.h>

namespace platform::modules {

class FpMasked {
 public:
  FpMasked() noexcept : saved_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
  ~FpMasked() {
    feclearexcept(FE_ALL_EXCEPT);
    if (saved_ > 0) feenableexcept(saved_);
  }
  FpMasked(const FpMasked&) = delete;
  FpMasked& operator=(const FpMasked&) = delete;

 private:
  int saved_;
};

}  // namespace platform::modules
