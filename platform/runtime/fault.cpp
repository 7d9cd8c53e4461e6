// The floating-point faults, the ending signals and the early end through
// the hooks; everything on the way out is async-signal-safe.
#include "platform/runtime/fault.h"

#include <fenv.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime/message.h"
#include "platform/runtime/signal_safe.h"

// Provided by the linker: the first byte of the executable's image.
extern "C" char __executable_start;

namespace platform {
namespace {

constexpr int kFaultMask = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

FatalHookFn g_hooks[4] = {nullptr, nullptr, nullptr, nullptr};
std::atomic<bool> g_hooksRan{false};
std::atomic<int> g_terminatingSignal{0};

// The thread that runs the program. Modules (SDL2's) start threads of their
// own, and the kernel may hand a terminating signal to any of them: such a
// signal is passed on to this thread, so that the early end runs in one
// thread only, never beside the program's own writing.
std::atomic<pid_t> g_mainThread{0};

// The start of every early end: from here on the terminating signals are
// held back in this thread, so that a second one (a TERM and then a HUP)
// cannot cut the writing out of what is buffered short. They stay pending
// and die with the program.
void HoldTerminatingSignals() noexcept {
  const sigset_t set = TerminatingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::size_t AppendHex(char* out, std::uintptr_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = kDigits[value & 15u];
    value >>= 4;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

int RuntimeErrorForFpe(int siCode) {
  switch (siCode) {
    case FPE_INTDIV:
    case FPE_FLTDIV:
      return kErrorDivisionByZero;
    case FPE_FLTOVF:
      return kErrorOverflow;
    case FPE_FLTUND:
      return kErrorUnderflow;
    case FPE_INTOVF:
      return kErrorArithmeticOverflow;
    default:
      return kErrorInvalidOperation;
  }
}

// A signal a process sent (kill, raise, a forward from another thread of
// ours) rather than one the program's own instructions raised.
bool SentByAProcess(const siginfo_t* info) { return info == nullptr || info->si_code <= 0; }

// TerminatingSignals(), taken once at the start: a handler only reads it.
sigset_t g_heldSignals;

bool IsHeldSignal(int sig) { return sigismember(&g_heldSignals, sig) == 1; }

// Every ending signal: put the screen back and keep what was written, then
// end the way the signal would have ended us.
void OnTermination(int sig, siginfo_t* info, void*) {
  const pid_t main = g_mainThread.load();
  if (main != 0 && ThisThread() != main && (IsHeldSignal(sig) || (sig == SIGFPE && SentByAProcess(info)))) {
    // Another thread took it: the program's thread ends the program. A
    // fault or an abort is handled where it happened: that thread cannot
    // go on.
    const int saved = errno;
    ::syscall(SYS_tgkill, ::getpid(), main, sig);
    errno = saved;
    return;
  }
  HoldTerminatingSignals();
  g_terminatingSignal.store(sig);
  RunFatalHooks();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // Only this signal is let through; the others stay held back. A fault
  // comes again at the same instruction anyway, now to the default action.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  _exit(128 + sig);
}

void OnFloatingPointFault(int sig, siginfo_t* info, void* context) {
  if (SentByAProcess(info)) {
    OnTermination(sig, info, context);
    return;
  }
  RuntimeErrorAt(RuntimeErrorForFpe(info->si_code), reinterpret_cast<std::uintptr_t>(info->si_addr));
}

}  // namespace

void EnableFpFaults() {
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(kFaultMask);
}

void DisableFpFaults() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
}

bool FpFaultsEnabled() { return (fegetexcept() & kFaultMask) != 0; }

void InstallFaultHandling() {
  struct sigaction fpe {};
  fpe.sa_sigaction = OnFloatingPointFault;
  fpe.sa_flags = SA_SIGINFO;
  sigemptyset(&fpe.sa_mask);
  sigaction(SIGFPE, &fpe, nullptr);

  g_mainThread.store(ThisThread());
  g_heldSignals = TerminatingSignals();
  struct sigaction term {};
  term.sa_sigaction = OnTermination;
  term.sa_flags = SA_SIGINFO;
  // While one ending signal is handled, the others wait, and so do the stop
  // signals: a program stopped in the middle of its end would stay stopped
  // with its end half done. A fault in the middle ends it on the spot.
  term.sa_mask = g_heldSignals;
  for (const int sig : kEndingSignals) sigaddset(&term.sa_mask, sig);
  for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&term.sa_mask, sig);
  const auto handle = [&term](int sig) {
    if (sig == SIGFPE || sig == SIGPIPE || sig == SIGXFSZ) return;
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers their own reports of a crash take precedence.
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGABRT) return;
#endif
    struct sigaction before {};
    if (sigaction(sig, &term, &before) != 0) return;
    if (IsHeldSignal(sig) && sig != SIGINT && sig != SIGTERM && sig != SIGHUP && before.sa_handler != SIG_DFL) {
      // One the program was started with ignored (a script's background
      // job starts with SIGQUIT ignored) or that someone already handles
      // (a profiler's timer) stays so: put back at once, while it is held
      // (ignored again, a pending one is dropped). SIGINT, SIGTERM and
      // SIGHUP end the run as they always did.
      sigaction(sig, &before, nullptr);
    }
  };
  // Each is set with one call that also returns its action before; held
  // back meanwhile, none meets the new handler before its old action is
  // back.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &g_heldSignals, &mask);
  for (const int sig : kEndingSignals) handle(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);

  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  EnableFpFaults();
}

void SetFatalHook(FatalHook slot, FatalHookFn fn) noexcept { g_hooks[static_cast<int>(slot)] = fn; }

void RunFatalHooks() noexcept {
  if (g_hooksRan.exchange(true)) return;
  for (FatalHookFn fn : g_hooks) {
    if (fn != nullptr) fn();
  }
}

int TerminatingSignal() noexcept { return g_terminatingSignal.load(); }

std::uintptr_t ProgramOffset(std::uintptr_t address) noexcept {
  const auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  return address >= base ? address - base : address;
}

void RuntimeErrorAt(int code, std::uintptr_t address) noexcept {
  HoldTerminatingSignals();
  RunFatalHooks();
  char line[96];
  std::size_t n = 0;
  static const char kHead[] = "Runtime error ";
  std::memcpy(line + n, kHead, sizeof kHead - 1);
  n += sizeof kHead - 1;
  n += WriteDecimal(line + n, static_cast<unsigned long long>(code));
  std::memcpy(line + n, " at 0x", 6);
  n += 6;
  n += AppendHex(line + n, ProgramOffset(address));
  line[n++] = '.';
  line[n++] = '\n';
  WriteAll(STDERR_FILENO, std::string_view(line, n));
  _exit(code);
}

__attribute__((noinline)) void RuntimeError(int code) {
  // The return address points just behind the call; one byte back lies
  // inside the calling instruction.
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  RuntimeErrorAt(code, address - 1);
}

void FatalExit(int status, const char* line) noexcept {
  HoldTerminatingSignals();
  RunFatalHooks();
  WriteAll(STDERR_FILENO, line);
  WriteAll(STDERR_FILENO, "\n");
  _exit(status);
}

int ErrorNumberFor(int err) noexcept {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    default:
      return err;
  }
}

}  // namespace platform
