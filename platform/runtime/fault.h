#pragma once

#include <signal.h>

#include <cstdint>

#include "platform/runtime/fp_mask.h"

namespace platform {

// Runtime errors end the program with one line on standard error,
// "Runtime error N at 0xOFFSET.", and exit status N. OFFSET is the address of
// the failing instruction relative to the start of the executable, so it is
// the same on every run despite address randomisation.
inline constexpr int kErrorDivisionByZero = 200;
inline constexpr int kErrorOverflow = 205;
inline constexpr int kErrorUnderflow = 206;
inline constexpr int kErrorInvalidOperation = 207;
inline constexpr int kErrorArithmeticOverflow = 215;
inline constexpr int kErrorDiskFull = 101;

// Unmask invalid operation, division by zero and overflow (after clearing any
// sticky flag) and install the handlers for SIGFPE, SIGINT, SIGTERM and SIGHUP.
// SIGPIPE and SIGXFSZ are ignored so that the write that met them fails with
// an error number instead of killing the program silently.
void InstallFaultHandling();

// Unmask / mask the three floating-point faults. Enabling clears the sticky
// flags first: a pending x87 exception would otherwise trap at the next
// floating-point instruction.
void EnableFpFaults();
void DisableFpFaults();
bool FpFaultsEnabled();

// What must happen before any early end of the program: the screen goes back
// to how it was first, then buffered output of completed operations reaches
// its file. Hooks run from signal handlers, so they may only use
// async-signal-safe calls (write, tcsetattr, ...). Passing nullptr removes one.
// Files runs last: the output files not yet complete are removed.
enum class FatalHook { Screen, Output, Trace, Files };
using FatalHookFn = void (*)() noexcept;
void SetFatalHook(FatalHook slot, FatalHookFn fn) noexcept;

// Runs the hooks once (later calls do nothing).
void RunFatalHooks() noexcept;

// The signal the program is ending on (SIGINT, SIGTERM, SIGHUP or a crash)
// while the hooks run for it, else 0: a hook that waits for a device is
// quicker to give up when the user has asked the program to stop.
int TerminatingSignal() noexcept;

// The signals whose handler ends the program early through the hooks
// (SIGINT, SIGTERM, SIGHUP): held back wherever a handler must not cut in.
sigset_t TerminatingSignals() noexcept;

// Ends the program with the runtime-error line. The offset is that of the
// caller's call site.
[[noreturn]] void RuntimeError(int code);
[[noreturn]] void RuntimeErrorAt(int code, std::uintptr_t address) noexcept;

// The offset of an address inside the executable (address - load address).
std::uintptr_t ProgramOffset(std::uintptr_t address) noexcept;

// Runs the hooks, writes `line` and a line end to standard error and exits
// with `status`.
[[noreturn]] void FatalExit(int status, const char* line) noexcept;

// Maps an errno value of a failed write or open to the runtime error number:
// a full disk or an exceeded file-size limit is 101, everything else the
// errno itself.
int ErrorNumberFor(int err) noexcept;

}  // namespace platform
