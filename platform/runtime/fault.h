#pragma once

// Floating-point faults and the runtime errors they become, every signal
// that ends the program, and the hooks that run before any early end.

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

// Every signal that ends a program by default. Each of them ends this one
// through the hooks (the screen and the serial line put back, every complete
// write operation kept) and then by the same signal, as the parent expects.
// Two are ignored instead, SIGPIPE and SIGXFSZ: the write that met them
// fails with an error number and becomes a runtime error. A floating-point
// fault's SIGFPE is the runtime error of the fault; a SIGFPE sent by a
// process ends the run as the other signals do. The last three are Linux's
// own; the real-time signals (SIGRTMIN to SIGRTMAX, not constants) end a
// program by default too and are handled as these are.
inline constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                         SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                                         SIGVTALRM, SIGPROF, SIGSYS,  SIGSTKFLT, SIGIO,   SIGPWR};

// Those that come from outside the program's own instructions (a process,
// the terminal, a timer, a limit) and so may wait: held back wherever a
// handler must not cut in. The faults (SIGSEGV, SIGBUS, SIGILL, SIGTRAP,
// SIGFPE, SIGSYS) and abort's SIGABRT cannot wait: held back, a fault kills
// the program on the spot. The real-time signals belong here too.
inline constexpr int kHeldEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM,
                                             SIGXCPU, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO,   SIGPWR};

// Unmask invalid operation, division by zero and overflow (after clearing any
// sticky flag), install the handler of the floating-point faults and the one
// of the other ending signals, and ignore SIGPIPE and SIGXFSZ. Of the held
// ones, a signal that is not at its default action when this runs (ignored
// from the start, handled by a profiler) is left as it is, but SIGINT,
// SIGTERM and SIGHUP.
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

// The signal the program is ending on (one of kEndingSignals) while the
// hooks run for it, else 0: a hook that waits for a device is quicker to
// give up when the user has asked the program to stop.
int TerminatingSignal() noexcept;

// kHeldEndingSignals and the real-time signals as a set. Inline, so that
// the screen driver modules, which link nothing of the program, hold back
// the same signals.
inline sigset_t TerminatingSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kHeldEndingSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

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
