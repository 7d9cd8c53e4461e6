// The line to a plotter while a job goes out: progress by what the device
// has taken, the patience with one that takes nothing, the buffer query of
// a classic plotter, and the end of the job, however the program ends.

#include "platform/io/plotter_line.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/io/text_and_time.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

// How often a drain looks at the device's queue at most; it looks sooner
// at first, since a connection's last bytes are often acknowledged at once.
constexpr int kDrainLookMs = 20;
// The pause between two buffer queries to a plotter that is full: it grows
// from the first to the longest while the plotter stays full.
constexpr int kFirstQueryPauseMs = 20;
constexpr int kMostQueryPauseMs = 160;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr const char* kPatienceForm = "write SECONDS, for example 120 or 0.5, or 0 to wait for ever";

int SystemQueue(int fd) noexcept {
  int queued = 0;
  return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

// Whether an ending signal waits, held back while the end of a run goes on.
bool EndingSignalPending() noexcept {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  const sigset_t held = TerminatingSignals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigismember(&held, sig) == 1 && ::sigismember(&pending, sig) == 1) return true;
  }
  return false;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

PlotPatience ParsePlotPatience(std::string_view text) {
  PlotPatience result;
  const std::string_view t = Trimmed(text);
  const std::size_t point = t.find('.');
  const std::string_view whole = t.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  bool digits = point == std::string_view::npos ? !whole.empty() : !fraction.empty();
  for (const char c : whole) digits = digits && c >= '0' && c <= '9';
  for (const char c : fraction) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    result.complaint = "it is not a number of seconds";
    return result;
  }
  // Leading zeros do not count against the size.
  std::string_view significant = whole;
  while (significant.size() > 0 && significant.front() == '0') significant.remove_prefix(1);
  long long seconds = 0;
  if (significant.size() <= 7) {
    for (const char c : significant) seconds = seconds * 10 + (c - '0');
  } else {
    seconds = kMostPatienceSeconds + 1LL;
  }
  long long ms = 0;
  int scale = 100;
  bool more = false;  // a part of a millisecond
  for (const char c : fraction) {
    if (scale > 0) {
      ms += (c - '0') * scale;
      scale /= 10;
    } else if (c != '0') {
      more = true;
    }
  }
  if (more) ++ms;
  if (seconds > kMostPatienceSeconds || (seconds == kMostPatienceSeconds && ms > 0)) {
    result.complaint = "it is more than " + std::to_string(kMostPatienceSeconds) + " seconds";
    return result;
  }
  result.ok = true;
  result.ms = static_cast<int>(seconds * 1000 + ms);
  return result;
}

PlotPatience PlotPatienceOfEnvironment() {
  const char* value = std::getenv(kPatienceVariable);
  if (value == nullptr || *value == '\0') return PlotPatience{true, kDefaultPatienceMs, {}};
  PlotPatience patience = ParsePlotPatience(value);
  if (!patience.ok) {
    Say(std::string(kPatienceVariable) + " \"" + Shown(value) + "\" is not a patience: " + patience.complaint + " (" +
        kPatienceForm + ")");
  }
  return patience;
}

int PlotterLine::Prepare(const std::string& path) {
  saidWhy_ = false;
  status_.Name(Shown(path));
  const PlotPatience patience = PlotPatienceOfEnvironment();
  if (!patience.ok) {
    saidWhy_ = true;
    return EINVAL;
  }
  patienceMs_ = patience.ms;
  if (const int err = serial_.ReadMode(path); err != 0) {
    saidWhy_ = true;
    return err;
  }
  return 0;
}

int PlotterLine::SetUp(int fd) {
  if (!IsPlotterLine(fd)) return 0;
  const std::string device(status_.Device());
  if (const int err = serial_.Keep(fd, device); err != 0) {
    saidWhy_ = true;
    return err;
  }
  // Watched from here on, so that a signal puts the kept settings back.
  socket_ = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (const int err = serial_.Apply(fd, device); err != 0) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fd_ = -1;
    saidWhy_ = true;
    return err;
  }
  query_ = serial_.NeedsInput();
  StartJob(0);
  return 0;
}

int PlotterLine::PrepareSocket(const std::string& shown) {
  saidWhy_ = false;
  status_.Name(shown);
  const PlotPatience patience = PlotPatienceOfEnvironment();
  if (!patience.ok) {
    saidWhy_ = true;
    return EINVAL;
  }
  patienceMs_ = patience.ms;
  return 0;
}

void PlotterLine::WatchSocket(int fd) {
  socket_ = true;
  query_ = false;
  StartJob(0);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = fd;
}

void PlotterLine::WatchUpload(const std::string& shown, std::size_t total) {
  status_.Name(shown);
  fd_ = -1;
  socket_ = true;
  query_ = false;
  StartJob(total);
}

void PlotterLine::StartJob(std::size_t total) noexcept {
  failed_ = false;
  gaveUp_ = false;
  ending_ = false;
  endDeadlineMs_ = 0;
  endedByDeadline_ = false;
  allowance_ = 0;
  freeNow_ = 0;
  mostRoom_ = 0;
  progressTaken_ = 0;
  progressAtMs_ = MonotonicMs();
  status_.Start(total);
}

int PlotterLine::Queued() const noexcept {
  if (fd_ < 0) return 0;
  return probe_ != nullptr ? probe_(fd_) : SystemQueue(fd_);
}

std::size_t PlotterLine::Look(std::size_t written, std::size_t pending, int queued) noexcept {
  const std::size_t held = queued > 0 ? static_cast<std::size_t>(queued) : 0;
  const std::size_t taken = written > held ? written - held : 0;
  // A device with nothing left to take is not holding anything up.
  if (taken > progressTaken_ || (taken == written && pending == 0)) {
    progressTaken_ = taken;
    progressAtMs_ = MonotonicMs();
  }
  return taken;
}

bool PlotterLine::OutOfPatience(long long now, std::size_t taken) noexcept {
  if (ending_) {
    if (endDeadlineMs_ == 0 && EndingSignalPending()) {
      endDeadlineMs_ = now + kEndPatienceMs;
      takenAtDeadline_ = taken;
    }
    if (endDeadlineMs_ != 0 && now >= endDeadlineMs_) {
      endedByDeadline_ = true;
      return true;
    }
  }
  return patienceMs_ > 0 && now - progressAtMs_ >= patienceMs_;
}

void PlotterLine::Show(std::size_t taken, std::size_t written) noexcept {
  if (ending_) return;
  status_.Show(taken, written, MonotonicMs() - progressAtMs_ >= kWaitingAfterMs);
}

void PlotterLine::Taken(std::size_t written, std::size_t pending) noexcept {
  Show(Look(written, pending, Queued()), written);
}

int PlotterLine::Waiting(std::size_t written, std::size_t pending) noexcept {
  if (gaveUp_) return ETIMEDOUT;
  const std::size_t taken = Look(written, pending, Queued());
  if (OutOfPatience(MonotonicMs(), taken)) {
    GiveUp(taken, written - taken + pending);
    return ETIMEDOUT;
  }
  Show(taken, written);
  return 0;
}

std::size_t PlotterLine::WaitForDevice(std::size_t written) noexcept {
  int pauseMs = 1;
  for (;;) {
    const int queued = Queued();
    if (queued <= 0) return 0;  // empty, or a device that cannot say
    if (socket_) {
      // A connection that was reset takes nothing more; the caller finds
      // out whether the plotter had the job by then.
      pollfd p{fd_, 0, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) return 0;
    }
    const std::size_t taken = Look(written, 0, queued);
    if (OutOfPatience(MonotonicMs(), taken)) {
      GiveUp(taken, static_cast<std::size_t>(queued));
      return static_cast<std::size_t>(queued);
    }
    Show(taken, written);
    ::poll(nullptr, 0, pauseMs);
    pauseMs = pauseMs * 2 < kDrainLookMs ? pauseMs * 2 : kDrainLookMs;
  }
}

int PlotterLine::Drain(std::size_t written) noexcept {
  if (fd_ < 0) return 0;
  if (gaveUp_) return ETIMEDOUT;
  const std::size_t left = WaitForDevice(written);
  status_.Clear();
  return left == 0 ? 0 : ETIMEDOUT;
}

void PlotterLine::Release() noexcept {
  const int fd = fd_;
  if (fd < 0) return;
  if (!socket_) serial_.Restore(fd);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = -1;
}

void PlotterLine::BeginEnd(std::size_t written) noexcept {
  if (ending_ || fd_ < 0) return;
  status_.Clear();
  // The clock starts again: the end has its own patience.
  const std::size_t taken = Look(written, 0, Queued());
  progressTaken_ = taken;
  progressAtMs_ = MonotonicMs();
  ending_ = true;
  if (TerminatingSignal() != 0) {
    endDeadlineMs_ = progressAtMs_ + kEndPatienceMs;
    takenAtDeadline_ = taken;
  }
}

void PlotterLine::FinishFromSignal(std::size_t written, std::size_t unwritten, bool cutOff) noexcept {
  if (fd_ < 0) return;
  BeginEnd(written);
  if (!failed_ && !gaveUp_) {
    if (unwritten == 0) {
      WaitForDevice(written);
    } else {
      // The write of the rest stopped without a word (its device failed
      // under it): what it holds is left as well.
      const int queued = Queued();
      GiveUp(written - (queued > 0 ? static_cast<std::size_t>(queued) : 0),
             unwritten + (queued > 0 ? static_cast<std::size_t>(queued) : 0));
    }
  }
  status_.Clear();
  if (cutOff && socket_) Drop();
  Release();
}

void PlotterLine::GiveUp(std::size_t taken, std::size_t left) noexcept {
  status_.Clear();
  LineText line = DeviceLine(status_.Device());
  if (endedByDeadline_ && taken > takenAtDeadline_) {
    const std::size_t more = taken - takenAtDeadline_;
    line.Add(" took only ");
    line.AddNumber(more);
    line.Add(more == 1 ? " byte in " : " bytes in ");
    line.AddSeconds(kEndPatienceMs);
  } else {
    line.Add(" took nothing for ");
    line.AddSeconds(endedByDeadline_ ? kEndPatienceMs : patienceMs_);
  }
  line.Add(" s: gave up with ");
  line.AddNumber(left);
  line.Add(left == 1 ? " byte still waiting\n" : " bytes still waiting\n");
  line.WriteTo(STDERR_FILENO);
  gaveUp_ = true;
  saidWhy_ = true;
  Drop();
}

void PlotterLine::Drop() noexcept {
  if (fd_ < 0) return;
  if (socket_) {
    // Closed with a reset: the plotter does not get the rest later, after
    // the program has said that it gave up.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  } else {
    ::tcflush(fd_, TCOFLUSH);
  }
}

std::size_t PlotterLine::Room(std::size_t wanted, std::size_t written, std::size_t pending, int& err) noexcept {
  err = 0;
  if (gaveUp_ || failed_) {
    err = gaveUp_ ? ETIMEDOUT : EIO;
    return 0;
  }
  if (!query_ || fd_ < 0) return wanted;
  // The room said last is used while it takes the whole piece; the
  // plotter is asked again only between pieces (a write operation is a
  // piece unless it is longer than the device's chunk), so that the query
  // comes between instructions.
  int pauseMs = kFirstQueryPauseMs;
  while (allowance_ < wanted) {
    int answerMs = kAnswerPatienceMs;
    if (endDeadlineMs_ != 0) {
      const long long left = endDeadlineMs_ - MonotonicMs();
      if (left < answerMs) answerMs = left > 0 ? static_cast<int>(left) : 0;
    }
    if (answerMs <= 0) {
      // The end's time is up before the question could be asked.
      const std::size_t taken = Look(written, pending, Queued());
      endedByDeadline_ = true;
      GiveUp(taken, written - taken + pending);
      err = ETIMEDOUT;
      return 0;
    }
    long long room = 0;
    if (const int asked = AskForRoom(room, answerMs); asked != 0) {
      SayNoRoomAnswer(asked, answerMs);
      err = asked;
      return 0;
    }
    // A negative answer is no room.
    const std::size_t free = room > 0 ? static_cast<std::size_t>(room) : 0;
    // More room than the plotter was thought to have: it has drawn some.
    if (free > freeNow_) {
      progressAtMs_ = MonotonicMs();
    }
    freeNow_ = free;
    if (free > mostRoom_) mostRoom_ = free;
    allowance_ = free;
    // A little room is left to grow while the plotter works off a quarter
    // of its buffer, so that the line is not spent on questions. A piece
    // larger than the buffer has ever been goes in parts.
    const bool enough = free >= wanted || wanted > mostRoom_;
    if (free > 0 && enough && free >= mostRoom_ / 4) break;
    allowance_ = 0;
    const std::size_t taken = Look(written, pending, Queued());
    if (OutOfPatience(MonotonicMs(), taken)) {
      GiveUp(taken, written - taken + pending);
      err = ETIMEDOUT;
      return 0;
    }
    Show(taken, written);
    // Asked again after a pause that grows while the plotter stays full,
    // so that the questions take little of a slow line.
    ::poll(nullptr, 0, pauseMs);
    pauseMs = pauseMs * 2 < kMostQueryPauseMs ? pauseMs * 2 : kMostQueryPauseMs;
  }
  // Counted as handed on before the write: a write that takes fewer bytes
  // only leaves room unused.
  const std::size_t n = wanted < allowance_ ? wanted : allowance_;
  allowance_ -= n;
  freeNow_ = freeNow_ > n ? freeNow_ - n : 0;
  return n;
}

int PlotterLine::AskForRoom(long long& room, int answerMs) noexcept {
  char byte[64];
  // Whatever came in before (a late answer, XON/XOFF, a greeting) is no
  // answer to this question.
  while (::read(fd_, byte, sizeof byte) > 0) {
  }
  static constexpr char kQuery[] = {0x1b, '.', 'B'};
  std::size_t sent = 0;
  const long long deadline = MonotonicMs() + answerMs;
  while (sent < sizeof kQuery) {
    const ssize_t n = ::write(fd_, kQuery + sent, sizeof kQuery - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return ETIMEDOUT;
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  // The answer: what comes up to the CR, but XON, XOFF and line feeds,
  // which a plotter sends between answers.
  answerLength_ = 0;
  answerCut_ = false;
  for (;;) {
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return ETIMEDOUT;
    if (c == kXon || c == kXoff || c == '\n') continue;
    if (c != '\r') {
      if (answerLength_ < sizeof answer_) {
        answer_[answerLength_++] = c;
      } else {
        answerCut_ = true;
      }
      continue;
    }
    if (answerLength_ == 0) continue;  // a CR alone answers nothing
    break;
  }
  std::string_view text = Trimmed(std::string_view(answer_, answerLength_));
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  bool number = !text.empty() && !answerCut_;
  long long value = 0;
  int digits = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      number = false;
      break;
    }
    // More digits than any buffer has are taken as its end.
    if (digits < 9) value = value * 10 + (c - '0');
    ++digits;
  }
  if (!number) return EPROTO;
  room = negative ? -value : value;
  return 0;
}

void PlotterLine::SayNoRoomAnswer(int err, int answerMs) noexcept {
  status_.Clear();
  LineText line = DeviceLine(status_.Device());
  if (err == EPROTO) {
    line.Add(" answered the buffer query (ESC . B) with \"");
    line.AddShownBytes(std::string_view(answer_, answerLength_));
    line.Add(answerCut_ ? "...\", which is not a number\n" : "\", which is not a number\n");
  } else {
    line.Add(" did not answer the buffer query (ESC . B) within ");
    line.AddSeconds(answerMs);
    line.Add(" s\n");
  }
  line.WriteTo(STDERR_FILENO);
  gaveUp_ = true;
  saidWhy_ = true;
}

}  // namespace platform
